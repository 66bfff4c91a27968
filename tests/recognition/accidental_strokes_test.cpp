// Accidentals drawn as loose strokes on a page without music font: two
// crossing strokes make a double sharp, two vertical strokes joined by two
// short ones a sharp or (right stroke lower) a natural; each becomes a
// character object of the page, and the objects are sorted again only when
// one was added.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/shapes/shapes.h"
#include "tests/recognition/staff_page.h"

namespace accidental_strokes_test {

class AccidentalStrokes : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    AddPage(1);
    // An empty list: the strokes are the ones the tests give.
    page_()->obliqueLines = NewHandleBudget(0);
  }
  long AddStroke(float x1, float y1, float x2, float y2) {
    ObliqueLine line{};
    line.obliqueId = ++document_->obliqueLineCounter;
    line.x1 = x1;
    line.y1 = y1;
    line.x2 = x2;
    line.y2 = y2;
    line.thickness = 1;
    line.slope = (y2 - y1) / (x2 - x1);
    EXPECT_TRUE(AppendRecord(&page_()->obliqueLines, &line, sizeof line));
    return CountObliqueLines(page_()->obliqueLines) - 1;
  }
  ObliqueLine& stroke(long i) { return *ObliqueLineAt(page_()->obliqueLines, i); }
  // A sharp's two vertical strokes at 200 and 206 (tops given) joined by
  // `crossings` short strokes.
  void AddSharpStrokes(float leftTop, float rightTop, int crossings) {
    AddVerticalLine(0, 200, leftTop, leftTop + 25);
    AddVerticalLine(0, 206, rightTop, rightTop + 25);
    for (int i = 0; i < crossings; ++i) AddStroke(199, 112 + 8.0f * i, 208, 108 + 8.0f * i);
  }
  std::vector<const PDFObject*> Characters() {
    std::vector<const PDFObject*> found;
    for (long i = 0; i < CountHandleRecords(page_()->objects, sizeof(PDFObject)); ++i)
      if (ObjectAt(page_()->objects, i)->kind == PDF_CHAR) found.push_back(ObjectAt(page_()->objects, i));
    return found;
  }
};

TEST_F(AccidentalStrokes, TwoCrossingStrokesMakeOneDoubleSharp) {
  const long p = AddStroke(100, 100, 106, 106);
  const long q = AddStroke(100, 106, 106, 100);
  const long third = AddStroke(100, 106, 106, 100);
  const int32_t last = document_->lastPdfIndex;
  ConvertPathsToModifiers(document_, page_());
  const std::vector<const PDFObject*> chars = Characters();
  ASSERT_EQ(chars.size(), 1u);
  const PDFObject& c = *chars[0];
  EXPECT_EQ(c.character.charCode, 220);
  EXPECT_EQ(c.character.unicode, 220);
  EXPECT_EQ(c.pdfIndex, last + 1);
  EXPECT_EQ(document_->lastPdfIndex, last + 1);
  EXPECT_EQ(c.enabled, 1);
  EXPECT_EQ(c.character.isSystemFont, 1);
  EXPECT_EQ(c.character.fontIndex, -2);
  EXPECT_FLOAT_EQ(c.character.box.left, 100);
  EXPECT_FLOAT_EQ(c.character.box.top, 100);
  EXPECT_FLOAT_EQ(c.character.box.right, 106);
  EXPECT_FLOAT_EQ(c.character.box.bottom, 106);
  // At the middle of its height, where a music font's double sharp stands.
  EXPECT_FLOAT_EQ(c.x, 100);
  EXPECT_FLOAT_EQ(c.y, 103);
  EXPECT_FLOAT_EQ(c.character.charY, 103);
  EXPECT_FLOAT_EQ(c.character.fontSize, 6);
  EXPECT_FLOAT_EQ(c.character.charWidth, 6);
  EXPECT_EQ(page_()->objectCount, 1);
  EXPECT_EQ(stroke(p).state, OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE);
  EXPECT_EQ(stroke(q).state, OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE);
  EXPECT_EQ(stroke(third).state, OBLIC_LINE_NOT_PROCESSED);
}

