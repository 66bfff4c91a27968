#include "audio/instruments/virtual/spectral_transforms.h"

#include <cmath>
#include <memory>

#include "toolbox/core/memory.h"

namespace {

constexpr double kPi = 3.1415926535;

struct Complex {
  float re;
  float im;
};

// The cache of the last size: its bit-reversed indices and work array.
int32_t gFftSize = 0;
int32_t* gBitReversed = nullptr;
Complex* gWork = nullptr;

// A temporary array of floats from the memory manager, freed on every way
// out.
struct PtrFree {
  void operator()(float* p) const { DisposePtr(p); }
};
using FloatArray = std::unique_ptr<float[], PtrFree>;

FloatArray NewFloats(size_t n) {
  auto* p = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(n * sizeof(float))));
  if (!p) ReportMemError();
  return FloatArray(p);
}

void FreeFftCache() {
  if (gBitReversed) DisposePtr(gBitReversed);
  if (gWork) DisposePtr(gWork);
  gBitReversed = nullptr;
  gWork = nullptr;
  gFftSize = 0;
}

bool PrepareFftCache(int k) {
  const int32_t n = int32_t{1} << k;
  if (n == gFftSize) return true;
  FreeFftCache();
  gBitReversed = reinterpret_cast<int32_t*>(NewPtrClear(static_cast<Size>(n * sizeof(int32_t))));
  gWork = reinterpret_cast<Complex*>(NewPtrClear(static_cast<Size>(n * sizeof(Complex))));
  if (!gBitReversed || !gWork) {
    ReportMemError();
    FreeFftCache();
    return false;
  }
  for (int32_t j = 0; j < n; ++j) {
    int32_t reversed = 0;
    for (int bit = 0; bit < k; ++bit)
      if (j & (int32_t{1} << bit)) reversed |= int32_t{1} << (k - 1 - bit);
    gBitReversed[j] = reversed;
  }
  gFftSize = n;
  return true;
}

}  // namespace

bool FftInPlace(float* re, float* im, int k, bool inverse) {
  if (k < 0 || k > kLargestFftOrder || !re || !im) return false;
  if (!PrepareFftCache(k)) return false;
  const int32_t n = gFftSize;
  for (int32_t j = 0; j < n; ++j) gWork[gBitReversed[j]] = Complex{re[j], im[j]};

  const double sign = inverse ? 1.0 : -1.0;
  for (int32_t span = 2; span <= n; span *= 2) {
    const int32_t half = span / 2;
    const double angle = kPi / half;
    const double c = std::cos(angle);
    const double s = sign * std::sin(angle);
    // The twiddle factor advances in double: in float its rounding grows
    // with every rotation, to 1e-4 of the signal at 2^14 points.
    double wr = 1.0, wi = 0.0;
    for (int32_t position = 0; position < half; ++position) {
      const auto fr = static_cast<float>(wr), fi = static_cast<float>(wi);
      for (int32_t i = position; i < n; i += span) {
        Complex& x = gWork[i];
        Complex& y = gWork[i + half];
        const float tr = fr * y.re - fi * y.im;
        const float ti = fr * y.im + fi * y.re;
        y = Complex{x.re - tr, x.im - ti};
        x = Complex{x.re + tr, x.im + ti};
      }
      const double next = wr * c - wi * s;
      wi = wr * s + wi * c;
      wr = next;
    }
  }

  const float divisor = inverse ? static_cast<float>(n) : 1.0f;
  for (int32_t j = 0; j < n; ++j) {
    re[j] = gWork[j].re / divisor;
    im[j] = gWork[j].im / divisor;
  }
  return true;
}

int32_t FftCachedSize() { return gFftSize; }

bool ForwardSpectrum(const float* frame, int k, int window, float* magnitudes, float* phases) {
  if (window != kNoWindow || k < 0 || k > kLargestFftOrder || !frame || !magnitudes) return false;
  const size_t n = size_t{1} << k;
  FloatArray re = NewFloats(n), im = NewFloats(n);
  if (!re || !im) return false;
  for (size_t j = 0; j < n; ++j) re[j] = frame[j];
  if (!FftInPlace(re.get(), im.get(), k, false)) return false;
  for (size_t j = 0; j <= n / 2; ++j) {
    const float m = std::sqrt(re[j] * re[j] + im[j] * im[j]);
    magnitudes[j] = m;
    if (phases) phases[j] = m == 0.0f ? 0.0f : std::atan2(im[j], re[j]);
  }
  return true;
}

bool InverseSpectrum(const float* phases, const float* magnitudes, int k, float* frame) {
  if (k < 0 || k > kLargestFftOrder || !phases || !magnitudes || !frame) return false;
  const size_t n = size_t{1} << k;
  FloatArray re = NewFloats(n), im = NewFloats(n);
  if (!re || !im) return false;
  for (size_t j = 0; j <= n / 2 && j < n; ++j) {
    re[j] = magnitudes[j] * std::cos(phases[j]);
    im[j] = magnitudes[j] * std::sin(phases[j]);
  }
  for (size_t j = 1; j < n / 2; ++j) {
    re[n - j] = re[j];
    im[n - j] = -im[j];
  }
  if (!FftInPlace(re.get(), im.get(), k, true)) return false;
  for (size_t j = 0; j < n; ++j) frame[j] = re[j];
  return true;
}
