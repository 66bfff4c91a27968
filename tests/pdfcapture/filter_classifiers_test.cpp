// Scoring a decision filter: the input buffer of each classifier type, the
// sorting and normalising of the scores, and the Bayesian, Neural,
// MeanSquare, MeanPond and Movement classifiers on small records, some read
// from filter files so that the reader and the evaluation agree.
#include "pdfcapture/identification/filter_classifiers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"
#include "tests/pdfcapture/filter_files_test_support.h"

namespace filter_test {
namespace filter_classifiers_test {

// Tests that read a filter through LoadFixture or LoadText use this fixture. Those that build
// their records in code are plain tests.
class FilterClassifiers : public FilterFileTest {};

// The kernel of the Bayesian evaluation, worked out independently.
double Kernel(int a, int x) {
  // Both arguments run from 0 to 1000. Dividing by 1001 keeps d below 1, so the logarithm stays
  // finite even at the widest distance: Kernel(1000, 0) is about -6.2, and equal arguments give 0.
  const double d = std::abs(a - x) / 1001.0;
  return std::log(1 - d * d);
}

float Sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// A one-layer network hands its inputs on as scores.
DFilter PassThroughFilter(int outputs) {
  // The single layer is input and output at once, so the value set for input i comes back as the
  // raw score of output i. This lets the sorting and normalising be tested without a real
  // classifier.
  DFilter d;
  d.type = kNeuralFilter;
  d.outputCount = outputs;
  d.neural.reset(new NeuralFilter);
  d.neural->layers.resize(1);
  d.neural->layers[0].resize(static_cast<size_t>(outputs));
  return d;
}

TEST(FilterScores, SortedBestFirstAndNormalisedToSumOne) {
  struct Case {
    std::vector<float> raw;
    std::vector<int32_t> outputs;
    std::vector<float> scores;
  };
  const Case cases[] = {
      {{1, 3, 0}, {1, 0, 2}, {0.75f, 0.25f, 0}},
      {{0, 0, 0}, {0, 1, 2}, {0, 0, 0}},  // nothing recognised: left as it is
      {{2, 2}, {0, 1}, {0.5f, 0.5f}},
      {{0, 0, 8, 2}, {2, 3, 0, 1}, {0.8f, 0.2f, 0, 0}},
  };
  // For 1, 3, 0 the sum is 4, so output 1 leads with 0.75 and output 0 follows with 0.25. Equal
  // scores keep the order of their output numbers, as the 2, 2 case and the two zeros of the last
  // case show.
  for (const Case& c : cases) {
    DFilter d = PassThroughFilter(static_cast<int>(c.raw.size()));
    ResetDFilterInputs(&d);
    for (size_t i = 0; i < c.raw.size(); ++i)
      SetDFilterInput(&d, static_cast<int32_t>(i), c.raw[i]);
    const std::vector<FilterScore>& table = EvaluateDFilter(&d);
    ASSERT_EQ(table.size(), c.raw.size());
    // The result is the filter's own table and not a copy, so the next evaluation of the same
    // filter overwrites it.
    EXPECT_EQ(&table, &d.scores);
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].output, c.outputs[i]) << c.raw[0] << " row " << i;
      EXPECT_NEAR(table[i].score, c.scores[i], 1e-6) << c.raw[0] << " row " << i;
    }
  }
}

TEST(FilterScores, NoClassifierRecordGivesZeroRows) {
  // The type decides which record is consulted. The table still gets one row for each of the three
  // outputs, numbered in order with score 0, so a caller can read it without a special case.
  DFilter d;
  d.type = kMeanSquareFilter;
  d.outputCount = 3;
  d.neural.reset(new NeuralFilter);  // a record of another type is not used
  ResetDFilterInputs(&d);
  SetDFilterInput(&d, 0, 1);
  const std::vector<FilterScore>& table = EvaluateDFilter(&d);
  ASSERT_EQ(table.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(table[i].output, static_cast<int32_t>(i));
    EXPECT_EQ(table[i].score, 0);
  }
}

// ---- Input buffers ----

