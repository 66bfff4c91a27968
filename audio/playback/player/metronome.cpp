/*
 * Plays metronome clicks through two hidden staves, one for the accented first beat and one for
 * the other beats. Preparing or selecting a score binds its staves to the single shared metronome
 * state; scheduling then fills a table of note-on and note-off events for a bar or the count-in,
 * and each run step moves the events reached into a ring queue and sounds those that are due.
 * Binding must come before running, since it gives the queue its size, and unbinding empties it.
 */
#include "audio/playback/player/metronome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/playback/player/play_state.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"

namespace {

constexpr int32_t kClickLength = kTicksPerQuarter / 4;
constexpr size_t kQueueSize = 1000;

struct ClickDriver {
  Partition score;
  Portee staff;
  bool enabled;
  bool sounding;
};

// `due` counts steps of RunMetronome, not score ticks. Kind 1 starts the click and kind 2 ends it.
struct QueuedClick {
  int32_t due;
  int32_t kind;
  int16_t accent;
};

// `next` is the table entry to be queued next. The queue is empty when `read` equals `write`, so
// one of its places stays unused.
struct Metronome {
  Click table[kMaxClicks];
  int count = 0;
  int next = 0;
  int cachedBar = -1;
  int cachedCountIn = -1;
  int cachedBeats = -1;
  int32_t cachedLength = -1;
  int32_t length = 0;
  int32_t step = 0;
  int32_t countInMs = 0;
  bool on = false;
  ClickDriver drivers[2]{};  // normal beat, accent
  std::vector<QueuedClick> queue;
  size_t read = 0;
  size_t write = 0;
};
Metronome gMetronome;

// Bars are clamped to 0 or more before the comparison, so -1 cannot match and the next scheduling
// call does its work again.
void ResetCache() {
  gMetronome.cachedBar = -1;
  gMetronome.cachedCountIn = -1;
  gMetronome.cachedBeats = -1;
  gMetronome.cachedLength = -1;
}

void Add(int32_t tick, int32_t kind, int16_t accent) {
  if (gMetronome.count >= kMaxClicks) return;
  gMetronome.table[gMetronome.count++] = {tick, kind, accent};
}

// Picks the last entry before `tick`, not the first one after it. With events at 0, 120, 480 and
// 600, tick 480 gives the entry at 120, so the next run queues that note-off and then the click at
// 480.
void FindNext(int32_t tick) {
  int next = 0;
  for (int k = 0; k < gMetronome.count; ++k)
    if (gMetronome.table[k].tick < tick) next = k;
  gMetronome.next = next;
}

// Sends one click through the staff of its kind.
void Sound(const QueuedClick& c) {
  ClickDriver& d = gMetronome.drivers[c.accent ? 1 : 0];
  if (!d.staff || !d.score) return;
  const DriverOps* ops = (*d.staff)->driver.ops;
  ScoreInstrument* record = GetScoreInstrument(d.score, (*d.staff)->instrument);
  const int key = record ? record->fixedMidiKey : (c.accent ? 34 : 33);
  if (c.kind == 1 && ops && ops->noteOn) {
    const double tempo = gPlayState.tempo > 0 ? gPlayState.tempo : 120;
    // A click lasts a quarter of a beat: at tempo 120 a quarter note takes 500 ms and the click
    // 125 ms.
    const auto ms = static_cast<int32_t>(kClickLength * 60000.0 / (tempo * kTicksPerQuarter));
    ops->noteOn(d.staff, &(*d.staff)->driver, -1, static_cast<int16_t>(c.accent), static_cast<int16_t>(key), 64, 1,
                ms);
    d.sounding = true;
  } else if (c.kind == 2 && ops && ops->noteOff) {
    ops->noteOff(d.staff, &(*d.staff)->driver, -1, static_cast<int16_t>(c.accent), 0);
    d.sounding = false;
  }
}

// The kind of -1 together with the owner is the mark by which the staves are found again for
// selection and removal.
Portee CreateMetronomeStaff(Partition score, const char* text, int instrument) {
  const int16_t current = (*score)->porteeCount;
  Portee staff = AddPortee(score, kPorteeNormal, 1);
  if (!staff) return nullptr;
  (*staff)->shown = 0;
  (*staff)->owner = kMetronomeOwner;
  (*staff)->kind = -1;
  SetPorteeName(staff, text);
  (*staff)->instrument = static_cast<int16_t>(instrument);
  (void)current;
  return staff;
}

bool ValidInstrument(Partition score, int index) {
  return index >= 0 && index < (*score)->instrumentCount && (*score)->instruments[index].used;
}

}  // namespace

