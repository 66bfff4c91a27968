// The bus table of a playing score: one bus per staff plus bus 0, buffers
// only where the synthesizer mixes, and the timed changes applied as their
// time comes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/audio_playback/mixer_fixture.h"

namespace mix_bus_table {

// Bus i serves staff i - 1, so bus 0 carries staff index -1 and belongs to no staff. An effectSlot
// of -1 means none is taken, as 0 would be a real slot. A step is 1/200 second: 44100 / 200 is
// 220.5, cut to 220.
TEST(MixBusTable, OneBusPerStaffAndBusZero) {
  MixerFixture f(44100, 16, 2);
  for (int i = 0; i < 3; ++i) f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  ASSERT_EQ(gMixBusCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gMixBuses[i].staffIndex, i - 1) << i;
    EXPECT_EQ(gMixBuses[i].effectSlot, -1) << i;
    EXPECT_NE(gMixBuses[i].mono, nullptr) << i;
    EXPECT_NE(gMixBuses[i].multichannel, nullptr) << i;
  }
  // The whole struct is compared, padding included, so the spare entry has to come from zeroed
  // memory. It sits at index gMixBusCount and is not counted.
  const std::vector<uint8_t> zeros(sizeof(MixBus), 0);
  EXPECT_EQ(std::memcmp(&gMixBuses[4], zeros.data(), zeros.size()), 0) << "a zero-filled spare ends the table";
  EXPECT_NE(gMasterBuffer, nullptr);
  EXPECT_EQ(gSamplesPerStep, 220);
  EXPECT_EQ(gRenderMuteCount, 0) << "the mute is lifted again";
}

// A null score is valid input and still gives a working bus 0 and its step size, 96000 / 200 =
// 480.
TEST(MixBusTable, WithoutAScoreOnlyBusZero) {
  MixerFixture f(96000, 24, 1);
  ASSERT_TRUE(f.Allocate(nullptr));
  EXPECT_EQ(gMixBusCount, 1);
  EXPECT_EQ(gSamplesPerStep, 480);
  EXPECT_EQ(gMixBuses[0].multichannel, nullptr) << "mono output: no multichannel buffer";
}

// Of these kinds, only kOutputMidi goes without buffers; a kind without a named constant is mixed
// like the synthesizer's.
TEST(MixBusTable, ExternalDriverStaffGetsNoBuffers) {
  struct Case {
    uint32_t kind;
    bool buffers;
  };
  for (const Case& c : {Case{kOutputMidi, false}, Case{kOutputSynth, true}, Case{kOutputVirtual, true},
                        Case{FourCharCode("exmo"), true}}) {
    MixerFixture f;
    Portee staff = f.Staff();
    (*staff)->instrument = static_cast<int16_t>(f.Instrument());
    ScoreInstrument& instrument = (*f.score)->instruments[(*staff)->instrument];
    instrument.outputKind = c.kind;
    instrument.used = 1;
    ASSERT_TRUE(f.Allocate(f.score));
    EXPECT_EQ(gMixBuses[1].mono != nullptr, c.buffers) << c.kind;
    EXPECT_EQ(gMixBuses[1].multichannel != nullptr, c.buffers) << c.kind;
    // The bus exists even without buffers; leaving it out would shift the staff numbers of the
    // buses after it.
    EXPECT_EQ(gMixBuses[1].staffIndex, 0);
  }
}

// The ring holds 400 steps of 220 frames at two bytes each, 176000 bytes or about two seconds of
// sound.
TEST(MixBusTable, AudioTrackStaffGetsARingOfFourHundredSteps) {
  MixerFixture f;
  f.Staff(kPorteeAudioTrack);
  ASSERT_TRUE(f.Allocate(f.score));
  const MixBus& bus = gMixBuses[1];
  EXPECT_EQ(bus.isDigitalTrack, 1);
  EXPECT_EQ(bus.ringSteps, 400);
  // Must hold before the size of the handle is asked for.
  ASSERT_NE(bus.ring, nullptr);
  EXPECT_EQ(GetHandleSize(bus.ring), 220 * 2 * 400) << "44100 Hz, 16 bits";
  EXPECT_EQ(bus.trackStartOffset, 0);
}

