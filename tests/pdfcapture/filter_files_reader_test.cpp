// Reading filter files: the header keys, the output-table letters, blocks
// given twice, and each of the six classifier records from a small file.
#include <cstring>

#include "tests/pdfcapture/filter_files_test_support.h"

namespace filter_test {
namespace filter_files_reader_test {

// The tests hand filter text, written inline or stored as a fixture file, to the loader and
// compare the record that comes back field by field. Inline text goes through a temporary file
// first, so both routes use the same LoadOCRFilter. The base fixture keeps every record that
// LoadText and LoadFixture return and frees it in TearDown, so the pointers used here are borrowed
// and must not be freed. Alerts are captured and cleared before each test, which lets a failed
// load print the loader's first message.
class FilterFileReader : public FilterFileTest {};

TEST_F(FilterFileReader, WindowSizeFromItsKeys) {
  OCRFilter* filter = LoadText("FilterBegin FilterWindowWidth 20 FilterWindowHeight 24 FilterEnd");
  // A fatal assertion leaves the test at once, so the lines below never dereference a null record.
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->windowWidth, 20);
  EXPECT_EQ(filter->windowHeight, 24);
  // The text opens no DFilterBegin block, so the classifier record stays null.
  EXPECT_EQ(filter->dfilter, nullptr);
  EXPECT_TRUE(Alerts().empty());
}

// The letters are read by position: four flags, then kind, then group. In "0110SR" the flags are
// 0, 1, 1, 0, S gives kind 0 and R gives group 0. In "xx1?NA" both x and ? give 255, N gives kind
// 1 and A gives group 3. In "1B" the B stands in a flag's place, so it counts as unknown and not
// as kind 2.
TEST_F(FilterFileReader, OutputRowLettersDecoded) {
  OCRFilter* filter = LoadText(
      "FilterBegin FilterOutput 4\n"
      " \"Sharp\" 35 \"0110SR\"\n"
      " \"\" 65 \"xx1?NA\"\n"
      " \"Short\" -7 \"1B\"\n"
      " \"Rest\" 32767 \"0000BI\" FilterEnd");
  ASSERT_NE(filter, nullptr);
  struct Row {
    const char* name;
    int16_t code;
    uint8_t flags[4];
    uint8_t kind, group;
  };
  const Row expected[] = {
      {"Sharp", 35, {0, 1, 1, 0}, 0, 0},
      {"", 65, {255, 255, 1, 255}, 1, 3},
      {"Short", -7, {1, 255, 255, 255}, 255, 255},  // missing letters are unknown
      {"Rest", 32767, {0, 0, 0, 0}, 2, 2},
  };
  ASSERT_EQ(filter->outputs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const FilterOutputRow& row = filter->outputs[i];
    EXPECT_EQ(row.name, expected[i].name) << i;
    EXPECT_EQ(row.code, expected[i].code) << i;
    for (int f = 0; f < 4; ++f) EXPECT_EQ(row.flags[f], expected[i].flags[f]) << i << " " << f;
    EXPECT_EQ(row.kind, expected[i].kind) << i;
    EXPECT_EQ(row.group, expected[i].group) << i;
  }
}

TEST_F(FilterFileReader, SecondBlockReplacesOnlyWhatItGives) {
  OCRFilter* filter = LoadText(
      "FilterBegin FilterName \"first\" FilterVersion \"1.0\" FilterWindowWidth 20 "
      "FilterOutput 1 \"a\" 97 \"000000\" FilterEnd\n"
      "FilterBegin FilterName \"second\" FilterWindowHeight 24 "
      "FilterOutput 2 \"b\" 98 \"000000\" \"c\" 99 \"000000\" FilterEnd\n");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FilterName, "second");
  // Only the first block gives a version and a width, so both survive the second block.
  EXPECT_EQ(filter->FilterVersion, "1.0");
  EXPECT_EQ(filter->windowWidth, 20);
  EXPECT_EQ(filter->windowHeight, 24);
  // An output table is replaced whole, not appended to: one row followed by a table of two leaves
  // two rows, and row 0 now has code 98 instead of 97.
  ASSERT_EQ(filter->outputs.size(), 2u);
  EXPECT_EQ(filter->outputs[0].code, 98);
}

