// Drawing a note: the layers the drawing context is asked for by shape
// and fill, the arrow's outline (head, shaft elements, tail) and its own
// rotation, the seeded random numbers against an independent model, the
// opacity rules of the window, the SVG page and the fade, and records a
// hand-made file may hold, each drawing ending.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/annotations/annotation_drawing.h"
#include "app/annotations/annotation_rendering.h"
#include "tests/app/annotation_window.h"
#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/svg.h"

namespace annotation_rendering_test {

// Packs four characters with the first in the top byte, as FourCharCode does, for codes picked
// from a table at run time: "rect" gives 0x72656374. The casts to uint8_t keep a character above
// 127 from spreading its sign into the other bytes. The string must have at least four characters.
uint32_t Code(const char* c) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// ---- A back end that writes down what it is asked ----

struct Call {
  std::string op;
  int16_t mode;
  Rect rect;
  float value;     // radius, or the path's kind
  float rotation;  // the context's rotation at the call
  int32_t count;
};
// The logging operations are lambdas without captures, so they have only a global to write to.
// SetUp empties it; a test that draws several times must clear it between drawings.
std::vector<Call> gCalls;

// Takes the rotation from the drawing context at the moment of the call, since the context is
// reset when a drawing ends. Operations without a rectangle pass null and log an empty one.
void Log(const char* op, int16_t mode, const Rect* r, float value, int32_t count = 0) {
  gCalls.push_back(Call{op, mode, r ? *r : Rect{}, value, gAnnotationDrawing.rotation, count});
}

AnnotationDrawingOps LoggingOps() {
  // Starting from the screen's table leaves no entry unset: whatever is not replaced below keeps
  // the screen's function.
  AnnotationDrawingOps ops = ScreenAnnotationDrawingOps();
  ops.Begin = [] {};
  ops.End = [] {};
  ops.LineTo = [](float, float) { Log("line", 0, nullptr, 0); };
  ops.Rectangle = [](const Rect* r, int16_t mode) { Log("rect", mode, r, 0); };
  ops.RoundRect = [](const Rect* r, int16_t mode, float radius) { Log("round", mode, r, radius); };
  ops.Oval = [](const Rect* r, int16_t mode) { Log("oval", mode, r, 0); };
  ops.Text = [](const char*, int32_t, int32_t) { Log("text", 0, nullptr, 0); };
  ops.Polygon = [](Handle points, int16_t mode, AnnotationPathOptions) {
    // The operation gets no rectangle, so the bounds come from the context. The count takes eight
    // bytes a point, two floats.
    Log("polygon", mode, &gAnnotationDrawing.polygonBounds, 0, int32_t(GetHandleSize(points) / 8));
  };
  ops.Path = [](const BezierPoint*, int32_t count, int16_t kind, AnnotationPathOptions) {
    Log("path", kind, nullptr, kind, count);
  };
  ops.Picture = [](Handle, const Rect* r) { Log("picture", 0, r, 0); };
  ops.BeginTextBox = [](const Rect*) -> intptr_t { return 0; };
  ops.EndTextBox = [](intptr_t) {};
  return ops;
}

class NoteDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gAnnotationDrawing;
    gAnnotationDrawing.ops = LoggingOps();
    gCalls.clear();
    // The defaults leave the kind 0 and the routines null, so the kind is set and the routines
    // bound afterwards.
    InitAnnotationDefaults(&note);
    note.kind = kAnnotationPost;
    BindAnnotationRoutines(&note);
    // The defaults take the seed from the clock; a fixed one makes the hand-drawn strokes the same
    // in each run.
    note.seed = 4242;
  }
  void TearDown() override {
    if (note.routines.Dispose) note.routines.Dispose(&note);
    gAnnotationDrawing = saved_;
  }
  // Joins name and mode, so "rect2" is a rectangle in mode 2. For the plain shapes mode 2 is the
  // fill and mode 4 the frame; for a path the number is its kind.
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const Call& c : gCalls) ops.push_back(c.op + std::to_string(c.mode));
    return ops;
  }
  void Draw(float zoom = 1, float opacity = 1) { DrawPostAnnotation(&note, zoom, &view, opacity); }

  Annotation note{};
  Rect view{10, 20, 110, 220};  // top, left, bottom, right

 private:
  AnnotationDrawingContext saved_{};
};

