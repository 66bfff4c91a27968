// Lyric lines: bar texts by pass and verse line, their measuring and
// placement, the first line's switch, whole-text import and export, the
// flow of syllables over the notes and the removal of verses.
#include "engine/model/lyric_lines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/model/clef_key_changes.h"
#include "engine/model/score_model.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_texts.h"
#include "engine/model/time_model.h"
#include "engine/model/voice_params.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"

// Copied into a staff's `singing` field when ToggleLyricsDisplay turns its lyrics on.
uint8_t gSingingEnabled = 1;

namespace {

// Lookups test y = verse * height + 4 against a box from verse * height + 2. With height 3, verse
// 0 spans 2 to 5 and contains 4; with height 2 it would end at 4, which is excluded.
constexpr int kMinimumLineHeight = 3;

// '^' and '=' are deliberately absent: the flow writes them in place of ' ' and '-' to join
// syllables, so joined ones no longer count as separate.
bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '_'; }

// Measures on first need, when no positive height is stored yet. An unknown line kind gives 0.
int LineHeight(Portee staff, int32_t lineKind) {
  LyricLineSettings* settings = GetLyricLineSettings(staff, lineKind);
  if (!settings) return 0;
  if (settings->lineHeight <= 0) MeasureLyricLine(staff, lineKind);
  return settings->lineHeight;
}

int32_t BarMiddle(Partition score, int bar) {
  return GetMesureStartTime(score, bar) + GetMesureLength(score, bar) / 2;
}

// ascent + descent + leading + spacing of a font, at least half the ascent + 1.
void MeasureFont(int16_t font, float size, int spacing, int* height, int* ascent) {
  FontInfo info{};
  int16_t points = static_cast<int16_t>(std::clamp(size, 1.0f, 32767.0f));
  FetchFontInfo(font, points, &info);
  if (info.ascent + info.descent <= 0) {
    // No such font installed: a line as tall as the size asks.
    info.ascent = points;
    info.descent = static_cast<int16_t>(points / 4);
  }
  // Negative spacing can shrink the line too far. Ascent 20, descent 5 and spacing -18 leave 7,
  // which is not above half the ascent, so the height becomes 11.
  int g = info.ascent + info.descent + info.leading + spacing;
  if (info.ascent / 2 >= g) g = info.ascent / 2 + 1;
  *height = g;
  *ascent = info.ascent;
}

// The bars of the played order, or every bar once without one.
std::vector<int> PlayedBars(Partition score) {
  std::vector<int> bars;
  const PlayedMesure* entries = PlayedMesures(score);
  if (entries) {
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) bars.push_back(entries[i].bar);
  } else {
    for (int b = 0; b < (*score)->barsInUse; ++b) bars.push_back(b);
  }
  return bars;
}

// The header of `styled` (when it has one) in front of plain characters.
std::string WithHeaderOf(const char* styled, const std::string& plain) {
  return std::string(styled, static_cast<size_t>(GetStyledTextHeaderLength(styled))) + plain;
}

}  // namespace

// The line kinds are 1 and 2, the array starts at 0. The pointer leads into the staff's own
// record, so it shouldn't be kept across calls that may move that record.
LyricLineSettings* GetLyricLineSettings(Portee staff, int32_t lineKind) {
  if (!staff || (lineKind != 1 && lineKind != 2)) return nullptr;
  return &(*staff)->lyricSettings[lineKind - 1];
}

bool IsLyricLineOn(Portee staff, int32_t lineKind) {
  if (!staff) return false;
  if (lineKind == 1) return (*staff)->lyricLines != 0;
  if (lineKind == 2) return (*staff)->lyricLines2 != 0;
  return false;
}

// Dereferences the staff without a check, so callers must rule out null first.
bool IsSingingStaff(Portee staff) {
  const PorteeRecord& p = **staff;
  if (p.kind == kPorteeNormal || p.kind == kPorteeTablature) return p.lyricLines || p.lyricsByte2;
  if (p.kind == kPorteeVoice) return true;
  return p.kind == 3 && p.lyricLines;
}