TEST_F(FilterFileReader, UnknownKeysAndTextOutsideBlocksSkipped) {
  // An unknown key must be passed over together with its value, 300 or "x", without swallowing the
  // known key that follows it.
  OCRFilter* filter = LoadText(
      "Comment words here FilterBegin TrainedOn 300 FilterType 4 NewKey \"x\" "
      "ScalingType 1 FilterEnd trailing");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FilterType, 4);
  EXPECT_EQ(filter->ScalingType, 1);
}

TEST_F(FilterFileReader, StringsKeepTheirFirst254Characters) {
  std::string longName(600, 'n');
  // FilterDate follows the long name to show that the 346 characters cut off are still consumed up
  // to the closing quote; otherwise they would be read as keys.
  OCRFilter* filter =
      LoadText("FilterBegin FilterName \"" + longName + "\" FilterDate \"d\" FilterEnd");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FilterName, std::string(254, 'n'));
  EXPECT_EQ(filter->FilterDate, "d");
}

TEST_F(FilterFileReader, MissingFileGivesNullWithoutAlert) {
  // A path that cannot be opened is told apart from malformed text, which also gives null but
  // raises an alert.
  EXPECT_EQ(LoadOCRFilter("/nonexistent/korvalin/MusicSymbols.flt"), nullptr);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(FilterFileReader, Bayesian) {
  OCRFilter* filter = LoadFixture("bayesian.flt");
  // The emptiness check comes first because indexing an empty alert list is undefined.
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  EXPECT_EQ(filter->FilterName, "Small Bayesian");
  EXPECT_EQ(filter->FilterBuild, "7");
  EXPECT_EQ(filter->FilterTime, "10:00");
  ASSERT_NE(filter->dfilter, nullptr);
  const DFilter& d = *filter->dfilter;
  EXPECT_EQ(d.type, kBayesianFilter);
  EXPECT_EQ(d.name, "Bayes");
  ASSERT_NE(d.bayesian, nullptr);
  EXPECT_FLOAT_EQ(d.bayesian->totalCount, 10);
  ASSERT_EQ(d.bayesian->inputs.size(), 2u);
  EXPECT_EQ(d.bayesian->inputs[1].name, "right");
  EXPECT_FLOAT_EQ(d.bayesian->inputs[1].count, 6);
  ASSERT_EQ(d.bayesian->inputs[1].outputCounts.size(), 2u);
  // The counts per output add up to the count of their input: 1.5 + 4.5 = 6.
  EXPECT_FLOAT_EQ(d.bayesian->inputs[1].outputCounts[0], 1.5f);
  EXPECT_FLOAT_EQ(d.bayesian->inputs[1].outputCounts[1], 4.5f);
  ASSERT_EQ(d.bayesian->outputs.size(), 2u);
  EXPECT_EQ(d.bayesian->outputs[0].name, "sharp");
  EXPECT_FLOAT_EQ(d.bayesian->outputs[1].count, 6);
}

TEST_F(FilterFileReader, Neural) {
  OCRFilter* filter = LoadFixture("neural.flt");
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  EXPECT_EQ(filter->NeuralFeed, 2);
  const NeuralFilter* neural = filter->dfilter->neural.get();
  ASSERT_NE(neural, nullptr);
  ASSERT_EQ(neural->layers.size(), 2u);
  ASSERT_EQ(neural->layers[0].size(), 2u);
  ASSERT_EQ(neural->layers[1].size(), 3u);
  const NeuralNeuron& second = neural->layers[0][1];
  EXPECT_FLOAT_EQ(second.activation, 1);
  EXPECT_FLOAT_EQ(second.bias, -0.5f);
  // A neuron holds one weight for each neuron of the next layer, hence three here, the size of
  // layer 1.
  ASSERT_EQ(second.weights.size(), 3u);
  EXPECT_FLOAT_EQ(second.weights[2], -0.6f);
  EXPECT_TRUE(neural->layers[1][1].weights.empty());  // the last layer has no weights
  EXPECT_FLOAT_EQ(neural->layers[1][1].bias, -0.25f);
}

TEST_F(FilterFileReader, MeanSquare) {
  OCRFilter* filter = LoadFixture("meansquare.flt");
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  const MeanSquareFilter* ms = filter->dfilter->meanSquare.get();
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->refSize, 4);
  ASSERT_EQ(ms->references.size(), 3u);
  EXPECT_EQ(ms->references[1].output, 1);
  // The pixels are a bare pointer without a length, so refSize, 4 here, tells how many bytes to
  // copy for the comparison.
  EXPECT_EQ(std::vector<uint8_t>(ms->references[1].pixels, ms->references[1].pixels + 4),
            (std::vector<uint8_t>{255, 0, 0, 255}));
  // A row with an empty name still takes its place in the table, so code 121 stays at index 1.
  EXPECT_TRUE(filter->outputs[0].name.empty());
  EXPECT_EQ(filter->outputs[1].code, 121);
}

