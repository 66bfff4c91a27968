#include "audio/playback/synth/envelopes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Zero-duration repeats could otherwise keep one step entering pairs for
// a very long time.
constexpr int kMostPairsPerStep = 4096;

int16_t LevelWord(int32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
uint8_t CommandKind(int32_t word) { return static_cast<uint8_t>(static_cast<uint32_t>(word) >> 24); }
int32_t CommandDuration(int32_t word) { return word & 0xFFFFFF; }
int16_t Output(const EnvelopeRecord& e) { return static_cast<int16_t>(e.level >> 16); }

float Round(float x) { return std::floor(x + 0.5f); }
int32_t PercentLevel(float percent) { return static_cast<int32_t>(Round(percent * 32767.0f / 100.0f)); }

void ClearEnvelope(EnvelopeRecord* e, int16_t curve) {
  std::memset(e, 0, sizeof *e);
  e->ramping = 1;
  e->curve = curve;
}

// Appends words to a program, dropping what would not fit.
struct ProgramWriter {
  EnvelopeRecord* e;
  int at = 0;
  void Level(int32_t level) { Put(level & 0xFFFF); }
  void Command(EnvelopeCommand kind, int32_t duration) { Put(EnvelopeCommandWord(kind, duration)); }
  void Pair(int32_t level, EnvelopeCommand kind, int32_t duration) {
    Level(level);
    Command(kind, duration);
  }
  void Put(int32_t word) {
    if (at < kEnvelopeWords) e->words[at++] = word;
  }
  // A long hold; the words kept free for what follows are not used.
  void Hold(int32_t steps, int reserve) {
    const int before = at;
    int32_t chunks = 0;
    for (int32_t left = steps; left > 0; left -= kLongestEnvelopeSegment) ++chunks;
    if (chunks * 2 - 1 > kEnvelopeWords - reserve - at) return;
    at = SplitEnvelopeSegment(e->words, at, steps);
    if (at < before) at = before;
  }
  void Finish() { e->count = static_cast<uint8_t>(at); }
};

int32_t AttackSteps(int32_t attackRate) {
  return attackRate == 0 ? 0 : std::min(32767 / (4 * attackRate), kLongestEnvelopeSegment);
}

// The level of a curved ramp with `remaining` steps to go.
int32_t CurvedLevel(const EnvelopeRecord& e) {
  const float offset = static_cast<float>(((100 - e.curve) * 40 / 100 + 1) * (1 << 24));
  const float from = static_cast<float>(e.segmentStart) + offset;
  const float to = static_cast<float>(e.segmentTarget) + offset;
  const float progress = 1.0f - static_cast<float>(e.remaining) / static_cast<float>(e.segmentLength);
  const float level = from * static_cast<float>(std::pow(static_cast<double>(to / from), progress)) - offset;
  if (level <= 0.0f) return 0;
  return level >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(level);
}

void AdvanceRamp(EnvelopeRecord* e) {
  if (e->curve != 0) {
    if (e->segmentLength > 0) e->level = CurvedLevel(*e);
    return;
  }
  const int64_t next = int64_t{e->level} + e->increment;
  if (e->increment > 0 && next > 0x7FFF0000)
    e->level = 0x7FFF0000;
  else if (e->increment < 0 && next < INT32_MIN)
    e->level = INT32_MIN;
  else
    e->level = static_cast<int32_t>(next);
}

void StartRamp(EnvelopeRecord* e, int32_t from, int32_t duration) {
  const int next = e->index + 2;
  const int32_t to = next < e->count ? int32_t{LevelWord(e->words[next])} * 65536 : from;
  e->level = from;
  e->ramping = 1;
  e->remaining = static_cast<int16_t>(std::min(duration, 32767));
  if (e->curve == 0) {
    if (duration == 0)
      e->increment = 0;
    else
      e->increment = duration <= 1 ? to - from : static_cast<int32_t>((int64_t{to} - from) / (duration - 1));
  } else {
    e->segmentStart = from;
    e->segmentTarget = to;
    e->segmentLength = duration;
  }
}

void StartHold(EnvelopeRecord* e, int32_t from, int32_t duration) {
  e->level = from;
  e->ramping = 0;
  e->remaining = static_cast<int16_t>(std::min(duration, 32767));
}

// Enters pairs from the index until one leaves steps to run.
void EnterPairs(EnvelopeRecord* e, bool fromTable) {
  for (int entered = 0; e->index < e->count && entered < kMostPairsPerStep; ++entered) {
    const int at = e->index;
    if (at + 1 >= e->count) {
      // A level without a command ends the program at that level.
      e->level = fromTable ? int32_t{LevelWord(e->words[at])} * 65536 : e->level;
      e->index = e->count;
      return;
    }
    const int32_t command = e->words[at + 1];
    const int32_t duration = CommandDuration(command);
    const int32_t d = fromTable ? int32_t{LevelWord(e->words[at])} * 65536 : e->level;
    fromTable = true;
    uint8_t kind = CommandKind(command);
    if (kind == kEnvelopeSustain && e->released) kind = e->ramping ? kEnvelopeRamp : kEnvelopeHold;
    e->sustaining = 0;
    switch (kind) {
      case kEnvelopeHold:
      case kEnvelopeHoldUntilLoop:
        StartHold(e, d, duration);
        e->index = static_cast<uint8_t>(at + 2);
        break;
      case kEnvelopeRamp:
        StartRamp(e, d, duration);
        e->index = static_cast<uint8_t>(at + 2);
        break;
      case kEnvelopeRepeat: {
        const int16_t counter = LevelWord(e->words[at]);
        if (counter > 1) {
          e->words[at] = (e->words[at] & ~0xFFFF) | ((counter - 1) & 0xFFFF);
          e->index = static_cast<uint8_t>(std::max(0, at - 2 * duration));
        } else {
          e->index = static_cast<uint8_t>(at + 2);
        }
        break;
      }
      case kEnvelopeSustain:
        StartHold(e, d, 32767);
        e->sustaining = 1;
        break;
      default:
        e->index = static_cast<uint8_t>(at + 2);
        break;
    }
    if (e->remaining != 0) return;
  }
}

}  // namespace