// Does nothing when the staff already has parameters, so settings made earlier survive repeated
// calls.
void EnsurePorteeVoiceParams(Portee staff) {
  if (!staff || !IsSingingStaff(staff) || (*staff)->voiceParams) return;
  (*staff)->singing = 1;
  Handle block = NewVoiceParamsHandle();
  (*staff)->voiceParams = block;
  // Plainchant staves sing the Gregorian voice when it is installed.
  if (block && (*staff)->kind == kPorteeVoice && gReadPredefinedVoice)
    gReadPredefinedVoice(":Classical:Gregorian.prv", StaffVoiceParams(block));
}

// Finds the text whose time span holds the middle of the bar and whose box holds a point 2 below
// the top of the verse's line. With height 20, verse 1 is probed at 24 and its box runs from 22 to
// 42. The first match wins; -1 means none, or that the line is off.
int FindTexteAt(Portee staff, int32_t lineKind, int bar, int pass) {
  if (!IsLyricLineOn(staff, lineKind)) return -1;
  Partition score = (*staff)->score;
  int v = GetVerseForPass(staff, bar, pass);
  int64_t y = static_cast<int64_t>(v) * LineHeight(staff, lineKind) + 4;
  int32_t middle = BarMiddle(score, bar);
  const TexteRecord* texts = Textes(staff);
  for (int i = 0; i < TexteCount(staff); ++i) {
    const TexteRecord& t = texts[i];
    if (t.lineKind == lineKind && t.start <= middle && middle <= t.end && t.top <= y && y < t.bottom) return i;
  }
  return -1;
}

// Replaces the text of one bar and pass, or creates it. Text without plain characters deletes the
// existing one and returns -1, so -1 doesn't always mean failure. Without a font the line's own is
// used.
int SetLyricText(Portee staff, int bar, int pass, int32_t lineKind, const char* text, const FontSpec* font) {
  if (!IsLyricLineOn(staff, lineKind)) return -1;
  Partition score = (*staff)->score;
  int i = FindTexteAt(staff, lineKind, bar, pass);
  if (!text || !GetStyledTextPlainText(text)[0]) {
    if (i >= 0) DeleteTexte(staff, i);
    return -1;
  }
  if (i < 0) i = NewTexte(staff);
  if (i < 0 || !SetTexteString(staff, i, text)) return -1;
  int h = LineHeight(staff, lineKind);
  // The reference is taken only after NewTexte and SetTexteString have run, since a growing list
  // could leave an earlier one dangling.
  TexteRecord& r = Textes(staff)[i];
  r.start = GetMesureStartTime(score, bar);
  r.end = GetMesureStartTime(score, bar + 1) - 1;
  int v = GetVerseForPass(staff, bar, pass);
  // With height 20, verse 1 gets the box 22 to 42. A negative verse has no line, so its number is
  // stored as a box of height 1 and flagged; LayoutLyricLines prefers taller boxes when it works
  // out the old height.
  if (v >= 0) {
    r.top = v * h + 2;
    r.bottom = r.top + h;
    r.unplaced = 0;
  } else {
    r.top = v;
    r.bottom = v + 1;
    r.unplaced = 1;
  }
  r.font = font ? *font : GetLyricLineSettings(staff, lineKind)->font;
  r.font.style |= kStyleFromLine;
  r.lineKind = lineKind;
  if (lineKind == 1) {
    (*staff)->lyricsChanged[0] = 1;
    (*staff)->lyricsChanged[1] = 0;
  }
  return i;
}

// Returns plain characters without the style header, cut to kLyricTextLimit at a character
// boundary. When nothing is found, `font` is left untouched.
std::string GetLyricText(Portee staff, int32_t lineKind, int bar, int pass, FontSpec* font) {
  int i = FindTexteAt(staff, lineKind, bar, pass);
  if (i < 0) return "";
  if (font) *font = Textes(staff)[i].font;
  const char* plain = GetStyledTextPlainText(TexteString(staff, i));
  size_t length = std::strlen(plain);
  return std::string(plain, Utf8PrefixLength(plain, length, kLyricTextLimit));
}

// Line breaks come back as '\r', except that a text containing any "\r\n" is returned unchanged.
std::string GetLyricLine2Text(Portee staff, int bar) {
  int i = FindTexteAt(staff, kTexteLyric2, bar, 0);
  if (i < 0) return "";
  const std::string plain = GetStyledTextPlainText(TexteString(staff, i));
  if (plain.find("\r\n") != std::string::npos) return plain;
  std::string text;
  for (char c : plain) text += c == '\n' ? '\r' : c;
  return text;
}

