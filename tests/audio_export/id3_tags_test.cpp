// The tags of exported MP3 files: texts in the four encodings, the frames
// and their order, the size field, the lyrics of a staff timed under its
// notes, and the 128-byte ID3v1 tag.
#include "audio/export/id3_tags.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/export/audio_file_writers.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "tests/engine_model/model_fixture.h"

namespace id3_tags_test {

constexpr int32_t kQuarter = 40320;

using Bytes = std::vector<uint8_t>;

Bytes HandleBytes(Handle h) {
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  Bytes out(p, p + GetHandleSize(h));
  DisposeHandle(h);
  return out;
}

struct Frame {
  std::string id;
  Bytes content;
};

// The frames of a whole tag, in order; the header checked on the way.
std::vector<Frame> Frames(const Bytes& tag) {
  std::vector<Frame> frames;
  EXPECT_GE(tag.size(), 10u);
  EXPECT_EQ(std::string(tag.begin(), tag.begin() + 3), "ID3");
  size_t at = 10;
  while (at + 10 <= tag.size()) {
    const uint32_t size = static_cast<uint32_t>(tag[at + 4]) << 24 | tag[at + 5] << 16 | tag[at + 6] << 8 | tag[at + 7];
    EXPECT_LE(at + 10 + size, tag.size());
    frames.push_back({std::string(tag.begin() + at, tag.begin() + at + 4),
                      Bytes(tag.begin() + at + 10, tag.begin() + at + 10 + size)});
    at += 10 + size;
  }
  EXPECT_EQ(at, tag.size());
  return frames;
}

const Frame* Find(const std::vector<Frame>& frames, const char* id) {
  for (const Frame& f : frames)
    if (f.id == id) return &f;
  return nullptr;
}

uint32_t TagSize(const Bytes& tag) {
  return static_cast<uint32_t>(tag[6]) << 21 | tag[7] << 14 | tag[8] << 7 | tag[9];
}

void SetTitle(MusicDocument* document, int which, const char* text) {
  std::snprintf(document->titles[which].text, kDocumentTitleSize, "%s", text);
}

TEST(Id3Text, EachEncodingWritesItsFormAndTerminator) {
  const struct {
    int32_t encoding;
    const char* text;
    Bytes bytes;
  } cases[] = {
      {kId3Latin, "\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9, 0}},
      {kId3Utf16, "\xC3\xA9t", {0xFF, 0xFE, 0xE9, 0, 't', 0, 0, 0}},
      {kId3Utf16BigEndian, "\xC3\xA9t", {0xFE, 0xFF, 0, 0xE9, 0, 't', 0, 0}},
      {kId3Utf8, "\xC3\xA9t", {0xC3, 0xA9, 't', 0}},
      {kId3Utf16, "", {0xFF, 0xFE, 0, 0}},
      {kId3Latin, "", {0}},
      {kId3Utf16, "\xF0\x9D\x84\x9E", {0xFF, 0xFE, 0x34, 0xD8, 0x1E, 0xDD, 0, 0}},  // a surrogate pair
      {7, "ignored", {}},
      {-1, "ignored", {}},
  };
  for (const auto& c : cases) {
    Handle h = NewHandle(0);
    AppendId3Text(h, c.text, c.encoding);
    EXPECT_EQ(HandleBytes(h), c.bytes) << c.encoding << " " << c.text;
  }
}

TEST(Id3Tag, FramesComeInOrderAndAnEmptyTitleIsStillWritten) {
  MusicDocument document{};
  SetTitle(&document, 1, "Robert Schumann");
  const std::vector<Frame> frames = Frames(HandleBytes(BuildID3v2Tag(&document, kId3Utf16, nullptr, true, true)));
  std::vector<std::string> ids;
  for (const Frame& f : frames) ids.push_back(f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"TYER", "TIT2", "TCOM", "TPE1", "TENC", "COMM", "TALB"}))
      << "no web address: no WOAR; no lyrics staff: no SYLT nor USLT";
  EXPECT_EQ(Find(frames, "TIT2")->content, (Bytes{1, 0xFF, 0xFE, 0, 0}));
  const Bytes composer = Find(frames, "TCOM")->content;
  EXPECT_EQ(composer, Find(frames, "TPE1")->content);
  EXPECT_EQ(composer.size(), 1 + 2 + 2 * std::strlen("Robert Schumann") + 2);
  // COMM: encoding, language, empty description, the remarks.
  EXPECT_EQ(Find(frames, "COMM")->content, (Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0, 0}));
  const Bytes year = Find(frames, "TYER")->content;
  EXPECT_EQ(year, (Bytes{1, 0xFF, 0xFE, '1', 0, '9', 0, '0', 0, '4', 0, 0, 0})) << "a document dated 0 is of 1904";
}