TEST_F(NoteDrawing, UniformFillWithoutShapeIsAPlainRectangleOfTheFrame) {
  note.fill = FourCharCode("unif");
  note.shape = FourCharCode("none");
  Draw();
  ASSERT_EQ(Ops(), std::vector<std::string>{"rect2"});
  // The default frame width of 15 must not shrink the fill here: without a shape there is no frame
  // to make room for.
  EXPECT_TRUE(EqualRect(&gCalls[0].rect, &view));
}

TEST_F(NoteDrawing, ARoundedNoteWithAWideFrameHasSquareBackgroundCorners) {
  note.shape = FourCharCode("rund");
  // The outline's corner radius is 10. At 9 the fill, inset by the full width, still has a little
  // rounding left; at 10 the inset has used up the radius and the corners are square.
  for (float width : {9.0f, 10.0f, 15.0f}) {
    gCalls.clear();
    note.frameWidth = width;
    Draw();
    ASSERT_EQ(gCalls.size(), 2u) << width;
    EXPECT_EQ(gCalls[0].op, width < 10 ? "round" : "rect") << width;
    EXPECT_EQ(gCalls[1].op + std::to_string(gCalls[1].mode), "round4");
    EXPECT_EQ(gCalls[1].value, 10);
    // The frame is inset by half its width, the fill by all of it.
    EXPECT_EQ(gCalls[0].rect.left, view.left + int(width));
    // Half of the width is cut to whole pixels: 9, 10 and 15 move the left edge from 20 to 24, 25
    // and 27, while the fill starts at 29, 30 and 35.
    EXPECT_EQ(gCalls[1].rect.left, view.left + int(width * 0.5f));
  }
}

struct ShapeCase {
  const char* shape;
  std::vector<std::string> ops;
};

TEST_F(NoteDrawing, EachShapeDrawsItsFillThenItsFrame) {
  const ShapeCase cases[] = {
      {"rect", {"rect2", "rect4"}},
      {"oval", {"oval2", "oval4"}},
      {"tria", {"polygon2", "polygon4"}},
      {"hexa", {"polygon2", "polygon4"}},
      {"post", {"polygon1", "rect2", "rect3"}},
      {"circ", {"path0", "path0"}},
      {"fram", {"path0", "path0"}},
      {"what", {"rect2"}},  // a code in no table: a plain fill, no frame
  };
  for (const ShapeCase& c : cases) {
    gCalls.clear();
    note.shape = Code(c.shape);
    // The note has no text, no picture and no arrow by default, so the log holds the calls of the
    // shape alone.
    Draw();
    EXPECT_EQ(Ops(), c.ops) << c.shape;
  }
}

TEST_F(NoteDrawing, PaperWithoutFrameWidthHasNoShadowAndAOnePixelOutline) {
  InitQuickDrawGlobals();
  GWorldPtr world = NewWhiteTestWorld(80, 60);
  ASSERT_NE(world, nullptr);
  // Replaces the logging operations from SetUp, because this test looks at pixels. TearDown puts
  // the whole saved context back.
  InstallAnnotationScreenBackEnd();
  note.shape = FourCharCode("post");
  note.fill = FourCharCode("none");
  note.frameWidth = 0;
  // The right and bottom edges are exclusive: the note covers columns 10 to 59 and rows 10 to 49.
  // Each row below is read from column 8 up to 62, which gives 54 characters with two blank ones
  // on either side.
  view = Rect{10, 10, 50, 60};
  Draw();
  EXPECT_EQ(DeviceRow(world, 9, 8, 62), std::string(54, '.'));
  EXPECT_EQ(DeviceRow(world, 10, 8, 62), ".." + std::string(50, '#') + "..");
  EXPECT_EQ(DeviceRow(world, 30, 8, 62), "..#" + std::string(48, '.') + "#..");
  EXPECT_EQ(DeviceRow(world, 49, 8, 62), ".." + std::string(50, '#') + "..");
  // A shadow would darken this row, just under the note, or the blank columns to its right.
  EXPECT_EQ(DeviceRow(world, 50, 8, 62), std::string(54, '.'));
  DisposeGWorld(world);
}