// The first lyric text decides the font for the whole staff; the line's settings serve only when
// there is none. On false, `font` is not written.
bool GetLyricStyle(Portee staff, FontSpec* font) {
  if (!IsLyricLineOn(staff, 1)) return false;
  for (int i = 0; i < TexteCount(staff); ++i)
    if (Textes(staff)[i].lineKind == kTexteLyric1) {
      *font = Textes(staff)[i].font;
      return true;
    }
  *font = (*staff)->lyricSettings[0].font;
  return true;
}

// Turns each text's vertical position back into a pass number, which is what verseLine holds. With
// height 20, top 22 gives verse 1, and GetPassForVerse maps that to the pass. A height of 0 means
// the line was never measured, and dividing by it must be avoided.
void UpdateLyricTextLines(Portee staff) {
  if (!staff) return;
  int h = (*staff)->lyricSettings[0].lineHeight;
  if (h == 0) return;
  Partition score = (*staff)->score;
  for (int i = 0; i < TexteCount(staff); ++i) {
    TexteRecord& t = Textes(staff)[i];
    if (t.lineKind != kTexteLyric1) continue;
    int verse = std::max(0, t.top) / h;
    t.verseLine = static_cast<int16_t>(GetPassForVerse(staff, GetMesureAtTime(score, t.start), verse));
  }
}

void UpdateAllLyricTextLines(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) UpdateLyricTextLines((*score)->portees[s]);
}

