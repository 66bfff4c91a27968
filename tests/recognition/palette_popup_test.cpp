// The palette pop-up on a scripted mouse: a quick click opens it in click
// mode, a held press in drag mode; it is laid out to fit the document
// window and placed at the mouse; hovering a button cell opens the nested
// palette; what is chosen (or not) is applied once, with one undo snapshot
// for a selection. Also the cells' rectangles and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palettes.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/word_records.h"
#include "recognition/window_hooks.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/recognition/scripted_palette_mouse.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace palette_popup_test {

// Both coordinates are 300, and `Point` takes v before h, as in `Point{1900, 0}` further down.
// Most scripts start with a press here, so the first pop-up is placed around this spot.
constexpr Point kClick{300, 300};
// Cells of the note palette.
constexpr int16_t kEighthCell = 7, kHalfCell = 5, kQuarterCell = 6, kAccidentalsCell = 14;
// `OnCell` addresses this cell with pop-up index 1, because the accidental palette is the second
// one opened in the scripts that use it.
constexpr int16_t kFlatCell = 4;  // of the accidental palette

// Gives each test a one-part, one-bar document of three quarter notes and a scripted mouse. A test
// first loads the mouse with `Run`, then calls `PopUp`, and reads the outcome from the notes, from
// `Entries` and from `mouse_.opened`.
class PalettePopUp : public testing::Test {
 protected:
  void SetUp() override {
    // Popping up a palette lays it out again, and some tests write its fields directly, so every
    // test starts from reset palettes.
    ResetCorrectionPalettes();
    part_ = doc_.AddPart();
    std::vector<Sym> notes;
    for (int32_t i = 0; i < 3; ++i) {
      Sym n = Note(10.0f + 40 * i);
      // The index becomes the key of a correction: a half chosen for note 0 is listed as
      // "NoteDuration 500=104", and note 2 is listed under 502.
      n.s.pdfIndex = 500 + i;
      notes.push_back(n);
    }
    doc_.AddBar(part_, notes);
    SetPaletteDocument(doc_.document(), 0);
  }
  // The palettes were given a document owned by `doc_`, which dies with the fixture, so the link
  // is cut before that.
  void TearDown() override { ClearPaletteDocument(); }
  RecSymbol& note(long i) { return doc_.at(part_, 0, i); }
  CorrectionPalette* notes() { return GetCorrectionPalette(PaletteId::kNote); }
  // Opens the note palette on note `i` as a mouse-down would. The result tells whether a choice
  // was applied: it is true even when the choice came from a nested palette or repeats the current
  // value, and false when the mouse ended outside the grid.
  bool PopUp(long i) {
    PaletteTarget target{};
    target.document = doc_.document();
    target.symbol = &note(i);
    return PopUpCorrectionPalette(nullptr, target, notes(), nullptr, nullptr, kPopUpOnMouseDown, mouse_.window);
  }
  // Lists the document's corrections in stored order as "kind key=value", separated by spaces, so
  // one string comparison checks their number, order and content. No corrections give an empty
  // string.
  std::string Entries() {
    std::string text;
    for (long i = 0; i < CountCorrections(doc_.document()->corrections); ++i) {
      const CorrectionRecord* c = CorrectionAt(doc_.document()->corrections, i);
      text += std::string(text.empty() ? "" : " ") + CorrectionKindKey(c->kind) + " " + std::to_string(c->key) +
              "=" + std::to_string(c->value);
    }
    return text;
  }

  RhythmDocument doc_;
  long part_ = 0;
  ScriptedPaletteMouse mouse_;
};

