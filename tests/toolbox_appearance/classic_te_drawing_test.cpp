// Classic TextEdit drawing: lines drawn within the view, the margin of a
// centred line left alone, the highlight and the caret undone by drawing
// them again, a selection change inverting only the difference, and the
// band freed by a shorter text erased.
#include "tests/toolbox_appearance/classic_te_fixture.h"
#include "toolbox/graphics/colors.h"

namespace classic_te_drawing_test {

using classic_te_fixture::ClassicTETest;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

int16_t W(int32_t n) {
  const std::string text(size_t(n), 'a');
  return TextWidth(text.data(), 0, n, false);
}

TEST_F(ClassicTETest, ACentredLineKeepsItsLeftMargin) {
  RGBForeColorFromLong(kRed);
  PaintRect(&port_->portRect);
  ForeColor(blackColor);
  TEHandle te = NewRecord("ab\rcd", W(20));
  (*te)->just = 1;
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  const int16_t offset = TEJustifyOffset(te, 0);
  ASSERT_GT(offset, 4);
  const int16_t v = int16_t(view.top + 2);
  EXPECT_EQ(PixelAt(int16_t(view.left + 1), v), kRed);            // the margin left of the text
  EXPECT_EQ(PixelAt(int16_t(view.left + offset - 1), v), kRed);
  EXPECT_EQ(PixelAt(int16_t(view.right - 2), v), kWhite);          // erased right of it
  // Left justification erases from the view's left edge.
  (*te)->just = 0;
  TEUpdate(&view, te);
  EXPECT_EQ(PixelAt(int16_t(view.left + 1), v), kWhite);
}

TEST_F(ClassicTETest, LinesAreDrawnOnlyWithinTheView) {
  TEHandle te = NewRecord("mmmm\rmmmm\rmmmm\rmmmm");
  (*te)->viewRect.bottom = int16_t((*te)->destRect.top + (*te)->lineHeight);  // the first line only
  const Rect all = port_->portRect;
  TEUpdate(&all, te);
  auto inked = [&](int32_t lineIndex) {
    const int16_t top = int16_t((*te)->destRect.top + lineIndex * (*te)->lineHeight);
    for (int16_t v = top; v < top + (*te)->lineHeight; ++v)
      for (int16_t h = (*te)->destRect.left; h < (*te)->destRect.left + W(4); ++h)
        if (PixelAt(h, v) != kWhite) return true;
    return false;
  };
  EXPECT_TRUE(inked(0));
  EXPECT_FALSE(inked(1));
  EXPECT_FALSE(inked(2));
}

TEST_F(ClassicTETest, HighlightAndCaretDrawnTwiceRestoreThePixels) {
  TEHandle te = NewRecord("first line\rsecond line\rthird", W(30));
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  const std::vector<uint32_t> before = Pixels();
  struct Range {
    int32_t a, b;
  } const ranges[] = {{2, 5}, {3, 20}, {0, 28}, {15, 15}};
  for (const Range& range : ranges) {
    TEHiliteRange(te, range.a, range.b);
    if (range.a != range.b) {
      EXPECT_NE(Pixels(), before) << range.a;
    }
    TEHiliteRange(te, range.b, range.a);
    EXPECT_EQ(Pixels(), before) << range.a;
  }
  for (uint8_t mode : {1, 0}) {
    TEInsertMode = mode;
    TESetSelect(4, 4, te);
    TEDrawCaret(te);
    const Point sel = (*te)->selPoint;
    EXPECT_EQ(PixelAt(sel.h, int16_t(sel.v - 1)) == kBlack, true) << int(mode);
    EXPECT_EQ(PixelAt(sel.h, int16_t(sel.v - (*te)->lineHeight)) == kBlack, true) << int(mode);
    // Overwriting, the caret is a block as wide as the byte it replaces.
    const int16_t blockRight = int16_t(sel.h + (mode ? 1 : W(5) - W(4)));
    EXPECT_EQ(PixelAt(int16_t(blockRight - 1), int16_t(sel.v - 1)), kBlack) << int(mode);
    EXPECT_EQ(PixelAt(blockRight, int16_t(sel.v - 1)), kWhite) << int(mode);
    TEDrawCaret(te);
    EXPECT_EQ(Pixels(), before) << int(mode);
  }
}

TEST_F(ClassicTETest, ASelectionChangeInvertsOnlyTheDifference) {
  struct Step {
    int32_t a, b;
  } const steps[] = {{2, 6}, {2, 9}, {4, 9}, {12, 20}, {20, 12}, {5, 5}, {0, 25}};
  TEHandle te = NewRecord("alpha beta\rgamma delta\repsilon", W(30));
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  TEActivate(te);
  for (const Step& s : steps) {
    TESetSelect(s.a, s.b, te);
    const std::vector<uint32_t> stepped = Pixels();
    // Hidden and shown again in one piece, the selection looks the same.
    TEDeactivate(te);
    const std::vector<uint32_t> plain = Pixels();
    TEActivate(te);
    EXPECT_EQ(Pixels(), stepped) << s.a << "-" << s.b;
    if (s.a != s.b) {
      EXPECT_NE(plain, stepped) << s.a << "-" << s.b;
    }
  }
}

TEST_F(ClassicTETest, DeletingLinesErasesTheBandTheyLeave) {
  TEHandle te = NewRecord("mmm\rmmm\rmmm");
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  const int16_t lh = (*te)->lineHeight, top = (*te)->destRect.top, left = (*te)->destRect.left;
  auto lineInked = [&](int32_t index) {
    for (int16_t v = int16_t(top + index * lh); v < top + (index + 1) * lh; ++v)
      for (int16_t h = left; h < left + W(3); ++h)
        if (PixelAt(h, v) != kWhite) return true;
    return false;
  };
  ASSERT_TRUE(lineInked(2));
  TESetSelect(3, 11, te);
  TEDelete(te);
  EXPECT_EQ(classic_te_fixture::Text(te), "mmm");
  EXPECT_TRUE(lineInked(0));
  EXPECT_FALSE(lineInked(1));
  EXPECT_FALSE(lineInked(2));
}

TEST_F(ClassicTETest, TheCaretBlinksOnIdleAndAKeyShowsItAtOnce) {
  TEHandle te = NewRecord("abc");
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  const std::vector<uint32_t> before = Pixels();
  TEIdle(te);  // inactive: nothing
  EXPECT_EQ((*te)->caretState, 0);
  TEActivate(te);
  TEIdle(te);
  EXPECT_EQ((*te)->caretState, 1);
  EXPECT_NE(Pixels(), before);
  TEIdle(te);  // before the caret time: no change
  EXPECT_EQ((*te)->caretState, 1);
  classic_te_fixture::gMilliseconds += 1000;
  TEIdle(te);
  EXPECT_EQ((*te)->caretState, 0);
  EXPECT_EQ(Pixels(), before);
  TEIdle(te);
  TEKey(8, te);  // Backspace: the caret is erased and shown by the next idle call
  EXPECT_EQ((*te)->caretState, 0);
  EXPECT_EQ((*te)->caretTime, 0u);
  TEIdle(te);
  EXPECT_EQ((*te)->caretState, 1);
  TEDeactivate(te);
  EXPECT_EQ((*te)->caretState, 0);
  EXPECT_EQ((*te)->active, 0);
}

}  // namespace classic_te_drawing_test