TEST(FilterInputs, StoredByClassifierType) {
  DFilter bayes;
  bayes.type = kBayesianFilter;
  bayes.bayesian.reset(new BayesianFilter);
  bayes.bayesian->inputs.resize(3);
  // The reset gives the buffer its size from the record, so it has to come before the first input
  // is set.
  ResetDFilterInputs(&bayes);
  SetDFilterInput(&bayes, 1, 0.25f);
  SetDFilterInput(&bayes, 1, 0.5f);  // added
  SetDFilterInput(&bayes, 3, 1);     // beyond the buffer
  SetDFilterInput(&bayes, -1, 1);
  // The two values for input 1 add up to 0.75. Indexes 3 and -1 fall outside the three inputs and
  // are dropped without disturbing their neighbours.
  EXPECT_EQ(bayes.bayesian->inputValues, (std::vector<float>{0, 0.75f, 0}));
  EXPECT_EQ(bayes.bayesian->inputSet, (std::vector<uint8_t>{0, 1, 0}));
  // Since inputs add up, a second use of the filter must begin with a reset, or the old 0.75 would
  // be counted again.
  ResetDFilterInputs(&bayes);
  EXPECT_EQ(bayes.bayesian->inputValues, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(bayes.bayesian->inputSet, (std::vector<uint8_t>{0, 0, 0}));

  DFilter neural = PassThroughFilter(2);
  neural.neural->layers[0][0].activation = 9;  // as read from the file
  // A network has no separate input buffer: the activations of its first layer hold the inputs.
  // The 9 must be cleared here, or input 0 would end at 9.75.
  ResetDFilterInputs(&neural);
  SetDFilterInput(&neural, 0, 0.5f);
  SetDFilterInput(&neural, 0, 0.25f);
  SetDFilterInput(&neural, 2, 1);
  EXPECT_EQ(neural.neural->layers[0][0].activation, 0.75f);
  EXPECT_EQ(neural.neural->layers[0][1].activation, 0);

  DFilter square;
  square.type = kMeanSquareFilter;
  square.meanSquare.reset(new MeanSquareFilter);
  square.meanSquare->refSize = 3;
  ResetDFilterInputs(&square);
  SetDFilterInput(&square, 0, 1);
  SetDFilterInput(&square, 1, 0.5f);
  SetDFilterInput(&square, 3, 1);
  // Values from 0 to 1 are stored as bytes scaled by 255 with the fraction cut off, so 0.5 becomes
  // 127 and not 128. A reference size of 3 leaves no room for index 3.
  EXPECT_EQ(square.meanSquare->input, (std::vector<uint8_t>{255, 127, 0}));

  DFilter movement;
  movement.type = kMovementFilter;
  movement.movement.reset(new MovementFilter);
  movement.movement->refSize = 4;
  ResetDFilterInputs(&movement);
  SetDFilterInput(&movement, 0, 20);  // the width and height are plain numbers
  SetDFilterInput(&movement, 1, 24);
  SetDFilterInput(&movement, 2, 0.5f);
  SetDFilterInput(&movement, 3, 1);
  SetDFilterInput(&movement, 4, 1);
  // The first two bytes are stored unscaled, so 20 and 24 survive as they are, while the pixels
  // after them are scaled like those of MeanSquare.
  EXPECT_EQ(movement.movement->input, (std::vector<uint8_t>{20, 24, 127, 255}));

  DFilter pond;
  pond.type = kMeanPondFilter;
  pond.meanPond.reset(new MeanPondFilter);
  pond.meanPond->pixelCount = 2;
  ResetDFilterInputs(&pond);
  SetDFilterInput(&pond, 1, 0.3f);
  SetDFilterInput(&pond, 2, 0.3f);
  // This classifier keeps its inputs as floats, so 0.3 is stored without scaling or cutting.
  EXPECT_EQ(pond.meanPond->input, (std::vector<float>{0, 0.3f}));

  DFilter mixte;
  mixte.type = kMixteFilter;
  mixte.inputCount = 30;
  mixte.mixte.reset(new MixteFilter);
  mixte.mixte->width = mixte.mixte->height = 4;
  mixte.mixte->references.resize(1);
  mixte.mixte->references[0].matrix.assign(16, 255);
  ResetDFilterInputs(&mixte);
  // The buffer is smaller than the 30 inputs announced: 16 bytes for the 4 x 4 matrix and 7 for
  // the other values make 23, and index 22 is the last one accepted.
  ASSERT_EQ(mixte.mixte->input.size(), 23u);  // only what the evaluation reads
  SetDFilterInput(&mixte, 0, 50);
  SetDFilterInput(&mixte, 3, -1);  // an unknown flag
  SetDFilterInput(&mixte, 22, 200);
  SetDFilterInput(&mixte, 23, 1);
  EXPECT_EQ(mixte.mixte->input[0], 50);
  // Values go in unscaled as bytes. A -1 therefore has to be read back as a signed byte, while 200
  // needs the unsigned reading.
  EXPECT_EQ(static_cast<int8_t>(mixte.mixte->input[3]), -1);
  EXPECT_EQ(mixte.mixte->input[22], 200);
}

TEST(FilterInputs, HostileSizesAllocateNothing) {
  DFilter mixte;
  mixte.type = kMixteFilter;
  mixte.inputCount = INT32_MAX;
  mixte.mixte.reset(new MixteFilter);
  mixte.mixte->width = mixte.mixte->height = 32000;
  mixte.mixte->references.resize(1);  // announced, never given
  // The announced size is about a thousand million pixels, but the one reference has no matrix to
  // back it. No buffer is made, and setting an input then has nowhere to write and must do
  // nothing.
  ResetDFilterInputs(&mixte);
  EXPECT_TRUE(mixte.mixte->input.empty());
  SetDFilterInput(&mixte, 7, 1);
  EXPECT_EQ(EvaluateDFilter(&mixte).size(), 0u);

  DFilter pond;
  pond.type = kMeanPondFilter;
  pond.outputCount = 1 << 20;
  pond.meanPond.reset(new MeanPondFilter);
  pond.meanPond->pixelCount = 1 << 20;
  // A million answers with a million pixels each would need about 10^12 sums and as many weights.
  // The reset must refuse this product although each factor alone looks acceptable.
  pond.meanPond->answerCount = 1 << 20;
  ResetDFilterInputs(&pond);
  EXPECT_TRUE(pond.meanPond->answers.empty());
}

// ---- Bayesian ----

TEST_F(FilterClassifiers, BayesianFromFileDerivesPriorsAndConditionals) {
  OCRFilter* filter = LoadFixture("bayesian.flt");
  ASSERT_NE(filter, nullptr);
  DFilter* d = filter->dfilter.get();
  ResetDFilterInputs(d);
  SetDFilterInput(d, 0, 1);  // "left" seen, "right" not
  std::vector<FilterScore> raw(2, FilterScore{0, 0});
  // Calling the classifier directly shows the scores before EvaluateDFilter sorts and normalises
  // them.
  EvaluateBayes(d->bayesian.get(), &raw);

  const BayesianFilter& b = *d->bayesian;
  // The record holds counts, and the evaluation derives the tables from them. Probabilities are
  // whole thousandths, cut and not rounded: one sample in 6 gives 166.67 and is stored as 166.
  ASSERT_TRUE(b.derived);
  EXPECT_FLOAT_EQ(b.lnTotal, std::log(10.0f));
  EXPECT_FLOAT_EQ(b.outputs[1].lnCount, std::log(6.0f));
  EXPECT_EQ(b.inputs[0].prior, 400);
  EXPECT_EQ(b.inputs[1].prior, 600);
  EXPECT_EQ(b.inputs[0].conditionals, (std::vector<int32_t>{750, 166}));
  EXPECT_EQ(b.inputs[1].conditionals, (std::vector<int32_t>{375, 750}));

  // Each input adds its kernel for the output's conditional less its kernel for the prior, with
  // 1000 for a seen input and 0 for an unseen one. L0 comes to about 0.67 and L1 to about -1.12,
  // so the raw scores are 1 and about 0.17.
  const double l0 = Kernel(750, 1000) - Kernel(400, 1000) + Kernel(375, 0) - Kernel(600, 0);
  const double l1 = Kernel(166, 1000) - Kernel(400, 1000) + Kernel(750, 0) - Kernel(600, 0);
  const double best = std::max(l0, l1);
  EXPECT_NEAR(raw[0].score, std::exp(l0 - best), 1e-4);
  EXPECT_NEAR(raw[1].score, std::exp(l1 - best), 1e-4);

  const std::vector<FilterScore>& table = EvaluateDFilter(d);
  EXPECT_EQ(table[0].output, 0);  // the sharp
  EXPECT_NEAR(table[0].score + table[1].score, 1, 1e-6);
}

// Ten inputs all seen; output j's conditional q_j sets how far its L lies
// below the best.
DFilter GapBayesFilter(float totalCount, const std::vector<float>& conditionals) {
  DFilter d;
  d.type = kBayesianFilter;
  d.outputCount = static_cast<int32_t>(conditionals.size());
  d.bayesian.reset(new BayesianFilter);
  BayesianFilter& b = *d.bayesian;
  b.totalCount = totalCount;
  // With a count of 1000 per output, an input's count for that output is already its conditional
  // in thousandths: 2 stays 2.
  b.outputs.assign(conditionals.size(), BayesianOutput{"", 1000, 0});
  b.inputs.resize(10);
  for (BayesianInput& input : b.inputs) {
    // The prior is the same for all ten inputs and all outputs, so it cancels when two outputs are
    // compared. Only the conditionals set the gap, multiplied by ten.
    input.count = totalCount / 2;
    input.outputCounts = conditionals;
  }
  return d;
}

TEST(BayesianClassifier, OutputsFortyBelowTheBestScoreZero) {
  DFilter d = GapBayesFilter(10, {1000, 2, 9});
  ResetDFilterInputs(&d);
  for (int k = 0; k < 10; ++k) SetDFilterInput(&d, k, 1);
  std::vector<FilterScore> raw(3, FilterScore{0, 0});
  EvaluateBayes(d.bayesian.get(), &raw);
  // L0 - L1 = -10 ln(1 - (998/1001)^2), about 51; L0 - L2 about 39.
  EXPECT_GT(-10 * Kernel(2, 1000), 50);
  // This and the line before it confirm that the chosen conditionals lie on either side of 40, so
  // the two scores below really test the limit.
  EXPECT_LT(-10 * Kernel(9, 1000), 40);
  EXPECT_FLOAT_EQ(raw[0].score, 1);
  EXPECT_EQ(raw[1].score, 0);
  EXPECT_GT(raw[2].score, 0);
  // The score is about 1e-17, which a float still holds. Comparing logarithms checks it, where an
  // absolute tolerance on the score itself would accept zero.
  EXPECT_NEAR(std::log(raw[2].score), 10 * Kernel(9, 1000), 1e-3);
}

TEST(BayesianClassifier, TotalCountNotAboveZeroGivesNoScores) {
  // The total is a divisor and goes into a logarithm, so neither value can be used. The record
  // must stay underived and the rows must keep score 0.
  for (float total : {0.0f, -5.0f}) {
    DFilter d = GapBayesFilter(total, {1000, 2});
    ResetDFilterInputs(&d);
    SetDFilterInput(&d, 0, 1);
    const std::vector<FilterScore>& table = EvaluateDFilter(&d);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].score, 0) << total;
    EXPECT_EQ(table[1].score, 0) << total;
    EXPECT_FALSE(d.bayesian->derived);
  }
}