// The release at 100 ms leaves the pop-up open. Hovering at 700 without the button must not
// choose; the second click, pressed at 1200 and released at 1300, does.
TEST_F(PalettePopUp, AQuickClickOpensClickModeAndASecondClickChooses) {
  mouse_.Run({At(0, true, kClick), At(100, false, kClick), OnCell(700, false, 0, kHalfCell),
              OnCell(1200, true, 0, kHalfCell), OnCell(1300, false, 0, kHalfCell)},
             {notes()});
  EXPECT_TRUE(PopUp(0));
  // Durations count 40320 to a quarter, so a half is 80640. The correction below stores the
  // palette's code for it, 104, and not this duration.
  EXPECT_EQ(note(0).displayedDuration, 80640);
  EXPECT_EQ(Entries(), "NoteDuration 500=104");
  ASSERT_EQ(mouse_.opened.size(), 1u);
  EXPECT_TRUE(mouse_.opened[0].closed);
  // Subtracting 1000000 puts the fake clock on the script's time scale. At least 1200 ms must have
  // passed, so the pop-up was still running when the second press came.
  EXPECT_GE(FakePlatform::milliseconds - 1000000, 1200u) << "moving without the button chose nothing";
}

// The button is still down at 800 ms, so the one release at 1200 is the choice and no second click
// is needed.
TEST_F(PalettePopUp, AHeldPressOpensDragModeAndTheReleaseChooses) {
  mouse_.Run({At(0, true, kClick), OnCell(800, true, 0, kEighthCell), OnCell(1200, false, 0, kEighthCell)},
             {notes()});
  EXPECT_TRUE(PopUp(1));
  EXPECT_EQ(note(1).displayedDuration, 20160);
  EXPECT_EQ(Entries(), "NoteDuration 501=101");
}

TEST_F(PalettePopUp, ReleasingOutsideTheGridAppliesNothing) {
  mouse_.Run({At(0, true, kClick), At(800, true, Point{10, 10}), At(1200, false, Point{10, 10})}, {notes()});
  EXPECT_FALSE(PopUp(0));
  EXPECT_EQ(Entries(), "");
  // The undo snapshot belongs to an applied choice; opening and leaving the palette must not add
  // one.
  EXPECT_EQ(CountCorrectionsUndo(doc_.document()), 0);
  EXPECT_EQ(note(0).displayedDuration, 40320);
}

// The mouse never moves, yet the release picks a quarter because the grid is placed with the
// note's current cell under the mouse. The duration stays the same, but a correction is still
// recorded and the call returns true.
TEST_F(PalettePopUp, TheCurrentCodeIsUnderTheMouseAndChoosingItAppliesItAgain) {
  mouse_.Run({At(0, true, kClick), At(1000, false, kClick)}, {notes()});
  EXPECT_TRUE(PopUp(2));
  EXPECT_EQ(Entries(), "NoteDuration 502=113");
  ASSERT_EQ(mouse_.opened.size(), 1u);
  const Rect cell = GetPaletteCellRect(notes(), kQuarterCell);
  // Cell rectangles are relative to the pop-up. In a row of 16, cell 6 spans 146 to 170, so its
  // middle is 158 and the pop-up's left edge must be 300 - 158 = 142.
  EXPECT_EQ(mouse_.opened[0].bounds.left + (cell.left + cell.right) / 2, kClick.h);
  EXPECT_EQ(mouse_.opened[0].bounds.top + (cell.top + cell.bottom) / 2, kClick.v);
}

struct Layout {
  int16_t windowWidth;
  int16_t columns;
  int16_t rows;
};

