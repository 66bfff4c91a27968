/*
 * Starts, positions and stops playback, and keeps the state that the clock and the drivers work
 * from. StartPlayback adds the generated staves, unrolls the played order, opens a driver per
 * staff and lets ResetSequencer place the staves at the first played bar; StopPlayback takes this
 * down in the opposite direction. Besides gPlayState, the functions share the current block set,
 * whose entries are matched to staves by index, so it must be selected and sized after the last
 * staff is added. Positions count ticks as played, with repeats, while start times of bars count
 * ticks in the written score; SeekPlaybackTo converts from one to the other.
 */
#include "audio/playback/player/play_state.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/playback/mixer/block_renderer.h"
#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/audible_position.h"
#include "audio/playback/player/chord_symbol_staves.h"
#include "audio/playback/player/grid_accompaniment.h"
#include "audio/playback/player/metronome.h"
#include "audio/playback/player/pattern_staves.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_rule_staves.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/engine_messages.h"
#include "engine/model/jump_marks.h"
#include "engine/model/load_fixups.h"
#include "engine/model/param_curves.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/bar_repeats.h"
#include "engine/model/pedal_events.h"
#include "engine/model/play_rules.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/staves.h"
#include "engine/model/staff_objects.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/time_model.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"

PlayState gPlayState{};

int16_t gCountInPreference = 0;

namespace {

// The staves' blocks of each prepared score (every score of the document
// in play mode 2); the sequencer works on the playing score's.
struct ScoreBlocks {
  Partition score;
  std::vector<StaffPlayBlock> blocks;
};
// Held by pointer so that gCurrentBlocks stays valid when the vector grows and moves its entries.
std::vector<std::unique_ptr<ScoreBlocks>> gBlockSets;
// An empty set to stand on between playbacks, so that Blocks() works when no score is prepared.
ScoreBlocks gIdleBlocks{nullptr, {}};
ScoreBlocks* gCurrentBlocks = &gIdleBlocks;

std::vector<StaffPlayBlock>& Blocks() { return gCurrentBlocks->blocks; }

// Makes the score's blocks the current ones, made empty when it has none.
void SelectScoreBlocks(Partition score) {
  for (auto& set : gBlockSets) {
    if (set->score == score) {
      gCurrentBlocks = set.get();
      return;
    }
  }
  gBlockSets.push_back(std::make_unique<ScoreBlocks>(ScoreBlocks{score, {}}));
  gCurrentBlocks = gBlockSets.back().get();
}

// gCurrentBlocks may point into the sets just freed, so it must go back to the idle one before
// anyone calls Blocks() again.
void FreeScoreBlocks() {
  gBlockSets.clear();
  gIdleBlocks.blocks.clear();
  gCurrentBlocks = &gIdleBlocks;
}

// One entry per bar the played order can jump to: the first object of
// each staff at the bar's start and that object's start tick.
struct JumpTarget {
  // The two vectors run in parallel and are indexed by staff.
  int bar;
  std::vector<int32_t> objects;
  std::vector<int32_t> ticks;
};
std::vector<JumpTarget> gJumpTargets;
Partition gJumpTargetScore = nullptr;

PlayState& S() { return gPlayState; }

void ResetClock() {
  S().clock = S().accumulator = S().position = 0;
}

void FindBarPosition(Partition score, int staffIndex, int bar, int32_t* object, int32_t* tick) {
  Portee staff = (*score)->portees[staffIndex];
  *tick = 0;
  *object = GetObjetAtTime(staff, GetMesureStartTime(score, bar), tick);
}

void CacheBarPosition(Partition score, int bar) {
  // A bar reached by several jumps is stored once.
  for (const JumpTarget& t : gJumpTargets)
    if (t.bar == bar) return;
  JumpTarget t{bar, {}, {}};
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    int32_t object = 0;
    int32_t tick = 0;
    FindBarPosition(score, i, bar, &object, &tick);
    t.objects.push_back(object);
    t.ticks.push_back(tick);
  }
  gJumpTargets.push_back(std::move(t));
}

