/*
 * Holds the one document that live playback uses and changes its current score, whether playing or
 * stopped. The part setters go through ForEachStaffOfPart, which acts only on a playing score,
 * while tempo, metronome, overall transposition, range and loop also work on a stopped one. The
 * played range lives in gRange, apart from the score, and is copied into the score by
 * ApplyPlayRangeToScore. Changing the range during play restarts playback; changing the tempo
 * pauses the output, rebuilds the tempo map and seeks back to the same position.
 */
#include "audio/export/player_controls.h"

#include <algorithm>
#include <cstring>

#include "audio/playback/output/digital_output.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/player/metronome.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "engine/model/staves.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/time_model.h"
#include "formats/import/musicxml/bar_map.h"
#include "formats/import/musicxml/musicxml_import.h"

// Outlives the score: OpenAndPlayFile copies it into each score it starts.
uint8_t gLoopPreference = 0;

namespace {

// Static, so the pointer from PlaybackDocument stays valid for the whole run even though the
// current score inside it is replaced.
MusicDocument gPlaybackDocument{};
// The selection as last asked for. Its active flag is set only when a score was present and start
// lay before end.
PlayRangeSelection gRange;

constexpr int32_t kRouteTag = static_cast<int32_t>(FourCharCode("XML "));
constexpr int32_t kPartId = static_cast<int32_t>(FourCharCode("part"));

Partition CurrentScore() { return gPlaybackDocument.currentScore; }

double BaseTempo(Partition score) {
  // The fraction counts in 65535ths: a tempo of 120 with a fraction of 32768 is about 120.5.
  return static_cast<float>((*score)->tempo + (*score)->tempoFraction / 65535.0);
}

// Rescales every tempo mark by 1 / ratio, within 1 .. 5000.
void RescaleTempoMarks(Partition score, double ratio) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (!(*staff)->dynamics) continue;
    auto* marks = reinterpret_cast<DynamicRecord*>(*(*staff)->dynamics);
    for (int k = 0; k < (*staff)->dynamicsCount; ++k) {
      DynamicRecord& m = marks[k];
      if (m.kind != kDynamicTempoMark) continue;
      // The mark keeps whole beats in level and hundredths in endLevel. Adding 0.005 turns the
      // truncation below into rounding: 100.50 with ratio 2 gives 50.255, stored as 50 and 25.
      double value = (m.level + m.endLevel / 100.0) / ratio + 0.005;
      value = std::clamp(value, 1.0, 5000.0);
      m.level = static_cast<int16_t>(value);
      m.endLevel = static_cast<int16_t>((value - m.level) * 100);
    }
  }
}

// Calls change for each staff whose part number matches, and does nothing unless the current score
// is playing. The instrument passed on can be null, so callers test it; staves that share an
// instrument visit it more than once.
template <typename Change>
void ForEachStaffOfPart(int part, Change change) {
  Partition score = CurrentScore();
  if (!score || !IsPlayingScore(score)) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (StaffPart(staff) == part) change(score, staff, GetScoreInstrument(score, (*staff)->instrument));
  }
}

}  // namespace

MusicDocument* PlaybackDocument() { return &gPlaybackDocument; }

bool IsPlayingScore(Partition score) {
  // The document is compared as well as the score, so a score whose document is not the playing
  // one does not count.
  return score && GetPlayingScore() == score && GetPlayingDocument() == (*score)->document;
}

bool StartLivePlayback(Partition score) { return StartPlayback(score, 1) && StartLiveOutput(); }

// True as well when the digital output is not initialised, since there is then no device to start.
bool StartLiveOutput() {
  if (gDigitalOutput.initialised) {
    // Running before the device starts, so that the first buffer it hands
    // back is rendered and none goes back silent in between.
    SetDigitalOutputRunning(true);
    if (!StartWaveOutput()) {
      // Takes the flag back, so that the output does not count as running without a device.
      SetDigitalOutputRunning(false);
      return false;
    }
  }
  return true;
}

void SetMetronome(bool on) {
  Partition score = CurrentScore();
  if (!score) return;
  (*score)->metronomeOn = on ? 1 : 0;
  ApplyMetronomeSwitch(score);
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    StaffPlayBlock* block = StaffBlock(i);
    // Staves whose owner is 3 also have their play block switched, so a play already under way
    // follows; a staff without a block is skipped.
    if ((*(*score)->portees[i])->owner == 3 && block) block->plays = on ? 1 : 0;
  }
}