TEST_F(PalettePopUp, SixteenCodesFoldToFitTheDocumentWindow) {
  // The widths 432/431 and 240/239 lie on either side of a fold. Sixteen columns take 16 * 24 + 4
  // = 388 and eight take 196, and each needs 44 more than that from the window. At 40 not even one
  // column has that room, and the folding stops at one.
  const Layout layouts[] = {{432, 16, 1}, {431, 8, 2}, {240, 8, 2}, {239, 4, 4}, {100, 2, 8}, {40, 1, 16}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.windowWidth);
    // The list is emptied so that the size check below counts this pass alone.
    mouse_.opened.clear();
    // `Rect` is top, left, bottom, right, so the last value is the width. The height of 2000
    // leaves room for the tallest grid, 16 * 48 + 4 = 772.
    mouse_.window = Rect{0, 0, 2000, layout.windowWidth};
    mouse_.Run({At(0, true, kClick), At(700, false, Point{1900, 0})}, {notes()});
    EXPECT_FALSE(PopUp(0));
    EXPECT_EQ(notes()->count, 16);
    EXPECT_EQ(notes()->columns, layout.columns);
    EXPECT_EQ(notes()->rowCount, layout.rows);
    ASSERT_EQ(mouse_.opened.size(), 1u);
    const Rect bounds = mouse_.opened[0].bounds;
    // Cells are 24 by 48, with a margin of 2 on every side.
    EXPECT_EQ(bounds.right - bounds.left, layout.columns * 24 + 4);
    EXPECT_EQ(bounds.bottom - bounds.top, layout.rows * 48 + 4);
  }
}

// With 16 columns the first mouse, v 690 and h 790, would put the pop-up at 632 to 1020 across and
// 664 to 716 down, so it is pushed back to the right edge 800 and the bottom edge 700. The second
// would start at left -48 and top 84, and is pushed to 100 and 100.
TEST_F(PalettePopUp, ThePopUpIsMovedInsideTheDocumentWindow) {
  const struct {
    Point mouse;
    int16_t left, right, top, bottom;  // the edges that must be met, -1 none
  } cases[] = {{{690, 790}, -1, 800, -1, 700}, {{110, 110}, 100, -1, 100, -1}};
  mouse_.window = Rect{100, 100, 700, 800};
  for (const auto& c : cases) {
    mouse_.opened.clear();
    // Quarter notes put the grid's middle at the mouse, over an edge.
    mouse_.Run({At(0, true, c.mouse), At(80, false, c.mouse), At(600, true, Point{10, 10})}, {notes()});
    EXPECT_FALSE(PopUp(0));
    ASSERT_FALSE(mouse_.opened.empty());
    const Rect bounds = mouse_.opened[0].bounds;
    if (c.left >= 0) {
      EXPECT_EQ(bounds.left, c.left);
    }
    if (c.right >= 0) {
      EXPECT_EQ(bounds.right, c.right);
    }
    if (c.top >= 0) {
      EXPECT_EQ(bounds.top, c.top);
    }
    if (c.bottom >= 0) {
      EXPECT_EQ(bounds.bottom, c.bottom);
    }
    EXPECT_GE(bounds.left, 100);
    EXPECT_LE(bounds.bottom, 700);
  }
}

// The palettes given to `Run` stand in the order they open, and the third argument of `OnCell` is
// an index into that order. The button stays down throughout, so one release in the nested palette
// ends both pop-ups.
TEST_F(PalettePopUp, HoveringTheAccidentalButtonOpensItsPaletteAndAChoiceClosesBoth) {
  CorrectionPalette* accidentals = GetCorrectionPalette(PaletteId::kAccidental);
  mouse_.Run({At(0, true, kClick), OnCell(700, true, 0, kAccidentalsCell), OnCell(1000, true, 1, kFlatCell),
              OnCell(1300, false, 1, kFlatCell)},
             {notes(), accidentals});
  EXPECT_TRUE(PopUp(0));
  EXPECT_EQ(note(0).accidental, 3);
  EXPECT_EQ(Entries(), "NoteAlteration 500=98") << "the note palette applied nothing of its own";
  ASSERT_EQ(mouse_.opened.size(), 2u);
  EXPECT_TRUE(mouse_.opened[0].closed);
  EXPECT_TRUE(mouse_.opened[1].closed);
}

