// Fusion of a new path into earlier paths of the page during capture, and
// the dropping of duplicate path records after capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pdfcapture/pages/path_merging.h"
#include "pdfcapture/device/recording.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"
#include "tests/support/test_interface.h"

namespace path_merging_fusion_test {

using namespace objects_test;

using Points = std::vector<std::pair<float, float>>;

Points Square(float left, float top, float side) {
  return {
      {left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}, {left, top}};
}

Points Shifted(Points points, float dx, float dy) {
  for (auto& p : points) p.first += dx, p.second += dy;
  return points;
}

Points Rectangle(float left, float top, float width, float height) {
  return {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}, {left, top}};
}

// An earlier path on the current page with its record.
PDFObject* AddEarlierPath(DocumentFixture& fixture, const Points& points, int32_t mode,
                          uint16_t red = 0) {
  int32_t index = AddPathRecord(fixture.document, PolylineOutline(points, mode), 3);
  PDFObject object = PathObject(points, mode, index, red, 0, 0);
  object.pdfIndex = 100 + index;
  AppendObject(fixture.page(), object);
  return ObjectAt(fixture.page()->objects, fixture.page()->objectCount - 1);
}

// Offers a new path to the page as the recorder does; the caller's copies
// are freed afterwards whatever happened, as the recorder frees them.
bool OfferPath(DocumentFixture& fixture, const Points& points, int32_t mode, uint16_t red = 0) {
  PDFObject fresh = PathObject(points, mode, -1, red, 0, 0);
  Handle outline = PolylineOutline(points, mode);
  RGBColor colour{red, 0, 0};
  bool result = FusionnePathAvecPrecedent(
      fixture.page()->objectCount, fixture.document, &fresh.path.box, fresh.path.elements, outline,
      fresh.path.startX, fresh.path.startY, fresh.path.endX, fresh.path.endY, &colour, mode);
  FreeObjectList(fresh.path.elements);
  DisposeHandle(outline);
  return result;
}

long ElementCount(const PDFObject* object) {
  return CountHandleRecords(object->path.elements, sizeof(PDFObject));
}

std::vector<std::string> gFatalLines;
void CaptureFatal(const char*, long, const char* text) { gFatalLines.push_back(text); }