TEST(BayesianClassifier, CountsOutsideTheTableStayFinite) {
  // Hostile counts: a zero output count, an input seen more often than N,
  // negative counts and input values far beyond 1.
  DFilter d = GapBayesFilter(10, {1000, 2});
  d.bayesian->outputs[1].count = 0;
  d.bayesian->inputs[0].count = 1e30f;
  d.bayesian->inputs[1].count = -3;
  d.bayesian->inputs[2].outputCounts = {-1e30f, 1e30f};
  ResetDFilterInputs(&d);
  // The inputs are as far out of range as the counts. The kernel is finite only while both of its
  // arguments lie within 0 to 1000, so every number reaching it has to be limited first.
  SetDFilterInput(&d, 0, 1e20f);
  SetDFilterInput(&d, 1, -7);
  const std::vector<FilterScore>& table = EvaluateDFilter(&d);
  for (const FilterScore& row : table) EXPECT_TRUE(std::isfinite(row.score));
  // A count of 1e30 out of 10 is held at 1000 and a negative one at 0. The output with no samples
  // gets conditional 0 in place of a division by zero.
  EXPECT_EQ(d.bayesian->inputs[0].prior, 1000);
  EXPECT_EQ(d.bayesian->inputs[1].prior, 0);
  EXPECT_EQ(d.bayesian->inputs[0].conditionals[1], 0);
}

