// The modelled string at play time: the main loop and its sympathetic
// companion, the left hand that glides between frets with a pressure that
// may only touch the string, the mute that note starts and stops ramp in,
// the excitation fed in at the pluck position, and the pickups.
#pragma once

#include <cstdint>

#include "audio/instruments/virtual/virtual_instrument.h"

// Samples over which a new mute target is reached.
constexpr int kMuteRampSamples = 200;
// Render steps per second of a glide.
constexpr float kRenderStepsPerSecond = 200.0f;

// Builds the loops for the sample rate (0 keeps the string's own), the
// sympathetic loop when `sympathyPower` is nonzero, and puts the finger on
// the open string. A string whose loop cannot be made stays silent; that is
// reported once.
void SetupStringModel(VirtualString* string, float sympathyPower, float sympathyDecay, float sympathySharpness,
                      float sympathyDetune, float sampleRate);
// Moves the finger to `ratio` of the open length with `pressure` (1: fully
// pressed) over `seconds`, or at once for 0.
void SetStringTarget(VirtualString* string, float ratio, float pressure, float seconds);
// The vibrating half period from the finger: the fret it presses when fully
// pressed, the open string when a light finger is set to leave it open.
void SnapStringLength(VirtualString* string);
// Loop tone and decay for the mute now reached on the ramp.
void ApplyStringMute(VirtualString* string);
// Once per render block of `samplesInBlock`: glide, pressure, winding noise
// rate and the volume ramp.
void UpdateStringBlock(VirtualString* string, int32_t samplesInBlock);
// One output sample of string `stringIndex`; `sympatheticInput` drives the
// string from the body. 0 for a string that has no loop.
float StringSample(VirtualInstrument* instrument, int stringIndex, float sympatheticInput, float gain);
// The largest microphone position among the rows' entries for the string
// whose volume is nonzero; 0 when none.
float StringMicrophoneReach(const VirtualInstrument* instrument, int stringIndex);
// Frees the harmonic tables, both loops, the play record (through its
// release routine), the frets and the record itself.
void DisposeVirtualString(VirtualString* string);

// The glide curve: 0 at 0, 1 at 1, symmetric about its middle.
float GlideCurveAt(float position);