TEST_F(PalettePopUp, TheNestedPaletteGivesWayWhenTheMouseGoesBackToItsParent) {
  CorrectionPalette* accidentals = GetCorrectionPalette(PaletteId::kAccidental);
  mouse_.Run({At(0, true, kClick), OnCell(700, true, 0, kAccidentalsCell), OnCell(1000, true, 0, 0),
              OnCell(1300, true, 0, kHalfCell), OnCell(1600, false, 0, kHalfCell)},
             {notes(), accidentals});
  // The accidental palette opens where the mouse is; cell 0 of the note
  // palette lies outside it.
  EXPECT_TRUE(PopUp(0));
  // Pop-ups stay listed after closing, so two entries show that the nested palette did open, while
  // the single correction comes from its parent.
  ASSERT_EQ(mouse_.opened.size(), 2u);
  EXPECT_EQ(Entries(), "NoteDuration 500=104");
}

// The palette is opened on the middle note only; the other two take the value because they are
// selected.
TEST_F(PalettePopUp, SeveralSelectedNotesTakeOneValueWithOneUndoSnapshot) {
  for (long i = 0; i < 3; ++i) note(i).selected = 1;
  mouse_.Run({At(0, true, kClick), OnCell(800, true, 0, kHalfCell), OnCell(1200, false, 0, kHalfCell)},
             {notes()});
  EXPECT_TRUE(PopUp(1));
  for (long i = 0; i < 3; ++i) EXPECT_EQ(note(i).displayedDuration, 80640) << i;
  EXPECT_EQ(CountCorrectionsUndo(doc_.document()), 1);
  EXPECT_EQ(Entries(), "NoteDuration 500=104 NoteDuration 501=104 NoteDuration 502=104");
}

// ---- Opening from the page view ----

// The recognised item under the mouse, as the page view finds it.
PaletteHit SymbolHit(RecSymbol* symbol) {
  PaletteHit hit{};
  hit.kind = kHitSymbol;
  hit.pageIndex = 0;
  hit.target.symbol = symbol;
  return hit;
}

int gRefreshed = 0;
void CountRefresh(DocumentWindow*) { ++gRefreshed; }

// A null hit means nothing lies under the mouse. The first script holds one click and the call
// returns false; the second adds another press 200 ms after the first, which makes it a double
// click.
TEST_F(PalettePopUp, AClickOnNothingIsNotHandledUnlessItIsADoubleClick) {
  gRecognitionWindowHooks.RefreshDocumentView = CountRefresh;
  gRefreshed = 0;
  mouse_.Run({At(0, true, kClick), At(80, false, kClick)}, {});
  EXPECT_FALSE(OpenCorrectionPaletteAt(doc_.document(), nullptr, mouse_.window));
  EXPECT_EQ(gRefreshed, 0);
  mouse_.Run({At(0, true, kClick), At(80, false, kClick), At(200, true, kClick), At(260, false, kClick)}, {});
  EXPECT_TRUE(OpenCorrectionPaletteAt(doc_.document(), nullptr, mouse_.window));
  EXPECT_EQ(gRefreshed, 1) << "a double click on nothing refreshes the view";
  EXPECT_TRUE(mouse_.opened.empty());
}

TEST_F(PalettePopUp, AClickOnANoteOpensTheNotePaletteAndNothingChosenChangesNothing) {
  const PaletteHit hit = SymbolHit(&note(0));
  mouse_.Run({At(0, true, kClick), At(800, true, Point{5, 5}), At(1200, false, Point{5, 5})}, {notes()});
  // True here means that the click was handled, not that something was chosen, unlike the result
  // of `PopUp`.
  EXPECT_TRUE(OpenCorrectionPaletteAt(doc_.document(), &hit, mouse_.window));
  ASSERT_EQ(mouse_.opened.size(), 1u);
  EXPECT_EQ(notes()->count, 16) << "the note palette was laid out";
  EXPECT_EQ(Entries(), "");
  EXPECT_EQ(PaletteDocument(), doc_.document());
}

int gShown = 0;
void CountShown(DocumentWindow*) { ++gShown; }