// ---- Neural ----

TEST_F(FilterClassifiers, NeuralTwoLayersGiveSigmoidsOfTheWeightedSums) {
  OCRFilter* filter = LoadFixture("neural.flt");
  ASSERT_NE(filter, nullptr);
  DFilter* d = filter->dfilter.get();
  // Weights 0.1 -0.2 0.3 and 0.4 0.5 -0.6; biases of the outputs 0.25, -0.25, 0.
  const float expected[3] = {Sigmoid(1 * 0.1f + 0.5f * 0.4f + 0.25f),
                             Sigmoid(1 * -0.2f + 0.5f * 0.5f - 0.25f),
                             Sigmoid(1 * 0.3f + 0.5f * -0.6f)};
  for (int run = 0; run < 2; ++run) {  // the hidden sums start again each time
    ResetDFilterInputs(d);
    SetDFilterInput(d, 0, 1);
    SetDFilterInput(d, 1, 0.5f);
    std::vector<FilterScore> raw(3, FilterScore{0, 0});
    EvaluateNeural(d->neural.get(), &raw);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(raw[j].score, expected[j], 1e-6) << run << " " << j;
  }

  // The direct calls above bypass sorting. Here the order becomes 0, 2, 1, and division by the sum
  // of about 1.584 turns 0.634 into 0.400.
  ResetDFilterInputs(d);
  SetDFilterInput(d, 0, 1);
  SetDFilterInput(d, 1, 0.5f);
  const std::vector<FilterScore>& table = EvaluateDFilter(d);
  const float sum = expected[0] + expected[1] + expected[2];
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].output, 0);
  EXPECT_EQ(table[1].output, 2);
  EXPECT_EQ(table[2].output, 1);
  EXPECT_NEAR(table[0].score, expected[0] / sum, 1e-6);
  EXPECT_NEAR(table[2].score, expected[1] / sum, 1e-6);
}

