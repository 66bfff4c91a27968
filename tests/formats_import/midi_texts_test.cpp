// MIDI texts: karaoke and lyric events on lyrics staves, the score texts,
// markers, and the character set the texts are read in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/staff_texts.h"
#include "tests/formats_import/midi_test_support.h"
#include "toolbox/core/memory.h"

namespace midi_texts_test {

using midi_test_support::MidiImport;

// The kind value of a lyrics staff; OfKind compares it with each staff's kind field.
constexpr int32_t kLyricsKind = 3;

// One text record in a form that can be compared and printed. Equality covers all four fields, so
// a test fails on a wrong line kind or end time as well as on wrong words.
struct Text {
  int32_t line, start, end;
  std::string text;
  bool operator==(const Text& o) const {
    return line == o.line && start == o.start && end == o.end && text == o.text;
  }
};
// Lets GoogleTest print a failed comparison in readable form. It is found through the namespace of
// Text, so it has to stay in that namespace.
std::ostream& operator<<(std::ostream& out, const Text& t) {
  return out << "{" << t.line << ", " << t.start << ", " << t.end << ", \"" << t.text << "\"}";
}

struct Texts : MidiImport {
  std::vector<Portee> OfKind(int32_t kind) {
    std::vector<Portee> out;
    for (int i = 0; i < Staves(); ++i)
      if ((*Staff(i))->kind == kind) out.push_back(Staff(i));
    return out;
  }
  // Keeps the staff's record order, so the expected lists check the order of the texts too.
  std::vector<Text> TextsOf(Portee staff) {
    std::vector<Text> out;
    for (int i = 0; i < TexteCount(staff); ++i)
      out.push_back({Textes(staff)[i].lineKind, Textes(staff)[i].start, Textes(staff)[i].end, TexteString(staff, i)});
    return out;
  }
  // Opens the file and returns the texts of its first lyrics staff. It uses EXPECT because the
  // ASSERT macros only work in functions returning void; with no lyrics staff it returns an empty
  // list, which then fails the caller's comparison.
  std::vector<Text> LyricsOf(const std::string& name) {
    EXPECT_EQ(Open(name), 1) << name;
    const std::vector<Portee> lyrics = OfKind(kLyricsKind);
    EXPECT_EQ(lyrics.size(), 1u) << name;
    return lyrics.empty() ? std::vector<Text>{} : TextsOf(lyrics[0]);
  }
};

// 480 MIDI ticks a quarter.
constexpr int32_t T(int midiTicks) { return midiTicks * 84; }

// Each text ends one MIDI tick before the next begins: "Hel" ends at T(239) = 20076 and "lo "
// starts at T(240) = 20160. The last has no successor and gets 16 ticks.
TEST_F(Texts, KaraokeTextEventsBecomeLinesAndParagraphs) {
  const std::vector<Text> expected = {
      {1, 0, T(239), "\r\rHel"}, {1, T(240), T(479), "lo "}, {1, T(480), T(496), "\rworld"}};
  EXPECT_EQ(LyricsOf("karaoke.kar"), expected);
  EXPECT_STREQ(document.titles[0].text, "Song");
  Portee lyrics = OfKind(kLyricsKind)[0];
  EXPECT_EQ((*lyrics)->metrics.lowerLyricLine, 1);
  EXPECT_EQ((*lyrics)->lyricLines, 1);
}

// The header's texts must land in the titles and stay out of the lyrics, whose first record is
// already the syllable "Twin".
TEST_F(Texts, KaraokeHeaderInAMidFileFillsTheScoreTexts) {
  const std::vector<Text> expected = {
      {1, 0, T(239), "Twin"}, {1, T(240), T(479), "kle"}, {1, T(480), T(496), " lit"}};
  EXPECT_EQ(LyricsOf("karaoke_header.mid"), expected);
  EXPECT_STREQ(document.titles[0].text, "Twinkle");
  EXPECT_STREQ(document.titles[1].text, "Traditional");
  EXPECT_STREQ(document.titles[2].text, "Sung slowlyFrom the corpus ");
}

TEST_F(Texts, LyricsOfOneTimeShareARecordAndTheLastLasts16Ticks) {
  const std::vector<Text> expected = {{1, 0, T(479), "ab"}, {1, T(480), T(496), "c"}};
  EXPECT_EQ(LyricsOf("lyrics_same_time.mid"), expected);
}

// The notes must survive, which shows that only the lyrics staff is dropped and not the whole
// content.
TEST_F(Texts, ALyricsStaffOfOneSyllableGoes) {
  ASSERT_EQ(Open("one_syllable.mid"), 1);
  EXPECT_TRUE(OfKind(kLyricsKind).empty());
  EXPECT_FALSE(AllNotes().empty());
}

TEST_F(Texts, AMarkerLastsAWholeNoteOnTheFirstStaff) {
  ASSERT_EQ(Open("marker.mid"), 1);
  // Gathers the texts of all staves, so a marker repeated on a second staff would fail. The length
  // is 4 quarters × 480 ticks × 84 = 161280.
  std::vector<Text> markers;
  for (int i = 0; i < Staves(); ++i)
    for (const Text& t : TextsOf(Staff(i))) markers.push_back(t);
  EXPECT_EQ(markers, (std::vector<Text>{{0, 0, 161280, "Intro"}}));
}

TEST_F(Texts, TheTitleIsTheFileNameWithoutOne) {
  ASSERT_EQ(Open("plain.mid"), 1);
  EXPECT_STREQ(document.titles[0].text, "plain");
}

// Scores 1 for a text holding "é", so that the sets reading the sample's
// byte as é win over the others.
int PrefersEAcute(const char* text, int32_t length, float* score) {
  *score = std::string(text, static_cast<size_t>(length)).find("\xC3\xA9") != std::string::npos ? 1.0f : 0.0f;
  return *score > 0;
}

TEST_F(Texts, CharsetByLanguageThenByLineEnds) {
  struct Case {
    const char* sample;
    int16_t option;
    bool language;
    int16_t expected;
  };
  const Case cases[] = {
      {"", -1, false, 13},            // Windows-1252 by weight
      {"ab\rcd", -1, false, 7},       // lone line ends: Macintosh Roman
      {"ab\r\ncd", -1, false, 13},    // pairs: Windows-1252
      {"ab\ncd", -1, false, 7},
      {"caf\x8E\r\n", -1, true, 7},   // é in Macintosh Roman beats the pairs
      {"caf\xE9\r\n", -1, true, 13},  // é in Windows-1252 and others: weight
      {"ab", 40, false, 40},          // the option chooses
  };
  for (const Case& c : cases) {
    // DetectLyricCharset takes no arguments: the sample, the option and the detector reach it
    // through globals, which are set after BeginMidiImport and before the call.
    BeginMidiImport(nullptr);
    gMidiReader.textSample = c.sample;
    gMidiImportOptions.lyricCharacterSet = c.option;
    gMidiImportServices.DetectLyricsLanguage = c.language ? PrefersEAcute : nullptr;
    EXPECT_EQ(DetectLyricCharset(), c.expected) << c.sample;
  }
  // The services are global and outlive this test, so the detector is taken out again for the
  // tests that follow.
  gMidiImportServices.DetectLyricsLanguage = nullptr;
}

// Set 0 leaves UTF-8 bytes as they are, while byte 0x80 in set 13 grows to the three bytes of the
// euro sign. An empty text gives an empty string, not null.
TEST_F(Texts, LyricTextsConvertToUtf8) {
  struct Case {
    const char* text;
    int16_t charset;
    const char* expected;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", 0, "caf\xC3\xA9"}, {"caf\x8E", 7, "caf\xC3\xA9"}, {"\x80", 13, "\xE2\x82\xAC"}, {"", 13, ""}};
  for (const Case& c : cases) {
    char* converted = ConvertLyricText(c.text, c.charset);
    ASSERT_NE(converted, nullptr);
    EXPECT_STREQ(converted, c.expected);
    // The caller owns each converted text and has to release it.
    DisposeTempPtr(converted);
  }
}

TEST_F(Texts, TheWholeImportConvertsItsTexts) {
  // Lyric "caf\xE9" and "x" in a Windows-1252 file.
  const std::vector<uint8_t> file = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 35,
      0x00, 0xFF, 0x05, 0x04, 'c', 'a', 'f', 0xE9, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0xFF, 0x05, 0x01, 'x',
      0x00, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3E, 0x40, 0x83, 0x60, 0x80, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> fixed = file;
  // Byte 21 is the low byte of the track length: 14 bytes of header chunk, 4 of "MTrk" and 4 of
  // length put the track data at 22. Only this byte is patched, so the track must stay under 256
  // bytes.
  fixed[21] = static_cast<uint8_t>(fixed.size() - 22);
  ASSERT_EQ(ImportBytes(fixed), 1);
  // The second lyric "x" is needed here, as a lyrics staff with a single syllable is removed. It
  // comes 480 ticks later (0x83 0x60 is 3 × 128 + 96).
  const std::vector<Portee> lyrics = OfKind(kLyricsKind);
  ASSERT_EQ(lyrics.size(), 1u);
  EXPECT_STREQ(TexteString(lyrics[0], 0), "caf\xC3\xA9");
}

}  // namespace midi_texts_test
