// The playback instrument, channel, pan and transposition chosen for each
// part from its name, its sung range and its key signatures.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

constexpr int32_t kUnknownVoice = 5201;
constexpr int32_t kSopranoVoice = 5210;
constexpr int32_t kAltoVoice = 5220;
constexpr int32_t kTenorVoice = 5230;
constexpr int32_t kBassVoice = 5240;
constexpr int32_t kFrettedInstrument = 2400;

// Instrument code of a part: for a voice part (one whose notes carry
// lyrics) from its name, else from its range over the (pitch code,
// duration class) pairs; for another part from the name patterns, else
// 2400 for a tablature part, else 0.
int32_t GuessInstrument(const char* name, bool isVoice, long count, const uint8_t* notes, bool isTablature);

// MIDI channel 1 .. 16 of the part at that position (0 first), never the
// percussion channel 10.
int16_t PartChannel(long position);

// Pans of v voice parts, the first for the last voice part of the score.
std::vector<int16_t> VoicePans(int32_t voiceCount);

// Semitones from the tonic of a key up to C, 0 .. 11.
int32_t KeyTranspositionValue(int32_t sharps, int32_t flats);
constexpr int32_t kUnknownKeyValue = INT32_MIN;
// Transpositions (-6 .. 6) of the parts whose key values are given
// (kUnknownKeyValue for none): the parts in the most common key, or a
// relative key of it, sound as written; all 0 when every key is the same.
std::vector<int16_t> PartTranspositions(const std::vector<int32_t>& keyValues);