TEST(PathFusion, RepeatsAreDroppedAndTheFirstPathIsFilled) {
  struct Case {
    const char* name;
    int32_t firstMode, secondMode;
  };
  const Case cases[] = {
      {"filled glyph then stroked copy", FILL, STROKE},
      {"stroked path then filled copy", STROKE, FILL},
      {"filled path drawn twice", FILL, FILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    PDFObject* first = AddEarlierPath(fixture, Square(10, 10, 20), c.firstMode);
    std::vector<uint8_t> outlineBefore = BytesOf(PathRecordAt(fixture.document->paths, 0)->outline);
    EXPECT_TRUE(OfferPath(fixture, Square(10, 10, 20), c.secondMode));
    EXPECT_EQ(first->path.drawMode, FILL);
    EXPECT_EQ(ElementCount(first), 4);  // nothing appended
    EXPECT_EQ(BytesOf(PathRecordAt(fixture.document->paths, 0)->outline).size(),
              outlineBefore.size());
  }
}

TEST(PathFusion, CandidatesByColourAndBox) {
  struct Case {
    const char* name;
    Points earlier, fresh;
    uint16_t freshRed;
    bool fused;
  };
  const std::vector<Case> cases = {
      {"red over black with the same box", Square(0, 0, 10), Square(0, 0, 10), 65535, false},
      {"equal boxes 1.5 units apart", Square(0, 0, 10), Square(1.5f, 0, 10), 0, true},
      {"equal boxes 2 units apart", Square(0, 0, 10), Square(2, 0, 10), 0, false},
      {"a box inside the other", Square(0, 0, 20), Square(5, 5, 10), 0, true},
      {"nested boxes without shared ink",
       {{0, 0}, {20, 0}, {20, 1}, {0, 1}, {0, 0}},
       {{5, 15}, {6, 15}, {6, 16}, {5, 16}, {5, 15}},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    AddEarlierPath(fixture, c.earlier, FILL);
    EXPECT_EQ(OfferPath(fixture, c.fresh, FILL, c.freshRed), c.fused);
  }
}

// In a document drawn with paths, overlapping boxes fuse (one symbol drawn in
// several fills); a second head of a chord, the same shape again straight
// above or below or beside, stays a path of its own. Flags, taller than
// wide, stack on one stem as copies and fuse.
TEST(PathFusion, PathDrawnShapesFuseExceptAChordsHeads) {
  struct Case {
    const char* name;
    Points earlier, fresh;
    bool taken;         // fused into the earlier path, or dropped as its repeat
    long elementsAfter;  // the earlier path's lines afterwards
  };
  const Points head = Square(0, 0, 16);
  const Points flag = Rectangle(0, 0, 5.5f, 7.5f);
  const Points diamond = {{8, 0}, {16, 8}, {8, 16}, {0, 8}, {8, 0}};
  const Points tie = {{10, 16}, {18, 12}, {25, 12}, {33, 16}, {25, 13.5f}, {18, 13.5f}, {10, 16}};
  const std::vector<Case> cases = {
      {"the same head a third higher", head, Square(0, -9, 16), false, 4},
      {"the same head a third lower", head, Square(0, 9, 16), false, 4},
      {"the same head a third lower, half a unit aside", head, Square(0.5f, 9, 16), false, 4},
      {"the same head a third lower, its corners off in their last bits", head,
       {{0, 9}, {16.004f, 9}, {16.004f, 25.003f}, {0, 25.003f}, {0, 9}}, false, 4},
      {"the same head a second lower, beside", head, Square(10, 4.5f, 16), false, 4},
      {"the same shape a little aside, as a rest's hooks climb", head, Square(4, 12, 16), true, 8},
      {"another shape over the head", head, {{0, 8}, {14, 8}, {16, 26}, {0, 26}, {0, 8}}, true, 8},
      {"the head drawn twice at one place", head, head, true, 4},
      {"a straight shape of another outline a fourth lower (a beam's piece)", diamond, Square(0, 13, 16), true, 8},
      {"a flag's copy stacked on it", flag, Rectangle(0, 3.2f, 5.5f, 7.5f), true, 8},
      {"a flag's copy half its height lower", flag, Rectangle(0, 4, 5.5f, 7.5f), true, 8},
      // A tie is a thin flat band: it ends at the heads it joins, over
      // their boxes, and is a symbol of its own.
      {"a tie from the head's side", head, tie, false, 4},
      {"a head at a tie's end", tie, Square(27, 0, 16), false, 6},
      {"a tie's second stroke over its first", tie, Shifted(tie, 1.5f, 0.5f), true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    fixture.document->producerKind = kProducerPathsAsSymbols;
    PDFObject* earlier = AddEarlierPath(fixture, c.earlier, FILL);
    EXPECT_EQ(OfferPath(fixture, c.fresh, FILL), c.taken);
    EXPECT_EQ(ElementCount(earlier), c.elementsAfter);
  }
}

// The two beams of a short, steep group of sixteenths, one drawn over the
// other: their boxes overlap by a quarter, past the collision ratio, yet
// their bands stay apart and each is a beam; fused, the pair read as one
// black head. Beams whose bands overlap, or bars of other slopes, fuse as
// the collision rule says.
TEST(PathFusion, BeamsOfOneGroupDrawnApartStayTwoPaths) {
  // Rising 0.3 to the right, 4.8 thick, ends cut straight; the second beam
  // of a group is a little shorter than the first.
  const auto beam = [](float left, float top, float width) {
    return Points{{left, top}, {left + width, top - 0.3f * width}, {left + width, top - 0.3f * width + 4.8f},
                  {left, top + 4.8f}, {left, top}};
  };
  struct Case {
    const char* name;
    Points earlier, fresh;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"the second beam 7.6 above the first", beam(0, 20, 18.8f), beam(0.45f, 12.4f, 17.85f), false},
      {"the first beam 7.6 below the second", beam(0.45f, 12.4f, 17.85f), beam(0, 20, 18.8f), false},
      {"a beam drawn again 3 lower, over its own band", beam(0, 20, 18.8f), beam(0.45f, 23, 17.85f), true},
      {"a flat bar across the beam's box", beam(0, 20, 18.8f), Rectangle(0, 14, 18.8f, 4.8f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    fixture.document->producerKind = kProducerPathsAsSymbols;
    const auto boxOf = [](const Points& points) {
      FloatRect box{999999, 999999, -999999, -999999};
      for (const auto& [x, y] : points) box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                                              std::max(box.bottom, y)};
      return box;
    };
    const FloatRect a = boxOf(c.earlier), b = boxOf(c.fresh);
    ASSERT_TRUE(PathsCollide(&a, &b)) << "the boxes overlap past the collision ratio";
    PDFObject* earlier = AddEarlierPath(fixture, c.earlier, FILL);
    EXPECT_EQ(OfferPath(fixture, c.fresh, FILL), c.taken);
    EXPECT_EQ(ElementCount(earlier), c.taken ? 8 : 4);
  }
}

// An oval in the box, drawn with four curves as a head is; `bulge` moves the
// control points so that two ovals are different shapes.
Handle Oval(float left, float top, float side, float bulge) {
  const float right = left + side, bottom = top + side, x = left + side / 2, y = top + side / 2;
  Handle elements = NewHandle(0);
  const PDFObject quarters[] = {Curve(left, y, left, top + bulge, x - bulge, top, x, top),
                                Curve(x, top, right - bulge, top, right, top + bulge, right, y),
                                Curve(right, y, right, bottom - bulge, x + bulge, bottom, x, bottom),
                                Curve(x, bottom, left + bulge, bottom, left, bottom - bulge, left, y)};
  for (const PDFObject& quarter : quarters) PtrAndHand(&quarter, elements, sizeof quarter);
  return elements;
}

// Heads of different shapes overlapping straight above one another (a half
// note's open head over the black head of the voice below, their boxes
// overlapping by their curves' control points) are two notes; drawn a
// quarter of a head aside, or with straight pieces, they fuse as before.
// They are measured as drawn: a box that the control points stretch past
// the outline does not bring the heads closer.
TEST(PathFusion, HeadsOfOtherShapesStackedStayApart) {
  struct Case {
    const char* name;
    float freshLeft, freshTop;
    float boxReach;  // how far the fresh box reaches past the outline, above and below
    bool taken;
  } cases[] = {{"a fourth lower", 0, 13, 0, false},
               {"a fourth higher", 0, -13, 0, false},
               {"a third lower, a quarter of a head aside", 4, 10, 0, true},
               {"a third lower, its box reaching past its outline", 0, 9, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    fixture.document->producerKind = kProducerPathsAsSymbols;
    PDFObject* earlier = AddEarlierPath(fixture, Square(0, 0, 16), FILL);
    FreeObjectList(earlier->path.elements);
    earlier->path.elements = Oval(0, 0, 16, 1);
    PDFObject fresh = PathObject(Square(c.freshLeft, c.freshTop, 16), FILL, -1);
    FreeObjectList(fresh.path.elements);
    fresh.path.elements = Oval(c.freshLeft, c.freshTop, 16, 5);
    fresh.path.box.top -= c.boxReach;
    fresh.path.box.bottom += c.boxReach;
    Handle outline = PolylineOutline(Square(c.freshLeft, c.freshTop, 16), FILL);
    RGBColor colour{0, 0, 0};
    EXPECT_EQ(FusionnePathAvecPrecedent(fixture.page()->objectCount, fixture.document, &fresh.path.box,
                                        fresh.path.elements, outline, fresh.path.startX, fresh.path.startY,
                                        fresh.path.endX, fresh.path.endY, &colour, FILL),
              c.taken);
    EXPECT_EQ(ElementCount(earlier), c.taken ? 8 : 4);
    FreeObjectList(fresh.path.elements);
    DisposeHandle(outline);
  }
}

// Draws paths one after the other as the recorder does: a path that fuses
// into nothing becomes a path object of its own.
void DrawPaths(DocumentFixture& fixture, const std::vector<Points>& paths) {
  for (const Points& points : paths)
    if (!OfferPath(fixture, points, FILL)) AddEarlierPath(fixture, points, FILL);
}

// The elements of each path object left on the page, in page order.
std::vector<long> ElementCounts(DocumentFixture& fixture) {
  std::vector<long> counts;
  for (long i = 0; i < fixture.page()->objectCount; ++i) {
    const PDFObject* object = ObjectAt(fixture.page()->objects, i);
    if (object->kind == PDF_PATH) counts.push_back(ElementCount(object));
  }
  return counts;
}

// Chords drawn head by head, as abcm2ps draws them: a hollow head is its
// hole then its outline, two touching paths that make one head; a stem-down
// chord's flag is drawn before its lowest head and reaches into it. Each
// head stays a symbol of its own.
TEST(PathFusion, ChordHeadsDrawnPieceByPieceStayApart) {
  struct Case {
    const char* name;
    std::vector<Points> paths;
    std::vector<long> elements;  // per path object left, in drawing order
  };
  const Points flag = Rectangle(2, 26, 12, 28);
  const std::vector<Case> cases = {
      {"a whole-note chord a third apart: hole and outline of each head fuse, the heads do not",
       {Square(4, 13, 8), Square(0, 9, 16), Square(4, 4, 8), Square(0, 0, 16)},
       {8, 8}},
      {"a head, its flag, then the chord's head below it that the flag reaches",
       {Square(0, 0, 16), flag, Square(0, 18, 16)},
       {4, 4, 4}},
      {"a flag reaching a head of no earlier shape fuses with it", {flag, Square(0, 18, 16)}, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    fixture.document->producerKind = kProducerPathsAsSymbols;
    DrawPaths(fixture, c.paths);
    EXPECT_EQ(ElementCounts(fixture), c.elements);
  }
}

TEST(PathFusion, FusedPathTakesElementsBoxOutlineAndEnd) {
  DocumentFixture fixture;
  PDFObject* first = AddEarlierPath(fixture, Square(0, 0, 10), FILL);
  const Points second = {{1.5f, 1}, {11.5f, 1}, {11.5f, 11}, {1.5f, 11}, {1.5f, 2}};
  std::vector<uint8_t> before = BytesOf(PathRecordAt(fixture.document->paths, 0)->outline);
  Handle secondOutline = PolylineOutline(second, FILL);
  std::vector<uint8_t> appended = BytesOf(secondOutline);
  DisposeHandle(secondOutline);

  ASSERT_TRUE(OfferPath(fixture, second, FILL));
  EXPECT_EQ(ElementCount(first), 8);
  EXPECT_FLOAT_EQ(first->path.box.left, 0);
  EXPECT_FLOAT_EQ(first->path.box.top, 0);
  EXPECT_FLOAT_EQ(first->path.box.right, 11.5f);
  EXPECT_FLOAT_EQ(first->path.box.bottom, 11);
  EXPECT_FLOAT_EQ(first->path.endX, 1.5f);
  EXPECT_FLOAT_EQ(first->path.endY, 2);
  RecPath* record = PathRecordAt(fixture.document->paths, 0);
  EXPECT_EQ(record->complexity, 2);  // eight lines

  // Old outline without its END, a move from the old end (0, 0) to the new
  // start (1.5, 1) with y turned up, then the new outline with its END.
  std::vector<uint8_t> expected(before.begin(), before.end() - 1);
  expected.push_back(GlyphOp::RMOVETO);
  for (int32_t value : {1500, -1000}) {
    uint8_t bytes[4];
    StoreOutlineValue(bytes, value);
    expected.insert(expected.end(), bytes, bytes + 4);
  }
  expected.insert(expected.end(), appended.begin(), appended.end());
  EXPECT_EQ(BytesOf(record->outline), expected);
}

TEST(PathFusion, OutlineWithoutEndIsReportedAndStillFused) {
  DocumentFixture fixture;
  PDFObject* first = AddEarlierPath(fixture, Square(0, 0, 10), FILL);
  Handle outline = PathRecordAt(fixture.document->paths, 0)->outline;
  SetHandleSize(outline, GetHandleSize(outline) - 1);  // END lost
  const Size cut = GetHandleSize(outline);
  DiagnosticHooks diagnostics;
  CaptureFolders saved = gCaptureFolders;
  DiagnosticHooks::OnLetal() = CaptureFatal;
  gFatalLines.clear();
  EXPECT_TRUE(OfferPath(fixture, Square(1.5f, 0, 10), FILL));
  gCaptureFolders = saved;
  ASSERT_EQ(gFatalLines.size(), 1u);
  EXPECT_EQ(gFatalLines[0], "FusionnePathAvecPrecedent Bad end of data");
  EXPECT_EQ(ElementCount(first), 8);
  // Nothing of the old outline was cut away: the move and the new outline follow it.
  Handle fresh = PolylineOutline(Square(1.5f, 0, 10), FILL);
  EXPECT_EQ(GetHandleSize(outline), cut + 9 + GetHandleSize(fresh));
  DisposeHandle(fresh);
  EXPECT_EQ(static_cast<uint8_t>((*outline)[cut]), GlyphOp::RMOVETO);
}

TEST(PathFusion, OnlyTheGivenObjectsAreOffered) {
  DocumentFixture fixture;
  AddEarlierPath(fixture, Square(0, 0, 10), FILL);
  PDFObject fresh = PathObject(Square(0, 0, 10), FILL, -1);
  Handle outline = PolylineOutline(Square(0, 0, 10), FILL);
  RGBColor black{0, 0, 0};
  EXPECT_FALSE(FusionnePathAvecPrecedent(0, fixture.document, &fresh.path.box, fresh.path.elements,
                                         outline, 0, 0, 0, 0, &black, FILL));
  FreeObjectList(fresh.path.elements);
  DisposeHandle(outline);
}

TEST(IdenticalPathRecords, MergedOnlyWithTheSwitchAndRenumbered) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "switch on" : "switch off");
    DocumentFixture fixture;
    PDFDocument* document = fixture.document;
    AddPathRecord(document, PolylineOutline(Square(0, 0, 10), FILL), 1);
    AddPathRecord(document, PolylineOutline(Square(0, 0, 20), FILL), 1);
    AddPathRecord(document, PolylineOutline(Square(5, 5, 10), FILL), 1);  // same as 0
    AddPathRecord(document, PolylineOutline(Square(0, 0, 30), FILL), 1);
    RecPage page;
    std::memset(&page, 0, sizeof page);
    for (int32_t index : {0, 1, 2, 3, -1}) {
      PDFObject o = PathObject(Square(0, 0, 1), FILL, index);
      FreeObjectList(o.path.elements);
      o.path.elements = nullptr;
      AppendObject(&page, o);
    }
    document->pages = NewHandle(0);
    PtrAndHand(&page, document->pages, sizeof page);

    std::unique_ptr<DebugSwitchScope> scope;
    if (on) scope.reset(new DebugSwitchScope(kDebugMergeIdenticalPaths));
    EXPECT_TRUE(MergeIdenticalPaths(document));
    const long count = CountHandleRecords(document->paths, sizeof(RecPath));
    Handle objects = PageAt(document->pages, 0)->objects;
    std::vector<int32_t> indexes;
    for (long i = 0; i < 5; ++i) indexes.push_back(ObjectAt(objects, i)->path.pathIndex);
    if (on) {
      EXPECT_EQ(count, 3);
      EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 0, 2, -1}));
      EXPECT_EQ(PathRecordAt(document->paths, 2)->pathIndex, 2);
    } else {
      EXPECT_EQ(count, 4);
      EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 3, -1}));
    }
  }
}