void DeleteGeneratedStaves(Partition score) {
  DeleteGeneratedPortees(score);
  RemoveMetronomeStaves(score);
}

// The chord grid's parts, then the rhythm patterns; a pattern that cannot
// be written leaves no generated staff behind.
bool PrepareAccompanimentStaves(Partition score) {
  if ((*score)->file.gridPlays) PrepareChordGridAccompaniment(score);
  if ((*score)->patternsPlay && !PreparePatternStaves(score)) {
    DeleteGeneratedStaves(score);
    return false;
  }
  return true;
}

void ClearEvents(StaffPlayBlock& b) { b.events.clear(); }

// Gives up the staff's hold on its instrument; the last holder closes it.
void CloseStaffOutputs(Partition score, int upTo) {
  // Stops at the score's own staff count, so upTo may be larger.
  for (int i = 0; i < upTo && i < (*score)->porteeCount; ++i) CloseStaffDriver(score, (*score)->portees[i]);
}

void StaffName(Portee staff, char* out, size_t size) {
  // A leading format prefix (byte 1 ... byte 2) is not part of the text.
  const char* name = (*staff)->name;
  // A name of byte 1, some format text, byte 2 and then Flute comes out as Flute. Without the
  // closing byte 2 the result is empty.
  if (name[0] == 1) {
    const char* end = name;
    while (*end && *end != 2) ++end;
    name = *end ? end + 1 : end;
  }
  std::snprintf(out, size, "%s", name);
}

bool OpenStaffOutput(Partition score, int i) {
  Portee staff = (*score)->portees[i];
  StaffPlayBlock& b = Blocks()[static_cast<size_t>(i)];
  // Staves of kind 3 and audio tracks have no driver to open, but their block is still emptied and
  // marked ready.
  if ((*staff)->kind != 3 && (*staff)->kind != kPorteeAudioTrack) {
    char name[256];
    StaffName(staff, name, sizeof name);
    if (!OpenStaffDriver(score, staff)) {
      ReportError(GetMessageCString(193), name);
      return false;
    }
    StaffDriver& d = (*staff)->driver;
    // Opening takes two steps: OpenStaffDriver sets up the staff's driver, then the driver's own
    // open is called if it has one and the staff has an instrument. They report different
    // messages.
    if (d.instrument >= 0 && d.ops && d.ops->open && !d.ops->open(staff, &d)) {
      ReportError(GetMessageCString(194), name);
      return false;
    }
  }
  ClearEvents(b);
  b.driverReady = 1;
  return true;
}

bool OpenStaffOutputs(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    if (!OpenStaffOutput(score, i)) {
      // The count includes the staff that failed, since its driver may have been set up before its
      // own open refused.
      CloseStaffOutputs(score, i + 1);
      return false;
    }
  }
  return true;
}

void ForgetPlayingScore() {
  S().score = nullptr;
  S().document = nullptr;
}

// Kind 2 plays the staves as they stand in the score, for a caller that prepared them itself. The
// order matters: the play list can add staves, so staff count, blocks and jump cache come after
// it. The playing score is set only once the drivers are open.
bool StartPlaybackOneScore(Partition score, int kind) {
  ResetClock();
  ResetPlayPositionMarkers();
  if (kind != 2 && !PrepareScorePlayList(score)) return false;
  S().staffCount = (*score)->porteeCount;
  // The jump marks must be in order before UnrollRepeats follows them.
  if ((*score)->jumpMarkCount > 0) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
  SelectScoreBlocks(score);
  Blocks().assign(static_cast<size_t>((*score)->porteeCount), StaffPlayBlock{});
  for (size_t i = 0; i < Blocks().size(); ++i) {
    StaffPlayBlock& b = Blocks()[i];
    b.plays = (*(*score)->portees[i])->silenced ? 0 : 1;
    ClearEvents(b);
  }
  // An exporter prepared its staves itself: their silences hold for it too.
  MarkSilentStaves(score);
  // Level ramps and the tempo map as the score now stands.
  FixupPartitionAfterLoad(score);
  SortStaffEffets(score);
  // A trill's and a turn's neighbours follow the key and accidentals as
  // the score now stands.
  PrepareScoreOrnaments(score);
  ResetPorteeParamCurves(score);
  // Reads the unrolled order and stores a position per staff, so it needs both the repeats and the
  // generated staves in place.
  BuildJumpTargetCache(score);
  if (!OpenStaffOutputs(score)) {
    ForgetPlayingScore();
    DeleteGeneratedStaves(score);
    return false;
  }
  S().score = score;
  S().document = (*score)->document;
  S().hasDigitalStaves = HasDigitalStaves(score);
  // The output was set up while the staves opened, before the score was
  // the playing one: its buses are built again for it.
  if (gDigitalOutput.initialised && !AllocateMixBuses(score, LiveOutputConfig())) {
    CloseStaffOutputs(score, (*score)->porteeCount);
    ForgetPlayingScore();
    DeleteGeneratedStaves(score);
    return false;
  }
  return true;
}

}  // namespace

