// The step staff's grid, the lyrics staff that holds no notes, the
// tablature installer that needs a family, and the audio-track staff.
#include <string>

#include "tests/engine_layout/layout_fixture.h"

namespace step_lyrics_tab_track_kinds_test {

TEST(StepStaff, AGridStepIsTheBarOverItsStepsAndBeatGroups) {
  const struct {
    int numerator, denominator;
    uint8_t changeSteps;  // 0: none in force
    int32_t step;
  } cases[] = {
      {4, 4, 0, 10080},  // a sixteenth
      {6, 8, 0, 15120},  // grouping 2
      {3, 4, 0, 10080},
      {4, 4, 3, 13440},  // the change record's count wins
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{c.numerator, c.denominator}});
    Portee staff = f.Staff(kPorteeGrid);
    ASSERT_GT(PorteeChangeCount(staff), 0);
    PorteeChanges(staff)[0].stepCount = c.changeSteps;
    EXPECT_EQ(GetBeatLength(staff, 0), c.step) << c.numerator << "/" << c.denominator;
  }
}

TEST(StepStaff, AStepCountOfZeroFromAFileDividesByOne) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff(kPorteeGrid);
  (*staff)->stepCount = 0;
  EXPECT_EQ(GetBeatLength(staff, 0), 40320);
}

TEST(StepStaff, ObjectsSitOneSpacingAboveTheBottomLineAndFillTheirStep) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.FramedStaff(kPorteeGrid);
  const int note = LayoutFixture::Add(staff, ModelFixture::Note(60, 10080), 0);
  const int rest = LayoutFixture::Add(staff, ModelFixture::Note(-1, 10080), 10080);
  PorteeObjet o = Objets(staff)[note];
  uint8_t display = 0;
  EXPECT_EQ((*staff)->handlers.objetYProc(staff, 0, note, &o, &display), 100 + 48 - 6);
  EXPECT_EQ(display, 2);
  EXPECT_EQ((*staff)->handlers.pointToPitchProc(staff, 0, 0, kRestCode, &o, 0), -1);
  EXPECT_EQ((*staff)->handlers.pointToPitchProc(staff, 0, 0, 1, &o, 0), 0);
  int32_t box[4] = {0, 0, 0, 0};
  ASSERT_EQ((*staff)->handlers.objetBoxProc(staff, note, box), 1);
  EXPECT_EQ(box[0], TimeToX(f.score, 0) + 1);
  EXPECT_EQ(box[1], TimeToX(f.score, 10080 - 4));
  EXPECT_EQ(box[2], 142 - 6);
  EXPECT_EQ(box[3], 142 + 6);
  EXPECT_EQ((*staff)->handlers.objetBoxProc(staff, rest, box), 0);
}

TEST(StepStaff, AnEmptyNameLeavesALabelOfFourPoints) {
  for (int32_t zoom : {72, 144}) {
    LayoutFixture f;
    Portee staff = f.Staff(kPorteeGrid);
    (*staff)->name[0] = 0;
    gDrawingZoom = zoom;
    (*staff)->handlers.layoutProc(staff);
    EXPECT_EQ((*staff)->metrics.labelWidth, 4 * zoom / 72) << zoom;
  }
}

TEST(LyricsStaff, MakingAStaffALyricsStaffRemovesItsObjects) {
  LayoutFixture f;
  Portee staff = f.Staff(kPorteeNormal);
  LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
  LayoutFixture::Add(staff, ModelFixture::Note(62, 40320), 40320);
  ASSERT_GT((*staff)->objectCount, 0);
  SetPorteeKind(3, staff);
  EXPECT_EQ((*staff)->kind, 3);
  EXPECT_EQ((*staff)->objectCount, 0);
  EXPECT_EQ((*staff)->instrument, -1);
  EXPECT_EQ((*staff)->verseCount, 1);
  EXPECT_EQ((*staff)->metrics.lowerLyricLine, 1);
  EXPECT_NE((*staff)->voiceParams, nullptr);
  EXPECT_EQ((*staff)->metrics.labelWidth, 59);
  PorteeObjet o = ModelFixture::Note(60, 40320);
  EXPECT_EQ((*staff)->handlers.pointToPitchProc(staff, 0, 0, 1, &o, 0), -2);
  EXPECT_EQ(o.pitch, 60);
  EXPECT_EQ((*staff)->handlers.objetYProc(staff, 0, 0, &o, nullptr), 0);
}

TEST(TablatureStaff, WithoutAFamilyTheStaffStaysAsItWas) {
  LayoutFixture f;
  Portee staff = f.Staff(kPorteeNormal);
  const PorteeKindHandlers before = (*staff)->handlers;
  InstallTablaturePorteeKind(staff);
  EXPECT_EQ((*staff)->kind, kPorteeNormal);
  EXPECT_EQ((*staff)->handlers.objetYProc, before.objetYProc);
  EXPECT_EQ((*staff)->metrics.lineSpaceCount, 4);
}

namespace {
std::string gStreamName;
int32_t gStreamRate = 0;
int16_t OpenStream(const char* name, Portee, int32_t rate, int16_t) {
  gStreamName = name;
  gStreamRate = rate;
  return 7;
}
}  // namespace

TEST(AudioTrackStaff, TheTrackKeepsTheQualityRateWhateverTheOutput) {
  const struct {
    uint32_t output;
    int32_t rate;
  } cases[] = {{22050u << 16, 44100}, {48000u << 16, 48000}};
  for (const auto& c : cases) {
    const PlaybackServices saved = gPlaybackServices;
    static uint32_t output;
    output = c.output;
    gPlaybackServices.DigitalOutputRate = [] { return output; };
    gPlaybackServices.NewAudioStream = OpenStream;
    {
      LayoutFixture f;
      Portee staff = f.Staff(kPorteeAudioTrack);
      EXPECT_EQ((*staff)->track.rate, c.rate);
      EXPECT_EQ(gStreamRate, c.rate);
      EXPECT_EQ(gStreamName, "FlxStaff");
      EXPECT_EQ((*staff)->track.stream, 7);
      EXPECT_EQ((*staff)->instrument, -2);
      EXPECT_EQ((*staff)->volume, 127);
      EXPECT_EQ((*staff)->pan, 64);
      EXPECT_EQ((*staff)->metrics.labelWidth, 59);
    }
    gPlaybackServices = saved;
  }
}

}  // namespace step_lyrics_tab_track_kinds_test
