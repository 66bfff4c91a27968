// MIDI controllers: the merged volume table, the note effects of coarse
// tuning, bend and modulation, and the parameter curves of the channels'
// staves with their steps.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/model/attached_items.h"
#include "engine/model/param_curves.h"
#include "tests/formats_import/midi_test_support.h"

namespace midi_controllers_test {

using midi_test_support::MidiImport;
using midi_test_support::OneTrackFile;

// Checks how MIDI controllers travel from recorded events to the score. RecordMidiController
// gathers points by kind, channel and number in gMidiReader; from there they become either effects
// on single notes or parameter curves on a staff, as gMidiImportOptions decides. Some tests import
// a file, others record events by hand and call one step. In the latter, events must be recorded
// before the step that uses them. Curves are compared after the same simplification, through
// CurveOf and Expected.
constexpr uint32_t Key(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

using Points = std::vector<std::pair<int32_t, int>>;

// Copies the staff's curve into plain pairs of tick and value; a staff without that curve gives an
// empty list.
Points CurveOf(Portee staff, uint32_t key) {
  Points out;
  const int i = FindPorteeParamCurve(staff, key);
  if (i < 0) return out;
  const ParamCurve& c = PorteeParamCurves(staff)[i];
  for (int k = 0; k < c.pointCount; ++k) out.emplace_back(CurvePoints(&c)[k].tick, CurvePoints(&c)[k].value);
  return out;
}

struct Controllers : MidiImport {
  void SetUp() override {
    MidiImport::SetUp();
    // Tests that record events without opening a file need the reader set up first.
    BeginMidiImport(nullptr);
  }
  void TearDown() override {
    FreeMidiControllers();
    MidiImport::TearDown();
  }
  // The first staff with notes.
  Portee NoteStaff() {
    for (int i = 0; i < Staves(); ++i)
      if ((*Staff(i))->objectCount > 0) return Staff(i);
    return nullptr;
  }
  // The curve the staff would hold for these controller values (0..1000),
  // made on a staff of the same instrument and simplified alike.
  Points Expected(Portee like, uint32_t key, const Points& controls) {
    Portee staff = AddPortee(Score(), kPorteeNormal, 0);
    (*staff)->instrument = (*like)->instrument;
    for (const auto& p : controls) AddParamCurvePoint(staff, key, p.first, p.second);
    SimplifyCurve(staff, FindPorteeParamCurve(staff, key));
    return CurveOf(staff, key);
  }
};

TEST_F(Controllers, VolumeAndExpressionShareOneCurve) {
  struct Event {
    int number, value;
    int64_t time;
  };
  struct Case {
    std::vector<Event> events;
    std::vector<MidiCurvePoint> expected;
  };
  // A point holds volume x expression, and one not yet received counts as 127: 100 x 64 = 6400,
  // 100 x 127 = 12700, and expression 64 alone gives 127 x 64 = 8128. Of two values at the same
  // time the later one recorded stays.
  const Case cases[] = {
      {{{7, 100, 0}, {11, 64, 0}}, {{0, 6400}}},
      {{{7, 100, 0}, {11, 64, 10}, {11, 127, 20}}, {{0, 12700}, {10, 6400}, {20, 12700}}},
      {{{11, 64, 0}, {7, 100, 5}}, {{0, 8128}, {5, 6400}}},
      {{{7, 20, 5}, {7, 90, 5}}, {{5, 90 * 127}}},
  };
  for (const Case& c : cases) {
    // Points left from the case before would merge into this one.
    FreeMidiControllers();
    for (const Event& e : c.events) RecordMidiController(kMidiKindController, 3, e.number, e.value, e.time);
    // Controllers 7 and 11 feed a single curve, not one each.
    ASSERT_EQ(gMidiReader.controllers.size(), 1u);
    const std::vector<MidiCurvePoint>& got = gMidiReader.controllers[0].points;
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.expected[i].time) << i;
      EXPECT_EQ(got[i].value, c.expected[i].value) << i;
    }
  }
}

TEST_F(Controllers, SegmentStartsWithTheValueInForce) {
  for (const auto& p : std::vector<std::pair<int, int>>{{0, 10}, {100, 20}, {200, 30}, {300, 40}})
    RecordMidiController(kMidiKindController, 0, 1, p.second, p.first);
  struct Case {
    int64_t start, end;
    int kind, number, fallback;
    std::vector<MidiCurvePoint> expected;
  };
  // The first point is moved to the start of the segment with the value last set by then: at 150
  // that is 20, from 100. The end is left out, so the point at 300 is missing from the second
  // case. Past the last point its value goes on.
  const Case cases[] = {
      {150, 250, kMidiKindController, 1, 0, {{150, 20}, {200, 30}}},
      {100, 300, kMidiKindController, 1, 0, {{100, 20}, {200, 30}}},
      {400, 500, kMidiKindController, 1, 0, {{400, 40}}},
      // No curve: the default, or nothing for -32768.
      {0, 100, kMidiKindController, 2, 5, {{0, 5}}},
      {0, 100, kMidiKindController, 2, -32768, {}},
  };
  for (const Case& c : cases) {
    const std::vector<MidiCurvePoint> got = GetMidiControllerSegment(c.kind, c.number, c.start, c.end, 0, c.fallback);
    ASSERT_EQ(got.size(), c.expected.size()) << c.start;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.expected[i].time);
      EXPECT_EQ(got[i].value, c.expected[i].value);
    }
  }
}