// tempoFraction counts 65535ths of a beat per minute: tempo 120 with fraction 32768 is about
// 120.5. The sum is rounded to float precision before it is returned.
double ScoreBaseTempo(Partition score) {
  return static_cast<float>((*score)->tempo + (*score)->tempoFraction / 65535.0);
}

std::vector<StaffPlayBlock>& StaffPlayBlocks() { return Blocks(); }

// Gives null for an index outside the current block set, which may have fewer entries than the
// score has staves.
StaffPlayBlock* StaffBlock(int i) {
  return (i >= 0 && i < static_cast<int>(Blocks().size())) ? &Blocks()[static_cast<size_t>(i)] : nullptr;
}

Partition GetPlayingScore() { return S().score; }
MusicDocument* GetPlayingDocument() { return S().document; }

void BuildJumpTargetCache(Partition score) {
  ClearJumpTargetCache();
  gJumpTargetScore = score;
  // Bar 0 is cached even when there is no played order to read.
  CacheBarPosition(score, 0);
  // Every bar that the played order reaches other than from the bar
  // before it.
  const PlayedMesure* played = PlayedMesures(score);
  const int n = PlayedMesureCount(score);
  for (int i = 0; i < n; ++i) {
    const int bar = played[i].bar;
    if (bar < 0 || bar >= (*score)->barsInUse) continue;
    // For the played order 0, 1, 2, 1, 2, 3 only bars 0 and 1 are cached: the second 1 follows 2,
    // while the other bars follow the one before them and are reached by playing on.
    if (i == 0 || played[i - 1].bar + 1 != bar) CacheBarPosition(score, bar);
  }
}

void ClearJumpTargetCache() {
  gJumpTargets.clear();
  gJumpTargetScore = nullptr;
}

void LookupBarPosition(Partition score, int staffIndex, int bar, int32_t* object, int32_t* tick) {
  if (score == gJumpTargetScore) {
    for (const JumpTarget& t : gJumpTargets) {
      if (t.bar != bar || staffIndex >= static_cast<int>(t.objects.size())) continue;
      *object = t.objects[static_cast<size_t>(staffIndex)];
      *tick = t.ticks[static_cast<size_t>(staffIndex)];
      return;
    }
  }
  // Searches the staff when the bar was not cached, the score is another one, or the staff was
  // added after the cache was built.
  FindBarPosition(score, staffIndex, bar, object, tick);
}

