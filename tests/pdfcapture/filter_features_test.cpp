// The inputs each kind of decision filter receives from a filter input:
// their number and order, and values worked out by hand for small windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace filter_features_test {

OCRFilter MakeFilter(int16_t type, int32_t scalingType = 1, int32_t neuralFeed = 0) {
  OCRFilter filter;
  filter.ScalingType = scalingType;
  filter.NeuralFeed = neuralFeed;
  filter.dfilter.reset(new DFilter);
  filter.dfilter->type = type;
  return filter;
}

// A W x H window of recognition grey with an ink box.
FilterInput MakeInput(int16_t W, int16_t H, std::vector<uint8_t> pixels, int16_t left = 0, int16_t top = 0,
                      int16_t right = 0, int16_t bottom = 0) {
  FilterInput input;
  input.width = W;
  input.height = H;
  input.pixels = std::move(pixels);
  input.left = left;
  input.top = top;
  input.right = right;
  input.bottom = bottom;
  return input;
}

FilterInput BlankInput(int16_t W, int16_t H) { return MakeInput(W, H, std::vector<uint8_t>(W * H, 255)); }

void ExpectValues(const std::vector<float>& inputs, size_t first, const std::vector<float>& expected) {
  ASSERT_GE(inputs.size(), first + expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(inputs[first + i], expected[i], 1e-5) << "input " << first + i;
}

TEST(FilterFeatures, CountFollowsTheDecisionFilter) {
  struct Case {
    const char* name;
    int16_t type;
    int32_t scalingType, neuralFeed;
    size_t count;  // for a 6 x 5 window
  };
  const Case cases[] = {
      {"MeanSquare stretched: ink and proportions", kMeanSquareFilter, 0, 0, 30 + 6 + 5},
      {"MeanSquare fitted: ink only", kMeanSquareFilter, 1, 0, 30},
      {"MeanPond always has proportions", kMeanPondFilter, 1, 0, 30 + 6 + 5},
      {"Movement: size and ink", kMovementFilter, 0, 0, 2 + 30},
      {"Mixte: aspect, attributes, pixels", kMixteFilter, 0, 0, 1 + 6 + 30},
      {"Bayesian skeleton features", kBayesianFilter, 0, 0, 1600},
      {"Neural feed 0", kNeuralFilter, 0, 0, 30},
      {"Neural feed 1", kNeuralFilter, 0, 1, 2 + 2 * 5 + 2 * 6 + 5 + 6},
      {"Neural feed 2", kNeuralFilter, 0, 2, 4 + 2 * 5},
      {"Neural feed 3", kNeuralFilter, 0, 3, 5 + 6},
      {"unknown kind reads as neural", 9, 0, 3, 5 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OCRFilter filter = MakeFilter(c.type, c.scalingType, c.neuralFeed);
    EXPECT_EQ(FilterFeatureInputs(filter, BlankInput(6, 5)).size(), c.count);
  }
}

TEST(FilterFeatures, InkValuesAndMovementHeader) {
  const FilterInput input = MakeInput(2, 2, {0, 255, 51, 204});
  ExpectValues(FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 0), input), 0, {1, 0, 0.8f, 0.2f});
  const std::vector<float> movement = FilterFeatureInputs(MakeFilter(kMovementFilter), input);
  ExpectValues(movement, 0, {2, 2, 1, 0, 0.8f, 0.2f});
}