// The line is as tall as the tallest font found in the line settings, the texts and their inner
// style runs. Texts whose pass has no verse in their bar don't count. Returns 0 and stores nothing
// when the line is off.
int MeasureLyricLine(Portee staff, int32_t lineKind) {
  if (!IsLyricLineOn(staff, lineKind)) return 0;
  PorteeRecord& p = **staff;
  // With scaling on, sizes follow the music size: at 36 a 12 point font is measured as 6.
  float s = p.scaleLyrics ? p.musicSize / 72.0f : 1.0f;
  LyricLineSettings& line = p.lyricSettings[lineKind - 1];
  int g, ascent;
  MeasureFont(line.font.font, line.font.size * s, p.extraLineSpacing, &g, &ascent);
  int below = g - ascent;
  // `below` changes together with `g`, so it describes the same font that set the height.
  auto consider = [&](int16_t font, float size) {
    int value, a;
    MeasureFont(font, size * s, p.extraLineSpacing, &value, &a);
    if (value > g) {
      g = value;
      below = value - a;
    }
  };
  Partition score = p.score;
  for (int i = 0; i < TexteCount(staff); ++i) {
    const TexteRecord& t = Textes(staff)[i];
    if (t.lineKind != lineKind) continue;
    int bar = GetMesureAtTime(score, t.start);
    if (GetVerseForPass(staff, bar, t.verseLine) < 0) continue;
    consider(t.font.font, t.font.size);
    const char* text = TexteString(staff, i);
    if (GetStyledTextHeaderLength(text) == 0) continue;
    // The converter takes a writable buffer, so it works on a copy, including the terminator,
    // rather than on the stored text.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    StyledTextReading reading{72, nullptr};
    if (StyleRecord* styles = CvtTextDataToStyleHandle(copy.data(), &reading)) {
      for (int k = 0; k < styles->nStyles; ++k) consider(styles->styles[k].font, styles->styles[k].size);
      DisposeStyleRecord(styles);
    }
  }
  // A verse line is looked up 2 points below its top: a line of 2 points
  // or less could never be found again.
  line.lineHeight = static_cast<int16_t>(std::clamp(g, kMinimumLineHeight, static_cast<int>(INT16_MAX)));
  line.below = static_cast<int16_t>(std::clamp(below, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
  return line.lineHeight;
}

// Moves the texts to the newly measured height while keeping their verses. Measuring comes first
// and overwrites the stored height, so the old one has to be recovered from the boxes themselves.
void LayoutLyricLines(Portee staff, bool copyFont) {
  MeasureLyricLine(staff, 1);
  if (!IsLyricLineOn(staff, 1) || TexteCount(staff) == 0) return;
  TexteRecord* texts = Textes(staff);
  int count = TexteCount(staff);
  int oldHeight = -1;
  // Boxes of height 1 belong to unplaced texts and are passed over here; the second loop accepts
  // them if nothing better exists.
  for (int i = 0; i < count && oldHeight < 0; ++i)
    if (texts[i].lineKind == kTexteLyric1 && texts[i].bottom - texts[i].top > 1) oldHeight = texts[i].bottom - texts[i].top;
  for (int i = count - 1; i >= 0 && oldHeight < 0; --i)
    if (texts[i].lineKind == kTexteLyric1) oldHeight = texts[i].bottom - texts[i].top;
  if (oldHeight <= 0) return;
  const LyricLineSettings& line = (*staff)->lyricSettings[0];
  for (int i = 0; i < count; ++i) {
    TexteRecord& t = texts[i];
    if (t.lineKind != kTexteLyric1) continue;
    if (copyFont) t.font = line.font;
    t.font.style |= kStyleFromLine;
    if (t.top >= 0) {
      // With old height 20, top 42 gives verse 2; at a new height of 25 the box becomes 52 to 77.
      // Negative tops mark unplaced texts and stay as they are.
      int verse = (t.top - 2) / oldHeight;
      t.top = line.lineHeight * verse + 2;
      t.bottom = t.top + line.lineHeight;
    }
  }
}

// Counterpart of FindTexteAt for plain texts, probing 16 ticks into the bar. It uses the stored
// height without measuring, so that must still be the height the boxes were laid out with.
int FindPlainTextForVerse(Portee staff, int bar, int pass) {
  Partition score = (*staff)->score;
  int v = GetVerseForPass(staff, bar, pass);
  int64_t y = static_cast<int64_t>(v) * (*staff)->lyricSettings[0].lineHeight + 4;
  int32_t at = GetMesureStartTime(score, bar) + 16;
  for (int i = 0; i < TexteCount(staff); ++i) {
    const TexteRecord& t = Textes(staff)[i];
    if (t.lineKind == kTextePlain && t.start <= at && at <= t.end && t.top <= y && y < t.bottom) return i;
  }
  return -1;
}

// Turning the line off only relabels its texts as plain and leaves their boxes alone; turning it
// on finds them again by bar and verse. updateMask is set for the duration and cleared before the
// single update request.
void ToggleLyricsDisplay(Portee staff) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score || !(*score)->document) {
    ReportAlert("GetDialogPortee");
    return;
  }
  (*score)->updateMask = 3;
  PorteeRecord* p = *staff;
  p->lyricLines = !p->lyricLines;
  if (p->lyricLines) {
    p->lyricSettings[0].shownOnce = 1;
    std::vector<int> passes(std::max<int>((*score)->barsInUse, 0), 0);
    // This search must precede LayoutLyricLines, which replaces the height the boxes were made
    // with.
    for (int bar : PlayedBars(score)) {
      if (bar < 0 || bar >= static_cast<int>(passes.size())) continue;
      int i = FindPlainTextForVerse(staff, bar, passes[bar]++);
      if (i >= 0) Textes(staff)[i].lineKind = kTexteLyric1;
    }
    LayoutLyricLines(staff, false);
    RebuildStaffLyrics(staff);
    // The record pointer is fetched again after calls that rebuild texts or allocate, instead of
    // being kept across them.
    p = *staff;
    p->singing = 1;
    if (!p->voiceParams) p->voiceParams = NewVoiceParamsHandle();
    p = *staff;
    p->singing = gSingingEnabled;
    p->lyricsChanged[0] = 1;
    p->lyricsChanged[1] = 0;
    if (ScoreInstrument* instrument = GetScoreInstrument(score, p->instrument)) {
      if (instrument->panEnabled) p->pan = instrument->pan;
      if (instrument->volumeEnabled) p->volume = instrument->volume;
    }
  } else {
    for (int i = 0; i < TexteCount(staff); ++i)
      if (Textes(staff)[i].lineKind == kTexteLyric1) Textes(staff)[i].lineKind = kTextePlain;
    // Evaluated after lyricLines has been cleared, so a staff that sings for another reason, such
    // as a voice staff, goes on singing.
    p->singing = IsSingingStaff(staff);
    p->singingValue = 0;
  }
  (*score)->updateMask = 0;
  RequestUpdate(score, kUpdateMesures);
}

