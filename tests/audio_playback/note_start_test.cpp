// One staff note through the synthesizer's driver: velocity curves and
// companions, voices taken and stolen, ties, the pedal, and hostile input.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/playback/synth/note_start.h"
#include "audio/playback/synth/output_format.h"
#include "audio/playback/synth/synth_driver.h"
#include "engine/model/ties_and_slurs.h"

#include "tests/audio_playback/play_fixture.h"
#include "tests/audio_playback/synth_fixture.h"

namespace note_start_test {

// A score whose instrument plays one looped sample, a staff of notes on it,
// and the synthesizer's driver open on that staff.
struct NoteFixture : SynthFixture, PlayFixture {
  int instrument = -1;
  ScoreInstrument* Record() { return GetScoreInstrument(score, instrument); }

  // Every test starts from one playable zone with three separate handles made from the same spec,
  // so a test can tell which set was chosen by comparing handles. The driver operations are
  // installed first because Notes opens a driver. A test that wants other instrument settings
  // changes them through Record() after construction and before Notes.
  explicit NoteFixture(SampleSpec spec = Looped()) {
    gSynthDriverOps = &kSynthDriverOps;
    instrument = Instrument();
    ScoreInstrument* r = Record();
    r->playSamples[0] = MakeSample(spec);
    r->highSamples[0] = MakeSample(spec);
    r->lowSamples[0] = MakeSample(spec);
    r->sampleSet.customSamples = 1;
    r->sampleSet.zones[0].envelopeA = -1;
    r->sampleSet.zones[0].envelopeB = 0;
    r->sampleSet.zones[0].envelopeC = 100;
  }
  // This body runs before the base fixtures are torn down, so no voice still refers to the score
  // or its samples when they go.
  ~NoteFixture() { ClearVoices(); }

  // Every frame holds 8000, so a sample read at any position gives the same value. The residual
  // test depends on this, because it never sets a position.
  static SampleSpec Looped() {
    SampleSpec s{std::vector<int16_t>(2000, 8000)};
    s.loopStart = 1000;
    s.loopEndWord = 2000;
    return s;
  }

