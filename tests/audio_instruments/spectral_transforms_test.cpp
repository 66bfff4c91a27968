// The spectral transforms: the FFT against a direct DFT and known
// transforms, the round trip at every size a body uses, the size cache, the
// real front and back ends, and numpy's rfft of a plucked-string frame.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/instruments/virtual/spectral_transforms.h"

namespace spectral_transforms_test {

using Spectrum = std::vector<std::complex<double>>;

// The reference for the tests: each bin summed directly, in double precision and without scaling.
// The work grows with the square of the size, so it suits small orders only.
Spectrum DirectDft(const std::vector<float>& re, const std::vector<float>& im) {
  const size_t n = re.size();
  Spectrum out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < n; ++j) {
      // Taking k * j modulo n leaves the angle the same by periodicity but keeps it within one
      // turn, where sine and cosine lose less precision than at large angles.
      const double angle = -2.0 * M_PI * static_cast<double>(k * j % n) / static_cast<double>(n);
      sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
    }
    out[k] = sum;
  }
  return out;
}

// The fixed seed makes a failure repeatable from run to run.
std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> out(n);
  for (float& v : out) v = value(generator);
  return out;
}

// Reads until the end or the first text that is not a number. A file that cannot be opened gives
// an empty vector, which the caller's size check then reports.
std::vector<double> ReadNumbers(const std::string& name) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/virtual/" + name);
  std::vector<double> out;
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

// The largest difference from the direct DFT, against the largest bin.
double ForwardError(int k, unsigned seed) {
  const size_t n = size_t{1} << k;
  std::vector<float> re = Noise(n, seed), im = Noise(n, seed + 1);
  // Has to come before the transform, which overwrites its input.
  const Spectrum reference = DirectDft(re, im);
  // A refused transform returns an error far above every bound used here, so it fails the test
  // instead of passing as a perfect match.
  if (!FftInPlace(re.data(), im.data(), k, false)) return 1e9;
  double worst = 0.0, largest = 0.0;
  for (size_t j = 0; j < n; ++j) {
    worst = std::max(worst, std::abs(std::complex<double>(re[j], im[j]) - reference[j]));
    largest = std::max(largest, std::abs(reference[j]));
  }
  return worst / largest;
}

TEST(FftInPlace, ForwardMatchesTheDirectTransform) {
  // Order 0 is the single-point transform, which must leave its input as it is.
  for (int k : {0, 1, 2, 3, 5, 8, 10}) {
    SCOPED_TRACE(k);
    EXPECT_LT(ForwardError(k, 40u + static_cast<unsigned>(k)), 1e-5);
  }
}

TEST(FftInPlace, ForwardThenInverseGivesTheInputBackAtEverySize) {
  for (int k = 1; k <= 14; ++k) {
    SCOPED_TRACE(k);
    const size_t n = size_t{1} << k;
    const std::vector<float> re0 = Noise(n, 7u * static_cast<unsigned>(k)), im0 = Noise(n, 99u);
    std::vector<float> re = re0, im = im0;
    ASSERT_TRUE(FftInPlace(re.data(), im.data(), k, false));
    // Getting the input back without any scaling here means that the inverse does the division by
    // n.
    ASSERT_TRUE(FftInPlace(re.data(), im.data(), k, true));
    double worst = 0.0;
    for (size_t j = 0; j < n; ++j)
      worst = std::max({worst, double{std::fabs(re[j] - re0[j])}, double{std::fabs(im[j] - im0[j])}});
    EXPECT_LT(worst, 1e-5);  // the inputs are at most 1
  }
}