int16_t StepEnvelope(EnvelopeRecord* e, bool released, bool* changed) {
  if (e->count == 0 && Output(*e) == 32000) e->level = 0;
  bool dummy = false;
  bool& didChange = changed ? *changed : dummy;
  didChange = false;
  if (e->index >= e->count) return Output(*e);
  const uint8_t indexAtEntry = e->index;
  const int16_t outputAtEntry = Output(*e);
  bool fromTable = true;
  if (released && !e->released) {
    e->released = 1;
    e->sustaining = 0;
    // The release starts from wherever the level is now.
    for (int at = e->index; at + 1 < e->count; at += 2) {
      if (CommandKind(e->words[at + 1]) != kEnvelopeSustain) continue;
      e->index = static_cast<uint8_t>(at);
      e->remaining = 0;
      e->ramping = 1;
      fromTable = false;
    }
  }
  if (e->remaining != 0) {
    const int current = e->index - 2;
    if (e->loopReached && current >= 0 && CommandKind(e->words[current + 1]) == kEnvelopeHoldUntilLoop)
      e->remaining = 1;
    --e->remaining;
    if (e->ramping) AdvanceRamp(e);
  } else {
    didChange = true;
    EnterPairs(e, fromTable);
  }
  if (e->index != indexAtEntry || Output(*e) != outputAtEntry) didChange = true;
  return Output(*e);
}

int SplitEnvelopeSegment(int32_t* words, int index, int32_t steps) {
  if (index < 1 || index >= kEnvelopeWords) return index;
  const int32_t level = words[index - 1];
  do {
    const int32_t chunk = std::min(steps, kLongestEnvelopeSegment);
    words[index++] = EnvelopeCommandWord(kEnvelopeHold, std::max(chunk, 0));
    steps -= chunk;
    if (steps <= 0 || index + 1 >= kEnvelopeWords) break;
    words[index++] = level;
  } while (true);
  return index;
}

int16_t SetupEnvelope(EnvelopeRecord* e, int32_t attackRate, int32_t decayRate, int32_t releaseRate, int16_t curve,
                      bool waitForLoop, const EnvelopeArticulation* art, int32_t noteSteps, int16_t* decaySteps,
                      int16_t* releaseSteps, int32_t sustainLevel) {
  ClearEnvelope(e, curve);
  if (art && art->halveDecay && decayRate > 0) decayRate /= 2;
  if (art && art->shortRelease && releaseRate >= 0) releaseRate = 2500;
  ProgramWriter w{e};

  // Attack: the pairs up to the peak, whose level word is written last.
  const bool custom = art && art->customShape;
  const int32_t peak = custom ? PercentLevel(art->peakPercent) : 32767;
  int32_t attackLength = 0;
  if (custom && art->attackTime != 0) {
    const int32_t start = PercentLevel(art->startPercent);
    if (attackRate >= 0 && start > 0) {
      attackLength = AttackSteps(attackRate);
      w.Pair(0, kEnvelopeRamp, attackLength);
    }
    const int32_t ramp = std::min(2 * int32_t{art->attackTime}, kLongestEnvelopeSegment);
    attackLength += ramp;
    w.Pair(start, kEnvelopeRamp, ramp);
  } else if (attackRate >= 0) {
    attackLength = AttackSteps(attackRate);
    w.Pair(0, kEnvelopeRamp, attackLength);
  }
  w.Level(peak);
  int32_t current = peak;

  // A custom decay holds the peak for the rest of the note, then falls to
  // the sustain level.
  if (custom && art->decayTime != 0) {
    const int32_t m = std::min(2 * int32_t{art->decayTime}, kLongestEnvelopeSegment);
    const int64_t hold = int64_t{noteSteps} - m - attackLength;
    if (hold > 0) {
      w.Hold(static_cast<int32_t>(std::min<int64_t>(hold, INT32_MAX)), 30);
      w.Level(peak);
    }
    w.Command(kEnvelopeRamp, m);
    current = PercentLevel(art->sustainPercent);
    w.Level(current);
  }

  if (waitForLoop) {
    w.Command(kEnvelopeHoldUntilLoop, 0xFFFFFF);
    w.Level(current);
  }
  int32_t decay = kLongestEnvelopeSegment;
  bool holds = decayRate <= 0;
  if (decayRate > 0) {
    const int32_t steps = std::min(32767 / decayRate, kLongestEnvelopeSegment);
    w.Command(kEnvelopeRamp, steps);
    // A decay that stops at a sustain level holds there, as an undecaying
    // zone holds its peak; the level is the zone's, below what it decays from.
    if (sustainLevel > 0) {
      current = static_cast<int32_t>(int64_t{current} * std::min(sustainLevel, 32767) / 32767);
      w.Level(current);
      holds = true;
    } else {
      decay = steps;
    }
  }
  if (holds) {
    for (int i = 0; i < 10; ++i) {
      if (i > 0) w.Level(current);
      w.Command(kEnvelopeHold, kLongestEnvelopeSegment);
    }
  }
  const int32_t release = releaseRate > 0 ? std::min(32767 / releaseRate, kLongestEnvelopeSegment)
                                          : kLongestEnvelopeSegment;
  w.Pair(0, kEnvelopeSustain, release);
  w.Pair(0, kEnvelopeHold, 0);
  w.Finish();
  if (decaySteps) *decaySteps = static_cast<int16_t>(decay);
  if (releaseSteps) *releaseSteps = static_cast<int16_t>(release);
  return e->count > 0 ? LevelWord(e->words[0]) : 0;
}