  // Call this once per fixture, as it also lays down the bars; a further staff is made with
  // NoteStaff and opened by hand. A true result from OpenStaffDriver does not prove that the
  // instrument opened: two tests below expect it here and then see ops->open fail on the same
  // staff.
  Portee Notes(std::initializer_list<std::pair<int, int32_t>> notes) {
    Bars({{4, 4}});
    Portee staff = NoteStaff(notes, instrument);
    EXPECT_TRUE(OpenStaffDriver(score, staff));
    return staff;
  }
  // A key of -1 leaves the pitch to the note itself: the transposition test gets 120 + 10 = 130
  // that way. The object is the note's index in its staff. The tag tells apart several starts of
  // one note, which is how the tests fill the voice table from a single note.
  static void On(Portee staff, int32_t object, int16_t tag = 0, int16_t key = -1, int16_t velocity = -1) {
    (*staff)->driver.ops->noteOn(staff, &(*staff)->driver, object, tag, key, velocity, 0, 500);
  }
  // Returns the first match in table order, and a released voice still counts as a match. Only the
  // note index is compared, not the staff, so with two staffs open note 0 of either one would
  // match.
  static SynthVoice* VoiceOf(int32_t object) {
    for (int i = 0; i < SynthVoiceCount(); ++i)
      if (SynthVoices()[i].state != kVoiceFree && SynthVoices()[i].note == object) return &SynthVoices()[i];
    return nullptr;
  }
  // The envelope is read as pairs of words. The second word of a pair carries its kind in the top
  // byte and a step count in the low 24 bits, so a sustain word ending in 0x0001F4 gives 500. The
  // result is -1 when no sustain pair exists, and an odd word at the end is not read.
  static int32_t SustainSteps(const SynthVoice& v) {
    const EnvelopeRecord& e = v.amplitudeEnvelope;
    for (int at = 0; at + 1 < e.count; at += 2)
      if ((static_cast<uint32_t>(e.words[at + 1]) >> 24) == kEnvelopeSustain) return e.words[at + 1] & 0xFFFFFF;
    return -1;
  }
};

TEST(NoteStart, TheVelocityCurveBendsVelocitiesTowardTheTop) {
  struct Case {
    int16_t curve;
    int velocity;
    int played;
  };
  // Curve 0 is close to straight but not exact: 64 plays as 63, while 100 and 127 keep their
  // value. At the ends the curve saturates: with 100 even velocity 1 plays at 127, and with -100
  // velocity 100 plays at 0.
  for (const Case& c : {Case{0, 64, 63}, Case{0, 100, 100}, Case{0, 127, 127}, Case{100, 1, 127},
                        Case{100, 64, 127}, Case{-100, 100, 0}}) {
    NoteFixture f;
    f.Record()->sampleSet.velocityLayering = 1;
    f.Record()->sampleSet.velocitySplit = 0;  // no companion: the curve alone
    f.Record()->sampleSet.velocityCurve = c.curve;
    Portee staff = f.Notes({{60, kQuarter}});
    f.On(staff, 0, 0, -1, static_cast<int16_t>(c.velocity));
    const SynthVoice* v = f.VoiceOf(0);
    // This also holds for the case played at 0: a silent note still takes a voice.
    ASSERT_NE(v, nullptr);
    // With curve 0 and velocity 64 the level is 127 * 63 * 2 = 16002; the highest possible here is
    // 127 * 127 * 2 = 32258.
    EXPECT_EQ(v->level, 127 * c.played * 2) << "curve " << c.curve << " velocity " << c.velocity;
  }
}

TEST(NoteStart, AVelocitySplitFadesIntoTheCompanionSamples) {
  struct Case {
    int velocity;
    bool high;
    int gain;
  };
  // The gain is 256 at the split and falls in a straight line to 0 at each fade limit. Velocity 48
  // gives (48 - 32) / (64 - 32) * 256 = 128, and 80 gives (96 - 80) / (96 - 64) * 256 = 128.
  // Velocities 20 and 100 lie outside the limits and give 0. The split velocity itself belongs to
  // the high side.
  for (const Case& c : {Case{48, false, 128}, Case{80, true, 128}, Case{20, false, 0}, Case{100, true, 0},
                        Case{64, true, 256}}) {
    NoteFixture f;
    SampleSet& set = f.Record()->sampleSet;
    set.velocityLayering = 1;
    set.velocitySplit = 64;
    set.lowFadeStart = 32;
    set.highFadeEnd = 96;
    Portee staff = f.Notes({{60, kQuarter}});
    f.On(staff, 0, 0, -1, static_cast<int16_t>(c.velocity));
    const SynthVoice* v = f.VoiceOf(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->secondSample, c.high ? f.Record()->highSamples[0] : f.Record()->lowSamples[0]) << c.velocity;
    EXPECT_EQ(v->crossfadeGain, c.gain) << c.velocity;
  }
}

TEST(NoteStart, LayerCurvesGiveEachLayerItsVelocityRange) {
  const uint8_t curves[14] = {40, 20, 100, 60, 90, 110, 80, 120, 0, 0, 0, 0, 0, 0};
  struct Case {
    int layer;
    int velocity;
    bool sounds;
    int level;
  };
  // Layers 0 and 1 meet at 60 without overlap: layer 0 is already silent there and layer 1 starts
  // with level 110. Velocity 50, halfway from 40 to 60, gets half of the level 100 reached at 40.
  // The last case shows that a layer can count as sounding with level 0.
  for (const Case& c : {Case{0, 0, true, 20}, Case{0, 40, true, 100}, Case{0, 50, true, 50}, Case{0, 60, false, 0},
                        Case{1, 40, false, 0}, Case{1, 60, true, 110}, Case{1, 90, true, 80}, Case{1, 121, false, 0},
                        Case{3, 127, true, 0}}) {
    int level = -1;
    EXPECT_EQ(LayerLevel(curves, c.layer, c.velocity, &level), c.sounds) << c.layer << "/" << c.velocity;
    // The level is compared only for a sounding layer, so callers should not count on its value
    // when LayerLevel returns false.
    if (c.sounds) { EXPECT_EQ(level, c.level) << c.layer << "/" << c.velocity; }
  }
}

TEST(NoteStart, StackedZonesEachSoundWhereTheirKeyRangeHoldsTheKey) {
  // Three slots: keys 48-72, the whole keyboard, and 60 up.
  struct Slot {
    int lowest, highest;
  };
  const Slot slots[] = {{48, 72}, {0, 127}, {60, 127}};
  struct Case {
    int key;
    std::vector<int> sounding;  // slots, in order
  };
  // Both ends of a range are inclusive: key 48 sounds slot 0, and so does key 72. The middle slot
  // spans the keyboard, so each case has at least one voice.
  for (const Case& c : {Case{40, {1}}, Case{48, {0, 1}}, Case{60, {0, 1, 2}}, Case{72, {0, 1, 2}}, Case{100, {1, 2}}}) {
    NoteFixture f;
    ScoreInstrument* r = f.Record();
    r->sampleSet.layerMode = kStackedZones;
    for (int n = 0; n < 3; ++n) {
      SampleSpec spec = NoteFixture::Looped();
      // A zone's range comes from two places: the highest key is stored in the sample, the lowest
      // key in the zone record.
      spec.highestKey = static_cast<int8_t>(slots[n].highest);
      // Slot 0 already holds the sample made by the fixture, which would leak if it were simply
      // overwritten.
      if (r->playSamples[n]) DisposeHandle(r->playSamples[n]);
      r->playSamples[n] = MakeSample(spec);
      // Copying zone 0 gives the new zones its envelope settings. The lowest key must be set after
      // the copy, or slots 1 and 2 would inherit 48.
      r->sampleSet.zones[n] = r->sampleSet.zones[0];
      r->sampleSet.zones[n].lowestKey = static_cast<uint8_t>(slots[n].lowest);
    }
    Portee staff = f.Notes({{c.key, kQuarter}});
    f.On(staff, 0, 0, -1, 100);
    std::vector<int> sounding;
    for (int i = 0; i < SynthVoiceCount(); ++i) {
      const SynthVoice& v = SynthVoices()[i];
      if (v.state == kVoiceFree) continue;
      sounding.push_back(v.sampleIndex);
      EXPECT_EQ(v.level, 127 * 100 * 2) << "every zone at the note's velocity, key " << c.key;
    }
    // The voices were gathered in table order, which need not be slot order.
    std::sort(sounding.begin(), sounding.end());
    EXPECT_EQ(sounding, c.sounding) << "key " << c.key;
  }
}

TEST(NoteStart, WhenEveryVoiceStartedThisStepTheNewNoteIsDropped) {
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}, {62, kQuarter}});
  // The clock stands still here, so all these voices carry the same time stamp. The differing tags
  // make each call a start of its own.
  for (int i = 0; i < SynthVoiceCount(); ++i) f.On(staff, 0, static_cast<int16_t>(i));
  ASSERT_EQ(SynthFixture::Sounding(), SynthVoiceCount());
  f.On(staff, 1);
  EXPECT_EQ(f.VoiceOf(1), nullptr);

  // A step later the oldest voice is stolen, its last value kept to fade.
  gPlayState.clock += 1;
  f.On(staff, 1);
  const SynthVoice* stolen = f.VoiceOf(1);
  ASSERT_NE(stolen, nullptr);
  EXPECT_EQ(stolen - SynthVoices(), 0) << "the first of equal time stamps";
}