TEST_F(NoteDrawing, TheArrowKeepsItsOwnDirectionOnATurnedNote) {
  note.shape = FourCharCode("none");
  note.fill = FourCharCode("none");
  note.rotation = 45;
  note.arrowEnabled = 1;
  note.arrowEnd[0] = 0;
  note.arrowEnd[1] = -30;  // straight up
  Draw();
  ASSERT_FALSE(gCalls.empty());
  for (const Call& c : gCalls) {
    if (c.op == "path") {
      // Up is 90 degrees, counted counter-clockwise from an arrow pointing right. The note's own
      // 45 degrees must not be added to it.
      EXPECT_FLOAT_EQ(c.rotation, 90);
    }
  }
  EXPECT_EQ(gAnnotationDrawing.rotation, 0) << "the state is reset at the end";
}

TEST_F(NoteDrawing, AHighlighterEndsWhateverItsWidth) {
  note.fill = FourCharCode("stab");
  note.shape = FourCharCode("none");
  // If the strokes were stepped by their width, 1e-6 over a note 100 pixels high would take a
  // hundred million of them; the test expects a single call instead.
  for (float width : {0.0f, -1.0f, NAN, 1e-6f, 10.0f}) {
    gCalls.clear();
    note.strokeWidth = width;
    Draw();
    // Also false for NAN, as each ordered comparison with it is, so NAN counts as no width, like 0
    // and -1.
    const bool draws = width > 0;
    EXPECT_EQ(gCalls.size(), draws ? 1u : 0u) << width;
  }
}

TEST_F(NoteDrawing, HostileRecordsEndOnTheScreen) {
  InitQuickDrawGlobals();
  InstallAnnotationScreenBackEnd();
  GWorldPtr world = NewWhiteTestWorld(60, 40);
  ASSERT_NE(world, nullptr);
  note.arrowEnabled = 1;
  const char* shapes[] = {"rect", "rund", "oval", "tria", "hexa", "post", "circ", "fram", "none"};
  const char* fills[] = {"none", "unif", "stab"};
  // Its width of 65534 does not fit into 16 bits, so a difference of its edges kept in an int16_t
  // would overflow.
  const Rect huge{-32767, -32767, 32767, 32767};
  for (const char* shape : shapes)
    for (const char* fill : fills)
      for (float width : {0.0f, -1.0f, NAN, 1e9f}) {
        note.shape = Code(shape);
        note.fill = Code(fill);
        note.frameWidth = note.strokeWidth = note.arrowWidth = width;
        note.arrowEnd[0] = 0;  // an arrow of no length
        DrawPostAnnotation(&note, 1, &huge, 1);
        // The zoom alone makes the sizes huge here, while the rectangle stays ordinary. With the
        // line above, this makes 216 drawings.
        DrawPostAnnotation(&note, 1e9f, &view, 1);
      }
  DisposeGWorld(world);
  // There is nothing to compare: the test passes when each of the drawings has returned.
  SUCCEED();
}

// ---- The arrow ----

float UpperTopCount(const std::vector<BezierPoint>& outline, float y) {
  // Counts points at height y whatever their x, within 0.001 for rounding. It counts elements only
  // at a height that one point of each element reaches.
  int count = 0;
  for (const BezierPoint& p : outline)
    if (std::fabs(p.y - y) < 1e-3f) ++count;
  return float(count);
}