// The loops must stay separate and in this order. The first computes the flags anew, so the
// function can be called repeatedly. Copies then take over their source's silence before the
// source itself is silenced; in one loop, a second copy of the same source would find it already
// silent and fall silent too. Staves beyond the current blocks are left alone.
void MarkSilentStaves(Partition score) {
  std::vector<StaffPlayBlock>& blocks = Blocks();
  const int n = std::min<int>((*score)->porteeCount, static_cast<int>(blocks.size()));
  auto owner = [&](int i) { return (*(*score)->portees[i])->owner; };
  auto source = [&](int i) { return static_cast<int>((*(*score)->portees[i])->linkIndex); };
  auto valid = [&](int i) { return i >= 0 && i < n; };
  MusicDocument* document = (*score)->document;
  for (int i = 0; i < n; ++i) {
    Portee staff = (*score)->portees[i];
    // Being hidden counts only while a variant above 0 is current, and only for staves with owner
    // 0; a copy gets it from its source in the next loop.
    blocks[i].silent = owner(i) == 0 && document && document->currentVariant > 0 && (*staff)->hiddenInVariant;
  }
  for (int i = 0; i < n; ++i)
    if ((owner(i) == 4 || owner(i) == 6) && valid(source(i))) blocks[i].silent = blocks[source(i)].silent;
  for (int i = 0; i < n; ++i)
    if ((owner(i) == 4 || owner(i) == 6) && valid(source(i))) blocks[source(i)].silent = 1;
  // An owner 6 staff that was split further by rules has owner 4 staves with the same link. They
  // sound in its place, so it must not play as well.
  for (int i = 0; i < n; ++i) {
    if (owner(i) != 6) continue;
    for (int j = 0; j < n; ++j)
      if (owner(j) == 4 && source(j) == source(i)) blocks[i].silent = 1;
  }
}

// Starts from a clean slate: open counts go back to zero and staves left by an earlier preparation
// are deleted, so repeated starts do not pile up copies. The accompaniment comes before the
// channel split so that the split passes over its staves too. If the metronome fails, the
// generated staves are taken out again.
bool PrepareScorePlayList(Partition score) {
  for (int i = 0; i < (*score)->instrumentCount; ++i) (*score)->instruments[i].openCount = 0;
  DeleteGeneratedStaves(score);
  if (!PrepareAccompanimentStaves(score)) return false;
  PrepareStaffChannels(score);  // a failure plays the staves as written
  BuildChordSymbolStaves(score);
  if (PrepareMetronome(score)) return true;
  DeleteGeneratedStaves(score);
  return false;
}

// Builds the same staves as PrepareScorePlayList but without the metronome, and does not touch the
// instruments' open counts.
void PrepareExportStaves(Partition score) {
  DeleteGeneratedStaves(score);
  PrepareAccompanimentStaves(score);
  PrepareStaffChannels(score);
  BuildChordSymbolStaves(score);
}

bool ResetSequencer(Partition score) {
  PlayState& s = S();
  s.playStart = 0;
  s.score = score;
  s.staffCount = (*score)->porteeCount;
  s.document = (*score)->document;
  s.tempo = s.previousTempo = ScoreBaseTempo(score);
  int first = 0;
  // Play mode 1 starts at bar 0 and ignores the played order. In the other modes an order without
  // bars gives -1, and the reset fails.
  if (s.playMode != 1 && (*score)->playedSequence) first = PlayedMesureCount(score) > 0 ? PlayedMesures(score)[0].bar : -1;
  if (first < 0) return false;
  s.playStart = GetMesureStartTime(score, first);
  s.rangeEnd = 0;
  ResetClock();
  ResetPlayPositionMarkers();
  // barStart and barEnd are played positions and begin at 0 even when the first played bar lies
  // further on in the score; playStart holds that bar's written time.
  s.barStart = 0;
  s.currentPosition = -1;
  s.barEnd = GetMesureLength(score, first);
  s.currentBar = static_cast<int16_t>(first);
  // In play mode 2 the scores are prepared in turn, which leaves the last one's blocks current.
  // This score's must be selected before its staves are positioned.
  SelectScoreBlocks(score);
  for (int i = 0; i < (*score)->porteeCount; ++i) PositionStaffAt(score, i, s.playStart);
  ScheduleScorePedalEvents(score, s.playStart);
  s.playedIndex = 0;
  s.tempo = s.previousTempo = GetTempoAtTime(score, s.playStart);
  return true;
}

