// The decision filter's input buffer and five of its classifiers (the
// Mixte one has its own file), and the sorting and normalising of the
// scores they give. A filter file is untrusted: every output number is
// checked against the score table and every buffer index against its
// buffer, even where the reader has checked them already.
#include "pdfcapture/identification/filter_classifiers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KORVALIN_AVX2_SQUARES 1
#endif

#include "pdfcapture/identification/filter_evaluation.h"

namespace {

// One entry for each thousandth from 0 to 1000, both ends included.
constexpr int kKernelSize = 1001;

// A MeanPond filter without reference data gets default answers; a hostile
// count must not make that allocation huge.
constexpr int64_t kMaxDefaultPondValues = int64_t{1} << 22;

// The byte a value is stored as: (int)value, wrapped like a byte store, but
// without the undefined conversion of a value beyond the int range.
uint8_t StoredByte(float value) {
  // Only NaN differs from itself; it is stored as 0.
  if (!(value == value)) return 0;
  value = std::min(std::max(value, -1e9f), 1e9f);
  // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
  return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// (int)value as an index into the kernel table.
int Thousandths(float value) {
  // Written as a negated test so that NaN gives 0 too. The result always lies in 0 to 1000 and can
  // index the kernel table without another check.
  if (!(value > 0)) return 0;
  if (value >= 1000) return 1000;
  return static_cast<int>(value);
}

float LnCount(float count) { return count > 0 ? std::log(count) : -HUGE_VALF; }

// Takes the output as a signed 64-bit number, so a negative one is refused before it is cast to an
// index.
bool HasRow(const std::vector<FilterScore>& scores, int64_t output) {
  return output >= 0 && output < static_cast<int64_t>(scores.size());
}

// T[a][x] = ln(1 - (|a - x| * f)^2), f the single-precision 1/1001: the
// logarithms of every Bayesian evaluation come from here.
const std::vector<float>& BayesKernelTable() {
  // Built on the first call and shared by all filters afterwards; it holds 1001 x 1001 floats,
  // about 4 MB.
  static const std::vector<float> table = [] {
    std::vector<float> t(static_cast<size_t>(kKernelSize) * kKernelSize);
    // Dividing by 1001 rather than 1000 keeps d below 1, so the logarithm stays finite. At the
    // greatest distance, 1000, d is about 0.999 and the entry about -6.2.
    const float factor = 1.0f / 1001.0f;
    for (int a = 0; a < kKernelSize; ++a) {
      for (int x = 0; x < kKernelSize; ++x) {
        float d = static_cast<float>(std::abs(a - x)) * factor;
        t[static_cast<size_t>(a) * kKernelSize + x] = std::log(1.0f - d * d);
      }
    }
    return t;
  }();
  return table;
}

// Turns the trained counts into thousandths that serve as row numbers of the kernel table. The
// total must be above 0, which EvaluateBayes checks before calling; the derived flag then keeps
// the work from being repeated.
void DeriveBayesValues(BayesianFilter* filter) {
  const float total = filter->totalCount;
  filter->lnTotal = LnCount(total);
  for (BayesianOutput& output : filter->outputs) output.lnCount = LnCount(output.count);
  for (BayesianInput& input : filter->inputs) {
    input.lnCount = LnCount(input.count);
    // The share of all samples in which this input was present: 25 of 100 gives 250.
    input.prior = Thousandths(1000.0f * input.count / total);
    input.conditionals.assign(input.outputCounts.size(), 0);
    for (size_t j = 0; j < input.outputCounts.size(); ++j) {
      // An output seen no times has no conditional.
      float outputCount = j < filter->outputs.size() ? filter->outputs[j].count : 0;
      if (outputCount > 0) {
        // The same share within one output: 10 of that output's 40 samples gives 250.
        input.conditionals[j] = Thousandths(1000.0f * input.outputCounts[j] / outputCount);
      }
    }
  }
  filter->derived = true;
}

void ResetMeanPondInputs(MeanPondFilter* filter, int32_t outputCount) {
  filter->input.assign(static_cast<size_t>(std::max(filter->pixelCount, 0)), 0.0f);
  // Answers that already exist are kept; only the input is cleared for them.
  if (!filter->answers.empty() || filter->answerCount <= 0) return;
  // Read without reference data: every answer starts unseen, all pixels
  // weighing alike. Answers beyond the outputs could never score.
  const int64_t count = std::min(filter->answerCount, std::max(outputCount, 0));
  const int64_t pixels = std::max(filter->pixelCount, 0);
  // Each answer takes two floats per pixel, a sum and a weight, hence the factor 2: 100 answers of
  // 400 pixels need 80,000 values. Above the limit the answers stay empty and the filter scores
  // nothing.
  if (count * pixels * 2 > kMaxDefaultPondValues) return;
  MeanPondAnswer answer;
  answer.sums.assign(static_cast<size_t>(pixels), 0.0f);
  answer.weights.assign(static_cast<size_t>(pixels),
                        pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f);
  filter->answers.assign(static_cast<size_t>(count), answer);
}

// The Mixte buffer holds DFilterInput bytes, but never more than the aspect
// code, the six attributes and the pixels that the evaluation reads, and
// none when no reference gives the pixel count a real size.
size_t MixteInputSize(const DFilter& dfilter) {
  const MixteFilter& mixte = *dfilter.mixte;
  if (mixte.width <= 0 || mixte.height <= 0 || dfilter.inputCount <= 0) return 0;
  // Both sides are widened before the product, which could overflow an int.
  const size_t pixels = static_cast<size_t>(mixte.width) * static_cast<size_t>(mixte.height);
  // A reference whose matrix has exactly this many pixels shows that the size corresponds to data
  // already in memory, not just to two numbers from the file.
  bool backed = false;
  for (const MixteReference& reference : mixte.references)
    backed = backed || reference.matrix.size() == pixels;
  if (!backed) return 0;
  // The 7 is the aspect code plus the six attributes: a 20 x 30 reference allows at most 607
  // bytes, even if the filter declares more inputs.
  return std::min(static_cast<size_t>(dfilter.inputCount), 7 + pixels);
}

template <typename T>
void StoreInput(std::vector<T>* buffer, int32_t input, T value) {
  // An input outside the buffer is dropped silently.
  if (input >= 0 && static_cast<size_t>(input) < buffer->size())
    (*buffer)[static_cast<size_t>(input)] = value;
}

}  // namespace

// Must run before the inputs of each new evaluation are set. It gives the buffers their size,
// without which SetDFilterInput drops the values, and it clears the Bayesian and neural inputs,
// which would otherwise add to those of the previous glyph.
void ResetDFilterInputs(DFilter* filter) {
  if (!filter) return;
  switch (filter->type) {
    case kBayesianFilter:
      if (BayesianFilter* bayes = filter->bayesian.get()) {
        bayes->inputValues.assign(bayes->inputs.size(), 0.0f);
        bayes->inputSet.assign(bayes->inputs.size(), 0);
      }
      break;
    case kNeuralFilter:
      if (filter->neural && !filter->neural->layers.empty()) {
        // The first layer is itself the input buffer, so its size comes from the trained network
        // and nothing is allocated.
        for (NeuralNeuron& neuron : filter->neural->layers[0]) neuron.activation = 0;
      }
      break;
    case kMeanSquareFilter:
      if (filter->meanSquare) {
        filter->meanSquare->input.assign(
            static_cast<size_t>(std::max(filter->meanSquare->refSize, 0)), 0);
      }
      break;
    case kMeanPondFilter:
      if (filter->meanPond) ResetMeanPondInputs(filter->meanPond.get(), filter->outputCount);
      break;
    case kMovementFilter:
      if (filter->movement) {
        filter->movement->input.assign(static_cast<size_t>(std::max(filter->movement->refSize, 0)),
                                       0);
      }
      break;
    case kMixteFilter:
      if (filter->mixte) filter->mixte->input.assign(MixteInputSize(*filter), 0);
      break;
    default:
      break;
  }
}

// Stores one input in the form its classifier reads. Bayesian and neural inputs accumulate, while
// the other kinds overwrite the earlier value.
void SetDFilterInput(DFilter* filter, int32_t input, float value) {
  if (!filter || input < 0) return;
  const size_t index = static_cast<size_t>(input);
  switch (filter->type) {
    case kBayesianFilter:
      if (BayesianFilter* bayes = filter->bayesian.get()) {
        if (index < bayes->inputValues.size() && index < bayes->inputSet.size()) {
          // Two calls with 0.25 for the same input leave 0.5.
          bayes->inputValues[index] += value;
          bayes->inputSet[index] = 1;
        }
      }
      break;
    case kNeuralFilter:
      if (filter->neural && !filter->neural->layers.empty() &&
          index < filter->neural->layers[0].size()) {
        filter->neural->layers[0][index].activation += value;
      }
      break;
    case kMeanSquareFilter:
      // Brings 0 to 1 onto the byte range, fraction dropped: 0.5 becomes 127.
      if (filter->meanSquare)
        StoreInput(&filter->meanSquare->input, input, StoredByte(value * 255));
      break;
    case kMovementFilter:
      // The first two inputs are the window's width and height.
      if (filter->movement) {
        // A width of 12 is therefore stored as 12, while a pixel of 1.0 becomes 255.
        StoreInput(&filter->movement->input, input, StoredByte(input < 2 ? value : value * 255));
      }
      break;
    case kMeanPondFilter:
      if (filter->meanPond) StoreInput(&filter->meanPond->input, input, value);
      break;
    case kMixteFilter:
      // Not scaled: the caller gives values already in byte range.
      if (filter->mixte) StoreInput(&filter->mixte->input, input, StoredByte(value));
      break;
    default:
      break;
  }
}

// Runs the classifier, then ranks the outputs best first and scales the scores to add up to 1. The
// result refers to the filter's own table, so the next evaluation of the same filter overwrites
// it.
const std::vector<FilterScore>& EvaluateDFilter(DFilter* filter) {
  static const std::vector<FilterScore> kNoScores;
  if (!filter) return kNoScores;
  std::vector<FilterScore>& scores = filter->scores;
  // The classifiers write only the rows they reach; the others must start at 0.
  scores.assign(static_cast<size_t>(std::max(filter->outputCount, 0)), FilterScore{0, 0.0f});
  switch (filter->type) {
    case kBayesianFilter:
      if (filter->bayesian) EvaluateBayes(filter->bayesian.get(), &scores);
      break;
    case kNeuralFilter:
      if (filter->neural) EvaluateNeural(filter->neural.get(), &scores);
      break;
    case kMeanSquareFilter:
      if (filter->meanSquare) EvaluateMeanSquare(filter->meanSquare.get(), &scores);
      break;
    case kMeanPondFilter:
      if (filter->meanPond) EvaluateMeanPond(filter->meanPond.get(), &scores);
      break;
    case kMovementFilter:
      if (filter->movement) EvaluateMovement(filter->movement.get(), &scores);
      break;
    case kMixteFilter:
      if (filter->mixte) EvaluateMixte(filter->mixte.get(), &scores);
      break;
    default:
      break;
  }
  for (size_t i = 0; i < scores.size(); ++i) {
    // The output number has to be written before the sort, after which a row's position no longer
    // tells it.
    scores[i].output = static_cast<int32_t>(i);
    // Overflowing trained values must not turn the ranking into NaN.
    if (!std::isfinite(scores[i].score)) scores[i].score = 0;
  }
  // Being stable, the sort leaves equal scores in order of output number, so the ranking is
  // repeatable.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const FilterScore& a, const FilterScore& b) { return a.score > b.score; });
  // With a best score of 0 there is nothing to divide by, and the rows are returned as they are.
  if (scores.empty() || scores[0].score == 0) return scores;
  const float best = scores[0].score;
  float sum = 0;
  for (FilterScore& row : scores) {
    // Dividing by the best first keeps the sum small even for the large scores of the
    // squared-distance classifiers. Scores 8, 4, 4 become 1, 0.5, 0.5 with sum 2, and finally 0.5,
    // 0.25, 0.25.
    row.score /= best;
    sum += row.score;
  }
  if (sum != 0 && std::isfinite(sum)) {
    const float scale = 1.0f / sum;
    for (FilterScore& row : scores) row.score *= scale;
  }
  return scores;
}

// Adds up, for each output, how much better its conditional explains every input value than the
// input's prior does. The sums are logarithms, so they are turned back into ratios to the best
// output at the end.
void EvaluateBayes(BayesianFilter* filter, std::vector<FilterScore>* scores) {
  const std::vector<float>& table = BayesKernelTable();
  // Also refuses a NaN total, and protects the divisions in DeriveBayesValues.
  if (!(filter->totalCount > 0)) return;
  if (!filter->derived) DeriveBayesValues(filter);

  const size_t outputs = std::min(filter->outputs.size(), scores->size());
  if (outputs == 0) return;
  std::vector<float> likelihood(outputs, 0.0f);
  for (size_t k = 0; k < filter->inputs.size(); ++k) {
    const BayesianInput& input = filter->inputs[k];
    // An input without a value counts as 0, just like one set to 0.
    const float value = k < filter->inputValues.size() ? filter->inputValues[k] : 0.0f;
    const size_t x = static_cast<size_t>(Thousandths(1000.0f * value));
    const float prior = table[static_cast<size_t>(input.prior) * kKernelSize + x];
    for (size_t j = 0; j < outputs; ++j) {
      const int32_t q = j < input.conditionals.size() ? input.conditionals[j] : 0;
      // With a prior of 250, a conditional of 800 and x = 1000, this adds about -0.04 + 0.82 =
      // 0.78: the output expected the input, so it gains.
      likelihood[j] += table[static_cast<size_t>(q) * kKernelSize + x] - prior;
    }
  }
  const float best = *std::max_element(likelihood.begin(), likelihood.end());
  for (size_t j = 0; j < outputs; ++j) {
    // The best output gets exp(0) = 1. One that is 40 or more behind would get less than 1e-17, so
    // its score stays 0.
    if (likelihood[j] > best - 40) (*scores)[j].score = std::exp(likelihood[j] - best);
  }
}

// A plain forward pass: each layer's activations, times their weights, are summed into the next
// layer and squashed there. The first layer is used as SetDFilterInput left it.
void EvaluateNeural(NeuralFilter* filter, std::vector<FilterScore>* scores) {
  std::vector<std::vector<NeuralNeuron>>& layers = filter->layers;
  if (layers.empty()) return;
  // The later layers still hold the results of the previous evaluation, and the pass adds to them.
  for (size_t layer = 1; layer < layers.size(); ++layer) {
    for (NeuralNeuron& neuron : layers[layer]) neuron.activation = 0;
  }
  for (size_t layer = 0; layer + 1 < layers.size(); ++layer) {
    std::vector<NeuralNeuron>& next = layers[layer + 1];
    for (const NeuralNeuron& neuron : layers[layer]) {
      // Weights beyond the next layer's neurons are ignored.
      const size_t links = std::min(neuron.weights.size(), next.size());
      for (size_t n = 0; n < links; ++n)
        next[n].activation += neuron.activation * neuron.weights[n];
    }
    for (NeuralNeuron& neuron : next) {
      // Applied only once the whole previous layer has been added, since the sum must be complete.
      // It maps any sum into 0 to 1: a sum and bias of 0 give 0.5.
      neuron.activation = 1.0f / (1.0f + std::exp(-(neuron.activation + neuron.bias)));
    }
  }
  const std::vector<NeuralNeuron>& last = layers.back();
  for (size_t j = 0; j < last.size() && j < scores->size(); ++j)
    (*scores)[j].score = last[j].activation;
}

namespace {

// Pixels summed between two comparisons with the best: few, since most
// references pass the best early on; 255² times this fits 32 bits.
constexpr int64_t kSquareStretch = 64;

// The sum of (a[k] - b[k])² over count bytes (count <= kSquareStretch).
int64_t SquaredDifferences(const uint8_t* a, const uint8_t* b, int64_t count) {
  int64_t k = 0;
  int32_t sum = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; k + 16 <= count; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    // Bytes are widened to 16 bits by interleaving with zeros, so that differences from -255 to
    // 255 keep their sign.
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    // The multiply-add squares the differences and adds neighbouring pairs into 32-bit lanes, at
    // most 2 x 65025 per pair.
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
  }
  int32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  // Takes the bytes left after the blocks of 16, or all of them where SSE2 is not available.
  for (; k < count; ++k) {
    const int32_t d = int32_t{a[k]} - b[k];
    sum += d * d;
  }
  return sum;
}

#if defined(KORVALIN_AVX2_SQUARES)
// The same sum 32 bytes at a time, for processors that have AVX2: the
// integer sums are the same whatever the width.
__attribute__((target("avx2"))) int64_t SquaredDifferencesAvx2(const uint8_t* a, const uint8_t* b,
                                                                int64_t count) {
  int64_t k = 0;
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;
  for (; k + 32 <= count; k += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    // The 256-bit unpack works within each half, so the pixels do not stay in order; a sum does
    // not depend on it, as long as x and y are treated alike.
    const __m256i low = _mm256_sub_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero));
    const __m256i high = _mm256_sub_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero));
    sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_madd_epi16(low, low), _mm256_madd_epi16(high, high)));
  }
  // Folds the upper four lanes onto the lower four.
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  int32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), half);
  int32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  // For 100 pixels the second stretch has 36: one block of 32, then four bytes here.
  for (; k < count; ++k) {
    const int32_t d = int32_t{a[k]} - b[k];
    sum += d * d;
  }
  return sum;
}
#endif