// Replaces all first-line lyrics. The text holds one piece per played bar, divided by '/': with
// played bars 0 1 0, "la/lo/li" gives bar 0 "la" on pass 0 and "li" on pass 1. Pieces beyond the
// played order are dropped, and bars beyond the text end up without words.
bool SetStaffLyricsFromText(Portee staff, const char* given, int32_t length) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score) return false;
  std::string text(given ? given : "", given ? static_cast<size_t>(std::max(length, 0)) : 0);
  // Cuts at the first zero byte, so the string's size agrees with the C string functions used
  // below.
  text.resize(std::strlen(text.c_str()));
  RebuildPlayedSequence(score);
  (*staff)->lyricLines = 1;
  if (IsSingingStaff(staff) && !(*staff)->voiceParams) {
    (*staff)->singing = 1;
    Handle block = NewVoiceParamsHandle();
    (*staff)->voiceParams = block;
  }
  MeasureLyricLine(staff, 1);
  FontSpec style;
  // The style has to be settled before the deletion below, because GetLyricStyle reads it from the
  // existing texts. A text with its own header starts from the line's font instead.
  int32_t header = GetStyledTextHeaderLength(text.c_str());
  if (header > 0)
    style = (*staff)->lyricSettings[0].font;
  else
    GetLyricStyle(staff, &style);
  DeleteTextesOfKind(staff, kTexteLyric1);

  const int bars = (*score)->barsInUse;
  std::vector<int> passes(std::max(bars, 0), 0);
  const char* plain = text.c_str() + header;
  const size_t plainLength = std::strlen(plain);
  size_t at = 0;
  for (int bar : PlayedBars(score)) {
    if (at >= plainLength) break;
    const char* slash = std::strchr(plain + at, '/');
    size_t end = slash ? static_cast<size_t>(slash - plain) : plainLength;
    // Only the stored piece is limited; reading resumes after the slash, so an overlong bar
    // doesn't spill into the next one.
    size_t kept = Utf8PrefixLength(plain + at, end - at, kLyricTextLimit);
    if (bar >= 0 && bar < bars) {
      std::string chunk = header > 0 ? CopyStyledTextRange(text.c_str(), static_cast<int32_t>(at),
                                                           static_cast<int32_t>(at + kept), nullptr)
                                     : std::string(plain + at, kept);
      SetLyricText(staff, bar, passes[bar]++, kTexteLyric1, chunk.c_str(), &style);
    }
    at = end + (slash ? 1 : 0);
  }
  // The order matters: the flow fits syllables to slots, then empty texts go, then the pass
  // numbers are derived from the boxes that remain.
  FlowLyrics(staff);
  DeleteEmptyTextes(staff);
  UpdateLyricTextLines(staff);
  (*staff)->lyricsChanged[0] = 1;
  (*staff)->lyricsChanged[1] = 0;
  return true;
}

// The inverse of SetStaffLyricsFromText, counting passes the same way so that pieces return to
// their bars. Silent bars keep their slash, except at the end: "la", "", "lo", "", "" gives
// "la//lo". Inner styles are not exported.
std::string BuildStaffLyricsText(int32_t lineKind, Portee staff) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score || !IsLyricLineOn(staff, lineKind)) return "";
  std::vector<int> passes(std::max<int>((*score)->barsInUse, 0), 0);
  std::string text;
  size_t kept = 0;  // up to the last bar that had words
  bool first = true;
  for (int bar : PlayedBars(score)) {
    if (bar < 0 || bar >= static_cast<int>(passes.size())) continue;
    if (!first) text += '/';
    first = false;
    text += GetLyricText(staff, lineKind, bar, passes[bar]++);
    if (!text.empty() && text.back() != '/') kept = text.size();
  }
  text.resize(kept);
  return text;
}

// The export is complete before the import starts, since the import deletes the texts it was built
// from.
void RebuildStaffLyrics(Portee staff) {
  if (!IsLyricLineOn(staff, 1)) return;
  std::string text = BuildStaffLyricsText(1, staff);
  SetStaffLyricsFromText(staff, text.c_str(), static_cast<int32_t>(text.size()));
  CheckPlayedSequence((*staff)->score);
}

