// Classic TextEdit scrolling and placing: the selection scrolled into
// view, scrolling pinned to the text's edges, the pixels moved with the
// text, the automatic scrolling of a drag outside the view, the one-off
// text box, and where the input method is told to compose.
#include "tests/toolbox_appearance/classic_te_fixture.h"
#include "toolbox/core/window_layer.h"

namespace classic_te_scrolling_test {

using classic_te_fixture::ClassicTETest;

std::string ManyLines(int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r";
  return text;
}

TEST_F(ClassicTETest, TheSelectionIsScrolledIntoView) {
  TEHandle te = NewRecord(ManyLines(40), 200, 100);
  (*te)->autoView = 1;
  const Rect view = (*te)->viewRect;
  const int16_t lh = (*te)->lineHeight;
  struct Case {
    const char* name;
    int32_t offset;
  } const cases[] = {{"down to the end", 40 * 8}, {"back up to the start", 0}, {"the middle", 150}};
  for (const Case& c : cases) {
    TESetSelect(c.offset, c.offset, te);
    TESelView(te);
    const Point p = TEGetPoint(c.offset, te);
    // The point's v is the bottom of its line, so these two checks together need the whole line to
    // be in view.
    EXPECT_LE(p.v, view.bottom) << c.name;
    EXPECT_GE(p.v - lh, view.top) << c.name;
  }
  // Without autoView nothing moves.
  (*te)->autoView = 0;
  const Rect dest = (*te)->destRect;
  TESetSelect(0, 0, te);
  TESelView(te);
  EXPECT_TRUE(EqualRect(&dest, &(*te)->destRect));
}

TEST_F(ClassicTETest, PinnedScrollingStopsAtTheTextsEdges) {
  TEHandle te = NewRecord(ManyLines(20), 200, 100);
  const Rect view = (*te)->viewRect;
  // nLines as the last index takes in the empty line after the final CR, 21 lines in all.
  const int32_t height = TEGetHeight(0, (*te)->nLines, te);
  // The steps follow one another on one record, and wantTop is the position reached, not the
  // distance moved. At the lowest pin the text's bottom meets the view's, which makes wantTop
  // negative, as the text is taller than the view.
  struct Step {
    const char* name;
    int16_t dh, dv;
    int32_t wantTop;  // dest.top - view.top afterwards
  } const steps[] = {
      {"past the top: nothing", 0, 50, 0},
      {"up a little", 0, -30, -30},
      {"up past the bottom: stops there", 0, -30000, (view.bottom - view.top) - height},
      {"down past the top: stops there", 0, 30000, 0},
      {"sideways past the left: nothing", 40, 0, 0},
  };
  for (const Step& s : steps) {
    TEPinScroll(s.dh, s.dv, te);
    EXPECT_EQ((*te)->destRect.top - view.top, s.wantTop) << s.name;
    EXPECT_EQ((*te)->destRect.left, view.left) << s.name;
  }
}

TEST_F(ClassicTETest, ScrollingMovesThePixelsWithTheText) {
  TEHandle te = NewRecord(ManyLines(20), 200, 100);
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
  const int16_t lh = (*te)->lineHeight;
  std::vector<uint32_t> row;
  for (int16_t h = view.left; h < view.right; ++h) row.push_back(PixelAt(h, int16_t(view.top + lh + lh / 2)));
  TEScroll(0, int16_t(-lh), te);
  std::vector<uint32_t> moved;
  for (int16_t h = view.left; h < view.right; ++h) moved.push_back(PixelAt(h, int16_t(view.top + lh / 2)));
  EXPECT_EQ(moved, row);
  // The line uncovered at the bottom is drawn: the same as a fresh update.
  const std::vector<uint32_t> scrolled = Pixels();
  // If the scroll had left the uncovered strip stale, this redraw would change the pixels.
  TEUpdate(&view, te);
  EXPECT_EQ(Pixels(), scrolled);
}

TEST_F(ClassicTETest, DraggingBelowTheViewScrollsByALine) {
  TEHandle te = NewRecord(ManyLines(20), 200, 100);
  const Rect view = (*te)->viewRect;
  const int16_t lh = (*te)->lineHeight;
  // The points stay inside the view sideways, so the scroll is vertical; the loop returns 1
  // whether or not the text could move.
  EXPECT_EQ(TEDefaultClickLoop(Point{int16_t(view.bottom + 5), int16_t(view.left + 5)}, te), 1);
  EXPECT_EQ((*te)->destRect.top, view.top - lh);
  EXPECT_EQ(TEDefaultClickLoop(Point{int16_t(view.top - 5), int16_t(view.left + 5)}, te), 1);
  EXPECT_EQ((*te)->destRect.top, view.top);
  EXPECT_EQ(TEDefaultClickLoop(Point{int16_t(view.top - 5), int16_t(view.left + 5)}, te), 1);
  EXPECT_EQ((*te)->destRect.top, view.top);  // already at the top
}

TEST_F(ClassicTETest, ATextBoxDrawsItsTextOnce) {
  const Rect box{20, 20, 60, 200};
  TETextBox("boxed text", 10, &box, 0);
  bool inked = false;
  for (int16_t v = box.top; v < box.bottom && !inked; ++v)
    for (int16_t h = box.left; h < box.right; ++h)
      if (PixelAt(h, v) != 0xFFFFFFu) inked = true;
  EXPECT_TRUE(inked);
  EXPECT_EQ(PixelAt(int16_t(box.right + 2), 30), 0xFFFFFFu);
  EXPECT_EQ(GetPort(), port_);
}

struct Placement {
  int16_t h, v;
  bool styled;
  int16_t size;
};
std::vector<Placement> gPlacements;
// A null style is kept as unstyled with size 0; the size is copied, so the pointer is not needed
// after the call.
void RecordPlacement(int16_t h, int16_t v, const STElement* style) {
  gPlacements.push_back(Placement{h, v, style != nullptr, style ? style->stSize : int16_t(0)});
}

TEST_F(ClassicTETest, TheInputMethodComposesAtTheInsertionPoint) {
  // The hook is global and the fixture does not put it back, so the test does.
  const auto saved = gWindowLayerHooks.SetInputMethodPosition;
  gWindowLayerHooks.SetInputMethodPosition = RecordPlacement;
  gPlacements.clear();
  TEHandle te = NewRecord("abc");
  TESetSelect(2, 2, te);
  TEActivate(te);
  TEIdle(te);
  ASSERT_FALSE(gPlacements.empty());
  const Point p = TEGetPoint(2, te);
  // The position is wanted relative to the corner of the port's bounds, not in the port's own
  // coordinates.
  EXPECT_EQ(gPlacements.back().h, p.h - port_->portBits.bounds.left);
  EXPECT_EQ(gPlacements.back().v, p.v - port_->portBits.bounds.top);
  EXPECT_TRUE(gPlacements.back().styled);
  EXPECT_EQ(gPlacements.back().size, 12);
  TEDeactivate(te);
  EXPECT_EQ(gPlacements.back().h, -1);
  EXPECT_FALSE(gPlacements.back().styled);
  gWindowLayerHooks.SetInputMethodPosition = saved;
}

}  // namespace classic_te_scrolling_test