// Stretched glyphs tell the classifier their proportions: the narrower side
// fills its bar to dx/dy (or dy/dx), the last entry taking the fraction.
TEST(FilterFeatures, ProportionBarsOfAStretchedGlyph) {
  struct Case {
    const char* name;
    int16_t right, bottom;  // the ink box from (0, 0)
    std::vector<float> horizontal, vertical;
  };
  // W = H = 10; 9/19 of 10 is 4.7368.
  const float f = 10.0f * 9.0f / 19.0f - 4.0f;
  const Case cases[] = {
      {"tall", 9, 19, {1, 1, 1, 1, f, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"wide", 19, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, f, 0, 0, 0, 0, 0}},
      {"square", 7, 7, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"single pixel counts as square", 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"one column", 0, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterInput input = MakeInput(10, 10, std::vector<uint8_t>(100, 255), 0, 0, c.right, c.bottom);
    for (int16_t type : {kMeanSquareFilter, kMeanPondFilter}) {
      const std::vector<float> inputs = FilterFeatureInputs(MakeFilter(type, 0), input);
      ASSERT_EQ(inputs.size(), 120u);
      ExpectValues(inputs, 100, c.horizontal);
      ExpectValues(inputs, 110, c.vertical);
    }
  }
}

TEST(FilterFeatures, MixteAspectCodeAttributesAndRawPixels) {
  struct Case {
    int16_t right, bottom;
    float aspect;
  };
  const Case cases[] = {{0, 0, 50}, {9, 39, 11}, {39, 9, 89}, {10, 10, 50}, {40, 0, 100}, {0, 40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.right) + " x " + std::to_string(c.bottom));
    FilterInput input = MakeInput(2, 1, {7, 250}, 0, 0, c.right, c.bottom);
    const std::vector<float> inputs = FilterFeatureInputs(MakeFilter(kMixteFilter), input);
    ExpectValues(inputs, 0, {c.aspect, 0, 0, -1, -1, -1, -1, 7, 250});
  }
}

// Feed 1 of a 4 x 3 window:
//   255 255 100 255
//     0 255 255 255
//   255 255 255 255
TEST(FilterFeatures, NeuralFeed1ProfilesAndTransitions) {
  const FilterInput input =
      MakeInput(4, 3, {255, 255, 100, 255, 0, 255, 255, 255, 255, 255, 255, 255}, 1, 0, 2, 2);
  const std::vector<float> inputs = FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 1), input);
  ASSERT_EQ(inputs.size(), 2u + 6 + 8 + 3 + 4);
  const float grey = 100.0f / 255.0f;
  ExpectValues(inputs, 0,
               {
                   0.25f, 0,                                  // dx / (2 dy), then 0
                   (grey + 2) / 4, 0, 0,                      // left profile per row
                   (grey + 1) / 4, 0.75f, 0,                  // right profile per row
                   1.0f / 3, 0, grey / 3, 0,                  // top profile per column
                   1.0f / 3, 0, 2.0f / 3, 0,                  // bottom profile, no grey
                   0.25f, 0.25f, 0,                           // transitions per row
                   0.25f, 0, 0.25f, 0,                        // transitions per column
               });
}

// Transitions switch only on a change of 50 from the reference, which
// follows the lightest pixel while white and the darkest while dark.
TEST(FilterFeatures, NeuralTransitionsHaveAHysteresis) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    float transitions;
  };
  const Case cases[] = {
      {"slow fade darkens at last", {255, 230, 210, 206, 205, 255, 255, 255}, 0.25f},
      {"dark stays dark within 50", {255, 200, 240, 200, 240, 200, 240, 200}, 0.125f},
      {"reference follows the darkest", {255, 100, 60, 105, 115, 255, 255, 255}, 0.25f},
      {"back to white needs 50 above", {255, 200, 251, 200, 255, 255, 255, 255}, 0.5f},
      {"capped at 1", {0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 1},
      {"white throughout", {255, 255, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t W = static_cast<int16_t>(c.row.size());
    const std::vector<float> inputs = FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 1), MakeInput(W, 1, c.row));
    ASSERT_EQ(inputs.size(), 2u + 2 + 2u * W + 1 + W);
    EXPECT_FLOAT_EQ(inputs[2 + 2 + 2 * W], c.transitions);
  }
}

TEST(FilterFeatures, NeuralFeeds2And3OfATwoByTwoWindow) {
  const FilterInput input = MakeInput(2, 2, {0, 255, 255, 255});
  // Quarter means; then per row where half the row's whiteness is used up
  // (0.5 for a white row) and its darkness.
  ExpectValues(FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 2), input), 0, {0, 255, 255, 255, 1, 0.5f, 0.5f, 0});
  // Row sums 255 and 510, column sums the same, over their largest.
  ExpectValues(FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 3), input), 0, {0.5f, 1, 0.5f, 1});
  // An all-black window keeps the divisor at 1.
  ExpectValues(FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 3), MakeInput(2, 2, {0, 0, 0, 0})), 0, {0, 0, 0, 0});
}