// ---- MeanSquare ----

TEST_F(FilterClassifiers, MeanSquareScoresFromTheFile) {
  OCRFilter* filter = LoadFixture("meansquare.flt");
  ASSERT_NE(filter, nullptr);
  DFilter* d = filter->dfilter.get();
  // References: output 0 (0 255 255 0), output 1 (255 0 0 255), output 1 (0 0 0 0).
  struct Case {
    float input[4];
    float raw[2];
  };
  const Case cases[] = {
      // An exact match scores S x 65536; the second reference stops early
      // and gets S x 65536 - (S x 16384 + 0).
      {{0, 1, 1, 0}, {262144, 196608}},
      // No early stop: 262144 - 2 x 65025 for both, then the exact match.
      {{0, 0, 0, 0}, {132094, 262144}},
  };
  // With four pixels the best score is 4 x 65536 = 262144, and an early stop after an exact match
  // gives 262144 - 65536 = 196608. In the second case the first two errors are equal, and a tie
  // does not stop early. Output 1 keeps the better of its two references.
  for (const Case& c : cases) {
    ResetDFilterInputs(d);
    for (int k = 0; k < 4; ++k) SetDFilterInput(d, k, c.input[k]);
    std::vector<FilterScore> raw(2, FilterScore{0, 0});
    EvaluateMeanSquare(d->meanSquare.get(), &raw);
    // Exact comparison works because the scores are whole numbers small enough for a float to hold
    // without rounding.
    EXPECT_EQ(raw[0].score, c.raw[0]) << c.input[0] << c.input[1];
    EXPECT_EQ(raw[1].score, c.raw[1]) << c.input[0] << c.input[1];
  }

  ResetDFilterInputs(d);
  for (int k = 0; k < 4; ++k) SetDFilterInput(d, k, k == 1 || k == 2 ? 1.0f : 0.0f);
  const std::vector<FilterScore>& table = EvaluateDFilter(d);
  EXPECT_EQ(table[0].output, 0);
  // The raw scores 262144 and 196608 stand as 1 to 0.75, so the first row gets 1 / 1.75.
  EXPECT_NEAR(table[0].score, 1 / 1.75f, 1e-6);
  EXPECT_EQ(filter->outputs[static_cast<size_t>(table[0].output)].code, 120);
}

