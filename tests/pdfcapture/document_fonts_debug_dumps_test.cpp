// The debug files of the font table and its managers: each switch of the
// debug menu writes its own files into the "Fonts" or "Glyphes" folder of
// the debug folder, named after the font, numbered so that nothing is
// overwritten, and never outside that folder whatever the font's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "output_device_test_support.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/folders.h"

namespace document_fonts_debug_dumps_test {

namespace fs = std::filesystem;

// The tests capture fixture PDFs with single debug switches on and look at the files that appear
// in a temporary folder, whose path is kept here for the fixture and its static helpers. Switches
// and capture folders are global state, so each test starts with the switches cleared and the
// debug folder pointing at its own directory. A capture then runs through CapturePdf, or the file
// functions are called directly to try names that no fixture has.
std::string gDebugFolder;

// Keeps the capture folders found at the start and puts them back afterwards, so the temporary
// path does not reach other tests.
class FontDebugDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a string constant.
    char folder[] = "/tmp/korvalin-fontdump-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    gDebugFolder = folder;
    fs::create_directories(gDebugFolder + "/Fonts");
    fs::create_directories(gDebugFolder + "/Glyphes");
    ClearDebugSwitches();
    gCaptureFolders = CaptureFolders{};
    gCaptureFolders.debug = FolderIDFromPath(gDebugFolder.c_str());
  }
  void TearDown() override {
    ClearDebugSwitches();
    gCaptureFolders = saved_;
    fs::remove_all(gDebugFolder);
  }
  // Captures page 1 only, which is enough for the fonts the tests look for.
  static void Capture(const char* file) {
    CaptureRun run;
    ASSERT_NE(CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + file, 1, 1, &run), nullptr);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // rfind with position 0 can match only at the start, so this counts names that begin with the
  // prefix.
  static int CountFiles(const std::string& folder, const std::string& prefix) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(gDebugFolder + "/" + folder))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
  }
  CaptureFolders saved_;
};

TEST_F(FontDebugDumps, EachSwitchWritesItsOwnFiles) {
  struct Case {
    const char* fixture;
    CaptureDebugSwitch which;
    const char* file;      // in the debug folder
    const char* contains;  // a piece of its contents
  };
  // The ".ttf" ending does not depend on the font's format: the Type 1 program, known by its
  // "eexec", gets it as well. Numbers start at 1 because nothing has been written under that name
  // before.
  const Case cases[] = {
      // The decrypted Type 1 program with its charstrings as text.
      {"ghostscript-type1.pdf", kDebugType1Fonts, "Fonts/Type 1 NMLLCL+NimbusRoman-Regular-1.txt", " hsbw\n"},
      // The embedded font program as the PDF holds it.
      {"ghostscript-type1.pdf", kDebugFontFiles, "Fonts/JMYBUP+NimbusSans-Bold-1.ttf", "eexec"},
      {"lilypond-gtablature.pdf", kDebugFontFiles, "Fonts/PNEZVH+C059-Bold-1.ttf", "C059"},
      // The listing of a CID TrueType font.
      {"musescore-MozartPianoSonata.pdf", kDebugFontFiles, "Fonts/TrueType MScore-1.txt", "unitsPerEm="},
  };
  for (const Case& c : cases) {
    // Only one switch is on per round, so the expected file cannot come from another one.
    ClearDebugSwitches();
    SetDebugSwitch(c.which, true);
    Capture(c.fixture);
    const std::string path = gDebugFolder + "/" + c.file;
    ASSERT_TRUE(fs::exists(path)) << c.file;
    EXPECT_NE(Read(path).find(c.contains), std::string::npos) << c.file;
  }
}

// The capture is the same as in the first case above, so the switches alone decide whether files
// appear.
TEST_F(FontDebugDumps, SwitchesOffWriteNothing) {
  Capture("ghostscript-type1.pdf");
  EXPECT_TRUE(fs::is_empty(gDebugFolder + "/Fonts"));
  EXPECT_TRUE(fs::is_empty(gDebugFolder + "/Glyphes"));
}

// The number is what keeps the first dump: the second capture finds -1 taken and writes -2.
TEST_F(FontDebugDumps, ASecondDumpOfTheSameFontTakesTheNextNumber) {
  ClearDebugSwitches();
  SetDebugSwitch(kDebugType1Fonts, true);
  Capture("ghostscript-type1.pdf");
  Capture("ghostscript-type1.pdf");
  EXPECT_TRUE(fs::exists(gDebugFolder + "/Fonts/Type 1 NMLLCL+NimbusRoman-Regular-1.txt"));
  EXPECT_TRUE(fs::exists(gDebugFolder + "/Fonts/Type 1 NMLLCL+NimbusRoman-Regular-2.txt"));
}

TEST_F(FontDebugDumps, GlyphBitmapsOfType1AndType1CFonts) {
  ClearDebugSwitches();
  SetDebugSwitch(kDebugGlyphBitmaps, true);
  Capture("ghostscript-type1.pdf");
  Capture("lilypond-gtablature.pdf");
  EXPECT_GT(CountFiles("Glyphes", "T1-NMLLCL+NimbusRoman-Regular-"), 0);
  EXPECT_GT(CountFiles("Glyphes", "T1C-PNEZVH+C059-Bold-"), 0);
  // A bitmap file begins with the letters "BM".
  const std::string first = Read(gDebugFolder + "/Glyphes/T1C-PNEZVH+C059-Bold-1.bmp");
  EXPECT_EQ(first.substr(0, 2), "BM");
}

// Separators, characters with a special meaning in file names and control characters each become
// an underscore. Dots are kept inside a longer name, but a name made only of dots is replaced,
// since "." and ".." are folders. An empty name becomes "_", so there is always something to
// write.
TEST_F(FontDebugDumps, FontNamesAreMadeSafeAsFileNames) {
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"ABCDEF+Serif-Bold", "ABCDEF+Serif-Bold"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"tab\there", "tab_here"},
      {"", "_"},
      {"..", "__"},
      {".", "_"},
  };
  for (const Case& c : cases) {
    char out[64];
    SanitiseDebugFileName(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.safe) << c.name;
  }
  // Four bytes hold three characters and the terminator, so a long name is cut, not written past
  // the end.
  char small[4];
  SanitiseDebugFileName("abcdef", small, sizeof small);
  EXPECT_STREQ(small, "abc");
}

// "../escape" becomes ".._escape" before the prefix, number and ending are added, so the result is
// a single file name inside "Fonts".
TEST_F(FontDebugDumps, AFontNameCannotLeaveTheFontsFolder) {
  FILE* file = CreateNumberedFontDebugFile(FontDebugFolder::kFonts, "Type 1 ", "../escape", ".txt");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fs::exists(gDebugFolder + "/Fonts/Type 1 .._escape-1.txt"));
  EXPECT_FALSE(fs::exists(gDebugFolder + "/escape-1.txt"));
}

// An unset debug folder gives a null file from both functions, so callers have to check before
// writing.
TEST_F(FontDebugDumps, NoDebugFolderNoFile) {
  gCaptureFolders = CaptureFolders{};
  EXPECT_EQ(CreateNumberedFontDebugFile(FontDebugFolder::kFonts, "", "font", ".ttf"), nullptr);
  EXPECT_EQ(OpenFontDebugFile(FontDebugFolder::kGlyphes, "trace.txt"), nullptr);
}

}  // namespace document_fonts_debug_dumps_test