void SetDocumentTempo(int t) {
  Partition score = CurrentScore();
  if (!score || t <= 0) return;
  // Read before the fields are overwritten, because the tempo marks are scaled by the old tempo
  // against the new.
  const double old = BaseTempo(score);
  (*score)->tempo = static_cast<int16_t>(t);
  (*score)->tempoFraction = 0;
  if (old != t) {
    const bool playing = IsPlayingScore(score);
    if (playing) PauseDigitalOutput();
    // Marks keep their proportion to the base tempo: going from 120 to 60 gives ratio 2, and a
    // mark of 100 becomes 50.
    RescaleTempoMarks(score, old < 0 ? 1.0 : old / t);
    ClearTempoMaps(score);
    RequestUpdate(score, kUpdateTimes);
    // The map has to be rebuilt from the rescaled marks before the seek below, which relies on the
    // new timing.
    RebuildTempoMap(score);
    if (playing) {
      // Returns to the position where the output was paused, now under the new tempo.
      SeekPlaybackTo(static_cast<int32_t>(gPlayState.position));
      if (gDigitalOutput.initialised && StartWaveOutput()) SetDigitalOutputRunning(true);
    }
  }
  ClearTempoMaps(score);
  RequestUpdate(score, kUpdateMesures | kUpdateTimes);
}

void ReopenPartDriver(int32_t soundId, int part) {
  // Two passes: every driver of the part is closed before the first one opens again, so old and
  // new sound are never open side by side within the part.
  ForEachStaffOfPart(part, [](Partition score, Portee staff, ScoreInstrument*) { CloseStaffDriver(score, staff); });
  ForEachStaffOfPart(part, [&](Partition score, Portee staff, ScoreInstrument* instrument) {
    // The sound id has to be in place before the driver opens.
    if (instrument) instrument->soundId = soundId;
    OpenStaffDriver(score, staff);
  });
}

// Sets the volume both on the instrument, where it is also marked as enabled, and on the staff; a
// staff without an instrument still gets its own value.
void SetPartVolume(int part, int volume) {
  ForEachStaffOfPart(part, [&](Partition, Portee staff, ScoreInstrument* instrument) {
    if (instrument) {
      instrument->volumeEnabled = 1;
      instrument->volume = static_cast<int16_t>(volume);
    }
    (*staff)->volume = static_cast<int16_t>(volume);
  });
}

void SetPartPan(int part, int pan) {
  ForEachStaffOfPart(part, [&](Partition, Portee staff, ScoreInstrument* instrument) {
    if (instrument) {
      instrument->panEnabled = 1;
      instrument->pan = static_cast<int16_t>(pan);
    }
    (*staff)->pan = static_cast<int16_t>(pan);
  });
}

// Unlike volume and pan, the elevation is written to the instrument alone.
void SetPartFading(int part, int elevation) {
  ForEachStaffOfPart(part, [&](Partition, Portee, ScoreInstrument* instrument) {
    if (!instrument) return;
    instrument->elevationEnabled = 1;
    instrument->elevation = static_cast<int16_t>(elevation);
  });
}

void SetPartTransposition(int part, int semitones) {
  bool changed = false;
  ForEachStaffOfPart(part, [&](Partition, Portee, ScoreInstrument* instrument) {
    if (!instrument) return;
    instrument->transposition = static_cast<int16_t>(semitones);
    changed = true;
  });
  // Applied once after the loop, and only if some instrument was changed, rather than once per
  // staff.
  if (changed) ApplyStaffTranspositions(&gPlaybackDocument);
}

void TransposeScoreInstruments(Partition score, int n) {
  if (!score) return;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    ScoreInstrument& instrument = (*score)->instruments[i];
    // Unused instruments and those with a fixed key keep their pitch.
    if (!instrument.used || instrument.fixedKey) continue;
    // The first transposition of everything keeps the part's own, so a
    // second one replaces the first instead of adding to it.
    if (instrument.savedTransposition == 9999) instrument.savedTransposition = instrument.transposition;
    // An own transposition of 2 with n 3 gives 5; a later n of -1 gives 1, and n 0 brings back 2.
    instrument.transposition = static_cast<int16_t>(n + instrument.savedTransposition);
  }
}

void SetPlaybackTransposition(int n) {
  Partition score = CurrentScore();
  if (!score) return;
  TransposeScoreInstruments(score, n);
  if (IsPlayingScore(score)) ApplyStaffTranspositions(&gPlaybackDocument);
}