// The scans for sounding voices stop after the last slot a voice started
// in: a voice started in the table's last slot is still mixed, released
// and counted; a new table starts with none.
TEST(NoteStart, AVoiceInTheTablesLastSlotIsMixedReleasedAndCounted) {
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}, {62, kQuarter}});
  const int last = SynthVoiceCount() - 1;
  ASSERT_GT(last, 0);
  for (int i = 0; i < last; ++i) SynthVoices()[i].state = kVoiceReleased;  // taken, never started here
  f.On(staff, 1);
  SynthVoice* v = f.VoiceOf(1);
  ASSERT_EQ(v, &SynthVoices()[last]);
  // Freeing the others leaves the last slot as the only one that can make AnyVoiceSounding true. A
  // scan that stopped one slot early would miss it.
  for (int i = 0; i < last; ++i) SynthVoices()[i].state = kVoiceFree;
  EXPECT_TRUE(AnyVoiceSounding());

  std::vector<int32_t> buffer(64, 0);
  const int32_t position = v->position;
  MixVoicesIntoBuffer(buffer.data(), 64);
  EXPECT_NE(v->position, position) << "the voice was mixed";
  EXPECT_NE(buffer[63], 0);

  (*staff)->driver.ops->noteOff(staff, &(*staff)->driver, 1, -1, 0);
  EXPECT_EQ(v->state, kVoiceReleased);

  // One voice more than the live setting asks for a table of another size. From here on v may
  // point into a table that is gone, so it must not be used again.
  DigitalOutputConfig other = LiveOutputConfig();
  other.voices = static_cast<int16_t>(SynthVoiceCount() + 1);
  AllocMixerVoiceTable(other);
  EXPECT_EQ(SynthVoiceSlotsUsed(), 0);
  EXPECT_FALSE(AnyVoiceSounding());
  // Puts back a table of the live size before the fixture clears the voices.
  AllocMixerVoiceTable(LiveOutputConfig());
}

