// A real engraved page captured whole: its stems are filled frames, its
// page bitmap agrees with what poppler-utils renders at the same resolution,
// and the debug line of a music character names its glyph.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "output_device_test_support.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "toolbox/graphics/offscreen.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawnp below
// so that the renderer gets this process's environment.
extern char** environ;

namespace page_bitmaps_lilypond_test {

const std::string kPdf = std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-gtablature.pdf";

// Rows are stored one after another from the top, one byte per pixel. An image without pixels
// stands for a failure, so At may be called on a filled image alone, with x and y in range.
struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs pdftoppm (no shell) into a private folder; an empty image when the
// program is missing or fails.
GreyImage RenderWithPdftoppm(const std::string& pdf, int page, int dpi) {
  GreyImage image;
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char folder[] = "/tmp/objects-pdftoppm-XXXXXX";
  if (!mkdtemp(folder)) return image;
  const std::string prefix = std::string(folder) + "/page";
  const std::string pageText = std::to_string(page);
  const std::string dpiText = std::to_string(dpi);
  // With -singlefile the program adds no page number to the name, so the result is the prefix
  // followed by ".pgm", as the reading below expects. The null ends the list.
  const char* argv[] = {"pdftoppm",    "-gray",          "-r",           dpiText.c_str(),
                        "-f",          pageText.c_str(), "-l",           pageText.c_str(),
                        "-singlefile", pdf.c_str(),      prefix.c_str(), nullptr};
  pid_t pid = 0;
  // Starts as a failure, so that a program that could not be started is not taken for one that
  // ended well.
  int status = 1;
  if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  const std::string file = prefix + ".pgm";
  if (status == 0) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Reading the number stops before the single blank that ends the header. Left in place, that
    // byte would become the first pixel and shift the whole picture by one.
    in.get();
    if (magic == "P5" && maxValue == 255 && image.width > 0 && image.height > 0) {
      image.pixels.resize(static_cast<size_t>(image.width) * image.height);
      in.read(reinterpret_cast<char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
      // A file cut short counts as a failure: the half-filled image is replaced by an empty one.
      if (!in) image = GreyImage{};
    } else {
      image = GreyImage{};
    }
  }
  // The file goes first, since rmdir removes empty folders alone. When no file was written, unlink
  // just fails and the folder is still removed.
  unlink(file.c_str());
  rmdir(folder);
  return image;
}

// The stored page bitmap as grey (the mean of the three bytes).
GreyImage DecodePage(const RecPage* page) {
  GreyImage image;
  int32_t width = 0, height = 0;
  if (!GetPackedPageBitmapSize(page->bitmap, &width, &height)) return image;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  if (!UnpackPageBitmap(page->bitmap, pixels.data(), width, height, width * 3)) return image;
  // The size is set once the unpacking has worked, so a failure returns an image that is wholly
  // empty.
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // The sum is at most 765, so the mean fits a byte. The page background of 0xEE, 0xFF and 0xFF
    // gives 748 / 3 = 249, far above the limit of 128 for dark pixels.
    image.pixels[i] =
        static_cast<uint8_t>((pixels[i * 3] + pixels[i * 3 + 1] + pixels[i * 3 + 2]) / 3);
  }
  return image;
}

// The capture is repeated for each test, and run_ frees the document when the test object goes.
class LilyPondPage : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = CapturePdf(kPdf, 1, 1, &run_);
    ASSERT_NE(document_, nullptr);
    ASSERT_EQ(CountPageRecords(document_->pages), 1);
  }
  CaptureRun run_;
  PDFDocument* document_ = nullptr;
};

TEST_F(LilyPondPage, StemsAndBarLinesAreFilledFrames) {
  int stems = 0;
  for (const PDFObject& f : ObjectsOfKind(document_, 0, PDF_FRAME)) {
    const float width = std::fabs(f.frame.x2 - f.frame.x1);
    const float height = std::fabs(f.frame.y2 - f.frame.y1);
    // Picks thin upright frames. The limits are in captured units, twice the PDF's own: less than
    // 2 points wide and more than 10 points high.
    if (width < 4 && height > 20) {
      ++stems;
      EXPECT_EQ(f.frame.drawMode, FILL) << "frame #" << f.pdfIndex;
    }
  }
  // Without a single such frame the loop would check nothing and the test would pass.
  EXPECT_GT(stems, 0);
}

