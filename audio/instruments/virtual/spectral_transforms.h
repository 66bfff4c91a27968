// The spectral transforms of the modelled instruments: one in-place complex
// FFT of power-of-two size and its real front and back ends, magnitude and
// phase per bin. The body impulse and the attack-sample filter rest on
// them.
#pragma once

#include <cstdint>

// Orders above this are refused: 2^20 points is far past any body
// spectrum a preset may hold.
constexpr int kLargestFftOrder = 20;

// Transforms the N = 2^k complex values of re and im in place; the inverse
// carries the 1/N scale. The bit-reversal table and the work array are kept
// for the next call of the same size (one process-wide cache: callers are
// the interface thread, or the render thread under the render lock). False
// for k outside 0 .. kLargestFftOrder or without memory, the arrays
// unchanged.
bool FftInPlace(float* re, float* im, int k, bool inverse);
// The size the cache holds, 0 before the first transform.
int32_t FftCachedSize();

enum SpectrumWindow : int { kNoWindow = 0 };

// Magnitudes (and phases when `phases` is not null) of bins 0 .. N/2 of the
// N = 2^k samples of frame. Only kNoWindow is built: any other window is
// refused. False without memory.
bool ForwardSpectrum(const float* frame, int k, int window, float* magnitudes, float* phases);
// N = 2^k real samples from bins 0 .. N/2 given by magnitude and phase, the
// spectrum above N/2 taken as their mirror image. False without memory.
bool InverseSpectrum(const float* phases, const float* magnitudes, int k, float* frame);