TEST(NoteStart, AStolenVoiceKeepsItsLastValueAsADeclickResidual) {
  NoteFixture f;
  SynthVoice* v = &SynthVoices()[3];
  // With no voice free, the search has to steal. Stamp 10 against 999 makes slot 3 the oldest, so
  // the choice cannot be confused with simply taking the first slot.
  for (int i = 0; i < SynthVoiceCount(); ++i) SynthVoices()[i].state = kVoicePlaying;
  for (int i = 0; i < SynthVoiceCount(); ++i) SynthVoices()[i].timeStamp = 999;
  v->timeStamp = 10;
  v->sample = f.Record()->playSamples[0];
  v->currentGain = 16384;
  EXPECT_EQ(FindVoiceForNote(f.score, f.instrument), v);
  // The frame value 8000 is scaled by 16384 / 8192 = 2, giving a residual of 16000.
  EXPECT_EQ(v->residual, 8000 * 16384 / 8192);
}

TEST(NoteStart, ATiedChainOfThreeNotesSoundsOneAttack) {
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}, {60, kQuarter}, {60, kQuarter}});
  ASSERT_TRUE(TieObjets(staff, 0, staff, 1));
  ASSERT_TRUE(TieObjets(staff, 1, staff, 2));
  // The notes must start in playing order, since each start takes over the voice of the note
  // before it.
  for (int32_t object : {0, 1, 2}) {
    f.On(staff, object);
    EXPECT_EQ(SynthFixture::Sounding(), 1) << "after note " << object;
  }
  // Finding the voice under index 2 shows that the running voice was handed on to the last note,
  // not merely left alone.
  const SynthVoice* v = f.VoiceOf(2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->holdCount, 0) << "the last note is tied onward to nothing";
  EXPECT_EQ(v->state, kVoicePlaying);
}

TEST(NoteStart, NotesJoinedByABeamLinkEachStartTheirOwnVoice) {
  // A beam between stem directions shares the tie slot but is no tie.
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}, {64, kQuarter}});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
  f.On(staff, 0);
  f.On(staff, 1);
  EXPECT_EQ(SynthFixture::Sounding(), 2);
  ASSERT_NE(f.VoiceOf(0), nullptr);
  ASSERT_NE(f.VoiceOf(1), nullptr);
  // Were the link taken for a tie, the second note would continue the first one's voice, as in the
  // chain above.
  EXPECT_EQ(f.VoiceOf(0)->holdCount, 0) << "nothing holds the first note";
}

TEST(NoteStart, AKeyTransposedOutOfRangeSoundsAtVelocityZero) {
  NoteFixture f;
  f.Record()->transposition = 10;
  Portee staff = f.Notes({{120, kQuarter}});
  f.On(staff, 0);
  const SynthVoice* v = f.VoiceOf(0);
  ASSERT_NE(v, nullptr);
  // The key is kept as 120 + 10 = 130 and not clamped to 127; only the level drops to zero, and
  // the voice is still taken.
  EXPECT_EQ(v->key, 130);
  EXPECT_EQ(v->level, 0);
}