TEST(MixBusTable, DoubleRateQualityDoublesTheMonoBuffer) {
  MixerFixture f(44100, 16, 1);
  // Set after the constructor has computed the sizes, so the larger buffer has to come from
  // Allocate reading the quality.
  f.config.quality = 2;
  ASSERT_TRUE(f.Allocate(nullptr));
  // The buffer holds 440 values: a voice writing them stays inside it
  // (the sanitizer would see the overrun).
  std::fill(gMixBuses[0].mono, gMixBuses[0].mono + 440, 7);
  EXPECT_EQ(gMixerQuality, 2);
}

TEST(MixBusTable, FreeingLeavesNothing) {
  MixerFixture f;
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  // Gives the buses a queued change, so closing has more than the sample buffers to release.
  ASSERT_TRUE(AddBusParameterChange(0, nullptr, BusField::kSendLevel, 128, 4));
  CloseMixBuses();
  EXPECT_EQ(gMixBuses, nullptr);
  EXPECT_EQ(gMixBusCount, 0);
  EXPECT_EQ(gMasterBuffer, nullptr);
  // With the table gone, looking up even bus 0 must give null and not an address in freed memory.
  // The fixture's destructor then frees the buses again, so freeing an empty table has to be
  // harmless.
  EXPECT_EQ(ResolveMixBus(0), nullptr);
}

// nextChange is the index of the first change not yet applied, and it moves forward as the
// position passes each time. At 150 both changes for 100 have run in the order added, so 20
// remains and the index is 2.
TEST(BusTimedChanges, DueChangesApplyInListOrderAndLaterOnesWait) {
  MixerFixture f;
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  MixBus* bus = &gMixBuses[1];
  ASSERT_TRUE(AddBusParameterChange(100, bus, BusField::kSendLevel, 10, 4));
  ASSERT_TRUE(AddBusParameterChange(100, bus, BusField::kSendLevel, 20, 4));  // same time: applied after
  ASSERT_TRUE(AddBusParameterChange(200, bus, BusField::kSendLevel, 30, 4));
  RunBusEffectControls(-50, bus);
  EXPECT_EQ(bus->nextChange, 0) << "a position before 0 counts as 0";
  RunBusEffectControls(150, bus);
  EXPECT_EQ(bus->sendLevel, 20);
  EXPECT_EQ(bus->nextChange, 2);
  // A change whose time equals the position is already due.
  RunBusEffectControls(200, bus);
  EXPECT_EQ(bus->sendLevel, 30);
  EXPECT_EQ(bus->nextChange, 3);
}

TEST(BusTimedChanges, ChangeForEveryBusReachesEachOnce) {
  MixerFixture f;
  f.Staff();
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  // A null bus addresses every bus, bus 0 included. Each gets its own entry in its own list, so
  // running one bus does not use up the change for the others.
  ASSERT_TRUE(AddBusParameterChange(0, nullptr, BusField::kFlangerMix, 77, 2));
  for (int i = 0; i < gMixBusCount; ++i) {
    EXPECT_EQ(gMixBuses[i].changeCount, 1) << i;
    RunBusEffectControls(0, &gMixBuses[i]);
    EXPECT_EQ(gMixBuses[i].flangerMix, 77) << i;
  }
}

// The width is in bytes and cuts the value: 0x1FF in one byte leaves 0xFF, and 0x12345 in two
// leaves 0x2345. Writing more than the field holds would spill into its neighbour.
TEST(BusTimedChanges, WidthsWriteOnlyTheirBytes) {
  struct Case {
    BusField field;
    int32_t value;
    int16_t width;
  };
  MixBus bus{};
  // Non-zero filler, so that the clearing below can be seen.
  std::memset(bus.delayLine, 0x11, sizeof bus.delayLine);
  ApplyBusParameterChange(&bus, {0, BusField::kFilterOn, 0x1FF, 1});
  EXPECT_EQ(bus.filterOn, 0xFF);
  ApplyBusParameterChange(&bus, {0, BusField::kSweepLow, 0x12345, 2});
  EXPECT_EQ(bus.sweepLow, 0x2345);
  ApplyBusParameterChange(&bus, {0, BusField::kCutoff, -5, 4});
  EXPECT_EQ(bus.cutoff, -5);
  // A multiple of four fills that many bytes of words: here a cleared
  // delay line, never past its end.
  ApplyBusParameterChange(&bus, {0, BusField::kDelayLine, 0, static_cast<int16_t>(4 * kFlangerLine)});
  for (int32_t v : bus.delayLine) ASSERT_EQ(v, 0);
  // A width of 32000 bytes asks for 8000 words; the writing has to end with the last word of the
  // line.
  ApplyBusParameterChange(&bus, {0, BusField::kDelayLine, 9, 32000});
  EXPECT_EQ(bus.delayLine[kFlangerLine - 1], 9);
  EXPECT_EQ(bus.delayWrite, 0) << "the field after the line is untouched";
}