TEST_F(AccidentalStrokes, CrossingStrokesOfTheWrongSizeOrShape) {
  struct Case {
    const char* name;
    float px1, py1, px2, py2, qx1, qy1, qx2, qy2;
  } cases[] = {
      {"too low", 100, 100, 101, 101, 100, 101, 101, 100},
      {"too high", 100, 100, 112, 112, 100, 112, 112, 100},
      {"same slope", 100, 100, 106, 106, 100, 100, 106, 106},
      {"shifted", 100, 100, 106, 106, 102, 106, 108, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisposeHandleBudget(page_()->obliqueLines);
    page_()->obliqueLines = NewHandleBudget(0);
    AddStroke(c.px1, c.py1, c.px2, c.py2);
    AddStroke(c.qx1, c.qy1, c.qx2, c.qy2);
    ConvertPathsToModifiers(document_, page_());
    EXPECT_TRUE(Characters().empty());
  }
}

TEST_F(AccidentalStrokes, LevelTopsMakeASharpALowerRightStrokeANatural) {
  struct Case {
    float rightTop;
    int32_t code;
  } cases[] = {{100, 35}, {98, 35}, {105, 35}, {106, 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rightTop);
    DisposeHandleBudget(page_()->verticalLines);
    page_()->verticalLines = nullptr;
    DisposeHandleBudget(page_()->obliqueLines);
    page_()->obliqueLines = NewHandleBudget(0);
    DisposeHandleBudget(page_()->objects);
    page_()->objects = nullptr;
    page_()->objectCount = 0;
    AddSharpStrokes(100, c.rightTop, 2);
    ConvertPathsToModifiers(document_, page_());
    const std::vector<const PDFObject*> chars = Characters();
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0]->character.charCode, c.code);
    EXPECT_FLOAT_EQ(chars[0]->character.box.left, 200);
    EXPECT_FLOAT_EQ(chars[0]->character.box.right, 207);
    EXPECT_FLOAT_EQ(chars[0]->character.box.top, std::min(100.0f, c.rightTop));
    EXPECT_FLOAT_EQ(chars[0]->character.box.bottom, std::max(125.0f, c.rightTop + 25));
    // The line or space it alters: the middle of its height.
    EXPECT_FLOAT_EQ(chars[0]->y, (chars[0]->character.box.top + chars[0]->character.box.bottom) / 2);
    EXPECT_EQ(LineAt(page_()->verticalLines, 0)->active, 0);
    EXPECT_EQ(LineAt(page_()->verticalLines, 1)->active, 0);
  }
}

// The short strokes of a sharp are its own: left free, the beam pass took
// one crossing a stem beside it for a stub. A beam starting there but
// running on past the sharp, and a stroke elsewhere, stay free.
TEST_F(AccidentalStrokes, ASharpTakesItsCrossStrokes) {
  AddSharpStrokes(100, 100, 2);
  const long beam = AddStroke(200, 104, 240, 100);
  const long elsewhere = AddStroke(400, 112, 409, 108);
  ConvertPathsToModifiers(document_, page_());
  ASSERT_EQ(Characters().size(), 1u);
  EXPECT_EQ(stroke(0).state, OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE);
  EXPECT_EQ(stroke(1).state, OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE);
  EXPECT_EQ(stroke(beam).state, OBLIC_LINE_NOT_PROCESSED);
  EXPECT_EQ(stroke(elsewhere).state, OBLIC_LINE_NOT_PROCESSED);
}

TEST_F(AccidentalStrokes, FewerThanTwoCrossStrokesMakeNothing) {
  for (int crossings : {0, 1}) {
    SCOPED_TRACE(crossings);
    DisposeHandleBudget(page_()->verticalLines);
    page_()->verticalLines = nullptr;
    DisposeHandleBudget(page_()->obliqueLines);
    page_()->obliqueLines = NewHandleBudget(0);
    AddSharpStrokes(100, 100, crossings);
    ConvertPathsToModifiers(document_, page_());
    EXPECT_TRUE(Characters().empty());
    EXPECT_EQ(LineAt(page_()->verticalLines, 0)->active, 1);
  }
}

TEST_F(AccidentalStrokes, ObjectsAreSortedAgainOnlyWhenOneWasAdded) {
  // Two curves out of the page's order.
  PDFObject* late = AddObject(0, PDF_CURVE);
  late->x = 800;
  late->y = 800;
  const int32_t lateIndex = late->pdfIndex;
  PDFObject* early = AddObject(0, PDF_CURVE);
  early->x = 10;
  early->y = 10;
  page_()->objectCount = 2;
  ConvertPathsToModifiers(document_, page_());
  EXPECT_EQ(ObjectAt(page_()->objects, 0)->pdfIndex, lateIndex);

  AddSharpStrokes(100, 100, 2);
  ConvertPathsToModifiers(document_, page_());
  ASSERT_EQ(CountHandleRecords(page_()->objects, sizeof(PDFObject)), 3);
  EXPECT_EQ(page_()->objectCount, 3);
  EXPECT_NE(ObjectAt(page_()->objects, 0)->pdfIndex, lateIndex);
}

}  // namespace accidental_strokes_test

namespace accidental_strokes_test {

TEST_F(AccidentalStrokes, StrokesCollectedBeforeTheSymbolPassLeaveEveryObjectEnabled) {
  DisposeHandleBudget(page_()->obliqueLines);
  page_()->obliqueLines = nullptr;
  PDFObject* stroke = AddObject(0, PDF_LINE);
  stroke->x = 300;
  stroke->y = 300;
  stroke->line = {300, 300, 340, 310, 2, 0, 0, 0, 0, 0};
  page_()->objectCount = 1;
  ConvertPathsToModifiers(document_, page_());
  ASSERT_EQ(CountObliqueLines(page_()->obliqueLines), 1);
  EXPECT_EQ(ObjectAt(page_()->objects, 0)->enabled, 1);
}

}  // namespace accidental_strokes_test