// Only word 72 is tied to a note, through the lyric of note 1, so word 71 must stay unselected
// although it is on the same page.
TEST_F(PalettePopUp, AClickOnAPartSelectsItsSymbolsAndTheirLyrics) {
  PDFDocument* document = doc_.document();
  RecPage page;
  std::memset(&page, 0, sizeof page);
  page.document = document;
  ASSERT_TRUE(AppendRecord(&document->pages, &page, sizeof page));
  // The word list is set through the stored page record, since the local `page` was only the
  // source for the append.
  Handle* words = &PageAt(document->pages, 0)->words;
  *words = NewHandle(0);
  for (int32_t id : {71, 72}) ASSERT_NE(AddWord(id, *words, 0, 0, 10, 0, 0, 10, nullptr, 0), nullptr);
  LyricRef lyric{};
  lyric.wordId = 72;
  ASSERT_TRUE(AppendRecord(&note(1).lyrics, &lyric, sizeof lyric));
  gRecognitionWindowHooks.ShowSymbolSelection = CountShown;
  gShown = 0;
  for (long part : {-1L, 1L}) EXPECT_FALSE(SelectPartSymbols(document, part)) << "no part " << part;
  EXPECT_FALSE(SelectPartSymbols(nullptr, 0)) << "no document";
  EXPECT_EQ(note(0).selected, 0);
  EXPECT_TRUE(SelectPartSymbols(document, 0));
  for (long i = 0; i < 3; ++i) EXPECT_EQ(note(i).selected, 1);
  EXPECT_EQ(WordAt(*words, 0)->selected, 0);
  EXPECT_EQ(WordAt(*words, 1)->selected, 1);
  // The three refused calls before the valid one must not show a selection, so the count is
  // exactly one.
  EXPECT_EQ(gShown, 1);
}

// ---- Cells ----

TEST(PaletteCells, CellRectanglesFollowTheColumns) {
  ResetCorrectionPalettes();
  CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kNote);
  // No pop-up runs here, so the column count is set by hand. Left is 2 + 24 * (cell % 8) and top
  // is 2 + 48 * (cell / 8): cell 15 is in row 1, column 7, giving left 170 and top 50. A negative
  // cell gives an empty rectangle.
  palette->columns = 8;
  const struct {
    int16_t cell;
    Rect rect;
  } cases[] = {{0, {2, 2, 50, 26}}, {7, {2, 170, 50, 194}}, {8, {50, 2, 98, 26}}, {15, {50, 170, 98, 194}},
               {-1, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    const Rect r = GetPaletteCellRect(palette, c.cell);
    EXPECT_TRUE(EqualRect(&r, &c.rect)) << c.cell << ": " << r.top << "," << r.left << "," << r.bottom << ","
                                        << r.right;
  }
}

struct DrawnGlyph {
  int16_t h, v;
  uint8_t glyph;
};
std::vector<DrawnGlyph> gDrawn;

// Stands in for the text drawing service and stores the bytes instead of drawing them. The pen is
// read once, so all glyphs of a run share the position where the run starts.
void RecordGlyphs(const void* text, int16_t count) {
  PenState pen;
  GetPenState(&pen);
  for (int16_t i = 0; i < count; ++i)
    gDrawn.push_back({pen.pnLoc.h, pen.pnLoc.v, static_cast<const uint8_t*>(text)[i]});
}