TEST(PathPredicates, SlursAndSymbolCandidates) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  struct Case {
    int32_t code;
    int32_t complexity;
    bool slur;
    bool candidate;
  };
  const Case cases[] = {
      {LIAISON_SEULE_HAUT, 3, true, false},
      {SLUR, 2, true, false},
      {LIAISON_SEULE_BAS, 1, false, false},
      {CORPS_FRITE_NOIRE, 0, false, true},
      {300, 0, false, true},
  };
  for (const Case& c : cases) {
    int32_t index = AddPathRecord(document, nullptr, c.complexity);
    PathRecordAt(document->paths, index)->identification.symbolCode = c.code;
    PDFObject o = Blank(PDF_PATH);
    o.path.pathIndex = index;
    EXPECT_EQ(IsSlurPath(document, &o), c.slur) << c.code;
    EXPECT_EQ(IsPathSymbolCandidate(document, PathRecordAt(document->paths, index)), c.candidate)
        << c.code;
  }
  PDFObject line = Line(0, 0, 1, 1);
  EXPECT_FALSE(IsSlurPath(document, &line));
}

// Black, at scale 1, unclipped.
CaptureGraphicState PlainState() {
  CaptureGraphicState state{};
  state.ctm[0] = 1;
  state.ctm[3] = 1;
  state.lineWidth = 0.5;
  state.clipLeft = state.clipTop = -10000;
  state.clipRight = state.clipBottom = 10000;
  return state;
}

