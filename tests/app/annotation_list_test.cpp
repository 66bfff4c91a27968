// A document window's annotations: creation on a page, stacking,
// selection, deletion and the sixteen-level undo ring.
#include "tests/app/annotation_window.h"

#include "recognition/corrections/corrections.h"

namespace annotation_list_test {

class AnnotationList : public AnnotationWindowTest {
 protected:
  void SetUp() override {
    AnnotationWindowTest::SetUp();
    InitAnnotationTemplate();
  }
  // One user change: an undo level, then one more note.
  void Change() {
    // Pushed before the note is added, so the level holds the list as it was without that note.
    PushAnnotationUndo(window());
    AddOn(0);
  }
  // Where the notes were made, which tells them apart.
  std::vector<int32_t> Places() {
    std::vector<int32_t> places;
    // A note's left edge lies 30 to the left of the point it was made at, so adding 30 gives back
    // the h passed to AddOn: 60 is stored as 30 and read as 60.
    for (long i = 0; i < CountAnnotations(window()); ++i) places.push_back(static_cast<int32_t>(at(i)->frame[0] + 30));
    return places;
  }
};

TEST_F(AnnotationList, ANoteIsMadeOnAPageOnlyAndAppendedOnTop) {
  EXPECT_EQ(CountAnnotations(window()), 0);
  EXPECT_EQ(CountAnnotations(nullptr), 0);
  EXPECT_EQ(AddOn(0), 0);
  // Point holds v, then h, so this is 1005 down and 50 across. A refused creation answers -1 and
  // leaves the list alone, as the next note's index of 1 shows.
  EXPECT_EQ(CreateAnnotationAt(window(), kAnnotationPost, Point{1005, 50}), -1) << "the gap between two pages";
  EXPECT_EQ(CreateAnnotationAt(window(), kAnnotationPost, Point{3100, 50}), -1) << "below the last page";
  EXPECT_EQ(AddOn(2), 1);
  EXPECT_EQ(CountAnnotations(window()), 2);
  EXPECT_EQ(at(1)->page, 2);
}

TEST_F(AnnotationList, StackingMovesOneRecordToEitherEnd) {
  for (int16_t h : {60, 120, 180}) AddOn(0, h);
  struct Case {
    const char* title;
    void (*move)(DocumentWindow*, long);
    long index;
    std::vector<int32_t> places;
  };
  // The cases share one list and build on each other. The end of the list is the front, so the
  // third case turns 60, 120, 180 into 120, 180, 60, and the fourth undoes that by sending index 2
  // to the back.
  const Case cases[] = {
      {"the last to the front", BringAnnotationToFront, 2, {60, 120, 180}},
      {"the first to the back", SendAnnotationToBack, 0, {60, 120, 180}},
      {"the first to the front", BringAnnotationToFront, 0, {120, 180, 60}},
      {"the last to the back", SendAnnotationToBack, 2, {60, 120, 180}},
      {"an index out of range", BringAnnotationToFront, 3, {60, 120, 180}},
  };
  for (const Case& c : cases) {
    c.move(window(), c.index);
    EXPECT_EQ(Places(), c.places) << c.title;
  }
  DeleteAnnotation(window(), 1);
  EXPECT_EQ(Places(), (std::vector<int32_t>{60, 180}));
}

TEST_F(AnnotationList, SixteenUndosRestoreTheOldestStateAndASeventeenthChangeOverwritesIt) {
  for (int i = 0; i < 16; ++i) Change();
  EXPECT_EQ(CountAnnotations(window()), 16);
  for (int i = 0; i < 16; ++i) UndoAnnotations(window());
  EXPECT_EQ(CountAnnotations(window()), 0);
  EXPECT_EQ(window_->modified, 1) << "each undo marks the window";

  // The saved levels and the notes are separate, so both are cleared before the second round.
  ClearAnnotationUndo(window());
  ForgetAnnotations(window());
  // The ring has sixteen places, so the seventeenth push takes the place of the first, which held
  // the empty list. Sixteen undos then go from 17 notes back to 1.
  for (int i = 0; i < 17; ++i) Change();
  for (int i = 0; i < 16; ++i) UndoAnnotations(window());
  EXPECT_EQ(CountAnnotations(window()), 1) << "the oldest saved state is now the one after the first change";
}

TEST_F(AnnotationList, UndoWithNothingSavedOnlyMovesTheLevelAndRedoRestoresAnUndo) {
  AddOn(0);
  UndoAnnotations(window());
  // The level counts round the ring, so one step back from 0 is 15. Nothing is saved there, so the
  // note stays and the window is not marked as modified.
  EXPECT_EQ(window_->annotations.undoLevel, 15);
  EXPECT_EQ(CountAnnotations(window()), 1);
  EXPECT_EQ(window_->modified, 0);

  ClearAnnotationUndo(window());
  Change();
  Change();
  UndoAnnotations(window());
  // The list goes from 1 to 3 notes with the two changes. Change pushes only the lists of 1 and 2,
  // so the undo itself has to keep the list of 3 for the redo to bring back.
  EXPECT_EQ(CountAnnotations(window()), 2);
  RedoAnnotations(window());
  EXPECT_EQ(CountAnnotations(window()), 3);
  EXPECT_EQ(window_->annotations.undoLevel, 2);
  RedoAnnotations(window());  // nothing saved at level 2
  EXPECT_EQ(CountAnnotations(window()), 3);
  EXPECT_EQ(window_->annotations.undoLevel, 2);
}

TEST_F(AnnotationList, AnUndoLevelEmptiesTheCorrectionsUndoHistory) {
  // The document keeps its own history of corrections; one entry is put there first so that its
  // removal can be seen.
  PushCorrectionsUndo(window_->document);
  ASSERT_EQ(CountCorrectionsUndo(window_->document), 1);
  PushAnnotationUndo(window());
  EXPECT_EQ(CountCorrectionsUndo(window_->document), 0);
}

TEST_F(AnnotationList, UndoLevelsOwnCopiesOfTheTexts) {
  AddOn(0);
  PtrAndHand("abc", at(0)->text, 3);
  PushAnnotationUndo(window());
  // The live text is cut to "a" after the push. If the level shared the handle instead of copying
  // the bytes, the undo would bring back the cut text.
  SetHandleSize(at(0)->text, 1);
  UndoAnnotations(window());
  ASSERT_NE(at(0)->text, nullptr);
  EXPECT_EQ(std::string(*at(0)->text, GetHandleSize(at(0)->text)), "abc");
}

TEST_F(AnnotationList, SelectingAndDeletingTheSelection) {
  // The notes land on pages 0, 1, 2 and 0, so the single note on page 1 can be recognised after
  // the deletion.
  for (int i = 0; i < 4; ++i) AddOn(i % 3);
  EXPECT_EQ(FindFirstSelectedAnnotation(window()), -1);
  EXPECT_TRUE(SelectAnnotation(window(), 2, true, false));
  EXPECT_FALSE(SelectAnnotation(window(), 2, true, false)) << "already the first selected";
  EXPECT_FALSE(SelectAnnotation(window(), 9, true, false));
  // With false as the third argument the note joins the selection; with true, as above and below,
  // the others are deselected. The answer tells whether anything changed.
  EXPECT_TRUE(SelectAnnotation(window(), 3, false, false));
  EXPECT_EQ(FindFirstSelectedAnnotation(window()), 2);
  SetSelectedArrowPart(window(), kArrowPeak, FourCharCode("circ"));
  EXPECT_EQ(at(3)->arrowPeak, FourCharCode("circ"));
  EXPECT_EQ(at(0)->arrowPeak, FourCharCode("tria"));
  EXPECT_TRUE(SelectAnnotation(window(), 0, true, false));
  EXPECT_EQ(at(2)->selected + at(3)->selected, 0) << "the others were deselected";

  SelectAllAnnotations(window(), true);
  // Every note but index 1 is deleted. One undo brings all three back, so the deletion pushes a
  // single level of its own.
  at(1)->selected = 0;
  DeleteSelectedAnnotations(window());
  EXPECT_EQ(CountAnnotations(window()), 1);
  EXPECT_EQ(at(0)->page, 1);
  EXPECT_EQ(window_->modified, 1);
  UndoAnnotations(window());
  EXPECT_EQ(CountAnnotations(window()), 4);
}

}  // namespace annotation_list_test