TEST(ArrowOutline, ABeadShaftOf77UnitsHolds38Beads) {
  // At a half width of 1 a bead or a diamond takes 2 units and a drop 3, and only whole ones
  // count: 77 / 2 = 38.5 gives 38, 77 / 3 = 25.67 gives 25, and 1.9 / 2 gives none. A half width
  // of 0 must give 0 and not a division by zero.
  EXPECT_EQ(ArrowShaftElementCount(FourCharCode("prls"), 77, 1), 38);
  EXPECT_EQ(ArrowShaftElementCount(FourCharCode("diam"), 77, 1), 38);
  EXPECT_EQ(ArrowShaftElementCount(FourCharCode("drop"), 77, 1), 25);
  EXPECT_EQ(ArrowShaftElementCount(FourCharCode("prls"), 1.9f, 1), 0);
  EXPECT_EQ(ArrowShaftElementCount(FourCharCode("prls"), 77, 0), 0);
  Annotation a;
  InitAnnotationDefaults(&a);
  a.arrowPeak = a.arrowFletching = FourCharCode("none");
  a.arrowBody = FourCharCode("prls");
  a.arrowWidth = 20;  // hb = 1 at zoom 1
  a.arrowEnd[0] = 77;
  const Rect r{0, 0, 0, 0};
  float h, v, degrees;
  const auto outlines = ArrowOutlines(&a, 1, &r, &h, &v, &degrees);
  ASSERT_EQ(outlines.size(), 1u);
  // The 38 beads share the full 77 units, so each is about 2.03 long instead of 2 and no gap is
  // left at the end. Their tops and bottoms lie half of that from the axis.
  const float e = 77.0f / 38.0f;
  EXPECT_EQ(UpperTopCount(outlines[0], v - e / 2), 38);
  EXPECT_EQ(UpperTopCount(outlines[0], v + e / 2), 38);
  EXPECT_FLOAT_EQ(degrees, 0);
}

TEST(ArrowOutline, AShortArrowHasNoShaftDecoration) {
  Annotation a;
  InitAnnotationDefaults(&a);  // head and tail 12 wide: hp = hf = 6
  a.arrowEnd[0] = 23;          // shorter than 2 (hp + hf) = 24
  const Rect r{0, 0, 0, 0};
  float h, v, degrees;
  a.arrowBody = FourCharCode("stan");
  // The standard shaft serves as the measure: below the limit of 24 each other body must give an
  // outline with the same number of points.
  const auto plain = ArrowOutlines(&a, 1, &r, &h, &v, &degrees);
  for (const char* body : {"prls", "diam", "drop", "curv", "none"}) {
    a.arrowBody = Code(body);
    const auto outlines = ArrowOutlines(&a, 1, &r, &h, &v, &degrees);
    ASSERT_EQ(outlines.size(), 1u) << body;
    EXPECT_EQ(outlines[0].size(), plain[0].size()) << body;
  }
  // Well above the limit, a body of 'none' really leaves the shaft out, so head and tail no longer
  // join into one outline.
  a.arrowEnd[0] = 100;
  a.arrowBody = FourCharCode("none");
  EXPECT_EQ(ArrowOutlines(&a, 1, &r, &h, &v, &degrees).size(), 2u) << "head and tail apart";
}

TEST(ArrowOutline, TheOutlineIsClosedAndCentredOnTheMidpoint) {
  Annotation a;
  InitAnnotationDefaults(&a);
  a.arrowStart[0] = -10;
  a.arrowEnd[0] = 50;
  const Rect r{100, 200, 140, 300};  // centre (250, 120)
  float h, v, degrees;
  const auto outlines = ArrowOutlines(&a, 2, &r, &h, &v, &degrees);
  // The arrow runs from -10 to 50 about the centre, so its midpoint is 20, doubled by the zoom to
  // 40.
  EXPECT_FLOAT_EQ(h, 250 + 40);
  EXPECT_FLOAT_EQ(v, 120);
  ASSERT_EQ(outlines.size(), 1u);
  // The tip at the right end, mirrored halves around the axis.
  float right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const BezierPoint& p : outlines[0]) {
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // The length is 60, so the tip lies 30 from the midpoint, or 60 at zoom 2.
  EXPECT_FLOAT_EQ(right, h + 60);
  EXPECT_FLOAT_EQ(top - v, v - bottom);
}

// ---- Random numbers ----