bool StartPlayback(Partition score, int startKind, MidiOutput midi) {
  if (!score) return false;
  // Only the low three bits carry the kind.
  const int kind = startKind & 7;
  PlayState& s = S();
  s.midiOutput = midi;
  s.starting = 1;
  s.endReached = 0;
  s.playMode = (*score)->playMode;
  s.loop = kind == 2 ? 0 : (*score)->loopPlay;
  s.looped = 0;
  bool ok = false;
  if (s.playMode == 2) {
    // Every score is made ready before the first note; any failure fails
    // the whole start.
    MusicDocument* document = (*score)->document;
    s.sequenceIndex = 0;
    ok = document && document->scoreCount > 0;
    // The scores are prepared with kind 1 whatever the caller asked for, so the play list is built
    // for each.
    for (int i = 0; ok && i < document->scoreCount; ++i) ok = StartPlaybackOneScore(document->scores[i], 1);
    ok = ok && ResetSequencer(document->scores[0]);
    // The metronome was last set up for the last score.
    if (ok) SelectMetronomeScore(document->scores[0]);
  } else {
    ok = StartPlaybackOneScore(score, kind) && ResetSequencer(score);
  }
  if (!ok) {
    // In play mode 2 the scores prepared before the failing one give up
    // their drivers and generated staves too.
    MusicDocument* document = (*score)->document;
    if (s.playMode == 2 && document) {
      for (int i = 0; i < document->scoreCount; ++i) {
        CloseStaffOutputs(document->scores[i], (*document->scores[i])->porteeCount);
        DeleteGeneratedStaves(document->scores[i]);
      }
    } else if (S().score) {
      // Once StartPlaybackOneScore has succeeded, its drivers are open and the score is set, so a
      // failure in ResetSequencer after it is undone here.
      CloseStaffOutputs(S().score, (*S().score)->porteeCount);
    }
    ForgetPlayingScore();
    DeleteGeneratedStaves(score);
    FreeScoreBlocks();
    s.midiOutput = {};
    s.starting = 0;
    return false;
  }
  // Play mode 1 plays a selected range, so the start set by ResetSequencer is replaced by the
  // range's.
  if (s.playMode == 1) RestartAtPlayStart();
  // Kind 2 leaves run as it was, so the start alone does not set the clock going.
  if (kind != 2) s.run = 1;
  s.starting = 0;
  return true;
}

void ReleaseAllNotes(Partition score) {
  if (!score) return;
  std::vector<StaffPlayBlock>& blocks = Blocks();
  const int n = std::min<int>((*score)->porteeCount, static_cast<int>(blocks.size()));
  // A call without a staff stops everything its driver sounds, and the
  // offs after it start nothing: each driver takes it once, not once for
  // every staff it plays.
  std::vector<decltype(DriverOps::noteOff)> stopped;
  for (int i = 0; i < n; ++i) {
    Portee staff = (*score)->portees[i];
    StaffDriver& d = (*staff)->driver;
    StaffPlayBlock& b = blocks[i];
    if (d.ops && d.ops->noteOff) {
      if (std::find(stopped.begin(), stopped.end(), d.ops->noteOff) == stopped.end()) {
        d.ops->noteOff(nullptr, nullptr, -1, -1, 1);
        stopped.push_back(d.ops->noteOff);
      }
      // Only notes that were sent to the driver get an off; events still waiting are simply
      // dropped.
      for (const StaffEvent& e : b.events)
        if (e.sent) d.ops->noteOff(staff, &d, e.object, e.id, 1);
      ClearEvents(b);
    }
    // The pedal is lifted after the note offs, and only on staves where one was applied.
    if (d.ops && d.ops->setParameter && d.appliedPedal != 0) {
      d.appliedPedal = 0;
      d.ops->setParameter(staff, &d, 0);
    }
  }
}

