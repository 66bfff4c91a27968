/*
 * Turns a document's texts and a staff's lyrics into the tag bytes of an encoded audio file. The
 * longer tag grows in one handle: a ten-byte header goes in with its size unknown, frames are
 * appended behind it, and the size is patched in last. A frame's content is built in a handle of
 * its own, which AppendId3Frame copies and disposes of. Texts arrive as UTF-8 and are converted as
 * they are appended, so one encoding value must serve both a frame's encoding byte and its texts.
 * The short tag is a fixed block filled at set offsets.
 */
#include "audio/export/id3_tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/export/audio_file_writers.h"
#include "audio/playback/stand_ins.h"
#include "audio/playback/tempo_map.h"
#include "audio/voice/lyrics_text.h"
#include "engine/files/byte_stream.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/staff_texts.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/events.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Staves of this kind are spoken: their syllables span whole bars.
constexpr int32_t kSpokenStaffKind = 3;

const char* TitleText(MusicDocument* document) { return DocumentExportText(document, kDocumentTitleText); }
const char* ComposerText(MusicDocument* document) { return DocumentExportText(document, kDocumentComposerText); }
const char* RemarksText(MusicDocument* document) { return DocumentExportText(document, kDocumentRemarksText); }

int DocumentYear(MusicDocument* document) {
  DateTimeRec date{};
  // Without a document the seconds are zero, so the year is that of the clock's starting date.
  SecondsToDate(document ? document->dates[0] : 0, &date);
  return date.year;
}

std::string YearText(MusicDocument* document) {
  char year[16];
  // The width of four pads a shorter year with spaces, which fills the four-byte year field of the
  // ID3v1 tag.
  std::snprintf(year, sizeof year, "%4d", DocumentYear(document));
  return year;
}

void AppendBytes(Handle h, const void* bytes, Size count) {
  if (count > 0) PtrAndHand(bytes, h, count);
}

// The UTF-8 text in Windows Latin, without terminator.
std::string LatinText(const char* text) {
  int32_t count = 0;
  char* latin = Utf8ToAnsi(text, static_cast<int32_t>(std::strlen(text)), &count);
  // The string takes its own copy by the returned count, so the temporary block can go right
  // after. A failed conversion counts as empty text.
  std::string out = latin ? std::string(latin, static_cast<size_t>(count)) : std::string();
  if (latin) DisposeTempPtr(latin);
  return out;
}

// A frame holding the encoding byte and one text.
Handle TextFrame(int32_t encoding, const char* text) {
  Handle content = NewHandle(0);
  if (!content) return nullptr;
  AppendId3Byte(content, static_cast<uint8_t>(encoding));
  AppendId3Text(content, text, encoding);
  return content;
}

void AppendTextFrame(Handle tag, const char id[5], int32_t encoding, const char* text) {
  AppendId3Frame(tag, id, TextFrame(encoding, text));
}

// Editing marks from "[" to the next "]" go, control characters, "=" and
// "^" become spaces, and the spaces around the syllable go.
std::string CleanSyllable(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c == '[') {
      const size_t close = word.find(']', i);
      // An opening mark that is not closed drops the rest of the word.
      if (close == std::string::npos) break;
      // The loop's own increment then steps past the closing mark, so "[x]la" leaves "la".
      i = close;
      continue;
    }
    // Codes 10 to 31 include both line ends. Bytes of multi-byte UTF-8 characters are 128 or more
    // and pass unchanged.
    out += (c >= 10 && c <= 31) || c == '=' || c == '^' ? ' ' : static_cast<char>(c);
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // For "  la- " the first kept index is 2 and the last is 4, so three characters remain: "la-".
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The staff has sung syllables (for a spoken staff, one per bar).
bool HasSungSyllables(Portee staff) {
  Partition score = (*staff)->score;
  MusicDocument* document = score ? (*score)->document : nullptr;
  int32_t count = 0;
  Handle syllables = (*staff)->kind == kSpokenStaffKind ? BuildBarSyllables(document, staff, &count)
                                                         : BuildSungSyllables(document, staff, &count);
  // A null handle and an empty one both mean no syllables; the handle was built just for this test
  // and is released here.
  const bool any = syllables && GetHandleSize(syllables) > 0;
  if (syllables) DisposeHandle(syllables);
  return any;
}

}  // namespace

void AppendId3Byte(Handle h, uint8_t value) { AppendBytes(h, &value, 1); }

void AppendId3Zero16(Handle h) {
  const uint8_t zero[2] = {0, 0};
  AppendBytes(h, zero, 2);
}

void AppendId3BE32(Handle h, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  AppendBytes(h, bytes, 4);
}

