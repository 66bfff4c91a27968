// Effect objects of a staff become timed changes of its bus: in played
// order, with glides toward the next object's value, and nothing at all for
// an object that leaves every effect unchanged.
#include <vector>

#include "audio/playback/effects/effect_scheduling.h"
#include "audio/playback/effects/effect_units.h"
#include "engine/model/bar_edits.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/played_order.h"
#include "engine/model/staff_objects.h"
#include "tests/audio_playback/effects/effect_fixture.h"
#include "tests/engine_model/model_fixture.h"

namespace effect_object_scheduling {

// Ticks in a whole note, and so in one 4/4 bar: bar b starts at b * kWhole.
constexpr int32_t kWhole = 161280;

// The slot table is a member, so it is running before a test schedules send effects and is freed
// with the fixture. Its 44100 Hz matches the rate in the contexts below.
struct ScoreWithEffects : ModelFixture {
  SlotTable slots{44100, 2};
  Portee staff = nullptr;

  // Each bar gets a time signature and one whole note; the bar count is updated last, once the
  // notes are in place.
  explicit ScoreWithEffects(int bars = 4) {
    for (int b = 0; b < bars; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    staff = Staff();
    (*staff)->instrument = static_cast<int16_t>(NewScoreInstrument(score));
    PorteeObjet note = Note(60, kWhole);
    for (int b = 0; b < bars; ++b) AddObjet(staff, &note, b * kWhole);
    UpdateMesureCount(score, true);
  }

  // A new effect object at `tick` holding the settings.
  void Object(int32_t tick, const EffectSettings& settings = EffectSettings{}) {
    // The effect array is fetched again after the object is created, so no pointer is held across
    // its growth. A failed ASSERT here leaves only this helper, not the calling test.
    const int i = NewPorteeEffet(staff);
    ASSERT_GE(i, 0);
    Effets(staff)[i].start = tick;
    EffetSettings(Effets(staff)[i]) = settings;
  }
};

// Settings with every mode 0 until one is set.
struct Settings : EffectSettings {
  // Positions are byte offsets into the settings: modes take 32 bits, values 16 and flags one
  // byte. The setters change this object and return it, so a chain on a named Settings keeps its
  // effect afterwards.
  Settings() : EffectSettings{} {}
  Settings& Mode(int position, int32_t mode) {
    SetEffectValue32(this, position, mode);
    return *this;
  }
  Settings& Value(int position, int16_t v) {
    SetEffectValue16(this, position, v);
    return *this;
  }
  Settings& Flag(int position) {
    bytes[position] = 1;
    return *this;
  }
};

TEST(EffectObjectScheduling, AnObjectLeavingEveryEffectUnchangedAddsNothing) {
  ScoreWithEffects f;
  f.Object(0);
  f.Object(kWhole);
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  // The instrument's default settings lead every group with mode 0 too.
  EXPECT_EQ(bus->changeCount, 0);
}

TEST(EffectObjectScheduling, FixedResonatorGlidesToTheNextObjectsCutoff) {
  ScoreWithEffects f;
  f.Object(0, Settings().Mode(effect::kResonatorMode, ResonateurFixe).Value(effect::kFixedCutoff, 4000).Flag(
                  effect::kFixedGlideCutoff));
  // Switching the resonator off still gives the glide a target: the cutoff heads for 200 Hz, then
  // the filter stops.
  f.Object(1000, Settings().Mode(effect::kResonatorMode, kEffectOff));
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));

  const int32_t from = CutoffFromFrequency(4000, 44100), to = CutoffFromFrequency(200, 44100);
  const BusStepContext context{f.score, f.staff, false, 44100, 2, 3};
  struct Case { int32_t now; int32_t target; };
  // Tick 500 is halfway through the 1000-tick glide. The last check is at 999 because at 1000 the
  // second object's own changes take over.
  for (const Case& c : {Case{0, from}, Case{500, from + (to - from) / 2}, Case{999, RampValue(999, 0, 1000, from, to - from)}}) {
    bus.ApplyDue(c.now);
    UpdateResonantFilter(bus.get(), c.now, context);
    EXPECT_EQ(bus->cutoffTarget, c.target) << "at " << c.now;
  }
  EXPECT_NEAR(bus->cutoffTarget, to, 1);
  bus.ApplyDue(1000);
  EXPECT_EQ(bus->filterOn, 0);
}

