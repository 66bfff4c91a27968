// Trained filter files: the keyed text that describes a glyph classifier
// (its window, its decision filter of one of six kinds and the table of its
// outputs) read into an OCRFilter record. Filters come from training done
// outside the program; the program only reads them, and treats the file as
// untrusted: every count is checked against what is left of the file before
// anything is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kinds of decision filter.
constexpr int16_t kBayesianFilter = 0;
constexpr int16_t kNeuralFilter = 1;
constexpr int16_t kMeanSquareFilter = 2;
constexpr int16_t kMeanPondFilter = 3;
constexpr int16_t kMovementFilter = 4;
constexpr int16_t kMixteFilter = 5;

// Strings of a filter file keep at most this many characters.
constexpr int kFilterStringMax = 254;

struct BayesianInput {
  std::string name;
  float count = 0;
  std::vector<float> outputCounts;  // one per output of the decision filter
  // Derived at the first evaluation: ln(count), the prior p and, per output,
  // the conditional q, both in thousandths (0 to 1000).
  float lnCount = 0;
  int32_t prior = 0;
  std::vector<int32_t> conditionals;
};
struct BayesianOutput {
  std::string name;
  float count = 0;
  float lnCount = 0;  // derived
};
struct BayesianFilter {
  std::string name;
  float totalCount = 0;  // N
  std::vector<BayesianInput> inputs;
  std::vector<BayesianOutput> outputs;
  bool derived = false;  // the values below and in the inputs and outputs are made
  float lnTotal = 0;
  // The input buffer: per input its value and whether it was set.
  std::vector<float> inputValues;
  std::vector<uint8_t> inputSet;
};

struct NeuralNeuron {
  float activation = 0;  // in the first layer, the input
  float bias = 0;
  std::vector<float> weights;  // one per neuron of the next layer; none in the last
};
struct NeuralFilter {
  std::string name;
  std::vector<std::vector<NeuralNeuron>> layers;
};

struct MeanSquareReference {
  int32_t output = 0;
  const uint8_t* pixels = nullptr;  // refSize of them, in the filter's block
};
struct MeanSquareFilter {
  MeanSquareFilter() = default;
  // The references point into the block: a copy would point into another's.
  MeanSquareFilter(const MeanSquareFilter&) = delete;
  MeanSquareFilter& operator=(const MeanSquareFilter&) = delete;

  std::string name;
  int32_t refSize = 0;  // S, the number of inputs
  // Every reference's pixels, one reference after another: thousands of
  // references in one allocation rather than one each.
  std::unique_ptr<uint8_t[]> referenceBlock;
  std::vector<MeanSquareReference> references;
  std::vector<uint8_t> input;  // S bytes
};
// Makes `count` references of refSize pixels in a new block of the filter,
// in place of any it had, each of output 0 and viewing its own pixels in the
// block; returns the block, whose pixels the caller writes (they are left
// as they come).
uint8_t* MakeMeanSquareReferences(MeanSquareFilter* filter, size_t count);

struct MeanPondAnswer {  // its position is its output number
  int32_t sampleCount = 0;
  std::vector<float> sums;     // pixelCount of them
  std::vector<float> weights;  // pixelCount of them
};
struct MeanPondFilter {
  std::string name;
  int32_t totalCount = 0;  // read, not used
  int32_t pixelCount = 0;  // P
  int32_t answerCount = 0; // A, as announced; answers stays empty without reference data
  std::vector<MeanPondAnswer> answers;
  std::vector<float> input;  // P values
};

// A movement reference's bytes: width w, height h, w × h pixels, then w × h
// weights as little-endian 32-bit floats.
struct MovementReference {
  int32_t output = 0;
  std::vector<uint8_t> bytes;
};
struct MovementFilter {
  std::string name;
  int32_t refSize = 0;  // S = 2 + 5 × w × h
  std::vector<MovementReference> references;
  std::vector<uint8_t> input;  // S bytes: width, height, pixels
};

// What the evaluation derives from a reference on first use and keeps.
struct MixteForms {
  bool coarseMade = false;  // zone means and profile table
  int32_t zoneMeans[16] = {};
  // Per row and then per column: its mean, its first ink position and its
  // distance after the last one, both scaled to 0 to 255.
  std::vector<int32_t> profileMeans, profileFirsts, profileLasts;
  bool fineMade = false;  // nearest-ink map and stroke fractions
  std::vector<uint8_t> nearestInk;  // dx low nibble, dy high nibble; 0x88 none within 7
  float strokes[4] = {};  // shares of skeleton pixels continuing up-left, up-right, up, left
};

struct MixteReference {
  int32_t output = 0;
  int16_t font = 0;
  int16_t face = 0;
  int16_t aspect = 0;  // 0 to 100
  // -1 unknown, 0 no, 1 yes
  int8_t isAccent = 0;
  int8_t isPunctuation = 0;
  int8_t isAscent = 0;
  int8_t isDescent = 0;
  std::vector<uint8_t> matrix;    // width × height grey pixels, empty when not given
  std::vector<uint8_t> skeleton;  // width × height, 0 skeleton, 255 background
  MixteForms forms;
};
struct MixteFilter {
  std::string name;
  int16_t width = 0;
  int16_t height = 0;
  std::vector<MixteReference> references;
  // DFilterInput bytes at most: aspect code, six glyph attributes, then the
  // width × height pixels.
  std::vector<uint8_t> input;
};

struct FilterScore {
  int32_t output;
  float score;
};

struct DFilter {
  int16_t type = 0;
  std::string name;
  int32_t inputCount = 0;   // DFilterInput
  int32_t outputCount = 0;  // DFilterOutput
  // The classifier record of each kind, present when its block was read.
  std::unique_ptr<BayesianFilter> bayesian;
  std::unique_ptr<NeuralFilter> neural;
  std::unique_ptr<MeanSquareFilter> meanSquare;
  std::unique_ptr<MeanPondFilter> meanPond;
  std::unique_ptr<MovementFilter> movement;
  std::unique_ptr<MixteFilter> mixte;
  std::vector<FilterScore> scores;  // filled by the evaluation
};

struct FilterOutputRow {
  std::string name;  // empty: no name
  int16_t code = 0;  // the symbol code or character this output stands for
  uint8_t flags[4] = {0, 0, 0, 0};  // 0, 1, or 255 for anything else
  uint8_t kind = 0;                 // S 0, N 1, B 2, else 255
  uint8_t group = 0;                // R 0, B 1, I 2, A 3, else 255
};

struct OCRFilter {
  std::string FilterName;
  std::string FilterVersion;
  std::string FilterBuild;
  std::string FilterDate;
  std::string FilterTime;
  int32_t FilterType = 0;
  int32_t ScalingType = 0;  // 1 keeps the glyph's aspect ratio in the window
  int32_t NeuralFeed = 0;   // 0 to 3
  int16_t windowWidth = 0;  // W
  int16_t windowHeight = 0; // H
  std::unique_ptr<DFilter> dfilter;
  std::vector<FilterOutputRow> outputs;
};

// Reads the filter file in the current folder. Null when it cannot be
// opened (nothing is shown: the caller tells the user), or when it is
// damaged: then the alert "Filter file \"%s\": %s" names the fault.
OCRFilter* LoadOCRFilter(const char* fileName);
void FreeOCRFilter(OCRFilter* filter);