TEST(NoteStart, PedalUpGivesEveryVoiceItsNormalReleaseAgain) {
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}, {64, kQuarter}});
  f.On(staff, 0);
  f.On(staff, 1);
  SynthVoice* first = f.VoiceOf(0);
  SynthVoice* second = f.VoiceOf(1);
  ASSERT_TRUE(first && second);
  const int32_t normal = first->normalRelease;
  // If the two releases were equal, the checks below could not tell which one a voice has.
  ASSERT_NE(normal, first->pedalRelease);
  StaffDriver& d = (*staff)->driver;
  // The first note is let go before the pedal goes down, so the two voices meet the pedal in
  // different states.
  d.ops->noteOff(staff, &d, 0, 0, 0);
  EXPECT_EQ(first->state, kVoiceReleased);
  d.ops->setParameter(staff, &d, 100);
  EXPECT_EQ(f.SustainSteps(*second), second->pedalRelease) << "a playing voice takes the pedal";
  EXPECT_EQ(f.SustainSteps(*first), normal) << "a released voice keeps its release";
  d.ops->setParameter(staff, &d, 0);
  EXPECT_EQ(f.SustainSteps(*first), normal);
  EXPECT_EQ(f.SustainSteps(*second), second->normalRelease);
  EXPECT_EQ(f.Record()->sampleSet.pedal, 0);
}

TEST(NoteStart, AnImmediateNoteOffSilencesEveryStaff) {
  NoteFixture f;
  Portee a = f.Notes({{60, kQuarter}});
  // Both staffs play the same instrument, and both notes have index 0, so the test counts voices
  // instead of looking them up by note.
  Portee b = f.NoteStaff({{64, kQuarter}}, f.instrument);
  ASSERT_TRUE(OpenStaffDriver(f.score, b));
  f.On(a, 0);
  f.On(b, 0);
  ASSERT_EQ(SynthFixture::Sounding(), 2);
  (*a)->driver.ops->noteOff(a, &(*a)->driver, 0, -1, 1);
  // The call went through staff a alone, yet the voice of staff b is gone too. An ordinary
  // note-off would leave its voice in the released state.
  EXPECT_EQ(SynthFixture::Sounding(), 0);
}

TEST(NoteStart, APhaseStepOfZeroGivesNoAttackOffsetAndNoReleaseTail) {
  SampleSpec slow = NoteFixture::Looped();
  slow.rateHz = 1;  // too slow for any phase step
  slow.loopEndWord = 1500;  // a tail after the loop
  NoteFixture f(slow);
  f.Record()->sampleSet.zones[0].attackFrames = 100;
  Portee staff = f.Notes({{0, kQuarter}});
  f.On(staff, 0);
  const SynthVoice* v = f.VoiceOf(0);
  ASSERT_NE(v, nullptr);
  // The step of 0 wins over the other settings: the position stays 0 despite 100 attack frames,
  // and releaseStep is -1 although 500 frames follow the loop.
  EXPECT_EQ(v->step, 0);
  EXPECT_EQ(v->position, 0);
  EXPECT_EQ(v->releaseStep, -1);
}

TEST(NoteStart, ClosingFreesTheInstrumentsVoicesAndSamples) {
  NoteFixture f;
  Portee staff = f.Notes({{60, kQuarter}});
  f.On(staff, 0);
  ASSERT_EQ(SynthFixture::Sounding(), 1);
  EXPECT_TRUE((*staff)->driver.ops->close(staff, &(*staff)->driver));
  // Voices and samples have to go together, because a voice left sounding would go on reading a
  // disposed sample.
  EXPECT_EQ(SynthFixture::Sounding(), 0);
  EXPECT_EQ(f.Record()->playSamples[0], nullptr);
  EXPECT_EQ(f.Record()->highSamples[0], nullptr);
}

TEST(NoteStart, OpeningWithoutASoundBaseSaysSoAndFails) {
  NoteFixture f;
  ScoreInstrument* r = f.Record();
  r->sampleSet.customSamples = 0;
  Portee staff = f.Notes({{60, kQuarter}});
  // The count is taken after Notes, which opens the driver itself, so only a message from the
  // direct open below is measured.
  const size_t said = MessageCapture::Texts().size();
  EXPECT_FALSE((*staff)->driver.ops->open(staff, &(*staff)->driver));
  EXPECT_EQ(MessageCapture::Texts().size(), said + 1) << "the engine's message that the base is missing";
}

