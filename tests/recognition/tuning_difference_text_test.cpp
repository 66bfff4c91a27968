// The difference text of the live values against a reference, and the
// test against the defaults built on it.
#include <gtest/gtest.h>

#include <string>

#include "recognition/tuning_parameters.h"
#include "tuning_test_support.h"

namespace tuning_difference_text_test {

// Checks the text WriteChangedExpertParameters builds from the live values in gExpertParameters
// against a reference. The tests change the live values, and Text fetches the result as a string,
// checks its closing zero and disposes the handle. Differences within a small tolerance give no
// line, and AreRecognitionParamsDefault must agree with the text taken against the defaults. The
// base fixture sets the defaults before each test and restores the live values after it.
class DifferenceText : public TuningTest {
 protected:
  std::string Text(const ExpertParameters& reference) {
    Handle h = WriteChangedExpertParameters(&reference);
    EXPECT_NE(h, nullptr);
    // The checks here are EXPECT because a fatal ASSERT cannot be used in a function that returns
    // a value, so a null handle has to leave by hand.
    if (!h) return "<null>";
    Size size = GetHandleSize(h);
    EXPECT_GE(size, 1);
    EXPECT_EQ((*h)[size - 1], 0) << "the text ends with its zero";
    std::string text(*h, static_cast<size_t>(size - 1));
    DisposeHandleGuarded(h);
    return text;
  }
};

TEST_F(DifferenceText, IsOnlyItsZeroWhenNothingDiffers) {
  Handle h = WriteChangedExpertParameters(&gExpertParameters);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 1);
  EXPECT_EQ((*h)[0], 0);
  DisposeHandleGuarded(h);
  EXPECT_TRUE(AreRecognitionParamsDefault());
}

struct BoundaryCase {
  ExpertParameterIndex index;
  float value;
  const char* line;  // "" when the value counts as unchanged
};

TEST_F(DifferenceText, ListsOnlyDifferencesBeyondTheTolerance) {
  // The pairs close in on the tolerance: 1.6059 is 0.0059 from the default 1.6 and gives no line,
  // while 1.606 is 0.006 away and does. The same step decides for 0.001 and for 300, so the
  // tolerance is absolute, not a share of the value.
  const BoundaryCase cases[] = {
      {MailleXLigne, 1.6059f, ""},
      {MailleXLigne, 1.606f, "MailleXLigne=1.606000\r"},
      {MailleXLigne, 1.5941f, ""},
      {MailleXLigne, 1.594f, "MailleXLigne=1.594000\r"},
      {HauteurMinCoule, 0.0069f, ""},
      {HauteurMinCoule, 0.007f, "HauteurMinCoule=0.007000\r"},
      {TailleMaxImage, 300.0059f, ""},
      {TailleMaxImage, 300.006f, "TailleMaxImage=300.006012\r"},
      {TailleMaxImage, 1000.f, "TailleMaxImage=1000.000000\r"},
      {InterligneMaximale, 60.f, "InterligneMaximale=60.000000\r"},
  };
  const ExpertParameters defaults = Defaults();
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(std::string(kExpertParameterTable[c.index].key) + " " + std::to_string(c.value));
    gExpertParameters = defaults;
    gExpertParameters[c.index] = c.value;
    EXPECT_EQ(Text(defaults), c.line);
    EXPECT_EQ(AreRecognitionParamsDefault(), c.line[0] == 0);
  }
}

TEST_F(DifferenceText, ComparesWithTheGivenReferenceNotTheDefaults) {
  ExpertParameters reference = Defaults();
  reference[RatioMiroirCoule] = 0.5f;
  // The line shows the live value, 0.7, and not the 0.5 of the reference.
  EXPECT_EQ(Text(reference), "RatioMiroirCoule=0.700000\r");
}

TEST_F(DifferenceText, FollowsTheListingOrder) {
  // Every value changed: the lines come in index order except that keys 9
  // and 10 follow key 16 and key 50 precedes key 49.
  for (int i = 0; i < kExpertParameterCount; ++i) gExpertParameters[i] += 0.5f;
  std::string text = Text(Defaults());
  std::vector<std::string> keys;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\r', start);
    // This must stop the test: with npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos);
    keys.push_back(text.substr(start, text.find('=', start) - start));
    start = end + 1;
  }
  std::vector<std::string> expected;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 9, 10})
    expected.push_back(kExpertParameterTable[i].key);
  for (int i = 17; i <= 48; ++i) expected.push_back(kExpertParameterTable[i].key);
  expected.push_back("HauteurMaxTexteTuplet");
  expected.push_back("HauteurMinTexteTuplet");
  for (int i = 51; i < kExpertParameterCount; ++i) expected.push_back(kExpertParameterTable[i].key);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(text.substr(0, 22), "MailleXLigne=2.100000\r");
}

}  // namespace tuning_difference_text_test