const Click* ClickTableEntries(int* count) {
  *count = gMetronome.count;
  return gMetronome.table;
}

void RemoveMetronomeStaves(Partition score) {
  // The note-offs go out through the bound staves, so this has to come before the reset forgets
  // them.
  SilenceMetronome(score);
  gMetronome.on = false;
  ResetMetronome();
  const bool playing = GetPlayingScore() == score;
  // Runs downwards because deleting a staff moves the ones after it.
  for (int i = (*score)->porteeCount - 1; i >= 0; --i) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->kind != -1 || (*staff)->owner == 0) continue;
    if (playing) {
      StaffDriver& d = (*staff)->driver;
      if (d.ops && d.ops->noteOff) d.ops->noteOff(staff, &d, -1, -1, 1);
      CloseStaffDriver(score, staff);
    }
    DeletePortee(score, i);
  }
}

bool PrepareMetronome(Partition score) {
  RemoveMetronomeStaves(score);
  if (!(*score)->metronomeCreated || !ValidInstrument(score, (*score)->bellInstrument) ||
      !ValidInstrument(score, (*score)->clickInstrument))
    AddMetronomeInstruments(score);
  Portee bell = CreateMetronomeStaff(score, "Metronome Bell", (*score)->bellInstrument);
  Portee click = CreateMetronomeStaff(score, "Metronome Click", (*score)->clickInstrument);
  // Binding sets both drivers enabled; the switch applied below then sets them to what the score
  // asks for.
  SetupMetronome(score, click, bell);
  if ((*score)->metronomeOn) {
    gMetronome.on = true;
  } else {
    SilenceMetronome(score);
    gMetronome.on = false;
  }
  ApplyMetronomeSwitch(score);
  return bell && click;
}

// Finds the staves by their mark and tells them apart by instrument. If both use the same
// instrument, the first found is the bell and the second the click. A null score unbinds both.
void SelectMetronomeScore(Partition score) {
  Portee click = nullptr;
  Portee bell = nullptr;
  for (int i = 0; score && i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->kind != -1 || (*staff)->owner != kMetronomeOwner) continue;
    if ((*staff)->instrument == (*score)->bellInstrument && !bell)
      bell = staff;
    else if (!click)
      click = staff;
  }
  // Ends clicks on the previously bound staves before they are replaced.
  SilenceMetronome(score);
  SetupMetronome(score, click, bell);
  ApplyMetronomeSwitch(score);
}

void SetupMetronome(Partition score, Portee clickStaff, Portee bellStaff) {
  gMetronome.drivers[0] = {score, clickStaff, true, false};
  gMetronome.drivers[1] = {score, bellStaff, true, false};
  ResetCache();
  gMetronome.queue.assign(kQueueSize, QueuedClick{});
  gMetronome.read = gMetronome.write = 0;
}

void ResetMetronome() {
  gMetronome.drivers[0] = gMetronome.drivers[1] = ClickDriver{};
  ResetCache();
  gMetronome.count = 0;
  gMetronome.on = false;
  gMetronome.queue.clear();
  gMetronome.queue.shrink_to_fit();
  gMetronome.read = gMetronome.write = 0;
}

void ApplyMetronomeSwitch(Partition score) {
  const bool on = score && (*score)->metronomeOn;
  gMetronome.drivers[0].enabled = on && (*score)->metronomeEveryBeat;
  gMetronome.drivers[1].enabled = on;
  // Must run while the metronome still counts as on, since silencing does nothing once it is off.
  if (!on) SilenceMetronome(score);
  gMetronome.on = on;
}

void SilenceMetronome(Partition) {
  if (!gMetronome.on) return;
  for (int accent = 0; accent < 2; ++accent) Sound({0, 2, static_cast<int16_t>(accent)});
}

