// The walk along a module's order list: each channel holds one note at a
// time, which ends when a cell names a new note or another sample and then
// becomes a staff object of its sample's staff; speed and tempo commands
// become tempo marks; jumps, breaks, loops and delays move the walk as the
// tracker would.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/modules/tracker_song.h"

namespace {

// Periods of pitches 36 to 107, one octave a line.
constexpr int16_t kPeriods[] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907,
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113,
    107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,  56,
    53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,  28,
};
constexpr int kFirstPeriodPitch = 36;

constexpr uint8_t kOrderSkip = 254;
constexpr uint8_t kOrderEnd = 255;
constexpr int kLastRow = kTrackerRows - 1;

struct TrackerChannel {
  int16_t note;       // -1 none
  int16_t volume;
  int16_t highest;    // of the note so far
  int32_t rows;       // of the note
  TrackerEffect effect;
  uint8_t info;
  int16_t loopStart;
  int16_t loopCount;
  int16_t noteDelay;
  int16_t noteCut;
  int32_t startRow;
  int32_t lastSounding;  // -1: silent so far
  int16_t sample;
};

struct Walk {
  TrackerSong* song;
  Partition score;
  std::vector<TrackerChannel> channels;
  int32_t rowCount;   // rows played so far
  int order;
  int row;
  int servedLoopRow;  // -1: no loop being served
  bool refused;
};

const TrackerSampleStaff* SampleOf(const TrackerSong& song, int number) {
  if (number <= 0 || static_cast<size_t>(number) >= song.samples.size()) return nullptr;
  const TrackerSampleStaff& s = song.samples[static_cast<size_t>(number)];
  return s.staff ? &s : nullptr;
}

int32_t RowTicks(const TrackerSong& song, int64_t rows) {
  return static_cast<int32_t>(std::min<int64_t>(rows * kTrackerRowTicks / song.timeScale, INT32_MAX));
}

// MOD positions are rounded to the nearest tick.
int32_t RoundedRowTicks(const TrackerSong& song, int64_t rows) {
  return static_cast<int32_t>(
      std::min<double>(std::floor(static_cast<double>(rows) * kTrackerRowTicks / song.timeScale + 0.5), INT32_MAX));
}

int Velocity(int volume) { return volume >= 64 ? 127 : std::max(volume, 0) * 2; }

// The channel's note as a staff object, when it sounded.
void EnterNote(Walk* w, TrackerChannel* c) {
  const TrackerSong& song = *w->song;
  const TrackerSampleStaff* sample = SampleOf(song, c->sample);
  if (!sample || c->lastSounding <= c->startRow || c->rows <= 0 || c->note < 0) return;
  const bool mod = song.format == TrackerFormat::MOD;
  const int pitch = mod ? PeriodToPitch(c->note) : c->note;
  // The S3M note-off (254) and the empty note (207) are negative bytes.
  if (static_cast<int8_t>(pitch) < 0) return;
  const int32_t sounding = c->lastSounding - c->startRow;
  PorteeObjet o;
  if (mod) {
    InitObjet(&o, pitch, RoundedRowTicks(song, c->rows));
    int64_t played = int64_t{sounding} * 100 / c->rows;
    if (c->noteCut > 0) played = played * (c->noteCut + 1) / (int64_t{c->rows} * 16);
    o.playedLength = static_cast<int16_t>(std::clamp<int64_t>(played, 1, 100));
    if (c->noteDelay > 0) o.startOffset = static_cast<int16_t>((4 * c->noteDelay + 4) / song.timeScale);
    o.velocity = static_cast<uint8_t>(Velocity(c->highest));
    if (InsertObjetAtTime(sample->staff, &o, RoundedRowTicks(song, c->startRow)) < 0) w->refused = true;
    return;
  }
  InitObjet(&o, pitch, RowTicks(song, c->rows));
  o.playedLength = static_cast<int16_t>(std::clamp<int64_t>(int64_t{sounding} * 100 / c->rows, 1, 100));
  o.velocity = static_cast<uint8_t>(Velocity(c->highest * song.globalVolume / 64));
  InsertObjetAtTime(sample->staff, &o, RowTicks(song, c->startRow));
}

