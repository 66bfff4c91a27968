// A score played through a driver that writes down every note-on and
// note-off with the played tick of its event.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "tests/engine_model/model_fixture.h"

// Records what a playback run sends to its output driver, so that tests can compare it with the
// score. PlayFixture puts kRecordingDriver into gSynthDriverOps; while RunToEnd steps the clock
// and the sequencer, RecordOn and RecordOff append to the lists behind HeardNotes and Clicks, and
// RecordClose counts in gClosed. These records are shared by the whole process, so the fixture's
// constructor empties them for each test.
struct Heard {
  bool on;
  int32_t tick;  // the event's start for a note-on, the sequencer's position for a note-off
  int staff;
  int key;
  int object;
  int id;
  int32_t ms;
};

inline std::vector<Heard>& HeardNotes() {
  static std::vector<Heard> notes;
  return notes;
}

inline int gClosed = 0;

inline std::vector<Heard>& Clicks() {
  static std::vector<Heard> clicks;
  return clicks;
}

inline void RecordOn(Portee staff, StaffDriver*, int32_t object, int16_t tag, int16_t key, int16_t, uint8_t,
                     int32_t ms) {
  if (object < 0) {  // a metronome click
    Clicks().push_back({true, static_cast<int32_t>(gPlayState.clock), (*staff)->index, key, object, tag, ms});
    return;
  }
  const StaffPlayBlock* b = StaffBlock((*staff)->index);
  // Stays -1 when the staff has no block or no event with this object and tag. The loop has no
  // break, so the last matching event wins.
  int32_t start = -1;
  for (size_t k = 0; b && k < b->events.size(); ++k)
    if (b->events[k].object == object && b->events[k].id == tag) start = b->events[k].start;
  HeardNotes().push_back({true, start, (*staff)->index, key >= 0 ? key : Objets(staff)[object].pitch, object, tag, ms});
}

inline void RecordOff(Portee staff, StaffDriver*, int32_t object, int16_t tag, uint8_t) {
  if (!staff || object < 0) return;
  HeardNotes().push_back({false, static_cast<int32_t>(gPlayState.position), (*staff)->index,
                          Objets(staff)[object].pitch, object, tag, 0});
}

inline bool RecordOpen(Portee, StaffDriver*) { return true; }
inline bool RecordClose(Portee, StaffDriver*) {
  ++gClosed;
  return true;
}

// The initialisers are positional, so their order must follow the members of DriverOps.
inline const DriverOps kRecordingDriver{RecordOpen, RecordOn, RecordOff, nullptr, RecordClose, nullptr, nullptr,
                                        nullptr, nullptr};

constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 4 * kQuarter;

struct PlayFixture : ModelFixture {
  // Initialised before the constructor body replaces gSynthDriverOps, so it holds the ops to put
  // back.
  const DriverOps* savedSynth = gSynthDriverOps;

  PlayFixture() {
    gSynthDriverOps = &kRecordingDriver;
    HeardNotes().clear();
    Clicks().clear();
    gClosed = 0;
    (*score)->tempo = 120;
    (*score)->tempoFraction = 0;
  }
  ~PlayFixture() {
    // Stopping comes first, so that a play still running ends while the recording driver is
    // installed and the score exists.
    StopPlayback(true);
    gSynthDriverOps = savedSynth;
  }

  int Instrument() {
    int index = NewScoreInstrument(score);
    EXPECT_GE(index, 0);
    (*score)->instruments[index].outputKind = kOutputSynth;
    return index;
  }

  // A staff on its own instrument holding the notes one after the other.
  Portee NoteStaff(std::initializer_list<std::pair<int, int32_t>> notes, int instrument = -1) {
    Portee staff = Staff();
    (*staff)->instrument = static_cast<int16_t>(instrument >= 0 ? instrument : Instrument());
    int32_t t = 0;
    for (const auto& n : notes) {
      PorteeObjet o = Note(n.first, n.second);
      AddObjet(staff, &o, t);
      t += n.second;
    }
    UpdateMesureCount(score, true);
    return staff;
  }

  // Runs clock and sequencer until the music has ended and every note is off.
  static void RunToEnd(int maxSteps = 200000) {
    // The step limit turns a play that hangs into a test failure. The end of the music alone is
    // not enough to return: the blocks' event lists must be empty too, or the last note-offs would
    // be missing.
    for (int step = 0; step < maxSteps; ++step) {
      AdvancePlayClock();
      SequencerTick();
      bool sounding = false;
      for (const StaffPlayBlock& b : StaffPlayBlocks()) sounding = sounding || !b.events.empty();
      if (gPlayState.endReached && !sounding) return;
    }
    ADD_FAILURE() << "the music never ended";
  }

  static std::vector<int> KeysOn() {
    std::vector<int> keys;
    for (const Heard& h : HeardNotes())
      if (h.on) keys.push_back(h.key);
    return keys;
  }
};