// Even an empty text leaves its terminator, because a reader finds the next field of a frame by
// it.
void AppendId3Text(Handle h, const char* text, int32_t encoding) {
  if (!text) text = "";
  switch (encoding) {
    case kId3Latin: {
      const std::string latin = LatinText(text);
      // The extra byte is the string's own closing zero.
      AppendBytes(h, latin.c_str(), static_cast<Size>(latin.size() + 1));
      break;
    }
    case kId3Utf16:
    case kId3Utf16BigEndian: {
      const bool little = encoding == kId3Utf16;
      // The byte-order mark is FF FE for little-endian and FE FF for big-endian, and goes in front
      // of empty texts too.
      AppendId3Byte(h, little ? 0xFF : 0xFE);
      AppendId3Byte(h, little ? 0xFE : 0xFF);
      int32_t count = 0;
      char16_t* units = Utf8ToUtf16(text, 0, static_cast<int32_t>(std::strlen(text)), &count);
      std::string bytes;
      for (int32_t i = 0; i < count; ++i) {
        const auto lo = static_cast<char>(units[i] & 0xFF);
        const auto hi = static_cast<char>(units[i] >> 8);
        // The unit 0x00E9 becomes E9 00 in little-endian order and 00 E9 in big-endian order.
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
      }
      if (units) DisposeTempPtr(units);
      AppendBytes(h, bytes.data(), static_cast<Size>(bytes.size()));
      AppendId3Zero16(h);
      break;
    }
    case kId3Utf8:
      AppendBytes(h, text, static_cast<Size>(std::strlen(text) + 1));
      break;
    default:
      break;
  }
}

void AppendId3Frame(Handle tag, const char id[5], Handle content) {
  // Null content still yields a frame header, with size 0. The size is a plain 32-bit number here,
  // unlike the 7-bit groups of the tag header.
  const Size size = content ? GetHandleSize(content) : 0;
  AppendBytes(tag, id, 4);
  AppendId3BE32(tag, static_cast<uint32_t>(size));
  AppendId3Zero16(tag);
  if (content) {
    AppendBytes(tag, *content, size);
    DisposeHandle(content);
  }
}

void BuildStaffLyricsFrame(Partition score, int32_t encoding, Portee staff, Handle content) {
  if (!score || !staff || !HasSungSyllables(staff)) return;
  LyricBarTable bars;
  // The call is made for the bar table it fills; its text result is only tested for being there.
  if (!BuildStaffLyricsText(1, staff, false, false, &bars, 0, 0, 0)) return;
  const LyricLineSettings& line = (*staff)->lyricSettings[0];
  MesureSlot slots[kMaxMesureSlots];
  for (const LyricBarRecord& bar : bars) {
    // A bar record can point at no text of the staff, and is then passed over.
    if (bar.textIndex < 0 || bar.textIndex >= TexteCount(staff)) continue;
    const int count = BuildMesureSlots(slots, staff, line.slotMode, line.slotParam, bar.bar, false, true, true);
    const char* text = GetStyledTextPlainText(TexteString(staff, bar.textIndex));
    for (int i = 0; i < count; ++i) {
      int32_t start = 0;
      int32_t end = 0;
      // The i-th syllable of the bar's text belongs to the i-th slot, so both are walked with one
      // index.
      LocateLyricSyllable(text, i, &start, &end, nullptr);
      // An empty range means that this slot has no syllable.
      if (end <= start) continue;
      const std::string syllable = CleanSyllable(std::string(text + start, static_cast<size_t>(end - start)));
      // Slot times count from the record's first tick: a slot at 10080 in a record starting at
      // 40320 lies at 50400.
      const int32_t tick = slots[i].time + bar.firstTick;
      // A SYLT entry is the terminated text followed by its time, so these two appends must stay
      // in this order.
      AppendId3Text(content, syllable.c_str(), encoding);
      AppendId3BE32(content, static_cast<uint32_t>(TicksToMilliseconds(score, tick, true)));
    }
  }
}

void AppendUnsyncLyrics(int32_t encoding, Portee staff, Handle content) {
  auto text = BuildStaffLyricsText(1, staff, false, false, nullptr, 0, 0, 0);
  // Without text nothing is appended, and the content keeps just what the caller put in.
  if (!text) return;
  std::string lyrics = text->text;
  for (char& c : lyrics)
    if (c == '\r') c = '\n';
  AppendId3Text(content, lyrics.c_str(), encoding);
}