namespace {

// The flow's work: one bar's text fitted to its slots.
void CommitFlow(Portee staff, int bar, int pass, std::string buffer, int slots, const std::string& styled,
                const FontSpec& font) {
  int seen = 0;
  for (size_t i = 0; i + 1 < buffer.size(); ++i) {
    char& c = buffer[i];
    if (!IsSeparator(c)) continue;
    if (++seen < slots) continue;
    if (c == ' ') c = '^';
    if (c == '-') c = '=';
  }
  std::string text = WithHeaderOf(styled.c_str(), buffer);
  SetLyricText(staff, bar, pass, kTexteLyric1, text.c_str(), &font);
  UpdateLyricTextLines(staff);
}

// Makes the number of separators equal the number of slots: surplus syllables are joined, missing
// ones filled with empty separators. A bar that already matches is not rewritten.
void FlowBar(Portee staff, int bar, int pass) {
  const LyricLineSettings line = (*staff)->lyricSettings[0];
  MesureSlot slots[kMaxMesureSlots];
  int count = BuildMesureSlots(slots, staff, line.slotMode, line.slotParam, bar, false, true, true);
  int index = FindTexteAt(staff, kTexteLyric1, bar, pass);
  if (index < 0) return;
  // Text and font are copied because SetLyricText rewrites the record they come from.
  const std::string styled = TexteString(staff, index);
  FontSpec font = Textes(staff)[index].font;
  std::string buffer = GetLyricText(staff, kTexteLyric1, bar, pass);
  if (buffer.empty()) return;
  bool appended = false;
  // Each syllable must end in a separator for the count to equal the number of syllables, so a
  // final one is added if there is room.
  if (!IsSeparator(buffer.back()) && buffer.size() < kLyricTextLimit) {
    buffer += ' ';
    appended = true;
  }
  int n = CountSyllableSeparators(buffer.c_str());
  if (n > count) {
    int join = n - count;
    // Joins from the end, skipping the final character, so the first syllables keep their own
    // slots. With 2 slots "a b c d " has two too many and becomes "a b^c^d ".
    for (size_t i = buffer.size() - 1; i-- > 0 && join > 0;) {
      char& c = buffer[i];
      if (c == ' ' || c == '_') {
        c = '^';
        --join;
      } else if (c == '-') {
        c = '=';
        --join;
      }
    }
    CommitFlow(staff, bar, pass, buffer, count, styled, font);
  } else if (n < count) {
    // A text ending in a hyphen is filled with hyphens, so the word continues over the extra
    // slots: "la-" with 3 slots becomes "la---". The filling stops at the text limit.
    char filler = buffer.back() == '-' ? '-' : ' ';
    size_t room = kLyricTextLimit - std::min<size_t>(buffer.size(), kLyricTextLimit);
    buffer.append(std::min<size_t>(static_cast<size_t>(count - n), room), filler);
    CommitFlow(staff, bar, pass, buffer, count, styled, font);
  } else if (appended) {
    CommitFlow(staff, bar, pass, buffer, count, styled, font);
  }
}

}  // namespace

void FlowLyrics(Portee staff) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score || !IsLyricLineOn(staff, 1)) return;
  const PlayedMesure* entries = PlayedMesures(score);
  if (!entries) {
    for (int bar = 0; bar < (*score)->barsInUse; ++bar) FlowBar(staff, bar, 0);
    return;
  }
  // Played order, sung passes only.
  std::vector<int> passes(std::max<int>((*score)->barsInUse, 0), 0);
  for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) {
    int bar = entries[i].bar;
    if (bar < 0 || bar >= static_cast<int>(passes.size())) continue;
    // Counted before the sung test, so an unsung pass still uses up its number.
    int pass = passes[bar]++;
    if (i == 0 || IsPassSung(staff, bar, pass)) FlowBar(staff, bar, pass);
    // FlowBar edits the staff's texts, so the entry pointer is read again rather than trusted
    // across the call.
    entries = PlayedMesures(score);
  }
}