TEST(BusTimedChanges, BandGainsSpreadOverTheBands) {
  MixBus bus{};
  const float gain = -6.5f;
  int32_t bits;
  // A change carries an int32_t, so the float travels as its bit pattern. A numeric conversion
  // would turn -6.5 into -6.
  std::memcpy(&bits, &gain, sizeof bits);
  // Four bytes for each band, but the gains are not adjacent in memory: every value goes to the
  // gainDb of the next band, leaving the other band fields alone.
  ApplyBusParameterChange(&bus, {0, BusField::kBandGains, bits, 4 * kEqualiserBands});
  for (const EqualiserBand& band : bus.bands) EXPECT_EQ(band.gainDb, gain);
  // 400 bytes would be 100 floats, so the count is cut to the number of bands.
  ApplyBusParameterChange(&bus, {0, BusField::kBandSlopes, bits, 400});
  for (const EqualiserBand& band : bus.bands) EXPECT_EQ(band.gainSlope, gain) << "never past the last band";
}

TEST(MixBusTable, StaffLevelsOnlyForStavesTheSynthesizerMixes) {
  struct Case {
    uint32_t kind;
    bool measured;
  };
  for (const Case& c : {Case{kOutputSynth, true}, Case{kOutputMidi, false}}) {
    MixerFixture f(44100, 16, 2);
    Portee staff = f.Staff();
    (*staff)->instrument = static_cast<int16_t>(f.Instrument());
    (*f.score)->instruments[(*staff)->instrument].outputKind = c.kind;
    ASSERT_TRUE(f.Allocate(f.score));
    // The levels are asked for a staff of the score being played, so this score has to be the
    // playing one.
    gPlayState.score = f.score;
    // The MIDI case has no buffer to fill.
    if (gMixBuses[1].multichannel) {
      std::fill(gMixBuses[1].multichannel, gMixBuses[1].multichannel + 440, 0);
      gMixBuses[1].multichannel[1] = 1 << 28;  // frame 0, right
    }
    PlaybackLevels levels{};
    EXPECT_EQ(GetPlaybackLevels(&levels, &f.document, staff), c.measured) << c.kind;
    if (c.measured) {
      EXPECT_EQ(levels.frontLeft, 0);
      // 1 << 28 reads as 128, half of full scale: the level is the peak divided by 1 << 21.
      EXPECT_EQ(levels.frontRight, 128);
    }
    // A non-zero mute count means the buffers may be changing under the reader, so the call has to
    // refuse even for a staff that was measurable a moment ago.
    gRenderMuteCount = 1;
    EXPECT_FALSE(GetPlaybackLevels(&levels, &f.document, staff)) << "not while the buses are rebuilt";
    gRenderMuteCount = 0;
    // Cleared before the fixture, and the score with it, goes out of scope.
    gPlayState.score = nullptr;
  }
}

TEST(MixBusTable, MasterLevelsComeFromEveryFourthFrame) {
  MixerFixture f(44100, 16, 2);
  ASSERT_TRUE(f.Allocate(nullptr));
  PlaybackLevels levels{};
  std::fill(gMasterBuffer, gMasterBuffer + 440, 0);
  gMasterBuffer[8 * 2] = 1 << 29;   // frame 8, left: counted
  gMasterBuffer[9 * 2 + 1] = -(1 << 29);  // frame 9, right: not looked at
  // Without a document and a staff, the levels are those of the master buffer.
  ASSERT_TRUE(GetPlaybackLevels(&levels, nullptr, nullptr));
  // 1 << 29 divided by 1 << 21 is 256, which is held at 255.
  EXPECT_EQ(levels.frontLeft, 255);
  EXPECT_EQ(levels.frontRight, 0);
}

}  // namespace mix_bus_table
