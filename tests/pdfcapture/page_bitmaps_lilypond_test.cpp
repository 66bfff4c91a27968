// A real engraved page captured whole: its stems are filled frames, and its
// page bitmap agrees with what poppler-utils renders at the same resolution.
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
#include "pdfcapture/graphic_objects.h"
#include "pdfcapture/page_bitmaps.h"
#include "toolbox/graphics/offscreen.h"

extern char** environ;

namespace {

const std::string kPdf = std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-gtablature.pdf";

struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs pdftoppm (no shell) into a private folder; an empty image when the
// program is missing or fails.
GreyImage RenderWithPdftoppm(const std::string& pdf, int page, int dpi) {
  GreyImage image;
  char folder[] = "/tmp/objects-pdftoppm-XXXXXX";
  if (!mkdtemp(folder)) return image;
  const std::string prefix = std::string(folder) + "/page";
  const std::string pageText = std::to_string(page);
  const std::string dpiText = std::to_string(dpi);
  const char* argv[] = {"pdftoppm",    "-gray",          "-r",           dpiText.c_str(),
                        "-f",          pageText.c_str(), "-l",           pageText.c_str(),
                        "-singlefile", pdf.c_str(),      prefix.c_str(), nullptr};
  pid_t pid = 0;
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
    in.get();
    if (magic == "P5" && maxValue == 255 && image.width > 0 && image.height > 0) {
      image.pixels.resize(static_cast<size_t>(image.width) * image.height);
      in.read(reinterpret_cast<char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
      if (!in) image = GreyImage{};
    } else {
      image = GreyImage{};
    }
  }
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
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] =
        static_cast<uint8_t>((pixels[i * 3] + pixels[i * 3 + 1] + pixels[i * 3 + 2]) / 3);
  }
  return image;
}

// Characters are drawn by their document fonts' glyph managers, which the
// page drawing reaches through a service that is not built yet; the
// comparison leaves out a generous box around each of them.
struct Mask {
  std::vector<FloatRect> boxes;
  bool Covers(int x, int y) const {
    for (const FloatRect& b : boxes) {
      if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return true;
    }
    return false;
  }
};

Mask CharacterMask(PDFDocument* document) {
  Mask mask;
  for (const PDFObject& c : ObjectsOfKind(document, 0, PDF_CHAR)) {
    const PDFCharData& d = c.character;
    const float wide = std::max(d.charWidth, d.fontSize);
    mask.boxes.push_back(FloatRect{d.charX - 3, d.charY - d.fontSize - 3, d.charX + wide + 3,
                                   d.charY + d.fontSize * 0.5f + 3});
  }
  return mask;
}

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

}  // namespace

TEST_F(LilyPondPage, StemsAndBarLinesAreFilledFrames) {
  int stems = 0;
  for (const PDFObject& f : ObjectsOfKind(document_, 0, PDF_FRAME)) {
    const float width = std::fabs(f.frame.x2 - f.frame.x1);
    const float height = std::fabs(f.frame.y2 - f.frame.y1);
    if (width < 4 && height > 20) {
      ++stems;
      EXPECT_EQ(f.frame.drawMode, FILL) << "frame #" << f.pdfIndex;
    }
  }
  EXPECT_GT(stems, 0);
}

TEST_F(LilyPondPage, BitmapAgreesWithPdftoppm) {
  GreyImage reference = RenderWithPdftoppm(kPdf, 1, 144);
  if (reference.pixels.empty()) GTEST_SKIP() << "pdftoppm is not available";
  GreyImage ours = DecodePage(PageAt(document_->pages, 0));
  ASSERT_FALSE(ours.pixels.empty());
  EXPECT_LE(std::abs(ours.width - reference.width), 2);
  EXPECT_LE(std::abs(ours.height - reference.height), 2);
  const Mask mask = CharacterMask(document_);
  const int width = std::min(ours.width, reference.width);
  const int height = std::min(ours.height, reference.height);
  // Every dark reference pixel should be dark here too; every dark pixel
  // here should lie within one pixel of reference ink (anti-aliased edges
  // of thin lines reach half a pixel further than the library's snapped ones).
  auto dark = [](const GreyImage& image, int x, int y) { return image.At(x, y) < 128; };
  auto nearReference = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && dark(reference, nx, ny)) return true;
      }
    }
    return false;
  };
  long referenceDark = 0, oursDark = 0, both = 0, oursNear = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (mask.Covers(x, y)) continue;
      const bool a = dark(reference, x, y);
      const bool b = dark(ours, x, y);
      referenceDark += a;
      oursDark += b;
      both += a && b;
      oursNear += b && nearReference(x, y);
    }
  }
  ASSERT_GT(referenceDark, 1000);
  const double recall = static_cast<double>(both) / referenceDark;
  const double precision = static_cast<double>(oursNear) / std::max(oursDark, 1L);
  EXPECT_GT(recall, 0.95) << "dark " << referenceDark << " ours " << oursDark << " both " << both;
  EXPECT_GT(precision, 0.95) << "dark " << referenceDark << " ours " << oursDark << " both "
                             << both;
}