TEST(EffectObjectScheduling, AGlideWithoutALaterObjectHolds) {
  ScoreWithEffects f;
  f.Object(0, Settings().Mode(effect::kResonatorMode, ResonateurFixe).Value(effect::kFixedCutoff, 2000).Flag(
                  effect::kFixedGlideCutoff));
  // Since this object leaves the resonator unchanged, the glide has nothing to head for; the
  // duration stays 0 and the cutoff holds at 2000 Hz.
  f.Object(1000, Settings().Mode(effect::kDistortionMode, Overdrive));  // no resonator mode: no target
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  bus.ApplyDue(5000);
  EXPECT_EQ(bus->cutoffDuration, 0);
  UpdateResonantFilter(bus.get(), 5000, {f.score, f.staff, false, 44100, 2, 3});
  EXPECT_EQ(bus->cutoffTarget, CutoffFromFrequency(2000, 44100));
}

// Both objects set the distortion, so the second one's Overdrive and drive of 10 win. Only the
// first sets the flanger, and the second's mode 0 there must not undo it.
TEST(EffectObjectScheduling, OfTwoObjectsAtOneTimeTheLaterWinsFieldByField) {
  ScoreWithEffects f;
  f.Object(480, Settings().Mode(effect::kDistortionMode, Distorsion).Mode(effect::kFlangerMode, Flanger));
  f.Object(480, Settings().Mode(effect::kDistortionMode, Overdrive).Value(effect::kOverdriveDrive, 10));
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  for (const BusParameterChange& c : bus.Changes()) EXPECT_EQ(c.time, 480);
  // A change is due at its own tick, not before: nothing at 479, everything at 480.
  bus.ApplyDue(479);
  EXPECT_EQ(bus->driveOn, 0);
  bus.ApplyDue(480);
  EXPECT_EQ(bus->driveOn, 1);
  EXPECT_EQ(bus->driveFold, 0);
  EXPECT_EQ(bus->driveThreshold, ClipLevel(10));
  EXPECT_EQ(bus->flangerOn, 1);
}

// A recording walk: every object offered, and where it stops.
struct Offered {
  std::vector<int32_t> times;
  // -2 matches no offered time, so by default the walk runs to its end; -1 is avoided because the
  // scan returns it for a walk that was not stopped.
  int32_t stopAt = -2;
};
// Returning true ends the walk, and the scan then returns the time of that object.
bool Record(int32_t time, const EffectSettings&, void* user) {
  auto* offered = static_cast<Offered*>(user);
  offered->times.push_back(time);
  return time == offered->stopAt;
}

// The two bars are played twice, so the second pass lies 2 * kWhole later: the object at kWhole +
// 100 returns at 3 * kWhole + 100. The object at -50 is created second but offered first, since
// order follows time.
TEST(EffectObjectScheduling, ObjectsAreOfferedInPlayedOrderWithRepeats) {
  ScoreWithEffects f(2);
  f.Object(kWhole + 100);
  f.Object(-50);  // before the score: counts as its start
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-2", f.score, 7));
  (*f.score)->playedOrderGiven = 1;

  Offered all;
  EXPECT_EQ(ScanStaffEffectObjects(f.score, 0, -1, Record, &all), -1);
  // The first 0 is the instrument's default settings, the second the object placed before the
  // score.
  EXPECT_EQ(all.times, (std::vector<int32_t>{0, 0, kWhole + 100, 2 * kWhole, 3 * kWhole + 100}));

  // The start is inclusive: kWhole + 100 still offers the object at that tick, one tick later
  // skips it. A start of 0 leaves a single entry at 0, unlike -1 above.
  struct Case { int32_t start; std::vector<int32_t> times; };
  const Case cases[] = {
      {0, {0, kWhole + 100, 2 * kWhole, 3 * kWhole + 100}},
      {kWhole + 100, {kWhole + 100, 2 * kWhole, 3 * kWhole + 100}},
      {kWhole + 101, {2 * kWhole, 3 * kWhole + 100}},
      {3 * kWhole + 101, {}},
  };
  for (const Case& c : cases) {
    Offered from;
    ScanStaffEffectObjects(f.score, 0, c.start, Record, &from);
    EXPECT_EQ(from.times, c.times) << "from " << c.start;
  }
  Offered stopping;
  stopping.stopAt = 2 * kWhole;
  EXPECT_EQ(ScanStaffEffectObjects(f.score, 0, 1, Record, &stopping), 2 * kWhole);
}

TEST(EffectObjectScheduling, WithoutAScoreOnlyTheDefaultsAreOffered) {
  Offered offered;
  EXPECT_EQ(ScanStaffEffectObjects(nullptr, -1, -1, Record, &offered), -1);
  EXPECT_EQ(offered.times, std::vector<int32_t>{0});
  Offered later;
  EXPECT_EQ(ScanStaffEffectObjects(nullptr, -1, 100, Record, &later), -1);
  EXPECT_TRUE(later.times.empty());
}