void SetupPitchEnvelope(EnvelopeRecord* e, const EnvelopeArticulation* art, int32_t noteSteps,
                        int32_t quarterSteps) {
  ClearEnvelope(e, 0);
  if (!art) return;
  ProgramWriter w{e};
  const int32_t base = static_cast<int32_t>(Round(static_cast<float>(art->tune) * 256.0f / 100.0f));
  const auto quarters = [&](int32_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{amount} * quarterSteps / 256, 0, 0xFFFFFF));
  };
  if (art->slideSemitones != 0 && art->kind == 2) {
    const int32_t delay = quarters(art->slideDelay);
    w.Pair(base, kEnvelopeHold, delay);
    const int64_t rest = std::min<int64_t>(int64_t{noteSteps} - delay, kLongestEnvelopeSegment);
    if (rest > 0) {
      const int32_t target = art->slideSemitones * 256 +
                             static_cast<int32_t>(Round(static_cast<float>(art->slideHundredths) * 256.0f / 100.0f));
      w.Pair(base, kEnvelopeRamp, static_cast<int32_t>(rest));
      w.Pair(target, kEnvelopeHold, 0);
    }
  } else if (art->bend) {
    w.Pair(base, kEnvelopeHold, quarters(art->bendDelay));
    w.Pair(base, kEnvelopeRamp, std::min(2 * int32_t{art->bendAttack}, kLongestEnvelopeSegment));
    const int32_t bent = base + art->bendHundredths * 256 / 100;
    w.Pair(bent, kEnvelopeHold, std::min(quarters(art->bendHold), kLongestEnvelopeSegment));
    w.Pair(bent, kEnvelopeRamp, std::min(2 * int32_t{art->bendRelease}, kLongestEnvelopeSegment));
    w.Pair(base, kEnvelopeHold, 0);
  } else if (art->tune != 0) {
    w.Pair(base, kEnvelopeHold, 0);
  }
  w.Finish();
}

void SetupFadeInEnvelope(EnvelopeRecord* e, int32_t delaySteps, int32_t rampSteps) {
  ClearEnvelope(e, 0);
  if (delaySteps >= 32000) return;
  ProgramWriter w{e};
  w.Pair(0, kEnvelopeHold, std::max(delaySteps, 0));
  w.Pair(0, kEnvelopeRamp, std::clamp(rampSteps, 0, 0xFFFFFF));
  w.Pair(32767, kEnvelopeHold, 0);
  w.Finish();
}

void SetEnvelopeReleaseSteps(EnvelopeRecord* e, int32_t steps) {
  steps = std::clamp(steps, 0, kLongestEnvelopeSegment);
  for (int at = 0; at + 1 < e->count; at += 2) {
    const int32_t command = e->words[at + 1];
    if (CommandKind(command) != kEnvelopeSustain) continue;
    const int32_t old = CommandDuration(command);
    // The release ramp this command started is running: it keeps its
    // progress and takes the new length.
    if (e->released && e->ramping && e->index == at + 2 && e->remaining > 0 && old > 0) {
      const auto r = static_cast<int32_t>(static_cast<float>(e->remaining) / static_cast<float>(old) *
                                          static_cast<float>(steps));
      if (r != 0) {
        e->remaining = static_cast<int16_t>(r);
        e->segmentStart = e->level;
        e->segmentTarget = 0;
        e->increment = -(e->level / r);
        e->segmentLength = r;
      } else {
        e->ramping = 0;
        e->increment = 0;
      }
    }
    e->words[at + 1] = EnvelopeCommandWord(kEnvelopeSustain, steps);
    return;
  }
}