// The run flag, count-in and positions are cleared even when no score plays; the rest needs one.
// Notes are released while their drivers are still open.
void StopPlayback(bool /*noWait*/) {
  PlayState& s = S();
  s.countIn = 0;
  s.run = 0;
  s.clock = -1;
  s.position = -1;
  Partition score = s.score;
  if (!score) return;
  s.endReached = 0;
  s.playMode = 0;
  ReleaseAllNotes(score);
  // The device stops and its thread ends before any play data is freed.
  CloseDigitalOutput();
  MusicDocument* document = s.document;
  // Play mode 2 opens drivers in more than one score, so the whole document is closed. A score
  // without a document is closed by itself.
  for (int i = 0; document && i < document->scoreCount; ++i)
    CloseStaffOutputs(document->scores[i], (*document->scores[i])->porteeCount);
  if (!document) CloseStaffOutputs(score, (*score)->porteeCount);
  ForgetPlayingScore();
  // Deleted only after the drivers are closed, since closing walks over these same staves.
  for (int i = 0; document && i < document->scoreCount; ++i) DeleteGeneratedStaves(document->scores[i]);
  if (!document) DeleteGeneratedStaves(score);
  ClearJumpTargetCache();
  FreeScoreBlocks();
  FreePlayPositionMarkers();
  s.midiOutput = {};
}

// Takes a played position and walks the played bars until the rest r fits into one. With bars of
// 400 ticks, 1003 leaves 203 in the third bar, whose barStart is 800. Close to a bar line the
// place moves onto it: 397 goes on to 400 and 803 back to 800. Only d moves; clock and position
// keep t, which is also returned.
int32_t SeekPlaybackTo(int32_t t) {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return t;
  s.clock = s.accumulator = s.position = t;
  ResetPlayPositionMarkers();
  int32_t r = t;
  int32_t d = t;
  int i = 0;
  int bar = 0;
  const bool hasSequence = (*score)->playedSequence != nullptr;
  auto barOf = [&](int index) {
    // Without a played order, or in play mode 1, the index is the bar itself. Otherwise -1 marks
    // the end of the order.
    if (s.playMode == 1 || !hasSequence) return index;
    return index < PlayedMesureCount(score) ? static_cast<int>(PlayedMesures(score)[index].bar) : -1;
  };
  for (;; ++i) {
    bar = barOf(i);
    // The limit of 9999 ends the walk in the cases where barOf never gives -1.
    if (bar < 0 || i >= 9999) break;
    const int32_t length = GetMesureLength(score, bar);
    if (r < length - 6) break;
    r -= length;
    if (r < 0) {
      // Within 6 ticks of the bar's end: the played position moves on to
      // the next bar's start.
      d -= r;
      r = 0;
    }
  }
  if (r < 6) {
    d -= r;
    r = 0;
  }
  // A position past the end of the played order lands in its last bar, or in bar 0 when the order
  // is empty.
  const int landed = bar < 0 ? std::max(0, barOf(std::max(0, i - 1))) : bar;
  s.playedIndex = static_cast<int16_t>(i);
  s.barStart = d - r;
  s.barEnd = s.barStart + GetMesureLength(score, landed);
  s.currentBar = static_cast<int16_t>(landed);
  // Converts to written time. With two bars of 400 ticks played twice, position 1000 is 200 ticks
  // into the third played bar, which is bar 0 again, so the staves are set 200 ticks after the
  // start of bar 0.
  const int32_t at = GetMesureStartTime(score, landed) + r;
  for (int k = 0; k < (*score)->porteeCount; ++k) PositionStaffAt(score, k, at);
  ScheduleScorePedalEvents(score, at);
  s.tempo = s.previousTempo = GetTempoAtTime(score, at);
  // The buses' timed changes and the digital tracks follow the jump.
  ResetBusesForSeek(d);
  return t;
}

bool IsPlaybackDrained() {
  PlayState& s = S();
  if (!s.endReached) return false;
  // The lead-in is counted in 5-ms steps, while TickCount runs at 60 per second. A lead-in of 40
  // gives 200 ms, so the end is reported 200 * 60 / 1000 = 12 ticks after endTime.
  const int32_t wait = 5 * (s.score ? GetLeadInDelay(s.score, s.playStart) : 0);
  return static_cast<int64_t>(TickCount()) > static_cast<int64_t>(s.endTime) + wait * 60 / 1000;
}

