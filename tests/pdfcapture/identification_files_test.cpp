// The debug files of path and image identification: written only with the
// debug menu's switch on, one text and one BMP file per path (named "slur"
// or "path" by what it was identified as), one BMP per image named by its
// symbol; nothing without the switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "pdfcapture/capture.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "toolbox/core/debug_switches.h"

namespace identification_files_test {

namespace fs = std::filesystem;

// Takes effect only when SetBitmapSwitches runs; setting it alone changes no switch.
bool gSwitchOn = false;
// Ends in a slash, since file names are appended to it directly.
std::string gFolder;

// The switches of the debug bitmaps of paths and images, as gSwitchOn says.
void SetBitmapSwitches() {
  SetDebugSwitch(kDebugPathBitmaps, gSwitchOn);
  SetDebugSwitch(kDebugImageBitmaps, gSwitchOn);
}
// Ignores its argument, so every request for a debug folder lands in gFolder. The pointer holds as
// long as gFolder is not reassigned, which happens only in SetUp.
const char* DebugFolder(const char*) { return gFolder.c_str(); }

// A filled square of 10 units.
Handle SquareOutline() {
  Handle outline = NewGlyphOutline();
  // Each pair is relative to the point before: (0,0), (10,0), (10,10), (0,10). Only three sides
  // are drawn, and CLOSEPATH supplies the fourth.
  const float move[] = {0, 0}, right[] = {10, 0}, down[] = {0, 10}, left[] = {-10, 0};
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, right, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, down, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, left, 2);
  PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, 0);
  PutOutlineEnd(outline);
  return outline;
}

// Gives each test a document with one path and one image that share the square's outline, a glyph
// base that knows this square, and a fresh output folder. The capture globals are replaced for the
// test and put back in TearDown.
class IdentificationFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/korvalin-identification-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    gFolder = std::string(pattern) + "/";
    char glyphes[] = "/tmp/korvalin-identification-glyphes-XXXXXX";
    ASSERT_NE(mkdtemp(glyphes), nullptr);
    glyphFolder_ = glyphes;
    savedCapture_ = gCaptureFolders;
    savedObjects_ = gCaptureHooks;
    // Both bitmap switches start off here; a test that wants files sets gSwitchOn and calls
    // SetBitmapSwitches.
    ClearDebugSwitches();
    gCaptureHooks.DebugFolder = DebugFolder;
    // Emptied first, so that the glyph folder is the only capture folder set.
    gCaptureFolders = CaptureFolders{};
    gCaptureFolders.glyphes = FolderIDFromPath(glyphFolder_.c_str());
    SetGlyphBaseKept(true);
    IdentifySquareAs(207);  // CORPS_NOIRE
    document_ = NewRecognisedDocument(nullptr, {"identification.pdf"});
    ASSERT_NE(document_, nullptr);
    RecPath path;
    std::memset(&path, 0, sizeof path);
    // Appears after the # in the names of the path's files.
    path.pdfIndex = 42;
    path.complexity = 2;
    path.inked = 1;
    // The outline now belongs to the record and goes with the document; each record needs a square
    // of its own.
    path.outline = SquareOutline();
    if (!document_->paths) document_->paths = NewHandle(0);
    ASSERT_EQ(PtrAndHand(&path, document_->paths, sizeof path), noErr);
    RecImage image;
    std::memset(&image, 0, sizeof image);
    image.isBlackAndWhite = 1;
    image.width = image.height = 10;
    image.outline = SquareOutline();
    // Unit scale on both axes; the memset left the other terms at 0.
    image.matrix[0] = image.matrix[3] = 1;
    if (!document_->images) document_->images = NewHandle(0);
    ASSERT_EQ(PtrAndHand(&image, document_->images, sizeof image), noErr);
  }
  void TearDown() override {
    FreeRecognisedDocument(document_);
    ForgetGlyphBase();
    SetGlyphBaseKept(false);
    gCaptureFolders = savedCapture_;
    gCaptureHooks = savedObjects_;
    gSwitchOn = false;
    // Applies the cleared flag, so that later tests in the same process write no debug files.
    SetBitmapSwitches();
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
    fs::remove_all(glyphFolder_, ignored);
  }
  // The glyph base knows the square (the outline of the path and of the
  // image) as the symbol of that code, so identification answers it.
  static void IdentifySquareAs(int32_t code) {
    // Starting the base afresh lets a second call give the same square another code, instead of
    // leaving two entries for one outline.
    ForgetGlyphBase();
    MarkGlyphBase();
    GlyphInfo info{};
    info.symbolCode = code;
    Handle square = SquareOutline();
    ASSERT_TRUE(AddGlyphBaseEntry(square, &info));
    DisposeHandle(square);
  }
  // A sorted set, so comparisons do not depend on directory order.
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(gFolder)) names.insert(entry.path().filename().string());
    return names;
  }
  PDFDocument* document_ = nullptr;
  CaptureFolders savedCapture_{};
  CaptureHooks savedObjects_{};
  std::string glyphFolder_;
};

// Both passes identify the same document; only the code stored for the square changes between
// them, from 207 to 4352.
TEST_F(IdentificationFiles, PathAsTextAndBitmapNamedByWhatItIs) {
  struct Case {
    int32_t code;
    const char* kind;
  };
  for (const Case& c : {Case{207, "path"}, Case{4352, "slur"}}) {
    gSwitchOn = true;
    SetBitmapSwitches();
    IdentifySquareAs(c.code);
    ASSERT_TRUE(IdentifyPaths(document_));
    // The name is a space, the kind, the path's index 0 and its pdfIndex.
    const std::string base = std::string(" ") + c.kind + " 0 #42";
    EXPECT_EQ(Files(), (std::set<std::string>{base + ".bmp", base + ".txt"}));
    std::ifstream text(gFolder + base + ".txt");
    std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    // A row of the square must show at least four inked pixels side by side, and the text may hold
    // nothing but dots, hashes and line ends.
    EXPECT_NE(all.find("####"), std::string::npos);
    EXPECT_EQ(all.find_first_not_of(".#\n"), std::string::npos);
    // Without this the next pass would also find these files and its exact comparison would fail.
    // Files() returns a finished copy, so removing while looping is harmless.
    for (const std::string& name : Files()) fs::remove(gFolder + name);
  }
}

TEST_F(IdentificationFiles, ImageBitmapNamedBySymbol) {
  gSwitchOn = true;
  SetBitmapSwitches();
  IdentifyDocumentImages(document_);
  // The name joins the symbol that SetUp gave code 207 with the image's index 0.
  EXPECT_EQ(Files(), (std::set<std::string>{" CORPS_NOIRE 0.bmp"}));
}

TEST_F(IdentificationFiles, NothingWithoutTheSwitch) {
  ASSERT_TRUE(IdentifyPaths(document_));
  IdentifyDocumentImages(document_);
  EXPECT_TRUE(Files().empty());
  // Shows that identification did run, so the empty folder is not due to skipped work.
  EXPECT_EQ(PathRecordAt(document_->paths, 0)->identification.symbolCode, 207);
}

}  // namespace identification_files_test
