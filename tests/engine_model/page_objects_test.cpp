// A score's page objects: new objects and their defaults, deletion.
#include <gtest/gtest.h>

#include "engine/model/score_model.h"

namespace page_objects_test {

// Adds page objects to a fresh score and deletes them, checking their defaults and that an index
// is only a place in the score's table, which shifts when an earlier object goes.
struct PageObjectScore : ::testing::Test {
  MusicDocument document{};
  Partition score = nullptr;
  void SetUp() override { score = NewPartition(&document); }
  void TearDown() override {
    FreeMusicDocument(&document);
  }
};

TEST_F(PageObjectScore, ANewObjectHoldsItsDefaults) {
  ASSERT_EQ(NewPageObject(&document, kPageObjectText), 0);
  ASSERT_EQ(NewPageObject(&document, kPageObjectLine), 1);
  ASSERT_EQ(PageObjectCount(score), 2);
  const PageObject& text = PageObjects(score)[0];
  EXPECT_EQ(text.kind, kPageObjectText);
  ASSERT_NE(text.data, nullptr);
  // The data of a new text is one zero byte, an empty C string, and not a null handle.
  EXPECT_EQ(GetHandleSize(text.data), 1);
  EXPECT_EQ(**text.data, 0);
  EXPECT_EQ(text.position.top, 0);
  EXPECT_EQ(text.position.left, 100);
  EXPECT_EQ(text.position.bottom, 200);
  EXPECT_EQ(text.position.right, 300);
  EXPECT_EQ(text.value16, -1);
  EXPECT_EQ(PageObjects(score)[1].kind, kPageObjectLine);
  // Without a score there is no table to add to, so the result is -1.
  MusicDocument empty{};
  EXPECT_EQ(NewPageObject(&empty, kPageObjectText), -1);
}

TEST_F(PageObjectScore, DeletionMovesTheRestDownAndFreesTheLastTable) {
  for (int32_t kind : {kPageObjectText, kPageObjectPicture, kPageObjectFrame}) NewPageObject(&document, kind);
  // 3 and -1 lie just outside the valid indexes 0 to 2 and must delete nothing.
  DeletePageObject(score, 3);
  DeletePageObject(score, -1);
  EXPECT_EQ(PageObjectCount(score), 3);
  DeletePageObject(score, 1);
  ASSERT_EQ(PageObjectCount(score), 2);
  EXPECT_EQ(PageObjects(score)[1].kind, kPageObjectFrame);
  DeleteAllPageObjects(score);
  EXPECT_EQ(PageObjectCount(score), 0);
  EXPECT_EQ((*score)->pageObjects, nullptr);
}

}  // namespace page_objects_test