using SquaredDifferencesFunction = int64_t (*)(const uint8_t*, const uint8_t*, int64_t);

// The AVX2 version is compiled for that instruction set whatever the build's settings, so it may
// be called only after this test of the running processor.
SquaredDifferencesFunction ChooseSquaredDifferences() {
#if defined(KORVALIN_AVX2_SQUARES)
  if (__builtin_cpu_supports("avx2")) return SquaredDifferencesAvx2;
#endif
  return SquaredDifferences;
}

}  // namespace

// Scores each output by its nearest reference: the smaller the sum of squared differences from the
// input, the higher the score.
void EvaluateMeanSquare(MeanSquareFilter* filter, std::vector<FilterScore>* scores) {
  const int64_t size = filter->refSize;
  if (size <= 0 || static_cast<int64_t>(filter->input.size()) < size) return;
  const uint8_t* in = filter->input.data();
  // A pixel's squared difference is at most 65025, so this exceeds every possible error and a
  // fully compared reference always scores above 0.
  const int64_t most = size * 65536;
  int64_t best = most;
  static const SquaredDifferencesFunction squaredDifferences = ChooseSquaredDifferences();
  for (const MeanSquareReference& reference : filter->references) {
    if (!reference.pixels) continue;
    // The sum only grows, so it passes the best within a stretch exactly
    // when it has passed it at the stretch's end: it is checked there.
    const uint8_t* pixels = reference.pixels;
    int64_t error = 0;
    for (int64_t k = 0; k < size; k += kSquareStretch) {
      error += squaredDifferences(pixels + k, in + k, std::min<int64_t>(kSquareStretch, size - k));
      // A tie is not abandoned, so a reference equal to the best gets the same score.
      if (error > best) {
        // Worse than the best so far: this reference cannot win.
        error = size * 16384 + best;
        break;
      }
    }
    best = std::min(best, error);
    if (!HasRow(*scores, reference.output)) continue;
    float& score = (*scores)[static_cast<size_t>(reference.output)].score;
    const float candidate = static_cast<float>(most - error);
    // An output may have several references; its best one counts.
    if (candidate > score) score = candidate;
  }
}