// A tie as engravers draw it: one closed outline of two curves, filled and
// then stroked with the same black.
void DrawTie(int32_t mode) {
  CaptureGraphicState state = PlainState();
  const CapturePoint points[] = {{100, 50, 0}, {120, 40, 1}, {160, 40, 0}, {180, 50, 0},
                                 {160, 44, 1}, {120, 44, 0}, {100, 50, 0}};
  const CaptureSubpath subpath{points, sizeof points / sizeof points[0], 1};
  const CapturePath path{&subpath, 1};
  RecordPathOp(mode, &state, &path);
}

TEST(PathFusion, TieFilledThenStrokedIsOnePathObject) {
  DocumentFixture fixture;
  ResetCaptureState();
  DrawTie(FILL);
  DrawTie(STROKE);
  RecPage* page = fixture.page();
  long paths = 0;
  for (long i = 0; i < page->objectCount; ++i) {
    const PDFObject* o = ObjectAt(page->objects, i);
    if (o->kind != PDF_PATH) continue;
    ++paths;
    EXPECT_EQ(o->path.drawMode, FILL);
  }
  EXPECT_EQ(paths, 1);
  EXPECT_EQ(CountHandleRecords(fixture.document->paths, sizeof(RecPath)), 1);
}

void Fill(const std::vector<CapturePoint>& points) {
  CaptureGraphicState state = PlainState();
  const CaptureSubpath subpath{points.data(), points.size(), 1};
  const CapturePath path{&subpath, 1};
  RecordPathOp(FILL, &state, &path);
}