TEST(HandDrawnRandom, ParkMillerMatchesAnIndependentModel) {
  // Edge values of a 32-bit state: both ends of the range, negative numbers, 2^24 + 1, which a
  // float cannot hold, and 0, which the step maps to itself.
  const int32_t seeds[] = {1, 12345, -1, 0x7FFFFFFF, INT32_MIN, 16777217, 0};
  // Python's integers do not overflow, so the model wraps to 32 bits explicitly in s32. Its shift
  // of a negative x keeps the sign, which the C++ step has to match.
  std::string script =
      "import sys\n"
      "def s32(v):\n"
      "    v &= 0xFFFFFFFF\n"
      "    return v - (1 << 32) if v & 0x80000000 else v\n"
      "for seed in [int(a) for a in sys.argv[1:]]:\n"
      "    x = seed\n"
      "    out = []\n"
      "    for _ in range(6):\n"
      "        lo = s32(16807 * (x & 0xFFFF))\n"
      "        hi = s32(16807 * (x >> 16) + (lo >> 16))\n"
      "        x = s32(((hi & 0xFFFFFFFF) >> 15) + ((hi & 0x7FFF) << 16) + (lo & 0xFFFF))\n"
      "        out.append(str(x))\n"
      "    print(' '.join(out))\n";
  const std::string path = testing::TempDir() + "park_miller_model.py";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(script.c_str(), file);
  std::fclose(file);
  std::string command = "python3 '" + path + "'";
  for (int32_t seed : seeds) command += " " + std::to_string(seed);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) GTEST_SKIP() << "no python3";
  std::string answer;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) answer += buffer;
  // A shell that finds no python3 still opens the pipe, so a missing interpreter shows only in the
  // exit status.
  if (pclose(pipe) != 0) GTEST_SKIP() << "no python3";
  std::string expected;
  for (int32_t seed : seeds) {
    int32_t x = seed;
    for (int i = 0; i < 6; ++i) {
      x = ParkMillerStep(x);
      // Must match the script's output to the character: six numbers joined by spaces, then a line
      // end.
      expected += std::to_string(x) + (i < 5 ? " " : "\n");
    }
  }
  EXPECT_EQ(answer, expected);
  SeedAnnotationRandom(1);
  // One step from 1 gives 16807, and the low 16 bits over 65535 make the fraction, about 0.256.
  EXPECT_FLOAT_EQ(NextAnnotationRandom(), float(16807 & 0xFFFF) / 65535.0f);
}

TEST_F(NoteDrawing, TheSameSeedDrawsTheSameStrokes) {
  note.shape = FourCharCode("circ");
  note.fill = FourCharCode("none");
  InitQuickDrawGlobals();
  InstallAnnotationScreenBackEnd();
  GWorldPtr first = NewWhiteTestWorld(240, 120);
  Draw();
  const PngImage a = PortImage(first, PngFormat::kRGB);
  // Draw names no world: it lands in the one made last, so each world is made just before its
  // drawing. The second picture matches only if the drawing starts again from the note's seed and
  // does not carry on the first one's sequence.
  GWorldPtr second = NewWhiteTestWorld(240, 120);
  Draw();
  EXPECT_TRUE(a == PortImage(second, PngFormat::kRGB));
  note.seed = 4243;
  GWorldPtr third = NewWhiteTestWorld(240, 120);
  Draw();
  EXPECT_FALSE(a == PortImage(third, PngFormat::kRGB));
  DisposeGWorld(first);
  DisposeGWorld(second);
  DisposeGWorld(third);
}

// ---- Opacity ----

