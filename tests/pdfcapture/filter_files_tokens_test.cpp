// The tokens of filter files: how numbers are split, signed, cut and
// refused, with the keyed-text token rules, and the same values wherever a
// token falls in a large file.
#include <algorithm>
#include <memory>
#include <random>

#include "tests/pdfcapture/filter_files_test_support.h"

namespace filter_test {
namespace filter_files_tokens_test {

// The index of the first value that differs, or the size when none does.
template <typename T>
size_t FirstDifference(const std::vector<T>& read, const std::vector<T>& expected) {
  if (read.size() != expected.size()) return 0;
  return static_cast<size_t>(std::mismatch(read.begin(), read.end(), expected.begin()).first -
                             read.begin());
}

class FilterFileTokens : public FilterFileTest {
 protected:
  // A mean-square filter of one reference of `size` pixels, its output
  // number and pixels given by `values` as they stand in the file.
  static std::string OneReference(int size, const std::string& values) {
    return "FilterBegin FilterOutput 1 \"a\" 97 \"000000\" DFilterBegin DFilterOutput 1 "
           "MeanSquareFilterStart MeanSquareRefCount 1 MeanSquareRefSize " +
           std::to_string(size) + " MeanSquareRefData 0 " + values +
           " MeanSquareFilterEnd DFilterEnd FilterEnd\n";
  }
  static std::unique_ptr<std::vector<uint8_t>> Pixels(const OCRFilter* filter) {
    if (!filter || !filter->dfilter || !filter->dfilter->meanSquare ||
        filter->dfilter->meanSquare->references.size() != 1) {
      return nullptr;
    }
    const MeanSquareFilter& meanSquare = *filter->dfilter->meanSquare;
    const uint8_t* pixels = meanSquare.references[0].pixels;
    return std::make_unique<std::vector<uint8_t>>(pixels, pixels + meanSquare.refSize);
  }
};

TEST_F(FilterFileTokens, PixelValuesSplitByTheTokenRules) {
  const std::string zeros(255, '0');
  struct Case {
    const char* what;
    std::string values;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"blanks of every kind", std::string("1\t2\r\n3\v4\f5") + '\0' + "6  7", {1, 2, 3, 4, 5, 6, 7}},
      {"signs and leading zeros", "+5 007 -0 0255", {5, 7, 0, 255}},
      {"a token cut at 255 characters drops the next one", zeros + "12 4", {0, 2, 4}},
      {"the cut drops a sign too", zeros + "-3 4", {0, 3, 4}},
      {"254 characters and a digit make a whole token", zeros.substr(1) + "9 8", {9, 8}},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    const std::unique_ptr<std::vector<uint8_t>> pixels =
        Pixels(LoadText(OneReference(static_cast<int>(c.pixels.size()), c.values)));
    ASSERT_NE(pixels, nullptr) << c.what << (Alerts().empty() ? "" : ": " + Alerts()[0]);
    EXPECT_EQ(*pixels, c.pixels) << c.what;
  }
}

TEST_F(FilterFileTokens, NumbersRefusedWithTheTokenTheyStoodIn) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      // a sign ends the token before it: "12-3" is 12, then -3
      {OneReference(2, "12-3"), "MeanSquareRefData: -3 out of range 0 to 255"},
      {OneReference(3, "1 2+300"), "MeanSquareRefData: 300 out of range"},
      {OneReference(2, "1 -"), "MeanSquareRefData: bad number \"-\""},
      {OneReference(2, "1 +"), "bad number \"+\""},
      {OneReference(2, "1 --2"), "bad number \"-\""},
      {OneReference(2, "1.5 2"), "bad number \"1.5\""},
      {OneReference(2, "2x 3"), "bad number \"2x\""},
      {OneReference(2, "1 2\xE9"), "bad number \"2\xE9\""},  // bytes from 0x80 belong to the token
      {OneReference(2, "1 \xE9"), "bad number \"\xE9\""},
      {OneReference(2, "1 256"), "256 out of range"},
      {OneReference(2, "1 1234567890"), "1234567890 out of range"},
      // the whole range of a long, and past it
      {"FilterBegin FilterType 2147483648 FilterEnd", "FilterType: 2147483648 out of range"},
      {"FilterBegin FilterType -2147483649 FilterEnd", "FilterType: -2147483649 out of range"},
      {"FilterBegin FilterType 9223372036854775807 FilterEnd", "9223372036854775807 out of range"},
      {"FilterBegin FilterType -9223372036854775808 FilterEnd", "-9223372036854775808 out of range"},
      {"FilterBegin FilterType 9223372036854775808 FilterEnd", "bad number \"9223372036854775808\""},
      {"FilterBegin FilterType -9223372036854775809 FilterEnd", "bad number"},
      {"FilterBegin FilterType 00000000000000000000000000009 ScalingType x FilterEnd",
       "ScalingType: bad number \"x\""},
      // files that end inside a number's block
      {OneReference(3, "1 2").substr(0, OneReference(3, "1 2").find(" MeanSquareFilterEnd")),
       "the file ends inside MeanSquareRefData"},
      {"FilterBegin FilterType", "the file ends inside FilterType"},
      {"FilterBegin FilterType ", "the file ends inside FilterType"},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    EXPECT_EQ(LoadText(c.text), nullptr) << c.text;
    ASSERT_EQ(Alerts().size(), 1u) << c.text;
    EXPECT_NE(Alerts()[0].find(c.message), std::string::npos)
        << "alert: " << Alerts()[0] << "\nexpected: " << c.message;
  }
}