TEST(FftInPlace, KnownTransforms) {
  constexpr int k = 6;
  constexpr size_t n = size_t{1} << k;
  struct Case {
    const char* what;
    std::vector<float> re;
  };
  std::vector<float> impulse(n, 0.0f), shifted(n, 0.0f), sine(n), constant(n, 0.5f);
  impulse[0] = 1.0f;
  shifted[3] = 1.0f;
  // Five whole cycles in 64 points, so the energy falls into bins 5 and 59 alone and does not leak
  // into their neighbours.
  for (size_t j = 0; j < n; ++j) sine[j] = static_cast<float>(std::sin(2.0 * M_PI * 5.0 * static_cast<double>(j) / n));
  const Case cases[] = {{"impulse", impulse}, {"shifted impulse", shifted}, {"sine of bin 5", sine},
                        {"constant", constant}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> re = c.re, im(n, 0.0f);
    // `im` is still all zero here; the call below replaces it with the imaginary output.
    const Spectrum reference = DirectDft(c.re, im);
    ASSERT_TRUE(FftInPlace(re.data(), im.data(), k, false));
    for (size_t j = 0; j < n; ++j) {
      EXPECT_NEAR(re[j], reference[j].real(), 1e-4) << j;
      EXPECT_NEAR(im[j], reference[j].imag(), 1e-4) << j;
    }
  }
  // The closed forms the references stand for.
  std::vector<float> re = impulse, im(n, 0.0f);
  FftInPlace(re.data(), im.data(), k, false);
  for (size_t j = 0; j < n; ++j) {
    EXPECT_FLOAT_EQ(re[j], 1.0f);
    EXPECT_FLOAT_EQ(im[j], 0.0f);
  }
  re = sine;
  // The impulse's transform has just used `im` for its output, so it is cleared to make the next
  // input real again.
  std::fill(im.begin(), im.end(), 0.0f);
  FftInPlace(re.data(), im.data(), k, false);
  // A real sine of amplitude 1 splits into -i n/2 at its own bin and +i n/2 at the mirrored one:
  // -32 at bin 5 and +32 at bin 59.
  EXPECT_NEAR(im[5], -static_cast<float>(n) / 2, 1e-4);
  EXPECT_NEAR(im[n - 5], static_cast<float>(n) / 2, 1e-4);
}

TEST(FftInPlace, KeepsTheEnergy) {
  for (int k : {4, 9, 12}) {
    SCOPED_TRACE(k);
    const size_t n = size_t{1} << k;
    std::vector<float> re = Noise(n, 5u), im = Noise(n, 6u);
    double before = 0.0, after = 0.0;
    for (size_t j = 0; j < n; ++j) before += double{re[j]} * re[j] + double{im[j]} * im[j];
    ASSERT_TRUE(FftInPlace(re.data(), im.data(), k, false));
    for (size_t j = 0; j < n; ++j) after += double{re[j]} * re[j] + double{im[j]} * im[j];
    // Parseval's relation: the unscaled forward transform multiplies the sum of squares by n, so
    // it is divided out before the comparison.
    EXPECT_NEAR(after / static_cast<double>(n), before, before * 1e-5);
  }
}

TEST(FftInPlace, ASizeChangeRebuildsTheCacheAndComingBackRebuildsItAgain) {
  // A table left from the other size would scramble the result.
  for (int k : {3, 7, 3, 7, 3}) {
    SCOPED_TRACE(k);
    EXPECT_LT(ForwardError(k, 11u), 1e-5);
    // The cache reports a number of points, not an order: 8 after order 3 and 128 after order 7.
    EXPECT_EQ(FftCachedSize(), 1 << k);
  }
}

TEST(FftInPlace, RefusesOrdersItCannotHold) {
  // Two points are enough, because a refused call must return before it touches the arrays. The
  // unchanged values checked below show that it did.
  float re[2] = {1.0f, 2.0f}, im[2] = {0.0f, 0.0f};
  for (int k : {-1, kLargestFftOrder + 1, 40}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(FftInPlace(re, im, k, false));
    EXPECT_EQ(re[0], 1.0f);
    EXPECT_EQ(re[1], 2.0f);
  }
}

TEST(InverseSpectrum, ASingleBinZeroGivesAConstant) {
  const float m = 3.0f;
  for (int k : {0, 1, 4, 10}) {
    SCOPED_TRACE(k);
    const size_t n = size_t{1} << k;
    // The frame starts at -1, so a point that the transform failed to write would show. At order 0
    // the half spectrum is one bin, 0 + 1.
    std::vector<float> magnitudes(n / 2 + 1, 0.0f), phases(n / 2 + 1, 0.0f), frame(n, -1.0f);
    magnitudes[0] = m;
    // The phases come before the magnitudes here, the reverse of ForwardSpectrum. Both are float
    // pointers, so the compiler would not notice a swap.
    ASSERT_TRUE(InverseSpectrum(phases.data(), magnitudes.data(), k, frame.data()));
    // The inverse scales by 1/n: a magnitude of 3 at order 4 gives 3 / 16 = 0.1875 at every point.
    for (size_t j = 0; j < n; ++j) EXPECT_FLOAT_EQ(frame[j], m / static_cast<float>(n)) << j;
  }
}

