// The score's instrument table: growth and reuse of slots, names, MIDI
// channels, default sounds per staff kind, and samples copied between
// records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/playback_services.h"
#include "engine/model/render_lock.h"
#include "tests/engine_model/model_fixture.h"
#include "tests/support/countdown_heap.h"

namespace score_instrument_table {

// A score whose table holds exactly its first (default) instrument.
struct TableFixture : ModelFixture {
  // The reference points into the table's current block. Growth moves the table to a new block, so
  // take the reference again after a call that may grow it.
  ScoreInstrument& At(int i) { return (*score)->instruments[i]; }
};

// The handle holds the characters without a terminating zero, so a reader has to pass the length,
// as in std::string(*h, 6). The record it is stored in takes ownership.
Handle Sample(const char* bytes) {
  Handle h = NewHandle(static_cast<Size>(std::strlen(bytes)));
  std::memcpy(*h, bytes, std::strlen(bytes));
  return h;
}

TEST(ScoreInstrumentTable, NewRecordsHaveTheirDefaults) {
  TableFixture f;
  int i = NewScoreInstrument(f.score);
  ASSERT_EQ(i, 1);
  const ScoreInstrument& r = f.At(i);
  EXPECT_EQ(r.index, 1);
  EXPECT_TRUE(r.used);
  EXPECT_TRUE(r.soundIdDrivesMidi);
  EXPECT_EQ(r.velocityGain, 127);
  EXPECT_EQ(r.outputKind, FourCharCode("obsn"));
  EXPECT_EQ(r.volume, 127);
  EXPECT_TRUE(r.volumeEnabled);
  EXPECT_EQ(r.pan, 64);
  EXPECT_FALSE(r.panEnabled);
  EXPECT_EQ(r.savedTransposition, 9999);
  // The first and the last zone are both checked, so an initialisation that stops short shows up.
  EXPECT_EQ(r.sampleSet.zones[0].envelopeA, 9999);
  EXPECT_EQ(r.sampleSet.zones[255].envelopeA, 9999);
  struct Effect {
    int position;
    int32_t value;
  };
  // Positions 0 and 6 lie on either side of 4 and must read zero, which catches a default written
  // to the wrong place.
  for (Effect e : {Effect{4, 1000}, Effect{66, 6000}, Effect{116, -100}, Effect{152, 40}, Effect{0, 0}, Effect{6, 0}})
    EXPECT_EQ(EffectValue16(r.effects, e.position), e.value) << e.position;
  EXPECT_EQ(EffectValue32(r.effects, 84), 100);
}

TEST(ScoreInstrumentTable, GrowsBySixteenAfterReusingFreedSlots) {
  TableFixture f;
  // Slot 0 belongs to the default instrument, so fifteen more records fill the table of sixteen
  // without growing it.
  for (int expected = 1; expected < 16; ++expected) ASSERT_EQ(NewScoreInstrument(f.score), expected);
  ASSERT_EQ((*f.score)->instrumentCount, 16);
  FreeScoreInstrumentSlot(f.score, 3);
  // The sample is planted after the slot was freed, so it is the taking of the slot, not the
  // freeing, that has to clear it.
  f.At(3).playSamples[0] = Sample("old");
  EXPECT_EQ(NewScoreInstrument(f.score), 3) << "a freed slot goes first";
  EXPECT_EQ(f.At(3).playSamples[0], nullptr) << "its old samples are released";
  // Slot 15 is the last one of the old block; its name shows that growth carries the records over
  // up to the end.
  std::strcpy(f.At(15).name, "kept");
  EXPECT_EQ(NewScoreInstrument(f.score), 16);
  EXPECT_EQ((*f.score)->instrumentCount, 32);
  EXPECT_STREQ(f.At(15).name, "kept");
  // Growth numbers its new slots at once, even those that stay unused.
  EXPECT_EQ(f.At(31).index, 31);
  EXPECT_FALSE(f.At(17).used);
}

// The count, which the native file keeps, goes up by sixteen however large
// the table, whether it grows record by record or is reserved at once.
TEST(ScoreInstrumentTable, KeepsGrowingBySixteen) {
  struct Case {
    int taken;  // besides the first instrument
    int count;
  };
  // The first instrument counts too: 47 taken makes 48 and exactly fills three blocks, while 48
  // makes 49 and needs a fourth, 64. In the same way 101 records need 112 slots and 701 need 704.
  for (const Case c : {Case{47, 48}, Case{48, 64}, Case{100, 112}, Case{700, 704}}) {
    for (bool reserved : {false, true}) {
      TableFixture f;
      if (reserved) {
        ASSERT_TRUE(ReserveScoreInstruments(f.score, c.taken));
      }
      for (int i = 1; i <= c.taken; ++i) {
        ASSERT_EQ(NewScoreInstrument(f.score), i);
        std::snprintf(f.At(i).name, sizeof f.At(i).name, "%d", i);
      }
      EXPECT_EQ((*f.score)->instrumentCount, c.count) << c.taken << (reserved ? " reserved" : "");
      // A record from the middle, slot 24 for 47 taken and 351 for 700, must keep its name through
      // the growths that follow it.
      EXPECT_STREQ(f.At(c.taken / 2 + 1).name, std::to_string(c.taken / 2 + 1).c_str());
      EXPECT_EQ(f.At(c.count - 1).index, c.count - 1);
      EXPECT_EQ(f.At(c.count - 1).volume, 127);
      // The last slot is in use just when the table is exactly full, as with 47 taken and a count
      // of 48.
      EXPECT_EQ(f.At(c.count - 1).used != 0, c.taken == c.count - 1);
    }
  }
}

// Freed slots are taken lowest first, whatever order they were freed in
// and however many records were taken since, before the table grows.
TEST(ScoreInstrumentTable, FreedSlotsAreTakenLowestFirst) {
  struct Case {
    std::vector<int> freed;
    std::vector<int> taken;
  };
  // Slots 0 to 39 are in use before the freeing, so each expected list is the freed slots in
  // ascending order, then 40, the next slot not yet taken. The last case also frees slot 0, the
  // default instrument's.
  const Case cases[] = {
      {{9}, {9, 40}},
      {{9, 3}, {3, 9, 40}},
      {{3, 9}, {3, 9, 40}},
      {{39, 0, 20}, {0, 20, 39, 40}},
  };
  for (const Case& c : cases) {
    TableFixture f;
    for (int i = 1; i < 40; ++i) ASSERT_EQ(NewScoreInstrument(f.score), i);
    ASSERT_EQ((*f.score)->instrumentCount, 48);
    for (int slot : c.freed) FreeScoreInstrumentSlot(f.score, slot);
    std::vector<int> taken;
    for (size_t i = 0; i < c.taken.size(); ++i) taken.push_back(NewScoreInstrument(f.score));
    EXPECT_EQ(taken, c.taken) << c.freed.size() << " freed, first " << c.freed[0];
  }
}

TEST(ScoreInstrumentTable, AFreedSlotTakenAgainIsANewRecordByteForByte) {
  TableFixture f;
  for (int expected = 1; expected < 16; ++expected) ASSERT_EQ(NewScoreInstrument(f.score), expected);
  ASSERT_EQ(NewScoreInstrument(f.score), 16) << "the table grows";
  // This reference is taken after the growth to 32 slots. Nothing below needs a slot past 17, so
  // the table stays where it is and the reference holds.
  ScoreInstrument& r = f.At(5);
  std::strcpy(r.name, "old");
  std::strcpy(r.virtualText, "old text");
  // The writes reach far into the record's arrays as well as its plain fields, so a partial reset
  // would leave a difference for memcmp to find.
  r.waveTable[511] = 7;
  r.sampleSet.zones[255].attackFrames = 44;
  r.sampleSet.zoneCount = 3;
  SetEffectValue16(&r.effects, 4, 1);
  r.lowSamples[255] = Sample("low");
  r.sourceSamples[0] = Sample("source");
  r.filteredSampleSerial = 12;
  FreeScoreInstrumentSlot(f.score, 5);
  ASSERT_EQ(NewScoreInstrument(f.score), 5);
  // Slot 17 was made by the growth and never taken before.
  ASSERT_EQ(NewScoreInstrument(f.score), 17);
  // Two new records may differ in their index alone, so the copy of slot 17 is given index 5
  // before the comparison. Both memcpy and memcmp work on raw bytes, so padding has to match as
  // well.
  ScoreInstrument fresh;
  std::memcpy(&fresh, &f.At(17), sizeof fresh);
  fresh.index = 5;
  EXPECT_EQ(std::memcmp(&fresh, &f.At(5), sizeof fresh), 0);
  EXPECT_EQ(f.At(5).lowSamples[255], nullptr);
}

TEST(ScoreInstrumentTable, StaffInstrumentsAreNamedAndGetTheirKindsSound) {
  TableFixture f;
  // Slots 1 to 3 are taken first, so the staff's instrument lands in slot 4. The name counts from
  // one, which makes it "Instr 5".
  for (int i = 1; i < 4; ++i) NewScoreInstrument(f.score);
  Portee staff = f.Staff(kPorteeNormal);
  ASSERT_TRUE(AddStaffInstrument(f.score, staff));
  ASSERT_EQ((*staff)->instrument, 4);
  EXPECT_STREQ(f.At(4).name, "Instr 5");
  EXPECT_EQ(f.At(4).soundId, 0);

  Portee drums = f.Staff(kPorteeGrid);
  ASSERT_TRUE(AddStaffInstrument(f.score, drums));
  const ScoreInstrument& d = f.At((*drums)->instrument);
  // A grid staff's instrument gets a fixed key and the percussion channel, stored from zero: 9 is
  // MIDI channel 10.
  EXPECT_EQ(d.soundId, 20035);
  EXPECT_TRUE(d.fixedKey);
  EXPECT_EQ(d.channel, 9);
  // The lookup ignores case and returns the slot, here 5 for the name ending in 6; a name that is
  // not in the table gives -1.
  EXPECT_EQ(FindInstrumentByName(f.score, "INSTR 6"), 5);
  EXPECT_EQ(FindInstrumentByName(f.score, "Instr 7"), -1);
}

TEST(ScoreInstrumentTable, FreeChannelPrefersOneAndFallsBackToZero) {
  struct Case {
    int takenFrom, takenTo;  // channels of used instruments
    int expected;
  };
  // The search starts at channel 1 and tries 0 last. With 0 to 3 taken it gives 4; with 1 to 15
  // taken, 0 is the one left; with all sixteen taken it gives 0 as well, so a result of 0 does not
  // prove that the channel is free.
  const Case cases[] = {{0, 0, 1}, {0, 3, 4}, {1, 15, 0}, {0, 15, 0}};
  for (const Case& c : cases) {
    TableFixture f;
    f.At(0).channel = static_cast<int16_t>(c.takenFrom);
    for (int ch = c.takenFrom + 1; ch <= c.takenTo; ++ch) f.At(NewScoreInstrument(f.score)).channel = static_cast<int16_t>(ch);
    // An unused slot's channel does not count.
    FreeScoreInstrumentSlot(f.score, NewScoreInstrument(f.score));
    EXPECT_EQ(FindFreeChannel(f.score), c.expected) << c.takenFrom << ".." << c.takenTo;
  }
}

TEST(ScoreInstrumentTable, NamesAreCutAndBadIndexesReported) {
  TableFixture f;
  std::string longName(100, 'x');
  SetInstrumentName(f.score, 0, longName.c_str());
  // A name keeps at most 79 characters, followed by the terminating zero that makes it readable as
  // a C string.
  EXPECT_EQ(std::string(f.At(0).name), longName.substr(0, 79));
  // The three indexes are refused for different reasons: -1 lies below the table, 1 is a slot
  // inside it that is not in use, and 16 is the first one past its sixteen slots. Clearing the
  // messages each time lets the size check count one report per call.
  for (int index : {-1, 1, 16}) {
    MessageCapture::Texts().clear();
    SetInstrumentName(f.score, index, "nope");
    ASSERT_EQ(MessageCapture::Texts().size(), 1u) << index;
    EXPECT_EQ(MessageCapture::Texts()[0], "BIG_BAD_ERROR ..\\sources\\SINSTRUM 18");
  }
  EXPECT_STREQ(f.At(1).name, "") << "an unused slot is not named";
}

TEST(ScoreInstrumentTable, OpenCountsAreResetFromTheFirstOpenRecord) {
  TableFixture f;
  NewScoreInstrument(f.score);
  // The result is true when no record was open. It is false on the call that finds an open count
  // and resets it, and true again on the next call.
  EXPECT_TRUE(ResetInstrumentOpenCounts(f.score));
  f.At(1).openCount = 2;
  // Slot 5 is unused, yet its count is cleared too, because the reset runs on through the slots
  // after the first open record.
  f.At(5).openCount = 7;  // an unused slot past it
  EXPECT_FALSE(ResetInstrumentOpenCounts(f.score));
  EXPECT_EQ(f.At(1).openCount, 0);
  EXPECT_EQ(f.At(5).openCount, 0);
  EXPECT_TRUE(ResetInstrumentOpenCounts(f.score));
}

TEST(ScoreInstrumentTable, SharedSamplesOutliveTheirLender) {
  MusicDocument document{};
  Partition score = NewPartition(&document);
  ASSERT_NE(score, nullptr);
  int lender = NewScoreInstrument(score), borrower = NewScoreInstrument(score);
  // Both slots were taken before this pointer is fetched, and they fit in the first sixteen, so l
  // and b stay valid to the end of the test.
  ScoreInstrument* l = GetScoreInstrument(score, lender);
  l->soundId = 4100;
  l->sampleSet.samplesLoaded = 1;
  l->sampleSet.exclusiveGroup = 3;
  l->sourceSamples[0] = Sample("source");
  l->playSamples[0] = Sample("play16");
  l->highSamples[2] = Sample("high");
  ScoreInstrument* b = GetScoreInstrument(score, borrower);
  b->soundId = 4200;
  // A lender must have the same soundId and loaded samples. Here the loaded record has 4100 and
  // the borrower 4200, so there is no match.
  EXPECT_FALSE(ShareLoadedSamples(score, b)) << "another sound lends nothing";
  b->soundId = 4100;
  ASSERT_TRUE(ShareLoadedSamples(score, b));
  EXPECT_TRUE(b->sampleSet.samplesLoaded);
  EXPECT_EQ(b->sampleSet.exclusiveGroup, 3);
  // The borrower gets a handle of its own, not the lender's pointer, so either record can release
  // its samples without touching the other's.
  ASSERT_NE(b->playSamples[0], l->playSamples[0]);

  // The lender's samples are released before the borrower's are read, so a shared handle would
  // show up as a read of freed memory.
  ReleaseInstrumentSounds(l);
  FreeScoreInstrumentSlot(score, lender);
  EXPECT_FALSE(l->sampleSet.samplesLoaded);
  EXPECT_EQ(l->playSamples[0], nullptr);
  ASSERT_NE(b->playSamples[0], nullptr);
  EXPECT_EQ(std::string(*b->playSamples[0], 6), "play16");  // ASan watches the read
  EXPECT_EQ(std::string(*b->highSamples[2], 4), "high");
  DeletePartition(&document, score);  // frees the borrower's copies
}

// Reserving for many new records leaves the table as adding them one by
// one would: its size, the slots they take, the freed slot taken first.
TEST(ScoreInstrumentTable, AReservedTableEndsAsOneGrownRecordByRecord) {
  struct Case {
    int more;
    bool freeSlot;  // slot 3 freed before
  };
  // Eight slots are in use at the start. Fifteen more make 23 and need 32 slots; with slot 3
  // freed, 17 more make 24 and also end at 32; 40 more make exactly 48; 200 more make exactly 208.
  // Reserving for 0 leaves the table at 16.
  for (const Case c : {Case{0, false}, Case{15, false}, Case{16, false}, Case{17, true}, Case{40, false},
                       Case{40, true}, Case{200, false}}) {
    SCOPED_TRACE(std::to_string(c.more) + (c.freeSlot ? " with a freed slot" : ""));
    std::vector<int> taken[2];
    int sizes[2] = {0, 0};
    ScoreInstrument* tables[2] = {nullptr, nullptr};
    // The first pass adds the records one by one, the second reserves room before adding them, and
    // the results are compared after both.
    for (int reserved = 0; reserved < 2; ++reserved) {
      TableFixture f;
      for (int i = 1; i < 8; ++i) NewScoreInstrument(f.score);
      if (c.freeSlot) FreeScoreInstrumentSlot(f.score, 3);
      if (reserved) {
        ASSERT_TRUE(ReserveScoreInstruments(f.score, c.more));
        tables[1] = (*f.score)->instruments;
      }
      for (int i = 0; i < c.more; ++i) taken[reserved].push_back(NewScoreInstrument(f.score));
      sizes[reserved] = (*f.score)->instrumentCount;
      if (reserved) {
        // An unchanged block address shows that the reservation made room for the whole batch.
        EXPECT_EQ((*f.score)->instruments, tables[1]) << "no growth after the reservation";
      }
      EXPECT_EQ(f.At(sizes[reserved] - 1).index, sizes[reserved] - 1);
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(taken[1], taken[0]);
  }
}

TEST(ScoreInstrumentTable, GrowingWithoutMemoryLeavesTheTable) {
  TableFixture f;
  for (int i = 1; i < 16; ++i) NewScoreInstrument(f.score);
  ScoreInstrument* before = (*f.score)->instruments;
  // With a count of 0 the next allocation is refused, and the full table needs one to grow. Stop
  // comes before the checks and before the staff is made, so those run with memory available
  // again.
  CountdownHeap heap(0);
  EXPECT_EQ(NewScoreInstrument(f.score), -1);
  heap.Stop();
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ((*f.score)->instrumentCount, 16);
  EXPECT_EQ((*f.score)->instruments, before);
  Portee staff = f.Staff();
  // A null staff is refused as well, here with memory available.
  EXPECT_FALSE(AddStaffInstrument(f.score, nullptr));
  CountdownHeap again(0);
  EXPECT_FALSE(AddStaffInstrument(f.score, staff));
  again.Stop();
  // The table is still full, so this staff's instrument needed a growth that failed. The staff
  // must keep -1 and not point at a slot that was not made.
  EXPECT_EQ((*staff)->instrument, -1);
}

TEST(ScoreInstrumentTable, FailedSampleCopyKeepsNoHalfBank) {
  TableFixture f;
  ScoreInstrument& source = f.At(NewScoreInstrument(f.score));
  // Three samples in scattered slots let a refusal strike before, between or after copies that
  // have already succeeded.
  for (int slot : {0, 7, 200}) source.sourceSamples[slot] = Sample("abc");
  ScoreInstrument& destination = f.At(NewScoreInstrument(f.score));
  // Each copy takes one handle; refuse the second copy's.
  for (int failing = 0; failing < 6; ++failing) {
    CountdownHeap heap(failing);
    bool copied = DuplicateInstrumentSamples(&destination, &source, false);
    heap.Stop();
    int held = 0;
    for (Handle h : destination.sourceSamples) held += h != nullptr;
    // The result is all or nothing. With one handle per copy, counts 0, 1 and 2 stop at the first,
    // second and third sample and must leave none, while from 3 on the three copies go through.
    EXPECT_EQ(held, copied ? 3 : 0) << failing;  // ASan reports any copy left behind
    // The copies of a successful round are released here, so the next round starts from an empty
    // bank.
    ReleaseInstrumentSounds(&destination);
  }
}

TEST(ScoreInstrumentTable, CustomSamplesAreNotLent) {
  TableFixture f;
  ScoreInstrument& l = f.At(NewScoreInstrument(f.score));
  l.sampleSet.samplesLoaded = 1;
  // Both records keep the same default soundId and the samples are marked loaded, so customSamples
  // is what stops the lending.
  l.sampleSet.customSamples = 1;
  ScoreInstrument* b = GetScoreInstrument(f.score, NewScoreInstrument(f.score));
  EXPECT_FALSE(ShareLoadedSamples(f.score, b));
  EXPECT_FALSE(b->sampleSet.samplesLoaded);
}

// Whether the render lock is held: another thread tries to take it. A
// thread kept out gets it once the lock is released, and is joined then.
struct RenderLockProbe {
  std::vector<std::thread> waiting;
  bool Held() {
    // Held can return while its thread still waits for the lock. The flag is therefore shared with
    // the thread, since a local variable would be gone by the time it is written.
    auto entered = std::make_shared<std::atomic<bool>>(false);
    waiting.emplace_back([entered] {
      LockRender();
      *entered = true;
      UnlockRender();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A flag still unset after the pause counts as held. The pause gives the thread time to take a
    // free lock.
    return !*entered;
  }
  // The lock must be released before the probe is destroyed: a thread still kept out would make
  // join wait for ever.
  ~RenderLockProbe() {
    for (std::thread& t : waiting) t.join();
  }
};

// The services playback and the sound banks install, recorded here; the
// defaults come back after each test.
struct RecordedServices {
  RenderLockProbe probe;
  // The services are saved as the members are initialised, before the constructor body replaces
  // them.
  PlaybackServices saved = gPlaybackServices;
  // The installed lambdas capture nothing and reach the recording object through this pointer, so
  // one such object may exist at a time.
  static RecordedServices*& Current() {
    static RecordedServices* current = nullptr;
    return current;
  }
  int reopened = 0;
  bool probing = false;
  bool heldDuringReopen = false;
  int preference = 0;
  std::vector<std::string> calls;
  // A playing driver's pointer into the table, moved by the reopening.
  const ScoreInstrument* driver = nullptr;
  int16_t driverSaw = -1;

  RecordedServices() {
    Current() = this;
    PlaybackServices& s = gPlaybackServices;
    s.ReopenPlayingScoreDrivers = [](Partition score) {
      RecordedServices* r = Current();
      ++r->reopened;
      // Probing is switched on where it is needed, as it starts a thread and sleeps 20 ms on each
      // reopening.
      if (r->probing) r->heldDuringReopen = r->probe.Held();
      // The old block is still there while the drivers move (ASan).
      if (r->driver) r->driverSaw = r->driver->index;
      r->driver = GetScoreInstrument(score, 0);
    };
    s.PercussionChannelPreference = [] { return Current()->preference; };
    s.DeleteInstrumentTempFile = [](ScoreInstrument* record) {
      Current()->calls.push_back("delete cache " + std::to_string(record->index));
    };
    s.LoadInstrumentPresets = [](int32_t soundId, ScoreInstrument* record) {
      Current()->calls.push_back("presets " + std::to_string(soundId));
      record->vibrato[2] = 33;
    };
    // The copy is a new block of its own, so the caller can tell it from the source by address and
    // must dispose of it separately.
    s.CopyVirtualInstrument = [](const VirtualInstrument* source) {
      Current()->calls.push_back("copy virtual");
      return reinterpret_cast<VirtualInstrument*>(NewPtr(16));
    };
    // The lock is probed at the moment of disposal and the result goes into the recorded text,
    // where a test can check it.
    s.DisposeVirtualInstrument = [](VirtualInstrument* instrument) {
      Current()->calls.push_back(Current()->probe.Held() ? "dispose virtual locked" : "dispose virtual");
      DisposePtr(reinterpret_cast<Ptr>(instrument));
    };
    s.ResolveInstrumentBankSound = [](Partition, ScoreInstrument* record) {
      record->soundId = 20000 + record->fixedMidiKey;
    };
    s.IsInstrumentUsedForPlay = [](Partition, int index) { return index == 7; };
  }
  // The saved services go back before the pointer is cleared, so no recording lambda is left
  // installed with a null Current.
  ~RecordedServices() {
    gPlaybackServices = saved;
    Current() = nullptr;
  }
};

TEST(ScoreInstrumentTable, GrowsUnderTheRenderLockAndMovesDriversFirst) {
  TableFixture f;
  // Made after the fixture, so the score's own first instrument is not counted, and destroyed
  // before it, so the fixture is torn down with the saved services.
  RecordedServices services;
  for (int i = 1; i < 16; ++i) NewScoreInstrument(f.score);
  EXPECT_EQ(services.reopened, 15) << "every new instrument reopens a playing score's drivers";
  services.driver = GetScoreInstrument(f.score, 0);
  services.reopened = 0;
  services.probing = true;
  ASSERT_EQ(NewScoreInstrument(f.score), 16);
  EXPECT_EQ(services.reopened, 1);
  EXPECT_TRUE(services.heldDuringReopen);
  // The hook read index 0 through the old pointer and then fetched a new one, so the new table was
  // already in place while the old block still existed.
  EXPECT_EQ(services.driverSaw, 0) << "the drivers moved before the old block was freed";
  EXPECT_EQ(services.driver, GetScoreInstrument(f.score, 0));
}

TEST(ScoreInstrumentTable, PercussionChannelFollowsThePreference) {
  struct Case {
    int preference;  // 1-based
    int channel;
  };
  // The preference counts from one: 1 gives channel 0, 10 gives 9 and 16 gives 15. Values outside
  // 1 to 16, here 0, -1 and 17, fall back to 9.
  const Case cases[] = {{0, 9}, {-1, 9}, {10, 9}, {1, 0}, {16, 15}, {17, 9}};
  for (const Case& c : cases) {
    TableFixture f;
    RecordedServices services;
    services.preference = c.preference;
    Portee drums = f.Staff(kPorteeGrid);
    ASSERT_TRUE(AddStaffInstrument(f.score, drums));
    EXPECT_EQ(f.At((*drums)->instrument).channel, c.channel) << c.preference;
  }
}

TEST(ScoreInstrumentTable, InUseByStavesAndPlayParts) {
  TableFixture f;
  RecordedServices services;
  Portee staff = f.Staff();
  ASSERT_TRUE(AddStaffInstrument(f.score, staff));
  for (int i = 2; i < 9; ++i) NewScoreInstrument(f.score);
  struct Case {
    int index;
    bool used;
  };
  // In use means that a staff or a play part refers to the record, not that its used flag is set:
  // records 0 and 8 exist but nothing refers to them. Record 7 counts through the installed
  // service, and -1 is simply not in use.
  const Case cases[] = {{(*staff)->instrument, true}, {0, false}, {7, true}, {8, false}, {-1, false}};
  for (const Case& c : cases) EXPECT_EQ(IsInstrumentInUse(f.score, c.index), c.used) << c.index;
}

TEST(ScoreInstrumentTable, FixedKeyCopyOwnsItsSamplesAndVirtualInstrument) {
  TableFixture f;
  RecordedServices services;
  Portee source = f.Staff(), copy = f.Staff();
  ASSERT_TRUE(AddStaffInstrument(f.score, source));
  ASSERT_TRUE(AddStaffInstrument(f.score, copy));
  int copyIndex = (*copy)->instrument;
  ScoreInstrument* s = GetScoreInstrument(f.score, (*source)->instrument);
  s->outputKind = kOutputVirtual;
  s->virtualInstrument = reinterpret_cast<VirtualInstrument*>(NewPtr(16));
  s->volume = 90;
  s->openCount = 2;
  s->sourceSamples[4] = Sample("source");
  s->playSamples[4] = Sample("play");

  // The destination comes first. Its record is overwritten in place, so it keeps its own slot and
  // index while taking settings such as the volume from the source.
  ASSERT_TRUE(MakeFixedKeyInstrumentFrom(copy, source, 38));
  ScoreInstrument* c = GetScoreInstrument(f.score, copyIndex);
  EXPECT_EQ(c->index, copyIndex);
  EXPECT_EQ(c->volume, 90);
  EXPECT_EQ(c->openCount, 0) << "no driver is open on the copy";
  EXPECT_TRUE(c->fixedKey);
  EXPECT_EQ(c->fixedMidiKey, 38);
  // The sound comes from the installed service, 20000 plus the fixed key: 38 gives 20038. The key
  // must therefore be stored before the service is called.
  EXPECT_EQ(c->soundId, 20038) << "the bank sound is resolved";
  EXPECT_STREQ(c->name, "");
  EXPECT_EQ((*copy)->kind, kPorteeGrid);
  EXPECT_EQ(c->playSamples[4], nullptr) << "only the source bank is copied";
  ASSERT_NE(c->sourceSamples[4], nullptr);
  ASSERT_NE(c->sourceSamples[4], s->sourceSamples[4]);
  ASSERT_NE(c->virtualInstrument, nullptr);
  ASSERT_NE(c->virtualInstrument, s->virtualInstrument);

  // Freeing the source leaves the copy whole (ASan); every virtual
  // instrument goes under the render lock.
  (*source)->instrument = -1;
  // The source's record is freed while the copy is still to be read, so a sample shared by the two
  // would be caught on the next lines.
  FreeScoreInstruments(s, 1);
  EXPECT_EQ(s->virtualInstrument, nullptr);
  EXPECT_EQ(std::string(*c->sourceSamples[4], 6), "source");
  // Cleared so that the refused copy can be shown to have called no service, neither copying nor
  // disposing of anything.
  services.calls.clear();
  EXPECT_FALSE(MakeFixedKeyInstrumentFrom(copy, copy, 40)) << "a record is not copied over itself";
  EXPECT_TRUE(services.calls.empty());
  FreeScoreInstruments(c, 1);
  EXPECT_EQ(services.calls.back(), "dispose virtual locked");
}

TEST(ScoreInstrumentTable, ReleasingDeletesTheCacheFileAndSharingLoadsPresets) {
  TableFixture f;
  RecordedServices services;
  ScoreInstrument& l = f.At(NewScoreInstrument(f.score));
  l.soundId = 4100;
  l.sampleSet.samplesLoaded = 1;
  l.playSamples[0] = Sample("x");
  ScoreInstrument* b = GetScoreInstrument(f.score, NewScoreInstrument(f.score));
  b->soundId = 4100;
  // Creating the records may already have recorded calls; from here the list holds just those of
  // sharing and releasing.
  services.calls.clear();
  ASSERT_TRUE(ShareLoadedSamples(f.score, b));
  EXPECT_EQ(b->vibrato[2], 33);
  ReleaseInstrumentSounds(b);
  // Sharing loads the presets by the borrower's sound, 4100, and releasing deletes the cache file
  // of the borrower's own record, slot 2. The lender in slot 1 is not touched.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"presets 4100", "delete cache 2"}));
}

}  // namespace score_instrument_table