bool HasDigitalStaves(Partition score) {
  if (!score) return false;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    // An audio track counts without a look at its instrument; other staves need one that plays
    // through a synth or virtual output.
    if ((*staff)->kind == kPorteeAudioTrack) return true;
    const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
    if (instrument && (instrument->outputKind == kOutputSynth || instrument->outputKind == kOutputVirtual)) return true;
  }
  return false;
}

void ApplyPlayRange(Partition score) {
  if (!score) return;
  PlayState& s = S();
  const PartitionRecord& p = **score;
  s.playStart = std::max(0, std::min(p.selectionStart, p.selectionEnd));
  // The selection's ends may come in either order, and playEnd is the last tick that belongs to
  // the range.
  s.playEnd = std::max(p.selectionStart, p.selectionEnd) - 1;
  int first = p.selectionFirstPortee;
  int last = p.selectionLastPortee;
  // An empty selection at the very start gives -1 and takes in the whole score. An empty one
  // further on, say at 1000, gives 999: it keeps its staff range and only its end is extended
  // below.
  if (s.playEnd < 0) {
    first = 0;
    last = p.porteeCount - 1;
  }
  // A range shorter than a sixteenth plays on to the end of the played bars.
  if (s.playEnd < int64_t{s.playStart} + kTicksPerQuarter / 4) s.playEnd = GetMesureStartTime(score, p.barsInUse) - 1;
  std::vector<StaffPlayBlock>& blocks = Blocks();
  const int n = std::min<int>(p.porteeCount, static_cast<int>(blocks.size()));
  auto inRange = [&](int i) { return i >= first && i <= last; };
  for (int i = 0; i < n; ++i) {
    const PorteeRecord& staff = **p.portees[i];
    // The user's staves take part in a staff range; a staff that playback
    // made for another follows its source.
    const bool selectable = staff.owner == 0;
    const bool copy = staff.owner == 4 || staff.owner == 5 || staff.owner == 6;
    // With staves 1 to 2 selected, a copy linked to staff 1 plays and one linked to staff 0 does
    // not. A generated staff with another owner, such as 2, plays whatever the range, as does the
    // tempo staff. A silenced staff plays in no case.
    blocks[static_cast<size_t>(i)].plays =
        !staff.silenced && (staff.kind == kPorteeTempo || (selectable && inRange(i)) ||
                            (!selectable && (!copy || inRange(staff.linkIndex))));
  }
}

void RestartAtPlayStart() {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return;
  ReleaseAllNotes(score);
  // Sets playStart, playEnd and which staves play, so it must come before the seek and the range
  // end that use them.
  ApplyPlayRange(score);
  SeekPlaybackTo(s.playStart);
  s.tempo = s.previousTempo = GetTempoAtTime(score, s.playStart);
  s.endReached = 0;
  // The range end is kept as a played position: the seek has just set position to playStart, so a
  // range from 1000 to 1999 ends at 1999.
  s.rangeEnd = static_cast<int32_t>(s.playEnd - s.playStart + s.position);
}

bool MoveToNextScore() {
  PlayState& s = S();
  MusicDocument* document = s.document;
  if (!document || !s.score) return false;
  int next = s.sequenceIndex + 1;
  // Without looping, the last score ends the sequence here, before any note is released or any
  // state changed.
  if (next >= document->scoreCount && !s.loop) return false;
  // Must come before ResetSequencer, which makes the next score's blocks current; the events of
  // the sounding notes are in the blocks of the score being left.
  ReleaseAllNotes(s.score);
  if (next >= document->scoreCount) next = 0;
  s.sequenceIndex = static_cast<int16_t>(next);
  Partition score = document->scores[next];
  SelectMetronomeScore(score);
  if (!ResetSequencer(score)) return false;
  s.endReached = 0;
  // With a count-in preference set, it is given again before the next score, not just before the
  // first.
  if (gCountInPreference != 0) s.countIn = gCountInPreference;
  return true;
}