void ResetLoops(Walk* w) {
  for (TrackerChannel& c : w->channels) c.loopCount = 0;
  w->servedLoopRow = -1;
}

// The note a cell starts or continues, and its volume and effect.
void PlayCell(Walk* w, TrackerChannel* c, const TrackerCell& cell) {
  const TrackerSong& song = *w->song;
  const bool mod = song.format == TrackerFormat::MOD;
  if ((cell.sample != 0 && cell.sample != c->sample) || cell.note != 0) {
    EnterNote(w, c);
    if (cell.sample != 0) {
      c->sample = cell.sample;
      if (const TrackerSampleStaff* s = SampleOf(song, cell.sample); s && !mod) c->volume = s->volume;
    }
    if (cell.note != 0) c->note = cell.note;
    c->startRow += c->rows;
    c->rows = 0;
    c->highest = 0;
    c->lastSounding = -1;
    if (mod) c->noteDelay = c->noteCut = 0;
  }
  if (mod && cell.sample != 0)
    if (const TrackerSampleStaff* s = SampleOf(song, cell.sample)) c->volume = s->volume;
  c->effect = cell.effect;
  c->info = cell.info;
  if (cell.volume != -1) c->volume = cell.volume;
  switch (cell.effect) {
    case TrackerEffect::LoopStart:
      c->loopStart = static_cast<int16_t>(w->row);
      break;
    case TrackerEffect::GlobalVolume:
      if (cell.info <= 64) w->song->globalVolume = cell.info;
      break;
    case TrackerEffect::NoteCut:
      c->noteCut = cell.info;
      break;
    case TrackerEffect::NoteDelay:
      c->noteDelay = cell.info;
      break;
    case TrackerEffect::SetVolume:
      c->volume = cell.info;
      break;
    case TrackerEffect::VolumeSlide: {
      const int up = cell.info >> 4, down = cell.info & 15;
      c->volume = static_cast<int16_t>(up ? std::min(c->volume + up * 64 / 13, 64)
                                          : std::max(c->volume - down * 64 / 13, 0));
      break;
    }
    default:
      break;
  }
  c->highest = std::max(c->highest, c->volume);
  ++c->rows;
  if (c->volume != 0) c->lastSounding = c->startRow + c->rows;
}

// The highest channel holding the effect, -1 when none.
int LastChannelWith(const Walk& w, TrackerEffect effect) {
  for (int i = static_cast<int>(w.channels.size()) - 1; i >= 0; --i)
    if (w.channels[static_cast<size_t>(i)].effect == effect) return i;
  return -1;
}

// The speed and tempo commands of the row, the highest channel's of each
// kind, take effect on this row: the tempo is entered at its start.
void SpeedAndTempo(Walk* w) {
  TrackerSong& song = *w->song;
  const int speed = song.speed, tempo = song.tempo;
  bool speedSet = false, tempoSet = false;
  for (int i = static_cast<int>(w->channels.size()) - 1; i >= 0; --i) {
    const TrackerChannel& c = w->channels[static_cast<size_t>(i)];
    if (!speedSet && c.effect == TrackerEffect::Speed && c.info > 0) {
      song.speed = c.info;
      speedSet = true;
    }
    if (!tempoSet && c.effect == TrackerEffect::Tempo && c.info >= 32) {
      song.tempo = c.info;
      tempoSet = true;
    }
  }
  if (song.speed == speed && song.tempo == tempo) return;
  const double value = TrackerTempo(song.speed, song.tempo) / song.timeScale;
  const int32_t tick = RowTicks(song, w->rowCount);
  if (tick == 0)
    (*w->score)->tempo = static_cast<int16_t>(std::clamp(value, 1.0, 5000.0));
  else
    AddTempoMark(w->score, nullptr, value, tick);
}

void PatternDelay(Walk* w) {
  const int i = LastChannelWith(*w, TrackerEffect::PatternDelay);
  if (i < 0) return;
  const int extra = w->channels[static_cast<size_t>(i)].info;
  for (TrackerChannel& c : w->channels) c.rows += extra;
  w->rowCount += extra;
}

