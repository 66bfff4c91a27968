// Rehearsal marks: a new mark's text, number and flag.
#include <gtest/gtest.h>

#include <string>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"
#include "toolbox/core/resources.h"

namespace rehearsal_marks_test {

TEST(RehearsalMarks, WithoutAScoreNoneIsAdded) {
  MusicDocument empty{};
  EXPECT_EQ(AddRehearsalMark(&empty, 3), -1);
  EXPECT_EQ(AddRehearsalMark(nullptr, 3), -1);
}

// One run covers both directions: the first mark reads 0 under the fixture's default, the second
// reads 1 once the default is 0. The flag is worked out when the mark is added, so the later
// change leaves marks[0] at 0.
TEST(RehearsalMarks, FlagIsTheNegationOfTheScoresDefault) {
  ModelFixture f;
  ASSERT_EQ(AddRehearsalMark(&f.document, 0), 0);
  (*f.score)->rehearsalFlag = 0;
  ASSERT_EQ(AddRehearsalMark(&f.document, 1), 1);
  const RehearsalMark* marks = RehearsalMarksOf((*f.score)->rehearsalMarks);
  EXPECT_EQ(marks[0].flag, 0);
  EXPECT_EQ(marks[1].flag, 1);
  EXPECT_EQ(RehearsalMarkCount((*f.score)->rehearsalMarks), 2);
}

#ifdef KORVALIN_ENGINE_RESOURCES
TEST(RehearsalMarks, TextIsTheRehearsalWordAndTheNextNumber) {
  int16_t file = OpenResFile(KORVALIN_ENGINE_RESOURCES);
  ASSERT_GE(file, 0);
  UseResFile(file);
  // The string is looked up after UseResFile has made the opened file current.
  const std::string word = GetIndCString(1097, 1);
  ASSERT_FALSE(word.empty());
  ModelFixture f;
  ASSERT_EQ(AddRehearsalMark(&f.document, 3), 0);
  const RehearsalMark& mark = RehearsalMarksOf((*f.score)->rehearsalMarks)[0];
  // The text counts from one and the stored number from zero: argument 3 gives " #4" and 3.
  EXPECT_EQ(std::string(mark.text), word + " #4");
  EXPECT_EQ(mark.number, 3);
  CloseResFile(file);
}
#endif

}  // namespace rehearsal_marks_test
