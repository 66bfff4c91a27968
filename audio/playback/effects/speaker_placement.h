// Where a bus sounds among the output's speakers: the gain of each speaker
// for a pan and a depth.
#pragma once

#include <cstdint>

constexpr int kMaxSpeakers = 32;

// Q15 gains, one per speaker of the mask in the order of its bits, for pan
// a (0 left ... 32767 right) and depth b (0 front ... 32767 back); the
// number of gains written.
int SpeakerGains(int32_t pan, int32_t depth, uint32_t speakerMask, int32_t gains[kMaxSpeakers]);