// A real frame of 512 points is fully described by bins 0 to 256, the others being their
// conjugates. The frame comes back only if the inverse accounts for that mirrored half.
TEST(InverseSpectrum, UndoesTheForwardSpectrumOfARealFrame) {
  constexpr int k = 9;
  constexpr size_t n = size_t{1} << k;
  const std::vector<float> frame = Noise(n, 3u);
  std::vector<float> magnitudes(n / 2 + 1), phases(n / 2 + 1), back(n);
  ASSERT_TRUE(ForwardSpectrum(frame.data(), k, kNoWindow, magnitudes.data(), phases.data()));
  ASSERT_TRUE(InverseSpectrum(phases.data(), magnitudes.data(), k, back.data()));
  for (size_t j = 0; j < n; ++j) EXPECT_NEAR(back[j], frame[j], 1e-5) << j;
}

TEST(ForwardSpectrum, MatchesNumpysRfftOfAPluckedStringFrame) {
  const std::vector<double> frame = ReadNumbers("pluck-frame.txt");
  const std::vector<double> reference = ReadNumbers("pluck-frame-rfft.txt");
  // The sizes are asserted first because the transform reads 1024 points and the loop below
  // indexes 513 magnitudes.
  ASSERT_EQ(frame.size(), 1024u);
  ASSERT_EQ(reference.size(), 513u);
  const std::vector<float> samples(frame.begin(), frame.end());
  std::vector<float> magnitudes(513);
  // The null pointer asks for magnitudes alone.
  ASSERT_TRUE(ForwardSpectrum(samples.data(), 10, kNoWindow, magnitudes.data(), nullptr));
  // Every bin of this frame is well above the rounding: each within 1e-4
  // of its own magnitude.
  for (size_t j = 0; j < reference.size(); ++j) EXPECT_NEAR(magnitudes[j], reference[j], 1e-4 * reference[j]) << j;
}

TEST(ForwardSpectrum, PhasesOfAShiftedImpulseAndOfSilence) {
  constexpr int k = 4;
  constexpr size_t n = 16;
  // Phases start at 9, so the zeros expected for silence must really have been written.
  std::vector<float> frame(n, 0.0f), magnitudes(n / 2 + 1), phases(n / 2 + 1, 9.0f);
  ASSERT_TRUE(ForwardSpectrum(frame.data(), k, kNoWindow, magnitudes.data(), phases.data()));
  for (size_t j = 0; j <= n / 2; ++j) EXPECT_EQ(phases[j], 0.0f) << "silence has phase 0 at " << j;
  frame[1] = 1.0f;
  ASSERT_TRUE(ForwardSpectrum(frame.data(), k, kNoWindow, magnitudes.data(), phases.data()));
  // A delay of one point turns bin j by -2 pi j / 16, for example -pi/2 at bin 4. The last bin is
  // left out because its phase is half a turn, where +pi and -pi mean the same and rounding picks
  // the sign.
  for (size_t j = 1; j < n / 2; ++j) {
    EXPECT_NEAR(magnitudes[j], 1.0f, 1e-6);
    EXPECT_NEAR(phases[j], -2.0 * M_PI * static_cast<double>(j) / n, 1e-5) << j;
  }
}

TEST(ForwardSpectrum, RefusesAWindowItDoesNotHave) {
  std::vector<float> frame(8, 1.0f), magnitudes(5, -1.0f);
  // The first 3 is the order, for 8 points and 5 bins; the second is the window number that is to
  // be refused.
  EXPECT_FALSE(ForwardSpectrum(frame.data(), 3, 3, magnitudes.data(), nullptr));
  // The -1 is still there, so the refusal came before any output was written.
  EXPECT_EQ(magnitudes[0], -1.0f);
}

}  // namespace spectral_transforms_test