TEST_F(FilterFileReader, MeanPond) {
  OCRFilter* filter = LoadFixture("meanpond.flt");
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  const MeanPondFilter* mp = filter->dfilter->meanPond.get();
  ASSERT_NE(mp, nullptr);
  EXPECT_EQ(mp->totalCount, 12);
  EXPECT_EQ(mp->pixelCount, 2);
  ASSERT_EQ(mp->answers.size(), 2u);
  EXPECT_EQ(mp->answers[1].sampleCount, 7);
  // Sums and weights have one entry per pixel, two here. Exact comparison works because 700, 1 and
  // 0.25 have exact float values.
  EXPECT_EQ(mp->answers[1].sums, (std::vector<float>{700, 0}));
  EXPECT_EQ(mp->answers[1].weights, (std::vector<float>{1, 0.25f}));
}

TEST_F(FilterFileReader, Movement) {
  OCRFilter* filter = LoadFixture("movement.flt");
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  const MovementFilter* mv = filter->dfilter->movement.get();
  ASSERT_NE(mv, nullptr);
  ASSERT_EQ(mv->references.size(), 1u);
  const std::vector<uint8_t>& bytes = mv->references[0].bytes;
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[3], 20);
  // Two floats take 8 bytes from offset 4 and end exactly at the 12 checked above. Copying them
  // avoids reading floats through a pointer to bytes.
  float weights[2];
  std::memcpy(weights, &bytes[4], sizeof weights);  // little-endian on this platform
  EXPECT_FLOAT_EQ(weights[0], 1.0f);
  EXPECT_FLOAT_EQ(weights[1], 2.0f);
}

TEST_F(FilterFileReader, MixteRunLengthAndSkeleton) {
  OCRFilter* filter = LoadFixture("mixte.flt");
  ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
  EXPECT_EQ(filter->dfilter->inputCount, 400);
  const MixteFilter* mx = filter->dfilter->mixte.get();
  ASSERT_NE(mx, nullptr);
  // A matrix code is a run length times 256 plus the pixel value, and a length of 0 still means
  // one pixel: 2560 = 10 × 256 + 0, 300 = 1 × 256 + 44, 7 = 0 × 256 + 7. The runs 10 + 1 + 1 fill
  // the 4 × 3 pixels.
  EXPECT_EQ(mx->width, 4);
  EXPECT_EQ(mx->height, 3);
  ASSERT_EQ(mx->references.size(), 2u);
  // A reference that is never selected keeps 0 in isAccent, not the -1 that selection sets, and
  // has no matrix.
  const MixteReference& untouched = mx->references[0];
  EXPECT_EQ(untouched.isAccent, 0);
  EXPECT_TRUE(untouched.matrix.empty());
  // Skeleton bytes are read from the highest bit down, a set bit giving 0 and a clear one 255. 129
  // is 10000001 and 240 is 11110000; twelve pixels use only the first four bits of the second
  // byte.
  const MixteReference& r = mx->references[1];
  EXPECT_EQ(r.output, 2);
  EXPECT_EQ(r.font, 3);
  EXPECT_EQ(r.face, 1);
  EXPECT_EQ(r.aspect, 50);
  // Selecting a reference marks these unknown; ascent keeps its own value.
  EXPECT_EQ(r.isAccent, -1);
  EXPECT_EQ(r.isPunctuation, -1);
  EXPECT_EQ(r.isDescent, -1);
  EXPECT_EQ(r.isAscent, 1);
  // 2560: ten pixels of 0; 300: one pixel of 44; 7: one pixel of 7.
  EXPECT_EQ(r.matrix, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 7}));
  // 129: the first and the eighth pixel; 240: the first four of the next eight.
  EXPECT_EQ(r.skeleton,
            (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0}));
}

}  // namespace filter_files_reader_test
}  // namespace filter_test