TEST(Id3Tag, SizeFieldIsSevenBitGroupsOfWhatFollowsTheHeader) {
  MusicDocument document{};
  const size_t empty = HandleBytes(BuildID3v2Tag(&document, kId3Utf8, nullptr, false, false)).size();
  const struct {
    size_t total;
    Bytes field;
  } cases[] = {
      {1000, {0, 0, 7, 0x5E}},
      {10 + 128, {0, 0, 1, 0}},
      {10 + 2000, {0, 0, 0x0F, 0x50}},
  };
  for (const auto& c : cases) {
    // The title and the remarks (each at most 1023 bytes) make up the length.
    const size_t extra = c.total - empty;
    const size_t titled = std::min<size_t>(extra, 1000);
    SetTitle(&document, 0, std::string(titled, 'a').c_str());
    SetTitle(&document, 2, std::string(extra - titled, 'b').c_str());
    const Bytes tag = HandleBytes(BuildID3v2Tag(&document, kId3Utf8, nullptr, false, false));
    ASSERT_EQ(tag.size(), c.total);
    EXPECT_EQ(Bytes(tag.begin() + 6, tag.begin() + 10), c.field) << c.total;
    EXPECT_EQ(TagSize(tag), c.total - 10);
  }
}

TEST(Id3v1Tag, FieldsAreCutToTheirWidthAndPaddedWithSpaces) {
  MusicDocument document{};
  const std::string longTitle = "Im wundersch\xC3\xB6nen Monat Mai, als alle Knospen sprangen";
  SetTitle(&document, 0, longTitle.c_str());
  SetTitle(&document, 1, "Schumann");
  uint8_t tag[kId3v1Size];
  BuildID3v1Tag(&document, tag);
  EXPECT_EQ(std::string(tag, tag + 3), "TAG");
  EXPECT_EQ(std::string(tag + 3, tag + 33), "Im wundersch\xF6nen Monat Mai, al") << "30 Latin characters";
  EXPECT_EQ(std::string(tag + 33, tag + 63), "Schumann" + std::string(22, ' '));
  EXPECT_EQ(std::string(tag + 63, tag + 63 + std::strlen("Korvalin Pro")), "Korvalin Pro");
  EXPECT_EQ(std::string(tag + 93, tag + 97), "1904");
  EXPECT_EQ(std::string(tag + 97, tag + 127), std::string(30, ' '));
  EXPECT_EQ(tag[127], 255);
  // The ID3v2 title keeps it whole.
  const std::vector<Frame> frames = Frames(HandleBytes(BuildID3v2Tag(&document, kId3Utf8, nullptr, false, false)));
  const Bytes title = Find(frames, "TIT2")->content;
  EXPECT_EQ(std::string(title.begin() + 1, title.end() - 1), longTitle);

  SetTitle(&document, 0, "");
  BuildID3v1Tag(&document, tag);
  EXPECT_EQ(tag[3], 0) << "an empty title leaves a zero byte";
  EXPECT_EQ(std::string(tag + 4, tag + 33), std::string(29, ' '));
}

// One 4/4 bar of four quarter notes at 120 a minute, with a lyric line.
struct LyricsStaff : ModelFixture {
  Portee staff = nullptr;