TEST(PaletteCells, CommonCodesDrawTheirGlyphsAtThePen) {
  // The drawing services are global, so the whole set is kept and put back at the end for later
  // tests.
  const GraphicsServices saved = gGraphicsServices;
  gGraphicsServices.DrawTextRun = RecordGlyphs;
  GWorldPtr port = NewGWorld(100, 100, 32);
  ASSERT_NE(port, nullptr);
  const GrafPtr savedPort = GetPort();
  SetPort(port);
  const Rect cell{2, 2, 50, 26};
  // The pen is at v 38, h 6. Glyphs keep that v, but the first one's h depends on the code: 221
  // starts at the pen, 46 at 14, the middle of the cell, and 4102 at 4, left of the pen.
  const Point pen{38, 6};
  const struct {
    int16_t code;
    std::vector<uint8_t> glyphs;
    int16_t firstH;
  } cases[] = {{46, {46}, 14}, {59, {59}, 10}, {4096, {46, 46}, 10}, {221, {221}, 6}, {0x1E6, {0xE6}, 6},
               {4102, {92, 92}, 4}, {8192, {35, 98}, 6}, {8193, {195, 215}, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    gDrawn.clear();
    DrawPaletteCode(pen, cell, c.code, 72);
    ASSERT_EQ(gDrawn.size(), c.glyphs.size());
    for (size_t i = 0; i < c.glyphs.size(); ++i) EXPECT_EQ(gDrawn[i].glyph, c.glyphs[i]);
    EXPECT_EQ(gDrawn[0].h, c.firstH);
    EXPECT_EQ(gDrawn[0].v, pen.v);
  }
  SetPort(savedPort);
  DisposeGWorld(port);
  gGraphicsServices = saved;
}

// Reads from the current port, so `SetPort` must come first. A pixel counts as black when all
// three channels are below half.
bool Black(int16_t h, int16_t v) {
  RGBColor c;
  GetPortPixel(h, v, &c);
  return c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000;
}

TEST(PaletteCells, TheFrameIconsShowTheHiliteAndTheSelection) {
  const std::string resources = std::string(KORVALIN_FIXTURES) + "/../../data/Wvemo/KorvalinUN.rsr";
  const int16_t ref = OpenResFile(resources.c_str());
  ASSERT_GT(ref, 0);
  ResetCorrectionPalettes();
  CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kNote);
  // Count and columns are set by hand because no pop-up lays the palette out; the count also
  // decides which cells may be drawn.
  palette->count = 16;
  palette->columns = 8;
  GWorldPtr port = NewGWorld(200, 120, 32);
  ASSERT_NE(port, nullptr);
  const GrafPtr savedPort = GetPort();
  SetPort(port);
  const struct {
    bool selected, hilite;
    bool thick;   // the hilited frame is thicker
    bool dotted;  // the selected frame has dots inside
  } cases[] = {{false, false, false, false}, {false, true, true, false}, {true, true, true, true},
               {true, false, false, true}};
  const int16_t cell = 9;  // the dotted half of the two dots
  // Cell 9 is row 1, column 1, so its rectangle is top 50, left 26, bottom 98, right 50. The frame
  // is sampled at h 26 and 27 on v 70, and the dot at h 29, v 68.
  const Rect r = GetPaletteCellRect(palette, cell);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + std::to_string(c.hilite));
    const Rect all{0, 0, 120, 200};
    EraseRect(&all);
    DrawPaletteCell(cell, palette, c.selected, c.hilite);
    EXPECT_TRUE(Black(r.left, r.top + 20));
    EXPECT_EQ(Black(r.left + 1, r.top + 20), c.thick);
    // The icon's dot at (4, 12) falls on the cell's (3, 18); no glyph there.
    EXPECT_EQ(Black(r.left + 3, r.top + 18), c.dotted);
  }
  EraseRect(&r);
  // With a count of 16 the last cell is 15, so neither 16 nor -1 may draw. Cell 16 would start row
  // 2 at top 98, and the sampled v of 118 still lies inside the 120-high port.
  DrawPaletteCell(16, palette, false, true);
  DrawPaletteCell(-1, palette, false, true);
  const Rect outside = GetPaletteCellRect(palette, 16);
  EXPECT_FALSE(Black(outside.left, outside.top + 20)) << "no cell past the count";
  SetPort(savedPort);
  DisposeGWorld(port);
  CloseResFile(ref);
  EXPECT_FALSE(DrawIconInRect(129, r)) << "without the program's icons";
}

}  // namespace palette_popup_test