TEST_F(Controllers, TurningPointsAreTopsAndBottoms) {
  // The top 5 is at 1 and the top 8 at 4; the level bottom 3, 3 counts once, at its first index.
  // The first and last values are no turning points.
  EXPECT_EQ(FindCurveTurningPoints({0, 5, 3, 3, 8, 1}), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(FindCurveTurningPoints({1, 2}).empty());
  EXPECT_TRUE(FindCurveTurningPoints({1, 2, 3, 4}).empty());
}

TEST_F(Controllers, CoarseTuningRaisesTheNote) {
  ASSERT_EQ(Open("coarse_tuning.mid"), 1);
  ASSERT_NE(NoteStaff(), nullptr);
  EXPECT_EQ(Objets(NoteStaff())[0].pitch, 62);
}

TEST_F(Controllers, CoarseTuningStopsAtTheKeyboardsEnd) {
  gMidiReader.division = 480;
  // 16383 is the largest 14-bit value. Its upper seven bits, 127, lie 63 semitones above the
  // centre 64, so key 120 would become 183 without the limit.
  RecordMidiController(kMidiKindRegistered, 0, 2, 16383, 0);
  ASSERT_NE(NewPartition(&document), nullptr);
  Portee staff = AddPortee(Score(), kPorteeNormal, 0);
  PorteeObjet o{};
  InitObjet(&o, 120, 40320);
  const int i = InsertObjetAtTime(staff, &o, 0);
  ApplyMidiControllersToNote(Score(), staff, i, 0, 480, 0);
  EXPECT_EQ(Objets(staff)[i].pitch, 127);
}

TEST_F(Controllers, BendWithTheCurveOptionOffIsANoteEffect) {
  gMidiImportOptions.controllerCurves[2] = 0;
  ASSERT_EQ(Open("bend_range.mid"), 1);
  Portee staff = NoteStaff();
  ASSERT_NE(staff, nullptr);
  const ParamEffet* e = GetObjetParamEffet(staff, 0);
  ASSERT_NE(e, nullptr);
  uint8_t active = 0;
  EXPECT_TRUE(FindObjetSymbol(e, 8, &active));
  EXPECT_EQ(e->bend[4], 1200);
  EXPECT_EQ(e->bend[2], 1024);  // held to the end
  // The bend goes to one place or the other: with a curve as well as the effect it would sound
  // twice.
  EXPECT_EQ(FindPorteeParamCurve(staff, Key("Freq")), -1);
}

TEST_F(Controllers, ModulationWheelAtTheTopIsVibratoDepth50) {
  ASSERT_EQ(Open("modulation.mid"), 1);
  const ParamEffet* e = GetObjetParamEffet(NoteStaff(), 0);
  ASSERT_NE(e, nullptr);
  uint8_t active = 0;
  EXPECT_TRUE(FindObjetSymbol(e, 35, &active));
  EXPECT_EQ(e->modulationA[2], 17);
  EXPECT_EQ(e->modulationA[3], 50);
}

TEST_F(Controllers, NoEffectsWhenControllersAreNotImported) {
  gMidiImportOptions.importControllers = 0;
  ASSERT_EQ(Open("modulation.mid"), 1);
  // The same file gives the note a vibrato when controllers are imported, so the switch alone
  // makes the difference.
  EXPECT_EQ(GetObjetParamEffet(NoteStaff(), 0), nullptr);
}

TEST_F(Controllers, CurvesStepAfterTenTicksAndGlideBefore) {
  ASSERT_EQ(Open("pan_steps.mid"), 1);
  Portee staff = NoteStaff();
  ASSERT_NE(staff, nullptr);
  // The bar count used as an index is the bar after the last, so this is the end of the score,
  // where the curves get their closing point.
  const int32_t end = GetMesureStartTime(Score(), UpdateMesureCount(Score(), true));
  // Pan 0, 127 480 MIDI ticks later (a hold point one tick before), 0
  // five ticks after (no hold point).
  EXPECT_EQ(CurveOf(staff, Key("Ster")),
            Expected(staff, Key("Ster"), {{0, 0}, {40319, 0}, {40320, 1000}, {40740, 0}, {end, 0}}));
  // Volume 0, 64 x 127, 127 x 127 (expression 127): value x 1000 / 16129.
  EXPECT_EQ(CurveOf(staff, Key("Volu")),
            Expected(staff, Key("Volu"), {{0, 0}, {20159, 0}, {20160, 503}, {60479, 503}, {60480, 1000}, {end, 1000}}));
  // A curve drives the channel: no fixed pan or volume level.
  EXPECT_EQ(InstrumentOf(staff)->volume, 127);
  EXPECT_EQ(GetObjetParamEffet(staff, 0), nullptr);
}

TEST_F(Controllers, FreqCurveIs500WithoutBend) {
  gMidiReader.division = 480;
  ASSERT_NE(NewPartition(&document), nullptr);
  Portee staff = AddPortee(Score(), kPorteeNormal, 0);
  const int instrument = NewScoreInstrument(Score());
  ASSERT_GE(instrument, 0);
  (*staff)->instrument = static_cast<int16_t>(instrument);
  // BuildMidiParamCurves is given the score alone, so the instrument's channel is what ties this
  // staff to the events recorded on channel 0.
  GetScoreInstrument(Score(), instrument)->channel = 0;
  PorteeObjet o{};
  InitObjet(&o, 60, 4 * 40320);
  InsertObjetAtTime(staff, &o, 0);
  RecordMidiController(kMidiKindPitchBend, 0, 0, 0, 0);
  // 480 MIDI ticks at division 480 are one quarter, tick 40320 in the score.
  RecordMidiController(kMidiKindPitchBend, 0, 0, 8191, 480);
  // 8191 x 1000 / 16384 + 500 = 999: two semitones up at the default range.
  const int up = static_cast<int>((499 * 256 / 64000.0f + 24) * 1000 / 48);
  const int32_t end = GetMesureStartTime(Score(), UpdateMesureCount(Score(), true));
  BuildMidiParamCurves(Score());
  EXPECT_EQ(CurveOf(staff, Key("Freq")), Expected(staff, Key("Freq"), {{0, 500}, {40319, 500}, {40320, up}, {end, up}}));
}

TEST_F(Controllers, SwellWithTheVolumeCurveOffRelativeToTheLoudestPoint) {
  gMidiImportOptions.controllerCurves[0] = 0;
  // A note at volume 64, then one under a crescendo from 0 to 64 reached
  // half-way (delta times in 240-tick steps: 0x81 0x70 is 240, 0x83 0x60 480).
  const std::vector<uint8_t> file = OneTrackFile({{0x00, 0xB0, 7, 64},
                                                  {0x00, 0x90, 60, 64},
                                                  {0x83, 0x60, 0x80, 60, 0},
                                                  {0x00, 0xB0, 7, 0},
                                                  {0x00, 0x90, 62, 64},
                                                  {0x81, 0x70, 0xB0, 7, 32},
                                                  {0x81, 0x70, 0xB0, 7, 64},
                                                  {0x81, 0x70, 0x80, 62, 0}});
  ASSERT_EQ(ImportBytes(file), 1);
  Portee staff = NoteStaff();
  ASSERT_NE(staff, nullptr);
  int first = -1, second = -1;
  // The notes are found by pitch, since other objects may stand between them in the staff.
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    if (Objets(staff)[i].pitch == 60) first = i;
    if (Objets(staff)[i].pitch == 62) second = i;
  }
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // The volume does not move during the first note, so the instrument's level is enough.
  EXPECT_EQ(GetObjetParamEffet(staff, first), nullptr);
  const ParamEffet* e = GetObjetParamEffet(staff, second);
  ASSERT_NE(e, nullptr);
  uint8_t active = 0;
  EXPECT_TRUE(FindObjetSymbol(e, 57, &active));  // a rise only
  EXPECT_EQ(e->swellOn, 1);
  // Rise 240 MIDI ticks at 120 a minute: 25/100 s; levels 0, 50 and 50 %
  // of full volume, made relative to the loudest point (64 x 127).
  const int16_t expected[5] = {25, 0, 0, 99, 99};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e->swell[i], expected[i]) << i;
  // The instrument carries the loudest level and the swell is relative to it, so the two together
  // give the file's volume.
  EXPECT_EQ(InstrumentOf(staff)->volume, 64);
}