  LyricsStaff() {
    EXPECT_TRUE(SetSimpleTimeSignature(score, 0, 4, 4));
    EXPECT_TRUE(SetSimpleTimeSignature(score, 1, 4, 4));
    staff = Staff();
    for (int i = 0; i < 8; ++i) {
      PorteeObjet o = Note(60 + i, kQuarter);
      AddObjet(staff, &o, i * kQuarter);
    }
    UpdateMesureCount(score, true);
    (*score)->tempo = 120;
    (*staff)->lyricLines = 1;
    (*staff)->lyricSettings[0].slotMode = kSlotsAtNotes;
  }
  void Text(int bar, const char* text) { EXPECT_GE(SetLyricText(staff, bar, 0, 1, text, nullptr), 0); }

  // The SYLT entries of a UTF-8 frame: text and milliseconds.
  std::vector<std::pair<std::string, uint32_t>> Entries(bool sync = true, bool raw = true) {
    frames = Frames(HandleBytes(BuildID3v2Tag(&document, kId3Utf8, staff, sync, raw)));
    std::vector<std::pair<std::string, uint32_t>> entries;
    const Frame* sylt = Find(frames, "SYLT");
    if (!sylt) return entries;
    const Bytes& c = sylt->content;
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 6), (Bytes{3, 'e', 'n', 'g', 2, 1}));
    const std::string description = "SyncLyrics";
    EXPECT_EQ(std::string(c.begin() + 6, c.begin() + 6 + description.size()), description);
    size_t at = 6 + description.size() + 1;
    while (at < c.size()) {
      const size_t end = std::find(c.begin() + at, c.end(), 0) - c.begin();
      EXPECT_LE(end + 5, c.size());
      if (end + 5 > c.size()) break;
      const uint32_t ms = static_cast<uint32_t>(c[end + 1]) << 24 | c[end + 2] << 16 | c[end + 3] << 8 | c[end + 4];
      entries.emplace_back(std::string(c.begin() + at, c.begin() + end), ms);
      at = end + 5;
    }
    return entries;
  }

  std::vector<Frame> frames;
};

TEST(Id3Lyrics, SyllablesSitUnderTheirNotesWithoutEditingMarks) {
  LyricsStaff f;
  f.Text(0, "[x]Ich grol-le [mark] ");
  f.Text(1, "nicht, und= wenn^\r");
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"Ich", 0}, {"grol-", 500}, {"le", 1000}, {"", 1500}, {"nicht,", 2000}, {"und", 2500}, {"wenn", 3000}};
  EXPECT_EQ(f.Entries(), expected);
  const Frame* uslt = Find(f.frames, "USLT");
  ASSERT_NE(uslt, nullptr);
  const Bytes& u = uslt->content;
  EXPECT_EQ(std::string(u.begin(), u.begin() + 4), "\x03" "eng");
  // Hyphens and marks filtered as the lyrics are shown, line ends as line feeds.
  static const char kRaw[] = "RawLyrics\0Ich grolle  nicht, und- wenn \n";
  EXPECT_EQ(std::string(u.begin() + 4, u.end()), std::string(kRaw, sizeof kRaw));
}

TEST(Id3Lyrics, SwitchesAndTheStaffsFlagDecideTheFrames) {
  const struct {
    bool sync, raw, shown;
    std::vector<std::string> lyricFrames;
  } cases[] = {
      {true, true, true, {"SYLT", "USLT"}},
      {true, false, true, {"SYLT"}},
      {false, true, true, {"USLT"}},
      {true, true, false, {}},
  };
  for (const auto& c : cases) {
    LyricsStaff f;
    f.Text(0, "la la ");
    (*f.staff)->lyricLines = c.shown ? 1 : 0;
    f.Entries(c.sync, c.raw);
    std::vector<std::string> found;
    for (const Frame& frame : f.frames)
      if (frame.id == "SYLT" || frame.id == "USLT") found.push_back(frame.id);
    EXPECT_EQ(found, c.lyricFrames) << c.sync << c.raw << c.shown;
  }
}

TEST(Id3Lyrics, StaffWithoutSyllablesGivesAnEmptySyltFrame) {
  LyricsStaff f;
  EXPECT_TRUE(f.Entries().empty());
  ASSERT_NE(Find(f.frames, "SYLT"), nullptr);
  EXPECT_EQ(Find(f.frames, "SYLT")->content.size(), 6u + std::strlen("SyncLyrics") + 1);
}

}  // namespace id3_tags_test