Handle BuildID3v2Tag(MusicDocument* document, int32_t encoding, Portee lyricsStaff, bool syncLyrics, bool rawLyrics) {
  Handle tag = NewHandle(0);
  if (!tag) return nullptr;
  // The 3 and 0 are the tag version and the next 0 the flags. The four 0xFF bytes hold the place
  // of the size.
  const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  AppendBytes(tag, header, sizeof header);
  const std::string software = EncoderSoftwareText();
  AppendTextFrame(tag, "TYER", encoding, YearText(document).c_str());
  AppendTextFrame(tag, "TIT2", encoding, TitleText(document));
  AppendTextFrame(tag, "TCOM", encoding, ComposerText(document));
  AppendTextFrame(tag, "TPE1", encoding, ComposerText(document));
  AppendTextFrame(tag, "TENC", encoding, software.c_str());
  if (Handle comment = NewHandle(0)) {
    AppendId3Byte(comment, static_cast<uint8_t>(encoding));
    AppendBytes(comment, "eng", 3);
    // This empty text is the comment's short description. Without its terminator a reader would
    // take the remarks for the description.
    AppendId3Text(comment, "", encoding);
    AppendId3Text(comment, RemarksText(document), encoding);
    AppendId3Frame(tag, "COMM", comment);
  }
  if (const char* web = DocumentWebAddress(document); web[0]) {
    // A web address frame has no encoding byte and no terminator; its text is Latin whatever the
    // tag's encoding.
    if (Handle address = NewHandle(0)) {
      const std::string latin = LatinText(web);
      AppendBytes(address, latin.data(), static_cast<Size>(latin.size()));
      AppendId3Frame(tag, "WOAR", address);
    }
  }
  AppendTextFrame(tag, "TALB", encoding, software.c_str());
  // A staff that does not show its lyrics gives neither lyrics frame.
  const bool lyrics = lyricsStaff && (*lyricsStaff)->lyricLines;
  if (lyrics && syncLyrics) {
    if (Handle sync = NewHandle(0)) {
      AppendId3Byte(sync, static_cast<uint8_t>(encoding));
      AppendBytes(sync, "eng", 3);
      AppendId3Byte(sync, 2);  // times in milliseconds
      AppendId3Byte(sync, 1);  // lyrics
      AppendId3Text(sync, "SyncLyrics", encoding);
      BuildStaffLyricsFrame((*lyricsStaff)->score, encoding, lyricsStaff, sync);
      AppendId3Frame(tag, "SYLT", sync);
    }
  }
  if (lyrics && rawLyrics) {
    if (Handle raw = NewHandle(0)) {
      AppendId3Byte(raw, static_cast<uint8_t>(encoding));
      AppendBytes(raw, "eng", 3);
      AppendId3Text(raw, "RawLyrics", encoding);
      AppendUnsyncLyrics(encoding, lyricsStaff, raw);
      AppendId3Frame(tag, "USLT", raw);
    }
  }
  // The size counts everything after the header, in four 7-bit groups.
  const auto size = static_cast<uint32_t>(GetHandleSize(tag) - 10);
  // The address is taken after the last append, since growing the handle can move its block.
  auto* bytes = reinterpret_cast<uint8_t*>(*tag);
  // A size of 300 is 2 x 128 + 44 and is stored as 0, 0, 2, 44. The top bit of each byte stays
  // clear.
  for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<uint8_t>((size >> (7 * (3 - i))) & 0x7F);
  return tag;
}

void WriteID3v2Tag(MusicDocument* document, int32_t encoding, Portee lyricsStaff, bool syncLyrics, bool rawLyrics) {
  Handle tag = BuildID3v2Tag(document, encoding, lyricsStaff, syncLyrics, rawLyrics);
  if (!tag) return;
  WriteBytes(*tag, static_cast<int32_t>(GetHandleSize(tag)));
  DisposeHandle(tag);
}

void BuildID3v1Tag(MusicDocument* document, uint8_t tag[kId3v1Size]) {
  // Spaces fill whatever the texts leave free; the fields carry no terminators.
  std::memset(tag, ' ', kId3v1Size);
  std::memcpy(tag, "TAG", 3);
  auto place = [tag](int at, int length, const std::string& text) {
    // Longer texts are cut at the field's end. They are Latin by now, one byte a character, so a
    // cut cannot split one.
    std::memcpy(tag + at, text.data(), std::min(text.size(), static_cast<size_t>(length)));
  };
  const std::string title = LatinText(TitleText(document));
  // An empty title is marked by a zero first byte, the rest of its field staying spaces.
  if (title.empty()) tag[3] = 0;
  place(3, 30, title);
  place(33, 30, LatinText(ComposerText(document)));
  place(63, 30, LatinText(EncoderSoftwareText().c_str()));
  place(93, 4, YearText(document));
  place(97, 30, LatinText(RemarksText(document)));
  // The last byte is the genre, and 255 stands for none.
  tag[127] = 255;
}

void WriteID3v1Tag(MusicDocument* document) {
  uint8_t tag[kId3v1Size];
  BuildID3v1Tag(document, tag);
  WriteBytes(tag, kId3v1Size);
}