TEST_F(FilterFileTokens, WholeLongRangeReadWhereTheKeyAllowsIt) {
  struct Case {
    const char* value;
    int32_t type;
  };
  const Case cases[] = {
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"1234567890", 1234567890},
      {"+000000000000000000000000012", 12}, {"-0", 0},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    OCRFilter* filter = LoadText(std::string("FilterBegin FilterType ") + c.value + " FilterEnd");
    ASSERT_NE(filter, nullptr) << c.value << (Alerts().empty() ? "" : ": " + Alerts()[0]);
    EXPECT_EQ(filter->FilterType, c.type) << c.value;
  }
}

// Values of every form, written with blanks of every kind, in files large
// enough that tokens fall across any boundary a reader in blocks may have:
// every value comes back, wherever it stood.
TEST_F(FilterFileTokens, LargeFilesGiveEveryValueWhereverItFalls) {
  std::mt19937 random(43);
  const std::string kBlanks[] = {" ", "\n", "\t", "\r\n", "  ", std::string(1, '\0')};
  auto blank = [&] { return kBlanks[random() % 6]; };
  constexpr int kPixels = 60000;
  std::vector<uint8_t> expected(kPixels);
  std::string values;
  for (int i = 0; i < kPixels; ++i) {
    expected[i] = static_cast<uint8_t>(random() % 256);
    switch (random() % 8) {
      case 0:
        values += "00" + std::to_string(expected[i]);
        break;
      case 1:
        values += "+" + std::to_string(expected[i]);
        break;
      default:
        values += std::to_string(expected[i]);
    }
    values += blank();
  }
  // Pond weights in floats: a negative value follows the one before it
  // without a blank, so that its sign ends that token and starts its own.
  constexpr int kWeights = 20000;
  std::vector<float> weights(kWeights);
  std::string pond;
  for (int i = 0; i < kWeights; ++i) {
    const int whole = static_cast<int>(random() % 2000) - 1000;
    weights[i] = whole / 4.0f;
    if (weights[i] >= 0 || i == 0) pond += blank();
    char text[32];
    std::snprintf(text, sizeof text, "%g", weights[i]);
    pond += text;
  }
  for (size_t shift : {0, 1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE(shift);
    Alerts().clear();
    const std::string text = std::string(shift, ' ') + OneReference(kPixels, values);
    const std::unique_ptr<std::vector<uint8_t>> pixels = Pixels(LoadText(text));
    ASSERT_NE(pixels, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
    EXPECT_EQ(FirstDifference(*pixels, expected), expected.size());

    const std::string pondText =
        std::string(shift, '\n') +
        "FilterBegin DFilterBegin DFilterOutput 1 MeanPondFilterStart MeanPondNbPix " +
        std::to_string(kWeights) + " MeanPondNbAnswers 1 MeanPondRefData 3" + pond + pond +
        " MeanPondFilterEnd DFilterEnd FilterOutput 1 \"a\" 97 \"000000\" FilterEnd";
    OCRFilter* filter = LoadText(pondText);
    ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
    const MeanPondFilter* mp = filter->dfilter->meanPond.get();
    ASSERT_EQ(mp->answers.size(), 1u);
    EXPECT_EQ(mp->answers[0].sampleCount, 3);
    EXPECT_EQ(FirstDifference(mp->answers[0].sums, weights), weights.size());
    EXPECT_EQ(FirstDifference(mp->answers[0].weights, weights), weights.size());
  }
}

// Rows of pixel values as the trainer writes them, one reference a line
// after its output number: every row keeps its own values and the output
// number after it, wherever the file's blocks end.
TEST_F(FilterFileTokens, RowsOfManyReferencesKeepTheirBounds) {
  std::mt19937 random(7);
  constexpr int kOutputs = 3, kReferences = 160, kSize = 480;
  std::vector<int32_t> outputs(kReferences);
  std::vector<std::vector<uint8_t>> rows(kReferences, std::vector<uint8_t>(kSize));
  std::string data;
  for (int r = 0; r < kReferences; ++r) {
    outputs[r] = static_cast<int32_t>(random() % kOutputs);
    data += std::to_string(outputs[r]);
    for (uint8_t& pixel : rows[r]) {
      // Mostly paper and ink, as glyph images are, with every length of value.
      const unsigned kind = random() % 4;
      pixel = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : random() % 256);
      data += ' ' + std::to_string(pixel);
    }
    data += '\n';
  }
  std::string outputTable = "FilterOutput " + std::to_string(kOutputs);
  for (int i = 0; i < kOutputs; ++i) outputTable += " \"o\" " + std::to_string(i) + " \"000000\"";
  for (size_t shift : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(shift);
    Alerts().clear();
    OCRFilter* filter = LoadText(std::string(shift, ' ') + "FilterBegin " + outputTable +
                                 " DFilterBegin DFilterOutput 3 MeanSquareFilterStart "
                                 "MeanSquareRefCount 160 MeanSquareRefSize 480 MeanSquareRefData\n" +
                                 data + "MeanSquareFilterEnd DFilterEnd FilterEnd\n");
    ASSERT_NE(filter, nullptr) << (Alerts().empty() ? "" : Alerts()[0]);
    const std::vector<MeanSquareReference>& read = filter->dfilter->meanSquare->references;
    ASSERT_EQ(read.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(read[r].output, outputs[r]) << "reference " << r;
      const std::vector<uint8_t> pixels(read[r].pixels, read[r].pixels + filter->dfilter->meanSquare->refSize);
      ASSERT_EQ(FirstDifference(pixels, rows[r]), rows[r].size()) << "reference " << r;
    }
  }
}

// A bad value among many good ones is refused by name, wherever it stands
// in the row: its start, its middle, past a block's end, or its last value.
TEST_F(FilterFileTokens, BadValueInALongRowNamed) {
  constexpr int kSize = 40000;  // over 64 KB of values
  auto row = [&](int at, const std::string& value) {
    std::string values;
    for (int i = 0; i < kSize; ++i) values += (i == at ? value : std::to_string(i % 3 * 127)) + ' ';
    return OneReference(kSize, values);
  };
  struct Case {
    int at;
    std::string value;
    const char* message;
  };
  const Case cases[] = {
      {0, "256", "MeanSquareRefData: 256 out of range 0 to 255"},
      {100, "25x", "MeanSquareRefData: bad number \"25x\""},
      {25000, "-1", "MeanSquareRefData: -1 out of range"},
      {39999, "1000", "MeanSquareRefData: 1000 out of range"},
      {39999, "2.", "bad number \"2.\""},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    EXPECT_EQ(LoadText(row(c.at, c.value)), nullptr) << c.at;
    ASSERT_EQ(Alerts().size(), 1u) << c.at;
    EXPECT_NE(Alerts()[0].find(c.message), std::string::npos)
        << "alert: " << Alerts()[0] << "\nexpected: " << c.message;
  }
  // A row cut right after its last digit: the file ends inside the block.
  std::string cut = OneReference(3, "7 8 9");
  cut.resize(cut.find("7 8 9") + 5);
  Alerts().clear();
  EXPECT_EQ(LoadText(cut), nullptr);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("the file ends inside MeanSquareFilterStart"), std::string::npos)
      << Alerts()[0];
}

}  // namespace filter_files_tokens_test
}  // namespace filter_test