// Does nothing when bar and count-in are those of the last call, so it can be called repeatedly
// within a bar. Otherwise it makes the table fit the bar and sets the next event from `tick`.
int ScheduleBarClicks(int bar, int32_t tick, int countIn) {
  Partition score = gMetronome.drivers[0].score ? gMetronome.drivers[0].score : GetPlayingScore();
  bar = std::max(bar, 0);
  if (!score || (bar == gMetronome.cachedBar && countIn == gMetronome.cachedCountIn)) return gMetronome.count;
  if (countIn) {
    SilenceMetronome(score);
    gMetronome.count = 0;
    const int g1 = std::max(1, GetMesureBeatGrouping(score, bar));
    const int g2 = std::max(1, GetMesureBeatGrouping2(score, bar));
    const int32_t barLength = GetMesureLength(score, 0) > 0 ? GetMesureLength(score, 0) : TICKS_PER_WHOLE;
    const auto beat = static_cast<int32_t>(int64_t{barLength} * g2 / g1);
    const int bars = std::max<int>(1, gPlayState.countIn);
    gMetronome.length = bars * beat;
    const double tempo = gPlayState.tempo;
    // Without a tempo the duration cannot be worked out, and the largest value stands for an
    // endless count-in.
    gMetronome.countInMs = tempo > 0 ? static_cast<int32_t>(std::lround(gMetronome.length * 60000.0 /
                                                                         (tempo * kTicksPerQuarter)))
                                     : (gMetronome.length ? 0x7FFFFFFF : 0);
    for (int j = 0; j < bars; ++j) {
      // The last count-in bar clicks every beat, the ones before every
      // other beat (every beat when the count is odd).
      const int n = (j == bars - 1 || g2 % 2) ? g2 : g2 / 2;
      // With two count-in bars of 1920 ticks and four beats each, the first clicks at 0 and 960,
      // the second at 1920, 2400, 2880 and 3360. The bound leaves room for a click's note-off as
      // well as its note-on.
      for (int k = 0; k < n && gMetronome.count < kMaxClicks - 2; ++k) {
        const int32_t at = j * beat + static_cast<int32_t>(int64_t{beat} * k / n);
        Add(at, 1, 0);
        Add(at + kClickLength, 2, 0);
      }
    }
  } else {
    const int beats = std::min(GetMesureBeatGrouping(score, bar), 128);
    const int32_t length = GetMesureLength(score, bar);
    if (beats != gMetronome.cachedBeats || length != gMetronome.cachedLength) {
      SilenceMetronome(score);
      gMetronome.count = 0;
      for (int j = 0; j < beats; ++j) {
        // Multiplying before dividing spreads the remainder: 1000 ticks in three beats give 0, 333
        // and 666.
        const int32_t at = static_cast<int32_t>(int64_t{length} * j / std::max(beats, 1));
        Add(at, 1, static_cast<int16_t>(j == 0));
        Add(at + kClickLength, 2, static_cast<int16_t>(j == 0));
      }
      gMetronome.cachedBeats = beats;
      gMetronome.cachedLength = length;
    }
    gMetronome.length = length;
  }
  gMetronome.cachedBar = bar;
  gMetronome.cachedCountIn = countIn;
  FindNext(tick);
  return gMetronome.count;
}

bool MetronomeIsOn() { return gMetronome.on; }

// Each call is one step. False means that neither switch nor count-in is active, that the tick
// lies past the table's length, or that the tick moved back.
bool RunMetronome(int32_t tick, bool wrap) {
  Metronome& m = gMetronome;
  const bool countIn = gPlayState.countIn > 0;
  if (!m.on && !countIn) return false;
  ++m.step;
  bool result = true;
  if (tick > m.length) {
    if (wrap && m.length) tick %= m.length;
    result = false;
  }
  // The last queued event lies ahead of the tick, so the position jumped back; this step only
  // finds its place again.
  if (m.next > 0 && m.table[m.next - 1].tick > tick) {
    FindNext(tick);
    return false;
  }
  for (int d = 0; d < 2; ++d) {
    ClickDriver& c = m.drivers[d];
    const DriverOps* ops = c.staff ? (*c.staff)->driver.ops : nullptr;
    if (ops && ops->sync && (countIn || (c.enabled && m.on))) ops->sync(c.staff, &(*c.staff)->driver, tick);
  }
  // The score's delay is added in steps: an event reached at step 100 with a delay of 5 sounds at
  // step 105, and with no delay in the same call.
  const int32_t delay = m.drivers[0].score ? GetPartitionDelay(m.drivers[0].score) : 0;
  while (m.next < m.count && m.table[m.next].tick <= tick) {
    const Click& c = m.table[m.next++];
    if (m.queue.empty() || (m.write + 1) % m.queue.size() == m.read) continue;  // full: dropped
    m.queue[m.write] = {m.step + delay, c.kind, c.accent};
    m.write = (m.write + 1) % m.queue.size();
  }
  while (!m.queue.empty() && m.read != m.write && m.queue[m.read].due <= m.step) {
    const QueuedClick c = m.queue[m.read];
    m.read = (m.read + 1) % m.queue.size();
    const ClickDriver& d = m.drivers[c.accent ? 1 : 0];
    // Checked when the click is due, so clicks queued before the switch went off are taken out
    // unheard. A count-in sounds whatever the switch says.
    if (countIn || (d.enabled && m.on)) Sound(c);
  }
  return result;
}