// Every counter gives five pairs, (1, 0) while below the counter and
// (0, 1) after.
TEST(FilterFeatures, BayesianSkeletonHistograms) {
  auto expectCounter = [](const std::vector<float>& inputs, size_t first, int counter) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(inputs[first + 2 * k], k < counter ? 1.0f : 0.0f) << "input " << first + 2 * k;
      EXPECT_EQ(inputs[first + 2 * k + 1], k < counter ? 0.0f : 1.0f) << "input " << first + 2 * k + 1;
    }
  };
  auto counterStart = [](int histogram, int count, int r, int c) {
    return static_cast<size_t>(histogram * 800 + ((count * 4 + r) * 4 + c) * 10);
  };

  // Blank: no strokes; the background's skeleton is the whole window, each
  // pixel with its neighbours inside, so zone pixels count 4, except the
  // corner pixel (0, 0) with three.
  {
    const std::vector<float> inputs = FilterFeatureInputs(MakeFilter(kBayesianFilter), BlankInput(20, 20));
    ASSERT_EQ(inputs.size(), 1600u);
    for (int count = 0; count < 5; ++count)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          SCOPED_TRACE("count " + std::to_string(count) + " zone " + std::to_string(r) + "," + std::to_string(c));
          expectCounter(inputs, counterStart(0, count, r, c), 0);
          const int expected = count == 4 ? 5 : count == 3 && r == 0 && c == 0 ? 1 : 0;
          expectCounter(inputs, counterStart(1, count, r, c), expected);
        }
  }
  // A short line in row 2, columns 1 to 4: zone (0, 0) covers columns 0
  // to 4 and holds two ends and two inner pixels; zone (0, 1) starts at
  // column 4 and holds one end.
  {
    std::vector<uint8_t> pixels(400, 255);
    for (int x = 1; x <= 4; ++x) pixels[2 * 20 + x] = 0;
    const std::vector<float> inputs =
        FilterFeatureInputs(MakeFilter(kBayesianFilter), MakeInput(20, 20, pixels, 1, 2, 4, 2));
    ASSERT_EQ(inputs.size(), 1600u);
    expectCounter(inputs, counterStart(0, 1, 0, 0), 2);
    expectCounter(inputs, counterStart(0, 2, 0, 0), 2);
    expectCounter(inputs, counterStart(0, 1, 0, 1), 1);
    expectCounter(inputs, counterStart(0, 2, 0, 1), 0);
    expectCounter(inputs, counterStart(0, 0, 0, 0), 0);
    for (size_t i = 0; i < 1600; i += 2)
      EXPECT_TRUE((inputs[i] == 1 && inputs[i + 1] == 0) || (inputs[i] == 0 && inputs[i + 1] == 1)) << i;
  }
}

TEST(FilterFeatures, BadInputGivesNoInputs) {
  OCRFilter noDecision;
  EXPECT_TRUE(FilterFeatureInputs(noDecision, BlankInput(4, 4)).empty());
  const OCRFilter filter = MakeFilter(kNeuralFilter);
  EXPECT_TRUE(FilterFeatureInputs(filter, MakeInput(4, 4, std::vector<uint8_t>(15, 255))).empty());
  EXPECT_TRUE(FilterFeatureInputs(filter, MakeInput(0, 4, {})).empty());
  EXPECT_TRUE(FilterFeatureInputs(filter, MakeInput(-2, -2, {255, 255, 255, 255})).empty());
  // A one-pixel window is small but valid.
  EXPECT_EQ(FilterFeatureInputs(MakeFilter(kBayesianFilter), BlankInput(1, 1)).size(), 1600u);
  EXPECT_EQ(FilterFeatureInputs(MakeFilter(kNeuralFilter, 0, 2), BlankInput(1, 1)).size(), 6u);
}

}  // namespace filter_features_test
