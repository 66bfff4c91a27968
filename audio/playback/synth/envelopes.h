// The synthesizer's envelopes: small programs of level/command pairs that
// advance once per 5-ms step, and the set-up routines that write them from
// an instrument's attack, decay and release rates and a note's articulation.
#pragma once

#include <cstdint>

constexpr int kEnvelopeWords = 128;
constexpr int kLongestEnvelopeSegment = 16383;

// Command kinds, in the top byte of a command word.
enum EnvelopeCommand : uint8_t {
  kEnvelopeHold = 0,
  kEnvelopeRamp = 1,
  kEnvelopeRepeat = 2,
  kEnvelopeSustain = 3,
  kEnvelopeHoldUntilLoop = 4,
};

struct EnvelopeRecord {
  uint8_t count;  // words in use
  uint8_t index;  // the next pair's level word
  int32_t words[kEnvelopeWords];
  int32_t level;  // 16.16; the high half is the output
  int16_t remaining;
  int32_t increment;
  int16_t curve;  // 0 linear ramps, else 1..100
  int32_t segmentStart;
  int32_t segmentTarget;
  int32_t segmentLength;
  uint8_t loopReached;
  uint8_t ramping;
  uint8_t released;
  uint8_t sustaining;
};

// What a note's articulation asks of its envelopes; levels in percent,
// times in steps, delays in 1/256 quarter.
struct EnvelopeArticulation {
  uint8_t halveDecay;
  uint8_t shortRelease;
  uint8_t customShape;
  int16_t attackTime;
  int16_t decayTime;
  float startPercent;
  float peakPercent;
  float sustainPercent;
  int16_t kind;  // 2: a slide
  int16_t tune;  // hundredths of a semitone
  int16_t slideSemitones;
  int16_t slideHundredths;
  int16_t slideDelay;
  uint8_t bend;
  int16_t bendDelay;
  int16_t bendAttack;
  int16_t bendHundredths;
  int16_t bendHold;
  int16_t bendRelease;
};

constexpr int32_t EnvelopeCommandWord(EnvelopeCommand kind, int32_t duration) {
  return static_cast<int32_t>(static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(duration) & 0xFFFFFF));
}

int16_t StepEnvelope(EnvelopeRecord* envelope, bool released, bool* changed);
// The amplitude envelope; returns the program's first level. The decay
// falls to silence, or with a sustain level (1..32767) stops there and holds.
int16_t SetupEnvelope(EnvelopeRecord* envelope, int32_t attackRate, int32_t decayRate, int32_t releaseRate,
                      int16_t curve, bool waitForLoop, const EnvelopeArticulation* articulation, int32_t noteSteps,
                      int16_t* decaySteps, int16_t* releaseSteps, int32_t sustainLevel = 0);
// The pitch envelope, in 1/256 semitone.
void SetupPitchEnvelope(EnvelopeRecord* envelope, const EnvelopeArticulation* articulation, int32_t noteSteps,
                        int32_t quarterSteps);
// A depth that stays 0 for delaySteps, then rises to full over rampSteps.
void SetupFadeInEnvelope(EnvelopeRecord* envelope, int32_t delaySteps, int32_t rampSteps);
// Writes a hold of any length at words[index] (the level word before it is
// repeated before each further chunk); returns the index after the last
// duration. Never writes past the record's words.
int SplitEnvelopeSegment(int32_t* words, int index, int32_t steps);
void SetEnvelopeReleaseSteps(EnvelopeRecord* envelope, int32_t steps);