TEST(EffectObjectScheduling, ASendModeChoosesASharedSlot) {
  ScoreWithEffects f;
  Settings reverb;
  reverb.Mode(effect::kSendMode, Reverb).Value(effect::kReverbTime, 1800).Value(effect::kReverbAmount, 40);
  f.Object(0, reverb.Flag(effect::kReverbPingPong));
  // The first object holds its own copy, so changing `reverb` affects only this second one, which
  // keeps the mode, amount and ping-pong flag.
  f.Object(kWhole, reverb.Value(effect::kReverbTime, 2100));
  f.Object(2 * kWhole, Settings().Mode(effect::kSendMode, kEffectOff));
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  // Times of 1800 and 2100 ms share one slot, already taken while scheduling. The send level still
  // uses the object's own 2100 ms.
  EXPECT_EQ(EffectSlotCount(), 1);
  bus.ApplyDue(kWhole);
  EXPECT_EQ(bus->effectSlot, 0);
  EXPECT_EQ(bus->sendPingPong, 1);
  EXPECT_EQ(bus->sendLevel, SendLevel(2100, 40, kSlotReverb));
  bus.ApplyDue(2 * kWhole);
  EXPECT_EQ(bus->effectSlot, -1);
}

TEST(EffectObjectScheduling, AnObjectOfNoStaffGoesToBusZero) {
  ScoreWithEffects f;
  std::vector<MixBus> buses(3);
  gMixBuses = buses.data();
  gMixBusCount = 2;
  const Settings drive = Settings().Mode(effect::kDistortionMode, Overdrive);
  struct Case { int32_t staff; int bus; };
  // Staff 0 has bus 1. Staff 1 would need bus 2, past the count of 2, so it falls back to bus 0 as
  // staff -1 does.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{-1, 0}}) {
    // Two cases land on bus 0, so each compares with the count just before its own call.
    const int32_t before = buses[c.bus].changeCount;
    EXPECT_TRUE(ScheduleBusEffectParams(c.staff, f.score, 0, drive));
    EXPECT_GT(buses[c.bus].changeCount, before) << "staff " << c.staff;
  }
  // These buses have no TestBus to release their change lists, and the globals must not keep
  // pointing into a vector that is about to go.
  for (MixBus& bus : buses) DisposeHandle(bus.changes);
  gMixBuses = nullptr;
  gMixBusCount = 0;
}

// Band gains are 16-bit, so band 3 lies 2 * 3 bytes in. It goes from 12 to -12 dB over 1200 ticks,
// -0.02 dB a tick, and reaches 0 dB at tick 600; the master rises from 0 to 6 dB and is at 3 dB
// there.
TEST(EffectObjectScheduling, MultibandGainsSlopeTowardTheNextObject) {
  ScoreWithEffects f;
  f.Object(0, Settings()
                  .Mode(effect::kEqualiserMode, MultibandEqualizer)
                  .Flag(effect::kGlideGain)
                  .Value(effect::kBandGainsDb + 2 * 3, 12));
  f.Object(1200, Settings()
                     .Mode(effect::kEqualiserMode, MultibandEqualizer)
                     .Value(effect::kBandGainsDb + 2 * 3, -12)
                     .Value(effect::kMasterGainDb, 6));
  TestBus bus;
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  bus.ApplyDue(0);
  EXPECT_EQ(bus->toneMode, 2);
  EXPECT_EQ(bus->gainStart, 0);
  EXPECT_FLOAT_EQ(bus->bands[3].gainDb, 12.0f);
  EXPECT_FLOAT_EQ(bus->bands[2].gainDb, 0.0f);  // each band its own value
  EXPECT_FLOAT_EQ(bus->bands[3].gainSlope, -24.0f / 1200);
  EXPECT_FLOAT_EQ(bus->bands[4].gainSlope, 0.0f);
  EXPECT_FLOAT_EQ(bus->eqMasterSlope, 6.0f / 1200);
  UpdateTone(bus.get(), 600, {f.score, f.staff, false, 44100, 2, 3});
  EXPECT_FLOAT_EQ(bus->bands[3].gainDb, 0.0f);
  EXPECT_FLOAT_EQ(bus->eqMasterDb, 3.0f);
  bus.ApplyDue(1200);
  EXPECT_EQ(bus->gainStart, -1);  // no glide from the last object
  EXPECT_FLOAT_EQ(bus->bands[3].gainDb, -12.0f);
}

}  // namespace effect_object_scheduling
