// The last bar of an imported MIDI file: it stops at the first beat after
// the file's last event, so that the score lasts as long as the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/staff_texts.h"
#include "tests/formats_import/midi_test_support.h"

namespace midi_last_bar_test {

using midi_test_support::MidiImport;
using midi_test_support::OneTrackFile;

// 480 MIDI ticks a quarter.
constexpr int32_t T(int midiTicks) { return midiTicks * 84; }

// An event after a delta time of `ticks`.
std::vector<uint8_t> At(int ticks, std::vector<uint8_t> bytes) {
  std::vector<uint8_t> delta;
  uint32_t v = static_cast<uint32_t>(ticks);
  delta.insert(delta.begin(), static_cast<uint8_t>(v & 0x7F));
  for (v >>= 7; v; v >>= 7) delta.insert(delta.begin(), static_cast<uint8_t>((v & 0x7F) | 0x80));
  bytes.insert(bytes.begin(), delta.begin(), delta.end());
  return bytes;
}

std::vector<uint8_t> Lyric(int ticks, const std::string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0x05, static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return At(ticks, bytes);
}

struct LastBar : MidiImport {
  TimeSignature Signature(int bar) {
    TimeSignature sig{};
    GetMesureInfo(Score(), bar, &sig);
    return sig;
  }
};

TEST_F(LastBar, EndsAtTheFirstBeatAfterTheFile) {
  struct Case {
    const char* name;
    uint8_t numerator, power;
    int noteEnd, fileEnd;  // MIDI ticks
    int lastNumerator, lastDenominator;
  };
  const Case cases[] = {
      {"a chord ringing 418 ticks into the last bar", 4, 2, 1920 + 418, 1920 + 418, 1, 4},
      {"notes that end on the bar line", 4, 2, 3840, 3840, 4, 4},
      {"6/8 ending inside the second eighth", 6, 3, 1440 + 300, 1440 + 300, 2, 8},
      {"silence after the last note, to the file's last event", 4, 2, 480, 1920 + 960, 2, 4},
      {"notes ending inside the last beat", 4, 2, 1920 + 1900, 1920 + 1900, 4, 4},
      {"a file of one bar keeps its signature", 4, 2, 480, 480, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> events = {At(0, {0xFF, 0x58, 0x04, c.numerator, c.power, 24, 8}),
                                                At(0, {0xB0, 7, 100}), At(0, {0x90, 60, 64}),
                                                At(240, {0xB0, 7, 80}), At(c.noteEnd - 240, {0x80, 60, 0})};
    if (c.fileEnd > c.noteEnd) events.push_back(At(c.fileEnd - c.noteEnd, {0xB0, 64, 0}));
    ASSERT_EQ(ImportBytes(OneTrackFile(events)), 1);
    const int last = (*Score())->barsInUse - 1;
    ASSERT_EQ(last, c.fileEnd > c.numerator * (1920 >> c.power) ? 1 : 0);
    EXPECT_EQ(Signature(0).numerator, last == 0 ? c.lastNumerator : c.numerator);
    EXPECT_EQ(Signature(0).denominator, 1 << c.power);
    EXPECT_EQ(Signature(last).numerator, c.lastNumerator);
    EXPECT_EQ(Signature(last).denominator, c.lastDenominator);
    // The note is untouched and no rest runs past the shortened bar.
    const std::vector<midi_test_support::Note> notes = AllNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tick, 0);
    EXPECT_EQ(notes[0].duration, T(c.noteEnd));
    // No point of the volume curve lies past the end of the last bar.
    const int32_t end = GetMesureStartTime(Score(), last + 1);
    int curves = 0;
    for (int i = 0; i < Staves(); ++i) {
      EXPECT_LE(GetPorteeEndTime(Staff(i)), end);
      for (int k = 0; k < PorteeParamCurveCount(Staff(i)); ++k, ++curves) {
        const ParamCurve& curve = PorteeParamCurves(Staff(i))[k];
        ASSERT_GT(curve.pointCount, 0);
        EXPECT_LE(CurvePoints(&curve)[curve.pointCount - 1].tick, end);
      }
    }
    EXPECT_GT(curves, 0);
  }
}

// Shortening the last bar moves no text: the syllables of a lyrics staff,
// which has no objects to anchor them, keep their ticks.
TEST_F(LastBar, LyricsKeepTheirTicks) {
  ASSERT_EQ(ImportBytes(OneTrackFile({At(0, {0x90, 60, 64}), Lyric(960, "Dai"), Lyric(80, "sy"),
                                      At(2338 - 1040, {0x80, 60, 0})})),
            1);
  EXPECT_EQ(Signature(1).numerator, 1);
  std::vector<std::pair<int32_t, std::string>> texts;
  for (int i = 0; i < Staves(); ++i)
    if ((*Staff(i))->kind == 3)
      for (int t = 0; t < TexteCount(Staff(i)); ++t) texts.push_back({Textes(Staff(i))[t].start, TexteString(Staff(i), t)});
  const std::vector<std::pair<int32_t, std::string>> expected = {{T(960), "Dai"}, {T(1040), "sy"}};
  EXPECT_EQ(texts, expected);
}

}  // namespace midi_last_bar_test