TEST_F(LilyPondPage, BitmapAgreesWithPdftoppm) {
  // 144 dots per inch is twice 72, the scale of the capture, so a pixel here can be compared with
  // the pixel at the same place there.
  GreyImage reference = RenderWithPdftoppm(kPdf, 1, 144);
  if (reference.pixels.empty()) GTEST_SKIP() << "pdftoppm is not available";
  GreyImage ours = DecodePage(PageAt(document_->pages, 0));
  ASSERT_FALSE(ours.pixels.empty());
  // The sizes may differ by up to two pixels, and the comparison then covers the area that both
  // images have.
  EXPECT_LE(std::abs(ours.width - reference.width), 2);
  EXPECT_LE(std::abs(ours.height - reference.height), 2);
  const int width = std::min(ours.width, reference.width);
  const int height = std::min(ours.height, reference.height);
  // Every dark reference pixel, glyphs included, should have ink here
  // within one pixel, and every dark pixel here reference ink within one
  // pixel (anti-aliased edges of thin lines reach half a pixel further than
  // the library's snapped ones).
  auto dark = [](const GreyImage& image, int x, int y) { return image.At(x, y) < 128; };
  // Looks at the pixel and its eight neighbours, leaving out those beyond the common area, so that
  // pixels at the border can be tested too.
  auto darkNear = [&](const GreyImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && dark(image, nx, ny)) return true;
      }
    }
    return false;
  };
  long referenceDark = 0, oursDark = 0, both = 0, oursNear = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool a = dark(reference, x, y);
      const bool b = dark(ours, x, y);
      referenceDark += a;
      oursDark += b;
      // Counts dark reference pixels that have ink near them here; the next line counts the other
      // direction. Both are needed: a page that is all black would pass the first, and a nearly
      // empty one could pass the second.
      both += a && darkNear(ours, x, y);
      oursNear += b && darkNear(reference, x, y);
    }
  }
  // Makes sure that the reference has enough ink to judge by, and keeps the division below from
  // having a zero divisor.
  ASSERT_GT(referenceDark, 1000);
  const double recall = static_cast<double>(both) / referenceDark;
  // If our page has no dark pixel, the divisor is 1 and the precision 0, so the test fails instead
  // of dividing by zero.
  const double precision = static_cast<double>(oursNear) / std::max(oursDark, 1L);
  EXPECT_GT(recall, 0.95) << "dark " << referenceDark << " ours " << oursDark << " both " << both;
  EXPECT_GT(precision, 0.95) << "dark " << referenceDark << " ours " << oursDark << " both "
                             << both;
}

TEST_F(LilyPondPage, DebugLineOfAMusicCharacterNamesItsGlyph) {
  int described = 0;
  for (const PDFObject& c : ObjectsOfKind(document_, 0, PDF_CHAR)) {
    // The index is used directly on the document's font table below, so characters of a system
    // font and negative indexes are left out first.
    if (c.character.isSystemFont || c.character.fontIndex < 0) continue;
    const RecFont* font = reinterpret_cast<RecFont*>(*document_->fonts) + c.character.fontIndex;
    // The name is searched, not compared whole, because a font embedded in part carries a prefix
    // such as "ABCDEF+" in front of it.
    if (std::string(font->fontName).find("Emmentaler") == std::string::npos) continue;
    char text[kObjectDescriptionSize];
    DescribePDFObject(document_, &c, text, sizeof text);
    EXPECT_NE(std::string(text).find("PDF_CHAR car"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("indexGlyphe "), std::string::npos) << text;
    ++described;
  }
  // Shows that at least one music character was described; otherwise a changed font name would
  // leave the checks above unused.
  EXPECT_GT(described, 0);
}

}  // namespace page_bitmaps_lilypond_test