// Glyph-sized inputs: every reference's score against the sum of squared
// differences taken pixel by pixel, with the early stop when a reference is
// already worse than the best before it (then S x 65536 - (S x 16384 +
// best)), for sizes around the vector width and the stretch between checks.
TEST(MeanSquareClassifier, LargeInputsScoreAsThePixelByPixelSum) {
  // The fixed seed makes a failure repeatable, with the same pixels on each run.
  std::mt19937 random(7);
  for (int size : {1, 15, 16, 17, 255, 256, 257, 1000, 1024}) {
    MeanSquareFilter filter;
    filter.refSize = size;
    filter.input.resize(static_cast<size_t>(size));
    for (uint8_t& x : filter.input) x = static_cast<uint8_t>(random() % 256);
    // Near copies of the input, then far ones: the far ones stop early,
    // some in the middle of a stretch; the all-255 one is the worst case.
    const int noises[] = {3, 0, 40, 255, 10, 120};
    // The pixels of all six references lie one after another in this block, so the pointer simply
    // runs on from one reference to the next.
    uint8_t* pixels = MakeMeanSquareReferences(&filter, 6);
    for (int r = 0; r < 6; ++r) {
      filter.references[static_cast<size_t>(r)].output = r;
      for (int k = 0; k < size; ++k) {
        const int x = filter.input[static_cast<size_t>(k)];
        // A noise of 255 sends the pixel to the far end of the range, at least 128 away. Other
        // values shift it by -n to n: for 3 the remainder of 7 gives 0 to 6, less 3. The clamp
        // below keeps the result a byte.
        const int moved = noises[r] == 255 ? (x < 128 ? 255 : 0)
                                           : x + static_cast<int>(random() % (2 * noises[r] + 1)) - noises[r];
        *pixels++ = static_cast<uint8_t>(std::clamp(moved, 0, 255));
      }
    }
    std::vector<float> expected;
    const int64_t most = int64_t{size} * 65536;
    // The starting value is above the largest possible error, 65025 per pixel, so the first
    // reference is summed to the end.
    int64_t best = most;
    for (const MeanSquareReference& reference : filter.references) {
      int64_t error = 0;
      for (int k = 0; k < size; ++k) {
        const int64_t d = int64_t{reference.pixels[k]} - filter.input[static_cast<size_t>(k)];
        error += d * d;
      }
      // A stopped reference gets a fixed penalty above the best, not its true error. The score
      // therefore does not depend on the pixel at which the evaluation gave up.
      if (error > best) error = int64_t{size} * 16384 + best;
      best = std::min(best, error);
      // The subtraction is done in whole numbers and converted once. At size 1024 the scores can
      // exceed what a float holds exactly, so the rounding has to happen at the same point for the
      // comparison to be exact.
      expected.push_back(static_cast<float>(most - error));
    }
    // The rows start far below a real score, so a row that the evaluation leaves untouched is
    // noticed. Each reference has its own output, which keeps the six scores apart.
    std::vector<FilterScore> raw(6, FilterScore{0, -1e30f});
    EvaluateMeanSquare(&filter, &raw);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(raw[static_cast<size_t>(r)].score, expected[static_cast<size_t>(r)]) << size << " " << r;
  }
}

// ---- MeanPond ----

TEST_F(FilterClassifiers, MeanPondWeighsTheDistanceToEachMean) {
  OCRFilter* filter = LoadFixture("meanpond.flt");
  ASSERT_NE(filter, nullptr);
  DFilter* d = filter->dfilter.get();
  // Answer 0: n 5, sums 100 200, weights 0.5 1; answer 1: n 7, sums 700 0,
  // weights 1 0.25.
  ResetDFilterInputs(d);
  SetDFilterInput(d, 0, 20);
  SetDFilterInput(d, 1, 42);
  std::vector<FilterScore> raw(2, FilterScore{0, 0});
  EvaluateMeanPond(d->meanPond.get(), &raw);
  // The means of answer 0 are 100 / 5 = 20 and 200 / 5 = 40, so the distances are 0 and 2 and the
  // score is -1. Answer 1 has means 100 and 0 and ends at -89.5: raw scores may be negative.
  EXPECT_FLOAT_EQ(raw[0].score, 1 - (0 * 0.5f + 2 * 1.0f));
  EXPECT_FLOAT_EQ(raw[1].score, 1 - (80 * 1.0f + 42 * 0.25f));
}

TEST_F(FilterClassifiers, MeanPondWithoutReferenceDataStartsUnseen) {
  OCRFilter* filter = LoadText(
      "FilterBegin DFilterBegin DFilterType 3 DFilterOutput 2 MeanPondFilterStart "
      "MeanPondNbPix 4 MeanPondNbAnswers 2 MeanPondFilterEnd DFilterEnd "
      "FilterOutput 2 \"a\" 97 \"\" \"b\" 98 \"\" FilterEnd");
  ASSERT_NE(filter, nullptr);
  DFilter* d = filter->dfilter.get();
  // The reader leaves the answers out when the file gives no data, and the reset creates them. The
  // weights start at 1 / 4 for the four pixels, and the sample count of 0 rules out forming a
  // mean.
  EXPECT_TRUE(d->meanPond->answers.empty());
  ResetDFilterInputs(d);
  ASSERT_EQ(d->meanPond->answers.size(), 2u);
  for (const MeanPondAnswer& answer : d->meanPond->answers) {
    EXPECT_EQ(answer.sampleCount, 0);
    EXPECT_EQ(answer.sums, (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(answer.weights, (std::vector<float>(4, 0.25f)));
  }
  SetDFilterInput(d, 0, 1);
  const std::vector<FilterScore>& table = EvaluateDFilter(d);  // no samples: no score, no NaN
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].score, 0);
  EXPECT_EQ(table[1].score, 0);
}