// 100,000 controller events and bends on one channel under one note: read,
// analysed and made curves of, in time.
TEST_F(Controllers, ManyControllersUnderOneNote) {
  std::vector<uint8_t> body = {0x00, 0x90, 0x3C, 0x40};
  const uint8_t numbers[] = {7, 11, 10, 1, 91};
  for (int i = 0; i < 100000; ++i) {
    // Every third event comes one tick after the last and the others at the same time, so many
    // points share a tick and have to be merged. The factor 37 keeps the values jumping about
    // within 0 to 127.
    body.insert(body.end(), {static_cast<uint8_t>(i % 3 == 0), 0xB0, numbers[i % 5],
                             static_cast<uint8_t>(i * 37 % 128)});
    // A bend follows each round of the five controllers, 20,000 in all.
    if (i % 5 == 4) body.insert(body.end(), {0x00, 0xE0, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(i * 7 % 128)});
  }
  body.insert(body.end(), {0x0A, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  // The track length, highest byte first, can be written only now that the body is complete.
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(body.size() >> shift));
  file.insert(file.end(), body.begin(), body.end());
  // With the curves off, the events go through the note effects instead, so both ways get the full
  // load.
  for (uint8_t curves : {0, 1}) {
    for (uint8_t& option : gMidiImportOptions.controllerCurves) option = curves;
    ASSERT_EQ(ImportBytes(file), 1);
    // However much changes under it, the note is not split.
    EXPECT_EQ(AllNotes().size(), 1u);
  }
}

}  // namespace midi_controllers_test