// A slur rising from (100, 90) to (300, 0) over a box 90 high, as a closed
// band of two curves: it crosses a beam drawn from (150, 35) to (230, 25).
const std::vector<CapturePoint> kSlur = {{100, 90, 0}, {140, 40, 1}, {220, 0, 0}, {300, 0, 0},
                                          {220, 4, 1},  {140, 44, 0}, {100, 90, 0}};
const std::vector<CapturePoint> kBeam = {{150, 35, 0}, {230, 25, 0}, {230, 30, 0}, {150, 40, 0}, {150, 35, 0}};
// The same slur three times as steep, rising more than it runs, and a beam
// it crosses.
const std::vector<CapturePoint> kSteepSlur = {{100, 270, 0}, {140, 120, 1}, {220, 0, 0},  {300, 0, 0},
                                              {220, 12, 1},  {140, 132, 0}, {100, 270, 0}};
const std::vector<CapturePoint> kLowBeam = {{150, 110, 0}, {230, 95, 0}, {230, 100, 0}, {150, 115, 0}, {150, 110, 0}};
// A round shape around the same beam, as wide as high: no band.
const std::vector<CapturePoint> kRound = {{140, 49, 0}, {140, 10, 1}, {240, 10, 0}, {240, 49, 0},
                                           {240, 88, 1}, {140, 88, 0}, {140, 49, 0}};

long PathObjectCount(RecPage* page) {
  long paths = 0;
  for (long i = 0; i < page->objectCount; ++i)
    if (ObjectAt(page->objects, i)->kind == PDF_PATH) ++paths;
  return paths;
}

// A slur crossing a beam holds the beam inside its box and shares some of
// its ink: each stays a path of its own, whichever is drawn first. A
// straight piece inside a round shape it touches is still a piece of it.
TEST(PathFusion, BeamCrossedBySlurStaysApart) {
  struct Case {
    const char* name;
    std::vector<std::vector<CapturePoint>> paths;
    long objects;
  };
  const std::vector<Case> cases = {
      {"slur, then the beam it crosses", {kSlur, kBeam}, 2},
      {"beam, then the slur crossing it", {kBeam, kSlur}, 2},
      {"a slur rising more than it runs, then the beam it crosses", {kSteepSlur, kLowBeam}, 2},
      {"round shape, then a bar inside it", {kRound, kBeam}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    ResetCaptureState();
    for (const auto& path : c.paths) Fill(path);
    EXPECT_EQ(PathObjectCount(fixture.page()), c.objects);
  }
}

}  // namespace path_merging_fusion_test