TEST(NoteStart, OpeningRefusesADamagedSampleOfTheScore) {
  NoteFixture f;
  ScoreInstrument* r = f.Record();
  // With the prepared sample removed, opening has to work from the source sample, which is the
  // damaged one.
  DisposeHandle(r->playSamples[0]);
  r->playSamples[0] = nullptr;
  r->sourceSamples[0] = MakeSample(NoteFixture::Looped());
  // More frames than the handle holds.
  SampleHeader h;
  ReadSampleHeader(r->sourceSamples[0], &h);
  // The handle was made for 2000 frames. The rest of the header stays as it was, so the frame
  // count is the only thing wrong.
  h.frameCount = 100000;
  WriteSampleHeader(r->sourceSamples[0], h);
  Portee staff = f.Notes({{60, kQuarter}});
  EXPECT_FALSE((*staff)->driver.ops->open(staff, &(*staff)->driver));
  EXPECT_EQ(r->playSamples[0], nullptr);
}

// Renders steps of the voices; true when some of it was heard.
bool RenderSteps(int steps) {
  std::vector<int32_t> buffer(480 * 2);
  bool heard = false;
  // The loop does not stop at the first sound: all steps are mixed, so that positions travel far
  // through the sample and its loop.
  for (int i = 0; i < steps; ++i) {
    std::fill(buffer.begin(), buffer.end(), 0);
    MixVoicesIntoBuffer(buffer.data(), static_cast<int>(buffer.size()));
    for (int32_t x : buffer) heard = heard || x != 0;
  }
  return heard;
}

TEST(NoteStart, HostileNotesAndSamplesNeverReadPastASample) {
  {
    NoteFixture f;
    Portee staff = f.Notes({{60, kQuarter}});
    // The tag wraps: 32768 becomes -32768, and values repeat after 65536 starts. The clock moves
    // once per 1000 starts, so most starts in a step find every voice already taken in that step
    // and are dropped.
    for (int i = 0; i < 100000; ++i) {
      f.On(staff, 0, static_cast<int16_t>(i), static_cast<int16_t>(i % 128));
      if (i % 1000 == 0) gPlayState.clock += 1;
    }
    EXPECT_EQ(SynthFixture::Sounding(), SynthVoiceCount());
    EXPECT_TRUE(RenderSteps(20));
  }
  for (uint32_t hz : {11025u, 22050u, 44100u, 48000u, 96000u}) {
    for (int quality : {0, 1, 2, 3}) {
      NoteFixture f;
      // The rate is changed before Notes and the note starts, because phase steps are computed
      // from the live output rate. Keys 0 and 127 then give the smallest and largest steps for
      // that rate.
      LiveOutputConfig().rate = SampleRateFromHz(hz);
      LiveOutputConfig().quality = quality;
      Portee staff = f.Notes({{0, kQuarter}, {127, kQuarter}});
      f.On(staff, 0);
      f.On(staff, 1);
      EXPECT_EQ(SynthFixture::Sounding(), 2) << hz << " quality " << quality;
      EXPECT_TRUE(RenderSteps(50)) << hz << " quality " << quality;
    }
  }
  for (uint32_t fraction : {0u, 0xFFu}) {
    SampleSpec edge{Ramp(300, 100)};
    edge.loopStart = 100;
    // The low 24 bits hold the end frame and the top byte its fraction: 0xFF with 300 gives
    // 0xFF00012C. Taking the whole word as a frame number would land far outside the 300 frames.
    edge.loopEndWord = fraction << 24 | 300;  // the loop ends on the last frame
    NoteFixture f(edge);
    Portee staff = f.Notes({{127, kQuarter}});
    f.On(staff, 0);
    EXPECT_TRUE(RenderSteps(200));
    EXPECT_EQ(SynthFixture::Sounding(), 1) << "the loop keeps it sounding";
  }
}

}  // namespace note_start_test