TEST(AnnotationFade, TargetsFollowThePlayPositionAndThePass) {
  Annotation a;
  InitAnnotationDefaults(&a);
  a.alphaMusicNo = 0.1f;
  a.alphaMusicYes = 0.2f;
  a.alphaMusicRange = 0.9f;
  // The cases below use the same bar numbers: 2.5 is before the range, 5.5 already past its end,
  // and 3 and 4 inside. A position of 0 or below counts as not playing and gives alphaMusicNo.
  a.firstBar = 3;
  a.lastBar = 5;
  a.repeatPass = 2;
  struct Case {
    float position;
    int32_t pass;
    float target;
  } const cases[] = {{-1, 1, 0.1f}, {0, 2, 0.1f}, {2.5f, 2, 0.2f}, {5.5f, 2, 0.2f},
                     {4, 1, 0.2f},  {4, 2, 0.9f}, {3, 2, 0.9f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(AnnotationTargetOpacity(&a, c.position, c.pass), c.target) << c.position << " " << c.pass;
  // A pass of 0 matches any pass, even the seventh.
  a.repeatPass = 0;
  EXPECT_FLOAT_EQ(AnnotationTargetOpacity(&a, 4, 7), 0.9f);
}

TEST(AnnotationFade, FromOneToZeroAtThreeHundredthsTakesAbout33Ticks) {
  float shown = 1;
  int ticks = 0;
  // The limit of 1000 ends the test if the value ever stops moving.
  while (shown > 0 && ticks < 1000) {
    shown = StepAnnotationOpacity(shown, 0, 0.03f, 1);
    ++ticks;
  }
  // 1 / 0.03 is 33.3, so the 34th step reaches 0; 33 is allowed for rounding.
  EXPECT_GE(ticks, 33);
  EXPECT_LE(ticks, 34);
  // A full step would give 0.8, so the result is held at the target.
  EXPECT_EQ(StepAnnotationOpacity(0.5f, 0.6f, 0.3f, 1), 0.6f) << "never past the target";
  EXPECT_EQ(StepAnnotationOpacity(0.5f, 0.6f, 0, 100), 0.5f);
}

// ---- A window's annotations ----

float gDrawnFactor = -1;
// Stands in for a note's Draw routine and keeps the opacity it was given. No opacity is negative,
// so a gDrawnFactor still at -1 means it was not called.
void SpyDraw(Annotation*, float, const Rect*, float opacity) { gDrawnFactor = opacity; }

class WindowDrawing : public AnnotationWindowTest {};

TEST_F(WindowDrawing, AnInvisibleNoteIsDrawnOnlyWhenSelected) {
  const long index = AddOn(0);
  ASSERT_GE(index, 0);
  Annotation* a = at(index);
  a->routines.Draw = SpyDraw;
  a->shownOpacity = 0;
  a->selected = 0;
  gDrawnFactor = -1;
  DrawAnnotation(window(), a);
  EXPECT_EQ(gDrawnFactor, -1);
  // onScreen says that the note's page is shown, not that something was drawn; it is set even for
  // a note left out as invisible.
  EXPECT_EQ(a->onScreen, 1);
  a->selected = 1;
  DrawAnnotation(window(), a);
  // Selection lifts an opacity of 0 to 0.05, so that the user can still see what is selected.
  EXPECT_FLOAT_EQ(gDrawnFactor, 0.05f);
  a->beingEdited = 1;
  gDrawnFactor = -1;
  DrawAnnotation(window(), a);
  EXPECT_EQ(gDrawnFactor, -1) << "the editor draws it";
  // The window has pages 0 to 2, so this page is not shown and the flag must be cleared.
  a->page = 99;
  DrawAnnotation(window(), a);
  EXPECT_EQ(a->onScreen, 0);
}

TEST_F(WindowDrawing, SvgPagesLeaveOutNotesInvisibleWhenNotPlaying) {
  window_->annotations.shown = 1;
  ASSERT_GE(AddOn(0), 0);
  ASSERT_GE(AddOn(0), 0);
  ASSERT_GE(AddOn(1), 0);
  // When nothing plays, alphaMusicNo decides: 0 leaves the first note out, 0.5 keeps the second.
  at(0)->alphaMusicNo = 0;
  at(1)->alphaMusicNo = 0.5f;
  Handle text = NewHandle(0);
  BeginSVGOutput(text);
  WritePageAnnotationsSVG(window(), 0, 200, 100, 0);
  const std::string body(*text, size_t(GetHandleSize(text)));
  DisposeHandle(text);
  EXPECT_EQ(body.find("Annotation 1/3"), std::string::npos);
  // The comment's numbers count from 1 over the window's whole list, not over the page or the
  // notes written.
  EXPECT_NE(body.find("<!-- Annotation 2/3 -->"), std::string::npos);
  EXPECT_EQ(body.find("Annotation 3/3"), std::string::npos) << "another page";
  EXPECT_EQ(gAnnotationDrawing.ops.Rectangle, ScreenAnnotationDrawingOps().Rectangle) << "the screen comes back";
}

TEST_F(WindowDrawing, AFadeStepMovesEveryShownFactor) {
  window_->annotations.shown = 1;
  ASSERT_GE(AddOn(0), 0);
  at(0)->onScreen = 1;
  at(0)->alphaMusicNo = 0;
  at(0)->alphaSpeed = 0.03f;
  window_->annotations.lastFadeStep = 100;
  EXPECT_TRUE(FadeAnnotations(window(), 110, -1, 0));
  // Ten ticks passed, from 100 to 110, at 0.03 each: 1 - 0.3 = 0.7. The target is alphaMusicNo,
  // because a position of -1 means not playing.
  EXPECT_NEAR(at(0)->shownOpacity, 0.7f, 1e-5f);
  // The first call moved lastFadeStep to 110, so the same time gives no further step and the
  // result says that nothing changed.
  EXPECT_FALSE(FadeAnnotations(window(), 110, -1, 0)) << "no tick passed";
  EXPECT_EQ(window_->annotations.lastFadeStep, 110u);
}

TEST_F(WindowDrawing, OneAnnotationMakesAStandaloneSvgDocument) {
  const long index = AddOn(0);
  ASSERT_GE(index, 0);
  Annotation* a = at(index);
  // The fractions test the rounding: 10.5 goes down to 10 and 109.2 up to 110, so that no part of
  // the note is cut off.
  a->frame[0] = 10.5f;
  a->frame[1] = 20;
  a->frame[2] = 70;
  a->frame[3] = 109.2f;
  a->fill = Code("unif");
  a->shape = Code("oval");
  window_->annotations.shown = 0;
  float scale = 0;
  EXPECT_EQ(WriteAnnotationSVGDocument(a, window(), &scale), nullptr) << "annotations hidden";
  window_->annotations.shown = 1;
  Handle svg = a->routines.SvgDocument(a, window(), &scale);
  ASSERT_NE(svg, nullptr);
  const std::string text(*svg, size_t(GetHandleSize(svg)));
  DisposeHandle(svg);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<svg xml:space=\"preserve\"", 0), 0u) << text;
  // The frame rounded outward, 10 .. 70 by 20 .. 110, at the capture scale.
  EXPECT_EQ(scale, window_->document->captureScale);
  // The products are cut to whole numbers, not rounded, and the same pair must appear in both the
  // size and the viewBox.
  const long w = long(60 * scale), h = long(90 * scale);
  const std::string size = "width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0,0," +
                           std::to_string(w) + "," + std::to_string(h) + "\"";
  EXPECT_NE(text.find(size), std::string::npos) << text;
  EXPECT_NE(text.find("<!-- !!Talvex Annotation -->"), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
  EXPECT_EQ(gAnnotationDrawing.ops.Oval, ScreenAnnotationDrawingOps().Oval) << "the screen comes back";
  // The check for well-formed XML runs only where xmllint is installed; elsewhere the test ends
  // with the text comparisons.
  if (std::system("command -v xmllint >/dev/null") == 0) {
    const std::string path = testing::TempDir() + "one_annotation.svg";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  }
}

TEST(RotatedBoundsOfARectangle, TurnsAboutTheCentre) {
  const Rect in{0, 0, 10, 20};
  Rect out;
  // The centre is (10, 5) and the half sizes are 10 and 5. A quarter turn swaps them: 10 ± 5
  // across and 5 ± 10 down, so the top becomes negative.
  RotatedBounds(&in, &out, 10, 5, 90);
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.right, 15);
  EXPECT_EQ(out.top, -5);
  EXPECT_EQ(out.bottom, 15);
  RotatedBounds(&in, &out, 10, 5, 0);
  EXPECT_TRUE(EqualRect(&in, &out));
}

}  // namespace annotation_rendering_test
