// Golden images: a sheet of notes in every frame shape with every fill,
// and a sheet of arrows with every fletching, body and peak, drawn by the
// screen back end and compared pixel for pixel with the committed PNGs;
// the same sheets written by the SVG back end and rendered by rsvg-convert
// stay close to them (ImageMagick's compare). KORVALIN_UPDATE_GOLDENS=1
// rewrites the PNGs (look at them before committing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/annotations/annotation_drawing.h"
#include "app/annotations/annotation_rendering.h"
#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace annotation_golden_test {

constexpr int16_t kCellWidth = 110, kCellHeight = 80;

uint32_t Code(const char* c) {
  // The first character goes into the top byte, so "tria" gives 0x74726961. The casts to uint8_t
  // stop a negative char from spreading its sign over the higher bytes. The string needs at least
  // four characters.
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// A code's position in these tables is its row or column on the sheet, so a reordering or
// insertion moves cells and no longer matches the committed images.
const char* const kShapes[] = {"none", "rect", "rund", "oval", "tria", "hexa", "post", "circ", "fram"};
const char* const kFills[] = {"none", "unif", "stab"};
const char* const kFletchings[] = {"none", "tria", "ntch", "fthr", "circ"};
const char* const kBodies[] = {"none", "stan", "curv", "prls", "diam", "drop"};
const char* const kPeaks[] = {"none", "tria", "ntch", "curv", "circ"};

struct Sheet {
  int columns, rows;
  // Sets up the note of a cell; false for an empty cell.
  std::function<bool(int column, int row, Annotation* note)> cell;
};

Annotation BaseNote() {
  Annotation note;
  InitAnnotationDefaults(&note);
  note.kind = kAnnotationPost;
  // Fixed, so that whatever the drawing derives from the seed is the same in every run; a pixel
  // for pixel comparison depends on it.
  note.seed = 20261214;
  note.frameWidth = 6;
  note.strokeWidth = 6;
  note.fillColors[0] = RGBColor{0xF900, 0xF400, 0x6D00};
  note.fillColors[1] = RGBColor{0x2000, 0x8000, 0xF000};
  note.fillOpacity = 0.8f;
  note.frameColors[1] = RGBColor{0, 0x8000, 0};
  return note;
}

// Three fills across and nine shapes down make 27 cells with none empty. Only the "rund" row is
// turned, by 10 degrees, which brings rotation into the comparison.
const Sheet kShapeSheet{3, 9, [](int column, int row, Annotation* note) {
                          *note = BaseNote();
                          note->fill = Code(kFills[column]);
                          note->shape = Code(kShapes[row]);
                          note->rotation = row == 2 ? 10 : 0;
                          return true;
                        }};

// Row 0 the fletchings, row 1 the bodies, row 2 the peaks, each with the
// default other parts.
const Sheet kArrowSheet{6, 3, [](int column, int row, Annotation* note) {
                          *note = BaseNote();
                          // Without a frame shape or fill the arrow is all there is to see in the
                          // cell.
                          note->fill = note->shape = Code("none");
                          note->arrowEnabled = 1;
                          note->arrowStart[0] = -45;
                          note->arrowEnd[0] = 45;
                          // The bodies are drawn level; the other two rows end 15 units off the
                          // start's height, so fletchings and peaks are also drawn at a slant.
                          note->arrowEnd[1] = row == 1 ? 0 : -15;
                          note->arrowColors[1] = RGBColor{0xFF00, 0, 0};
                          note->arrowGradientHorizontal = 1;
                          // There are five fletchings and five peaks for six columns. The column
                          // check keeps the index inside the table, and column 5 of those rows
                          // falls through to the last branch as an empty cell.
                          if (row == 0 && column < 5) note->arrowFletching = Code(kFletchings[column]);
                          else if (row == 1) note->arrowBody = Code(kBodies[column]);
                          else if (row == 2 && column < 5) note->arrowPeak = Code(kPeaks[column]);
                          else return false;
                          note->arrowWidth = 40;
                          return true;
                        }};

// Draws through whichever operations are installed in the global context, so the caller must
// install a back end first. The same code then serves both the pixels and the SVG.
void DrawSheet(const Sheet& sheet) {
  for (int row = 0; row < sheet.rows; ++row)
    for (int column = 0; column < sheet.columns; ++column) {
      Annotation note;
      if (!sheet.cell(column, row, &note)) continue;
      // The margins are 15 at the sides and 12 above and below, leaving 80 by 56. Column 2, row 1
      // gives left 235, top 92, right 315 and bottom 148.
      const int16_t left = int16_t(column * kCellWidth + 15), top = int16_t(row * kCellHeight + 12);
      const Rect view{top, left, int16_t(top + kCellHeight - 24), int16_t(left + kCellWidth - 30)};
      DrawPostAnnotation(&note, 1, &view, 1);
    }
}

class AnnotationGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    saved_ = gAnnotationDrawing;
  }
  void TearDown() override { gAnnotationDrawing = saved_; }

  void Check(const std::string& name, const Sheet& sheet) {
    const int16_t width = int16_t(sheet.columns * kCellWidth), height = int16_t(sheet.rows * kCellHeight);
    GWorldPtr world = NewWhiteTestWorld(width, height);
    ASSERT_NE(world, nullptr);
    InstallAnnotationScreenBackEnd();
    DrawSheet(sheet);
    // The pixels are taken out of the world before it is disposed of; everything after this works
    // on the image.
    const PngImage image = PortImage(world, PngFormat::kRGB);
    DisposeGWorld(world);
    const std::string path = std::string(KORVALIN_FIXTURES) + "/annotations/" + name + ".png";
    // After an update the check still goes on to read the file back, so the written PNG is
    // compared as well.
    if (std::getenv("KORVALIN_UPDATE_GOLDENS")) {
      ASSERT_TRUE(WriteFileBytes(path, EncodePNG(image))) << path;
    }
    PngImage golden;
    std::string error;
    ASSERT_TRUE(ReadPNGFile(path, &golden, &error)) << path << ": " << error;
    // Width and height must agree before the loop, which uses one index for both sample arrays.
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < image.samples.size(); ++i)
      if (image.samples[i] != golden.samples[i] && differing++ == 0) first = i / 3;
    EXPECT_EQ(differing, 0u) << name << " differs from " << path << " first at x " << first % size_t(image.width)
                             << ", y " << first / size_t(image.width);
    // The check above is not fatal, so the SVG comparison runs even when pixels differ.
    CheckSvgRendering(path, sheet, width, height);
  }

  // The SVG back end's drawing of the same sheet, rendered, against the golden.
  void CheckSvgRendering(const std::string& golden, const Sheet& sheet, int16_t width, int16_t height) {
    // The skip returns only from this method, and by then the pixel comparison is done, so its
    // result counts even without the tools.
    if (std::system("command -v rsvg-convert >/dev/null && command -v compare >/dev/null") != 0)
      GTEST_SKIP() << "rsvg-convert or ImageMagick is missing";
    Handle text = NewHandle(0);
    BeginSVGOutput(text);
    gAnnotationDrawing.ops = SvgAnnotationDrawingOps();
    // The screen world starts white, so the SVG needs a white ground under the notes for the
    // comparison to be fair.
    SVGAppend("<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\r\n");
    DrawSheet(sheet);
    SVGPrintf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<svg xml:space=\"preserve\" "
              "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
              "width=\"%d\" height=\"%d\" viewBox=\"0,0,%d,%d\">",
              width, height, width, height);
    SVGPrependLineToDefs();
    WriteSVGFontDefs();
    const std::string folder = testing::TempDir();
    // TempDir ends in a path separator, so the names are simply appended. Both tests use the same
    // two names and overwrite each other's files.
    const std::string svg = folder + "annotation_sheet.svg", png = folder + "annotation_sheet.png";
    FILE* file = std::fopen(svg.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(*text, 1, size_t(GetHandleSize(text)), file);
    // Closing flushes the buffered text, which has to be on disk before the converter starts.
    std::fclose(file);
    DisposeHandle(text);
    ASSERT_EQ(std::system(("rsvg-convert '" + svg + "' -o '" + png + "'").c_str()), 0);
    // Root-mean-square difference of the two images, 0 to 1.
    const std::string command = "compare -metric RMSE '" + png + "' -alpha off '" + golden + "' null: 2>&1";
    // compare prints its metric to the error stream, which the command folds into the pipe, and
    // null: throws the difference image away. It also exits with a non-zero status when images
    // merely differ, so the answer's text is used instead of the status.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char answer[256] = {};
    const size_t read = std::fread(answer, 1, sizeof answer - 1, pipe);
    pclose(pipe);
    answer[read] = 0;
    // The answer has the raw error first and the normalised one in brackets, as in "1310.7
    // (0.02)", and the number after the bracket is read. An answer without a bracket is no
    // measurement and fails with its text shown.
    const char* open = std::strchr(answer, '(');
    ASSERT_NE(open, nullptr) << answer;
    // The two renderers smooth edges differently, so a small error is accepted here, where the
    // screen comparison accepts none.
    EXPECT_LT(std::atof(open + 1), 0.08) << answer;
  }

 private:
  AnnotationDrawingContext saved_{};
};

TEST_F(AnnotationGolden, EveryShapeWithEveryFill) { Check("shapes_and_fills", kShapeSheet); }

// Sixteen of the eighteen cells hold an arrow: five fletchings, six bodies and five peaks.
TEST_F(AnnotationGolden, EveryArrowPart) { Check("arrow_parts", kArrowSheet); }

}  // namespace annotation_golden_test