// Takes the verse out of the pass tables in the bar range, then imports the lyrics again so the
// texts are placed by the new tables.
void RemoveVerseInBars(Partition score, Portee staff, int first, int last, int verse) {
  if (!score || !staff) return;
  const int bars = (*score)->barsInUse;
  first = std::max(first, 0);
  last = std::min(last, bars - 1);
  if (first > last) return;
  // Exported while the old tables still apply, because finding a text goes through the verse of
  // its pass.
  std::string exported = BuildStaffLyricsText(1, staff);
  // Changes at the first bar and just past the last confine the edit to the range; no closing one
  // is needed at the end of the score. If one can't be made, the function returns with the tables
  // unedited.
  for (int bar : {first, last + 1})
    if (bar < bars && FindPorteeChangeExact(staff, bar) < 0 &&
        SetPorteeChange(staff, bar, nullptr, nullptr, 0, 0, -1) < 0)
      return;
  for (int i = 0; i < PorteeChangeCount(staff); ++i) {
    PorteeChange& c = PorteeChanges(staff)[i];
    if (c.bar < first || c.bar > last) continue;
    int16_t* table = c.verseOfPass;
    // An unset table sings verse p on pass p.
    if (table[0] == 0 && table[1] == 0)
      for (int k = 0; k < kVerseTableSize; ++k) table[k] = static_cast<int16_t>(k);
    // Removing verse 1 from 0 1 2 3 gives 0 -2 1 2: the pass that sang it gets a negative entry
    // and later verses move down. If no pass sings the verse, the shift starts at the first higher
    // one, so 0 2 3 4 becomes 0 1 2 3. Negative entries are left alone.
    int from = -1;
    for (int k = 0; k < kVerseTableSize && from < 0; ++k)
      if (table[k] == verse) {
        table[k] = static_cast<int16_t>(-(k + 1));
        from = k + 1;
      }
    if (from < 0)
      for (int k = 0; k < kVerseTableSize && from < 0; ++k)
        if (table[k] > verse) from = k;
    for (int k = std::max(from, 0); from >= 0 && k < kVerseTableSize; ++k)
      if (table[k] >= 0) --table[k];
  }
  SetStaffLyricsFromText(staff, exported.c_str(), static_cast<int32_t>(exported.size()));
  MergeRedundantChanges(staff);
}

// Joined syllables count as one, and null counts as 0.
int CountSyllableSeparators(const char* text) {
  int n = 0;
  for (const char* c = text; c && *c; ++c) n += IsSeparator(*c);
  return n;
}

// Returns the number of bytes copied, 0 only for null or the end of the text. In UTF-8 mode `out`
// needs room for a character of up to four bytes plus the terminator.
int CopyCharacter(const char* text, char* out, bool utf8) {
  if (!text || !*text) {
    out[0] = 0;
    return 0;
  }
  size_t length = 1;
  if (utf8) {
    char16_t unit;
    // strnlen keeps the decoder from reading past the terminator when a character is cut short;
    // the minimum of 1 below lets a caller advance even if decoding fails.
    int32_t step = Utf8DecodeChar(reinterpret_cast<const uint8_t*>(text), &unit,
                                  static_cast<int32_t>(strnlen(text, 4)));
    length = static_cast<size_t>(std::max(step, 1));
  }
  std::memcpy(out, text, length);
  out[length] = 0;
  return static_cast<int>(length);
}

// Syllables count from 0, offsets are relative to the plain text after any header, and `end`
// includes the closing separator. In "la lu-li" syllable 1 runs from 3 to 6. In "la " syllable 1
// is found but empty, with both ends at 3.
bool LocateLyricSyllable(const char* text, int n, int32_t* start, int32_t* end, int32_t* count) {
  const char* plain = GetStyledTextPlainText(text);
  int32_t length = plain ? static_cast<int32_t>(std::strlen(plain)) : 0;
  int32_t at = 0;
  int seen = 0;
  while (seen < n && at < length)
    if (IsSeparator(plain[at++])) ++seen;
  if (seen < n) {
    // Past the last word: both ends at the end of the text.
    *start = *end = length;
    if (count) *count = seen;
    return false;
  }
  *start = at;
  while (at < length && !IsSeparator(plain[at])) ++at;
  *end = at < length ? at + 1 : length;
  if (count) *count = seen;
  return true;
}

// `pass` is lowered only at entries of the wanted bar. With played bars 0 1 0 1, bar 1 on pass 1
// is index 3. Without a played order each bar is its own index, on pass 0 only.
int GetPlayedIndex(Partition score, int bar, int pass) {
  const PlayedMesure* entries = PlayedMesures(score);
  if (!entries) return pass == 0 ? bar : -1;
  for (int i = 0, n = PlayedMesureCount(score); i < n; ++i)
    if (entries[i].bar == bar && pass-- == 0) return i;
  return -1;
}