// ---- Movement ----

TEST(MovementClassifier, OutputsScoreTheLargestTotalLessTheirMeanDistance) {
  DFilter d;
  d.type = kMovementFilter;
  d.outputCount = 3;
  d.movement.reset(new MovementFilter);
  // A record is the width and height, then one byte for each of the two pixels and four bytes of
  // weight for each, 12 in all.
  d.movement->refSize = 2 + 5 * 2;
  auto reference = [](int32_t output, uint8_t a, uint8_t b) {
    // 2 x 1 pixels, then weights that must not be applied.
    return MovementReference{output, {2, 1, a, b, 0, 0, 0x20, 0x41, 0, 0, 0x20, 0x41}};
  };
  d.movement->references = {reference(0, 10, 20), reference(0, 30, 20), reference(1, 0, 0)};
  ResetDFilterInputs(&d);
  // The bytes are written directly, after the reset has prepared the buffer; SetDFilterInput would
  // scale the pixels by 255.
  d.movement->input = {2, 1, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<FilterScore> raw(3, FilterScore{0, 0});
  EvaluateMovement(d.movement.get(), &raw);
  // Distances 0 and 400 for output 0, 500 for output 1: the largest total is
  // 500; output 2 has no reference.
  EXPECT_EQ(raw[0].score, 500 - 400 / 2);
  EXPECT_EQ(raw[1].score, 0);
  EXPECT_EQ(raw[2].score, 0);
}

// ---- Hostile records ----

TEST(FilterClassifierSafety, OutputNumbersWithoutARowAreSkipped) {
  // Records built in code, beyond what the reader lets through.
  DFilter square;
  square.type = kMeanSquareFilter;
  square.outputCount = 1;
  square.meanSquare.reset(new MeanSquareFilter);
  square.meanSquare->refSize = 2;
  // With one output only row 0 exists, so references to outputs 5 and -1 would write outside the
  // table.
  const int32_t outputs[] = {5, -1, 0, 0};
  const uint8_t pixels[] = {0, 0, 0, 0, 255, 255, 1, 1};
  std::copy(std::begin(pixels), std::end(pixels), MakeMeanSquareReferences(square.meanSquare.get(), 4));
  for (size_t i = 0; i < 4; ++i) square.meanSquare->references[i].output = outputs[i];
  square.meanSquare->references[3].pixels = nullptr;  // a reference without pixels is passed over
  ResetDFilterInputs(&square);
  const std::vector<FilterScore>& squareScores = EvaluateDFilter(&square);
  ASSERT_EQ(squareScores.size(), 1u);
  // Only the third reference can score for row 0. Its raw score is above zero, and a single
  // positive row normalises to 1 whatever its size.
  EXPECT_EQ(squareScores[0].score, 1);

  DFilter movement;
  movement.type = kMovementFilter;
  movement.outputCount = 1;
  movement.movement.reset(new MovementFilter);
  movement.movement->refSize = 7;
  // The first two name outputs without a row. The third claims 200 x 200 pixels in three bytes,
  // and the last has not even a size, so the bytes present must be compared with what the header
  // claims.
  movement.movement->references = {
      {-1, {1, 1, 0, 0, 0, 0, 0}}, {1, {1, 1, 0, 0, 0, 0, 0}}, {0, {200, 200, 0}}, {0, {}}};
  ResetDFilterInputs(&movement);
  EXPECT_EQ(EvaluateDFilter(&movement)[0].score, 0);

  DFilter neural = PassThroughFilter(4);
  neural.outputCount = 2;  // more neurons than outputs
  // The last layer has six neurons for two rows, and no weights were given between the layers. The
  // table keeps the filter's output count and the surplus is ignored.
  neural.neural->layers.push_back(std::vector<NeuralNeuron>(6));
  ResetDFilterInputs(&neural);
  EXPECT_EQ(EvaluateDFilter(&neural).size(), 2u);

  DFilter bayes = GapBayesFilter(10, {1000, 2, 9});
  bayes.outputCount = 1;  // the record has three outputs
  ResetDFilterInputs(&bayes);
  EXPECT_EQ(EvaluateDFilter(&bayes).size(), 1u);

  DFilter pond;
  pond.type = kMeanPondFilter;
  pond.outputCount = 1;
  pond.meanPond.reset(new MeanPondFilter);
  pond.meanPond->pixelCount = 3;
  // The first answer has one sum for three pixels, the second neither sums nor weights. The pixel
  // count alone must not be used to index these rows.
  pond.meanPond->answers = {{2, {1}, {1, 1, 1}}, {1, {}, {}}};  // short rows
  ResetDFilterInputs(&pond);
  EXPECT_EQ(EvaluateDFilter(&pond).size(), 1u);
}

TEST(FilterClassifierSafety, OverflowingValuesGiveNoNaNScores) {
  DFilter pond;
  pond.type = kMeanPondFilter;
  pond.outputCount = 2;
  pond.meanPond.reset(new MeanPondFilter);
  pond.meanPond->pixelCount = 2;
  // These values are close to the largest float, so the difference between input and mean already
  // overflows to infinity, where a further subtraction or division could give NaN. The second
  // answer has a negative sample count as its own edge case.
  pond.meanPond->answers = {{1, {3e38f, -3e38f}, {3e38f, 3e38f}}, {-1, {1, 1}, {1, 1}}};
  ResetDFilterInputs(&pond);
  SetDFilterInput(&pond, 0, -3e38f);
  SetDFilterInput(&pond, 1, 3e38f);
  for (const FilterScore& row : EvaluateDFilter(&pond)) EXPECT_FALSE(std::isnan(row.score));
}

TEST_F(FilterClassifiers, DamagedFilterFilesEvaluateSafely) {
  // Whatever the reader lets through, the evaluation stays inside its
  // buffers and gives finite scores.
  const char* names[] = {"bayesian.flt", "neural.flt",   "meansquare.flt",
                         "meanpond.flt", "movement.flt", "mixte.flt"};
  const char* replacements[] = {"0", "-1", "7", "99999", "1e30", "-0.5", "255", "2147483647"};
  std::mt19937 random(15);
  int evaluated = 0;
  for (const char* name : names) {
    std::ifstream in(FixturePath(name));
    std::stringstream text;
    text << in.rdbuf();
    const std::string original = text.str();
    ASSERT_FALSE(original.empty()) << name;
    for (int round = 0; round < 100; ++round) {
      std::string damaged = original;
      // Two edits per round can combine, such as a changed size together with a changed value,
      // which a single replacement would not reach.
      for (int edit = 0; edit < 2; ++edit) {
        // Replace one number of the file.
        size_t at = random() % damaged.size();
        while (at < damaged.size() && !std::isdigit(static_cast<unsigned char>(damaged[at]))) ++at;
        // The search only runs forward, so a start after the last digit finds nothing and this
        // edit is skipped.
        if (at >= damaged.size()) continue;
        size_t end = at;
        while (end < damaged.size() &&
               (std::isdigit(static_cast<unsigned char>(damaged[end])) || damaged[end] == '.'))
          ++end;
        // The decimal point is replaced with its number but a preceding sign stays, so a negative
        // number given "-1" ends up with two signs. Such text also tests the reader.
        damaged.replace(at, end - at, replacements[random() % 8]);
      }
      OCRFilter* filter = LoadText(damaged);
      // A file the reader refuses leaves nothing to evaluate and does not count towards the total
      // checked at the end.
      if (!filter || !filter->dfilter) continue;
      DFilter* d = filter->dfilter.get();
      ++evaluated;
      // The second run uses buffers and derived tables left by the first, so damage done by an
      // evaluation to its own record would show here.
      for (int run = 0; run < 2; ++run) {
        ResetDFilterInputs(d);
        // The indexes pass both ends of small input buffers, and the values from index 0 on run
        // from 0 to 1 in steps of a sixth.
        for (int32_t i = -1; i < 40; ++i) SetDFilterInput(d, i, static_cast<float>(i % 7) / 6.0f);
        const std::vector<FilterScore>& table = EvaluateDFilter(d);
        for (const FilterScore& row : table) {
          ASSERT_TRUE(std::isfinite(row.score)) << name << " round " << round;
          // Callers use the output number as an index into the filter's outputs, so it must stay
          // in range even when the scores mean nothing.
          ASSERT_GE(row.output, 0);
          ASSERT_LT(row.output, d->outputCount);
        }
      }
    }
  }
  // Out of 600 rounds more than 60 must reach the evaluation. Without this check the test would
  // also pass if the reader refused all the damaged files.
  EXPECT_GT(evaluated, 60);  // enough damage gets past the reader
}

}  // namespace filter_classifiers_test
}  // namespace filter_test