int StaffPart(Portee staff) {
  PorteeHeader* header = staff ? GetPorteeHeader(staff) : nullptr;
  if (!header || !header->collection) return -1;
  uint8_t bytes[4] = {};
  Size size = sizeof bytes;
  // A missing item gives -1, the same answer as a staff without a header or a collection.
  if (GetCollectionItem(header->collection, kRouteTag, kPartId, &size, bytes) != 0) return -1;
  // The number is stored low byte first: 2, 1, 0, 0 is 258. The last byte is widened to unsigned
  // so that its shift cannot run into a sign bit.
  return static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

Portee FindStaffOfPart(Partition score, int part) {
  for (int i = 0; score && i < (*score)->porteeCount; ++i)
    if (StaffPart((*score)->portees[i]) == part) return (*score)->portees[i];
  return nullptr;
}

// Keeps the last match where FindStaffOfPart returns the first: for a part on staves 3 and 4 this
// finds 4, so that a range ends after the whole part.
Portee FindStaffOfSelectedPart(Partition score) {
  Portee found = nullptr;
  for (int i = 0; score && i < (*score)->porteeCount; ++i)
    if (StaffPart((*score)->portees[i]) == gRange.lastPart) found = (*score)->portees[i];
  return found;
}

const PlayRangeSelection& SelectedPlayRange() { return gRange; }

void ApplyPlayRangeToScore(Partition score) {
  if (!score) return;
  if (!gRange.active) {
    (*score)->playMode = 0;
    return;
  }
  (*score)->playMode = 1;
  auto indexOf = [&](Portee staff) {
    for (int i = 0; i < (*score)->porteeCount; ++i)
      if ((*score)->portees[i] == staff) return i;
    return -1;
  };
  // A part that is not found leaves the score's earlier staff selection in place.
  if (Portee first = FindStaffOfPart(score, gRange.firstPart)) (*score)->selectionFirstPortee = indexOf(first);
  if (Portee last = FindStaffOfSelectedPart(score)) (*score)->selectionLastPortee = GetLastJoinedPortee(score, indexOf(last));
  (*score)->selectionStart = gRange.start;
  (*score)->selectionEnd = gRange.end;
}

void SetPlayRange(int firstPart, int lastPart, int32_t start, int32_t end) {
  gRange.firstPart = firstPart;
  gRange.lastPart = lastPart;
  gRange.start = start;
  gRange.end = end;
  Partition score = CurrentScore();
  const bool playing = score && IsPlayingScore(score);
  // An empty or reversed range clears the selection; SetPlayRangeBars passes -1 for both ends to
  // get that.
  if (score && start < end) {
    gRange.active = true;
    ApplyPlayRangeToScore(score);
  } else {
    gRange.active = false;
    if (playing) (*score)->playMode = 0;
  }
  if (!playing) return;
  // A running play is started afresh, as its clock and staves were set up for the former range.
  StopPlayback(true);
  if (!StartPlayback(score, 1)) return;
  // The range is in place before the output runs again. A range cleared
  // while playing plays the whole score: the score still holds the old
  // range's ticks and staves, which must not be applied again.
  if (gRange.active) {
    ApplyPlayRange(score);
    RestartAtPlayStart();
  }
  StartLiveOutput();
}

void SetPlayRangeBars(int firstPart, int lastPart, int firstBar, int lastBar) {
  // The bars are stored even without a score, so that OpenAndPlayFile can apply them to the next
  // one.
  gRange.firstBar = firstBar;
  gRange.lastBar = lastBar;
  Partition score = CurrentScore();
  if (!score) return;
  if (firstBar < 0 && firstPart < 0) {
    SetPlayRange(-1, -1, -1, -1);
    (*score)->playMode = 0;
    return;
  }
  // The end is the start of the bar after the last one, so bars 2 to 4 run up to the start of bar
  // 5 and bar 4 sounds in full.
  SetPlayRange(firstPart, lastPart, GetMesureStartTime(score, BarMapLookup(score, firstBar)),
               GetMesureStartTime(score, BarMapLookup(score, lastBar + 1)));
  (*score)->playMode = 1;
}

void SetLoopPlay(bool on) {
  gLoopPreference = on ? 1 : 0;
  Partition score = CurrentScore();
  if (!score) return;
  (*score)->loopPlay = gLoopPreference;
  // The running play has its own copy of the flag, which has to change with the score's.
  if (IsPlayingScore(score)) gPlayState.loop = (*score)->loopPlay;
}