void EvaluateMeanPond(MeanPondFilter* filter, std::vector<FilterScore>* scores) {
  const size_t pixels = static_cast<size_t>(std::max(filter->pixelCount, 0));
  for (size_t j = 0; j < filter->answers.size() && j < scores->size(); ++j) {
    const MeanPondAnswer& answer = filter->answers[j];
    // Avoids dividing by 0 and leaves an unseen answer at score 0.
    if (answer.sampleCount == 0) continue;
    const float samples = static_cast<float>(answer.sampleCount);
    const size_t count =
        std::min({pixels, filter->input.size(), answer.sums.size(), answer.weights.size()});
    float distance = 0;
    for (size_t k = 0; k < count; ++k) {
      // The sum divided by the samples is the answer's mean pixel: a sum of 6 over 8 samples is
      // 0.75, so an input of 0.25 with weight 0.01 adds 0.005 to the distance.
      distance += std::fabs(filter->input[k] - answer.sums[k] / samples) * answer.weights[k];
    }
    (*scores)[j].score = 1 - distance;
  }
}

// Scores each output by the average squared distance of its references, so an output with many
// references is not at a disadvantage.
void EvaluateMovement(MovementFilter* filter, std::vector<FilterScore>* scores) {
  const size_t outputs = scores->size();
  std::vector<int64_t> totals(outputs, 0), counts(outputs, 0);
  int64_t mostTotal = 0;
  const std::vector<uint8_t>& in = filter->input;
  for (const MovementReference& reference : filter->references) {
    const std::vector<uint8_t>& bytes = reference.bytes;
    if (bytes.size() < 2 || !HasRow(*scores, reference.output)) continue;
    const size_t pixels = size_t{bytes[0]} * bytes[1];
    // The reference's own width and height decide how many bytes are read, so both buffers must
    // hold that many after the two size bytes.
    if (bytes.size() < 2 + pixels || in.size() < 2 + pixels) continue;
    int64_t distance = 0;
    for (size_t k = 2; k < 2 + pixels; ++k) {
      const int64_t d = int64_t{bytes[k]} - in[k];
      distance += d * d;
    }
    const size_t output = static_cast<size_t>(reference.output);
    totals[output] += distance;
    counts[output] += 1;
    // Totals only grow, so this ends as the largest total of any output, which no average can
    // exceed.
    mostTotal = std::max(mostTotal, totals[output]);
  }
  for (size_t j = 0; j < outputs; ++j) {
    // Totals of 300 over three references and 200 over one give averages 100 and 200. Taken from
    // 300, they score 200 and 100, so the nearer output leads.
    if (counts[j] > 0) (*scores)[j].score = static_cast<float>(mostTotal - totals[j] / counts[j]);
  }
}