// True when the walk goes back to a loop start.
bool PatternLoop(Walk* w) {
  if (w->servedLoopRow >= 0 && w->servedLoopRow != w->row) return false;
  const int breakChannel = LastChannelWith(*w, TrackerEffect::Break);
  for (size_t i = static_cast<size_t>(std::max(breakChannel, 0)); i < w->channels.size(); ++i) {
    TrackerChannel& c = w->channels[i];
    if (c.effect != TrackerEffect::Loop || c.info == 0 || c.loopCount >= c.info) continue;
    ++c.loopCount;
    w->servedLoopRow = w->row;
    w->row = c.loopStart;
    return true;
  }
  ResetLoops(w);
  return false;
}

// The order of the walk from `order` on past skip markers; -1 at the end.
int PlayableOrder(const TrackerSong& song, int order) {
  for (; order >= 0 && static_cast<size_t>(order) < song.orders.size(); ++order) {
    const uint8_t pattern = song.orders[static_cast<size_t>(order)];
    if (song.format == TrackerFormat::MOD) return order;
    if (pattern == kOrderEnd) return -1;
    if (pattern != kOrderSkip) return order;
  }
  return -1;
}

// Moves the walk after a row; false when the song ends.
bool NextRow(Walk* w) {
  const TrackerSong& song = *w->song;
  SpeedAndTempo(w);
  PatternDelay(w);
  ++w->rowCount;
  if (LastChannelWith(*w, TrackerEffect::SongEnd) >= 0) return false;
  if (PatternLoop(w)) return true;
  for (int i = static_cast<int>(w->channels.size()) - 1; i >= 0; --i) {
    const TrackerChannel& c = w->channels[static_cast<size_t>(i)];
    if (c.effect != TrackerEffect::Jump || c.info <= w->order) continue;
    ResetLoops(w);
    w->order = PlayableOrder(song, c.info);
    w->row = 0;
    return w->order >= 0;
  }
  if (w->servedLoopRow < 0) {
    const int i = LastChannelWith(*w, TrackerEffect::Break);
    if (i >= 0) {
      const int info = w->channels[static_cast<size_t>(i)].info;
      ResetLoops(w);
      w->order = PlayableOrder(song, w->order + 1);
      w->row = info > kLastRow ? 0 : info;
      return w->order >= 0;
    }
  }
  if (++w->row > kLastRow) {
    ResetLoops(w);
    w->order = PlayableOrder(song, w->order + 1);
    w->row = 0;
  }
  return w->order >= 0;
}

}  // namespace

int PeriodToPitch(int period) {
  if (period <= 0) return kFirstPeriodPitch - 1;
  for (size_t i = 0; i < std::size(kPeriods); ++i)
    if (kPeriods[i] <= period) return kFirstPeriodPitch + static_cast<int>(i);
  return kFirstPeriodPitch - 1;
}

bool ConvertTrackerSong(TrackerSong* song, Partition score) {
  Walk w{song, score, {}, 0, 0, 0, -1, false};
  const TrackerChannel idle{-1, 0, 0, 0, TrackerEffect::None, 0, 0, 0, 0, 0, 0, -1, 0};
  w.channels.assign(static_cast<size_t>(song->channels), idle);
  w.order = PlayableOrder(*song, 0);
  bool stopped = false;
  while (w.order >= 0 && !w.refused) {
    const int pattern = song->orders[static_cast<size_t>(w.order)];
    if (pattern >= song->patternCount) {
      // A pattern the file does not hold ends the song where it stands.
      stopped = true;
      break;
    }
    for (int i = 0; i < song->channels; ++i)
      PlayCell(&w, &w.channels[static_cast<size_t>(i)], CellAt(*song, pattern, w.row, i));
    if (!NextRow(&w)) break;
  }
  for (TrackerChannel& c : w.channels)
    if (!stopped && !w.refused) EnterNote(&w, &c);
  return !w.refused;
}
