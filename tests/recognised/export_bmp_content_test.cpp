// A command-line job with format BMP: one "x page-N.bmp" per page captured,
// as many as pdfinfo counts, each showing what pdftoppm renders of the same
// page, and the page range options honoured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"
#include "recognition/signal_files.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/recognised/page_rendering.h"
#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/core/log.h"

namespace export_bmp_content_test {

namespace fs = std::filesystem;

// Each byte goes through uint8_t first because plain char may be signed, and a byte of 0x80 or
// more would then fill the higher bits with ones. The bytes 36 04 00 00 give 0x0436 = 1078. The
// index is not checked here: the caller must know that at + 3 lies inside the string.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
// Same rule as Le32, with at + 1 inside the string. The bytes 18 00 (hex) give 24.
uint16_t Le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Palette indices of an RLE8 picture, bottom row first; false when the
// stream runs past its rows or its bytes.
bool DecodeRle8(const std::string& b, size_t at, int32_t width, int32_t height,
                std::vector<uint8_t>* indices) {
  // Pixels that the stream skips, by ending a row early or by a position jump, keep index 0.
  indices->assign(static_cast<size_t>(width) * height, 0);
  int32_t x = 0, y = 0;
  auto put = [&](uint8_t index) {
    // A run that goes on past the right edge is an error and does not wrap into the next row.
    // Standing at x == width is allowed as long as an end-of-row mark or a jump comes before the
    // next pixel.
    if (x >= width || y >= height) return false;
    (*indices)[static_cast<size_t>(y) * width + x++] = index;
    return true;
  };
  // Codes come in byte pairs, so both bytes must be there before either is read. A single byte
  // left at the end stops the loop.
  while (at + 1 < b.size()) {
    const uint8_t count = uint8_t(b[at]), value = uint8_t(b[at + 1]);
    at += 2;
    // A count above 0 is a run: 05 07 writes index 7 five times. A count of 0 makes the second
    // byte a command: 0 ends the row, 1 ends the picture, 2 moves the position, and 3 or more
    // announces that many literal indices.
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        if (!put(value)) return false;
      }
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      // The jump's two operand bytes are read after the pair, so they need their own bounds check.
      // The new position is not checked here; put refuses the next pixel if it lies outside the
      // picture.
      if (at + 1 >= b.size()) return false;
      x += uint8_t(b[at]);
      y += uint8_t(b[at + 1]);
      at += 2;
    } else {
      if (at + value > b.size()) return false;
      for (int i = 0; i < value; ++i) {
        if (!put(uint8_t(b[at + i]))) return false;
      }
      // Literal runs are padded to an even number of bytes: 5 indices take 6 bytes, 4 take 4.
      // Without the rounding, the codes after an odd run would be read one byte off.
      at += (value + 1) & ~1;
    }
  }
  // The end-of-bitmap mark may be left out after the last row.
  return true;
}

// An 8-bit (plain or RLE8), 24- or 32-bit BMP file as grey; empty when it
// is none of these, with the reason in *why.
GreyImage ReadBmp(const fs::path& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory, and every later read is an index into it. A file that
  // cannot be opened gives an empty string and ends as "no BMP header".
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GreyImage image;
  // 54 bytes are the 14-byte file header and a 40-byte info header, so the fixed fields read
  // below, the last ending at byte 34, are inside the string.
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0) {
    *why = "no BMP header";
    return image;
  }
  const uint32_t offset = Le32(b, 10);
  const int32_t width = static_cast<int32_t>(Le32(b, 18));
  const int32_t rawHeight = static_cast<int32_t>(Le32(b, 22));
  const int bits = Le16(b, 28);
  const uint32_t compression = Le32(b, 30);
  // A negative height marks a picture stored top row first. The sign is kept in rawHeight to
  // choose the row order, and height holds the size.
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  *why = "bits " + std::to_string(bits) + " compression " + std::to_string(compression);
  // Run-length pictures are taken only with a positive height, since DecodeRle8 returns its rows
  // bottom first.
  const bool rle8 = compression == 1 && bits == 8 && rawHeight > 0;
  if ((compression != 0 && !rle8) || width <= 0 || height <= 0 || width > 20000 ||
      height > 20000 || (bits != 8 && bits != 24 && bits != 32) || offset >= b.size())
    return image;
  // The palette follows the info header, whose own length stands at byte 14. With a 40-byte header
  // it starts at 54, and 256 entries of 4 bytes bring the pixels to 1078.
  const size_t palette = 14 + Le32(b, 14);
  // The plain mean of the three colour bytes, so their order does not matter. White gives 765 / 3
  // = 255, one full channel alone gives 85, which counts as dark below the limit of 128. A fourth
  // byte, in palette entries and 32-bit pixels, is ignored.
  auto grey = [&](size_t at) {
    return uint8_t((uint8_t(b[at]) + uint8_t(b[at + 1]) + uint8_t(b[at + 2])) / 3);
  };
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  if (rle8) {
    std::vector<uint8_t> indices;
    // The image already has its size and pixels by now, so failures from here on return a fresh
    // GreyImage; callers recognise failure by empty pixels.
    if (!DecodeRle8(b, offset, width, height, &indices)) return GreyImage{};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // The decoded rows start at the bottom and the grey image at the top: with height 300,
        // output row 0 comes from decoded row 299.
        const size_t at = palette + 4 * indices[static_cast<size_t>(height - 1 - y) * width + x];
        // A palette entry has to end before the pixel data begins. This catches an index beyond a
        // short palette, whose colour would otherwise be taken from the compressed stream.
        if (at + 3 > offset) return GreyImage{};
        image.pixels[static_cast<size_t>(y) * width + x] = grey(at);
      }
    return image;
  }
  // Rows are padded to a multiple of 4 bytes. A 10-pixel row at 24 bits holds 30 bytes and takes
  // (30 + 3) & ~3 = 32.
  const size_t rowBytes = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t(3);
  if (offset + rowBytes * height > b.size()) return GreyImage{};
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = offset + rowBytes * (rawHeight < 0 ? y : height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      size_t at = row + static_cast<size_t>(x) * bits / 8;
      // With 8 bits the byte found is a palette index, so the position moves on to that colour
      // entry. With 24 or 32 bits it already points at the colour bytes.
      if (bits == 8) at = palette + 4 * uint8_t(b[at]);
      if (at + 3 > b.size()) return GreyImage{};
      image.pixels[static_cast<size_t>(y) * width + x] = grey(at);
    }
  }
  return image;
}

// The share of the reference's dark pixels that are dark here, and of
// ours that lie within one pixel of reference ink (anti-aliased edges may
// differ by a pixel); the smaller of the two.
double DarkOverlap(const GreyImage& ours, const GreyImage& reference) {
  // Only the area common to both images is compared, as their sizes may differ by a pixel or two.
  // The tests check the size difference separately.
  const int width = std::min(ours.width, reference.width);
  const int height = std::min(ours.height, reference.height);
  auto dark = [](const GreyImage& image, int x, int y) { return image.At(x, y) < 128; };
  auto nearReference = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && dark(reference, nx, ny)) return true;
      }
    // Getting here means that no dark reference pixel lies in the 3 by 3 square, which is clipped
    // at the edges of the common area.
    return false;
  };
  long referenceDark = 0, oursDark = 0, both = 0, oursNear = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool a = dark(reference, x, y), b = dark(ours, x, y);
      referenceDark += a;
      oursDark += b;
      both += a && b;
      oursNear += b && nearReference(x, y);
    }
  // Without ink on either side there is no share to compute. The result 0 keeps a blank image from
  // passing as a match and avoids a division by zero.
  if (referenceDark == 0 || oursDark == 0) return 0;
  // Both shares are needed: a wholly black image covers all the reference ink, but few of its
  // pixels lie near any. With 100 dark reference pixels, 200 of ours, 100 in common and 100 near,
  // the result is min(1.0, 0.5) = 0.5.
  return std::min(double(both) / referenceDark, double(oursNear) / oursDark);
}

// Gives each test its own folder with a three-page x.pdf, and runs the command-line job there
// inside the test process. Because the job shares the process's globals, TearDown resets the batch
// settings before the next test.
struct BmpExportTest : testing::Test {
  fs::path folder;
  fs::path scratch;
  fs::path pdf;

  void SetUp() override {
    // The program's start-up makes the colour tables that the BMP files
    // take their colours from.
    if (!GreyColorTable) {
      // Built by the first test that finds no tables, then left in place for the later tests of
      // the process.
      ASSERT_TRUE(BuildColorTables(NewTestPalette()));
    }
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/korvalin-bmpjob-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    scratch = folder / "scratch";
    // The reference tools get a subfolder of their own. PageFiles lists only the top folder, so
    // nothing placed in here can be counted as a page of the job.
    fs::create_directory(scratch);
    // Three pages that differ, so that a page written under another
    // page's number shows.
    MicroPdf micro;
    micro.pages = {"0 0 0 rg 20 200 120 30 re f 4 w 20 40 m 180 120 l S",
                   "0 0 0 rg 120 20 40 250 re f 6 w 30 280 m 30 30 l S",
                   "0 0 0 RG 3 w 10 10 m 190 10 l 190 290 l 10 290 l h S 0 0 0 rg 60 90 80 80 re f"};
    // The base name matters: Run passes "x.pdf" and the tests expect "x page-N.bmp". Derived
    // fixtures write their own PDF over this one and keep the name.
    pdf = folder / "x.pdf";
    ASSERT_TRUE(WriteMicroPdf(pdf.string(), micro));
  }
  void TearDown() override {
    // The job leaves its batch settings behind for the next document.
    BatchExportActive = 0;
    BatchExportKind = kExportNone;
    BatchDestinationFolder[0] = 0;
    SetSignalFiles("", "");
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Runs the job on x.pdf with the given options put before the file name, and returns its exit
  // code. The file is named without a folder; the folder goes in as the last argument. The option
  // strings are not copied, so they must live until the call returns.
  int Run(std::vector<const char*> options) {
    std::vector<const char*> argv = {"/opt/korvalin/korvalin", "-c", "-format", "BMP"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("x.pdf");
    // Kept over the call and put back afterwards, so that a change made by the job does not reach
    // the next test.
    const uint8_t savedReportOpen = ErrorReportOpen;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunCommandLineJob(static_cast<int>(argv.size()), const_cast<char**>(argv.data()),
                                       folder.c_str());
    // Error output is kept for the failure messages of the tests, normal output is thrown away.
    // Both captures must be collected, as googletest allows only one open capture of each stream.
    messages = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ErrorReportOpen = savedReportOpen;
    return code;
  }
  std::vector<std::string> PageFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) names.push_back(name);
    }
    // Directory order is unspecified, so the names are sorted for comparison. The order is that of
    // text, in which "x page-10.bmp" would come before "x page-2.bmp"; the expected lists here
    // stay below ten pages.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string messages;
};

// Each page image of the job shows the PDF page it was made from: the
// images are numbered among the captured pages, from 1.
struct RangeCase {
  // The title becomes part of the test's name, so it may hold only letters, digits and
  // underscores. pdfPages[i] is the PDF page that image i + 1 must show: {2, 3} means that "x
  // page-1.bmp" shows PDF page 2.
  const char* title;
  std::vector<const char*> options;
  std::vector<int> pdfPages;
};

class BmpExportRange : public BmpExportTest, public testing::WithParamInterface<RangeCase> {};

// The exit code and the file names are checked before the poppler tools are asked for, so that
// part also runs where they are missing. The rest compares each image with its own PDF page and
// with a different one.
TEST_P(BmpExportRange, OneImagePerCapturedPageAgreeingWithPdftoppm) {
  ASSERT_EQ(Run(GetParam().options), 0) << messages;
  const std::vector<int>& pdfPages = GetParam().pdfPages;
  std::vector<std::string> expected;
  for (size_t i = 1; i <= pdfPages.size(); ++i) expected.push_back("x page-" + std::to_string(i) + ".bmp");
  ASSERT_EQ(PageFiles(), expected) << messages;

  const long pages = PdfinfoPages(pdf, scratch);
  if (pages < 0) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
  // Only a job without a page range has to yield as many images as the PDF has pages.
  if (GetParam().options.empty()) {
    EXPECT_EQ(static_cast<long>(expected.size()), pages);
  }

  std::vector<GreyImage> references;
  // All three pages are rendered even when the range holds one, because each image is also
  // compared with a page it must not resemble.
  for (int page = 1; page <= 3; ++page) {
    references.push_back(Pdftoppm(pdf, page, scratch));
    ASSERT_FALSE(references.back().pixels.empty()) << "pdftoppm failed on page " << page;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string why;
    const GreyImage ours = ReadBmp(folder / expected[i], &why);
    ASSERT_FALSE(ours.pixels.empty()) << expected[i] << " is no readable BMP: " << why;
    const int page = pdfPages[i];
    const GreyImage& reference = references[page - 1];
    // The two renderers may round the page size differently, so two pixels of difference are
    // allowed in each direction.
    EXPECT_LE(std::abs(ours.width - reference.width), 2) << expected[i];
    EXPECT_LE(std::abs(ours.height - reference.height), 2) << expected[i];
    EXPECT_GT(DarkOverlap(ours, reference), 0.95) << expected[i] << " against PDF page " << page;
    // The comparison tells the pages apart.
    EXPECT_LT(DarkOverlap(ours, references[page % 3]), 0.9) << expected[i];
  }
}

// A last page beyond the end is cut to the pages there are, and does not fail the job.
INSTANTIATE_TEST_SUITE_P(
    Options, BmpExportRange,
    testing::Values(RangeCase{"AllPages", {}, {1, 2, 3}},
                    RangeCase{"LastPagePastTheEnd", {"-lastpage", "9999"}, {1, 2, 3}},
                    RangeCase{"FirstPage", {"-firstpage", "2"}, {2, 3}},
                    RangeCase{"MiddlePage", {"-firstpage", "2", "-lastpage", "2"}, {2}},
                    RangeCase{"LastPage", {"-lastpage", "1"}, {1}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.title; });

// ---- Printed music: every glyph of the page drawn ----

struct EngraverCase {
  const char* title;
  const char* fixture;  // in tests/fixtures/pdf
  int page;
};

// As the program's start-up does: characters drawn with their own fonts.
class EngraverPageBitmapBase : public BmpExportTest {
 protected:
  void SetUp() override {
    BmpExportTest::SetUp();
    // The hooks are global to the process. They are copied after the base set-up and put back in
    // TearDown, whatever the job did to them.
    saved_ = gCaptureHooks;
  }
  void TearDown() override {
    gCaptureHooks = saved_;
    BmpExportTest::TearDown();
  }
  CaptureHooks saved_;
};

class EngraverPageBitmap : public EngraverPageBitmapBase,
                           public testing::WithParamInterface<EngraverCase> {
 protected:
  // The engraver's file takes the place of the three-page x.pdf under the same name. The base
  // set-up has already written that file, so the copy must be allowed to overwrite.
  void SetUp() override {
    EngraverPageBitmapBase::SetUp();
    fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / GetParam().fixture, pdf,
                  fs::copy_options::overwrite_existing);
  }
};

TEST_P(EngraverPageBitmap, HoldsTheInkPdftoppmDraws) {
  // Run receives pointers into this string, so it is a named variable that outlives the call.
  const std::string page = std::to_string(GetParam().page);
  ASSERT_EQ(Run({"-firstpage", page.c_str(), "-lastpage", page.c_str()}), 0) << messages;
  // Images are numbered among the captured pages, so a single page is number 1 whatever its number
  // in the PDF.
  ASSERT_EQ(PageFiles(), std::vector<std::string>{"x page-1.bmp"}) << messages;
  if (PdfinfoPages(pdf, scratch) < 0) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
  const GreyImage reference = Pdftoppm(pdf, GetParam().page, scratch);
  ASSERT_FALSE(reference.pixels.empty()) << "pdftoppm failed";
  std::string why;
  const GreyImage ours = ReadBmp(folder / "x page-1.bmp", &why);
  ASSERT_FALSE(ours.pixels.empty()) << "no readable BMP: " << why;
  EXPECT_LE(std::abs(ours.width - reference.width), 2);
  EXPECT_LE(std::abs(ours.height - reference.height), 2);
  const InkFigures figures = CompareInk(ours, reference);
  // Printed on success too, so that a figure drifting towards its limit shows before the test
  // fails. The figures are fractions: 0.97 prints as 97.00 %.
  std::printf("%s page %d: %.2f %% of the reference ink present, %.2f %% extra ink\n",
              GetParam().fixture, GetParam().page, figures.present * 100, figures.extra * 100);
  // The two limits guard opposite errors: missing glyphs lower the first figure, wrong or
  // additional shapes raise the second.
  EXPECT_GE(figures.present, 0.97);
  EXPECT_LE(figures.extra, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Engravers, EngraverPageBitmap,
    testing::Values(EngraverCase{"Finale", "finale-BrookeWestSample.pdf", 1},
                    EngraverCase{"MuseScore", "musescore-Saltarello.pdf", 1},
                    EngraverCase{"LilyPond", "lilypond-morgenlied.pdf", 1},
                    EngraverCase{"Abcm2ps", "abcm2ps-twinkle.pdf", 1}),
    [](const testing::TestParamInfo<EngraverCase>& info) { return info.param.title; });

// One character of an embedded font alone on the page, upright or turned:
// our bitmap has ink inside the box of the glyph pdftoppm draws (widened by
// a pixel) and none outside it.
struct OneGlyphCase {
  const char* title;
  const char* fixture;  // in tests/fixtures/pdf; null: the micro PDF's Type 3 font
  int degrees;          // the text's turn, counter-clockwise
};

// The fixtures show code 65 of font /G at 100 points from (50, 100).
constexpr const char* kFixtureText = "BT /G 100 Tf 50 100 Td (A) Tj ET";

// The text shown turned by `degrees` about its origin, moved to `x`, `y`.
std::string TurnedText(const char* font, const char* code, int degrees, double x, double y) {
  // The text matrix is (cos, sin, -sin, cos, x, y). At 0 degrees it is 1 0 0 1 and only moves the
  // text; at 90 degrees it is 0 1 -1 0, so the text runs up the page.
  const double radians = degrees * 3.14159265358979323846 / 180;
  const double c = std::cos(radians), s = std::sin(radians);
  char text[160];
  std::snprintf(text, sizeof text, "BT /%s 100 Tf %.6f %.6f %.6f %.6f %.2f %.2f Tm (%s) Tj ET", font, c, s, -s, c,
                x, y, code);
  return text;
}

// The fixture's bytes with its content stream replaced, the objects'
// offsets written again.
std::string ReplaceFixtureText(std::string bytes, const std::string& text) {
  // The stream is searched together with its length entry, here "/Length 32", so that both are
  // replaced as one. A fixture written in any other way gives an empty result, which the caller
  // reports.
  const std::string oldStream = "/Length " + std::to_string(std::strlen(kFixtureText)) + " >>\nstream\n" + kFixtureText;
  const size_t at = bytes.find(oldStream);
  if (at == std::string::npos) return "";
  bytes.replace(at, oldStream.size(), "/Length " + std::to_string(text.size()) + " >>\nstream\n" + text);
  // The newline in front keeps the search from matching the end of "startxref".
  const size_t xref = bytes.find("\nxref\n");
  if (xref == std::string::npos) return "";
  // Eight entries, the free entry 0 and objects 1 to 7, so a fixture must number its objects that
  // way, with the catalogue as object 1. Each entry has to be exactly 20 bytes long, which is why
  // a space stands before the newline.
  std::string table = "xref\n0 8\n0000000000 65535 f \n";
  for (int number = 1; number <= 7; ++number) {
    // The offsets are looked up after the replacement, since the new text moves whatever follows
    // it. The leading newline keeps "1 0 obj" from matching inside "11 0 obj", and the + 1 below
    // steps over it: a match at 14 is written as 0000000015.
    const size_t object = bytes.find("\n" + std::to_string(number) + " 0 obj\n");
    if (object == std::string::npos || object > xref) return "";
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object + 1);
    table += entry;
  }
  // Cuts off the old table and trailer but keeps the newline before them. The new table therefore
  // starts at xref + 1, the number written after startxref.
  bytes.resize(xref + 1);
  return bytes + table + "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref + 1) +
         "\n%%EOF\n";
}

class OneGlyphPageBitmap : public EngraverPageBitmapBase,
                           public testing::WithParamInterface<OneGlyphCase> {
 protected:
  void SetUp() override {
    EngraverPageBitmapBase::SetUp();
    const OneGlyphCase& c = GetParam();
    // Upright at (50, 100); turned about a point that keeps the glyph on
    // the page.
    const double x = c.degrees == 0 ? 50 : c.degrees == 90 ? 125 : 100;
    // At 90 degrees the glyph's height reaches to the left of its origin, hence the larger x of
    // 125 against 50 when upright.
    const double y = c.degrees == 0 ? 100 : c.degrees == 90 ? 150 : 140;
    if (c.fixture) {
      std::ifstream in(fs::path(KORVALIN_FIXTURES) / "pdf" / c.fixture, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string turned = ReplaceFixtureText(bytes, TurnedText("G", "A", c.degrees, x, y));
      ASSERT_FALSE(turned.empty()) << c.fixture << " does not show " << kFixtureText;
      ASSERT_TRUE(WriteBytes(pdf.string(), turned));
    } else {
      MicroPdf micro;
      // The page list is replaced by a single page, so a job without a page range writes just "x
      // page-1.bmp".
      micro.pages = {TurnedText("F3", "a", c.degrees, x, y)};
      ASSERT_TRUE(WriteMicroPdf(pdf.string(), micro));
    }
  }
};

struct InkBox {
  // The empty box is inside out, so the first Add sets all four sides: Add(5, 7) gives left =
  // right = 5 and top = bottom = 7. The sides are inclusive, and count 0 tells that the box is
  // empty.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long count = 0;
  void Add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
    ++count;
  }
};

InkBox InkBoxOf(const GreyImage& image) {
  InkBox box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) < 128) box.Add(x, y);
  return box;
}

TEST_P(OneGlyphPageBitmap, InkOnlyInsideTheGlyphBox) {
  ASSERT_EQ(Run({}), 0) << messages;
  if (PdfinfoPages(pdf, scratch) < 0) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
  const GreyImage reference = Pdftoppm(pdf, 1, scratch);
  ASSERT_FALSE(reference.pixels.empty()) << "pdftoppm failed";
  const InkBox glyph = InkBoxOf(reference);
  // An empty or tiny box would make the inside and outside counts meaningless, so the reference
  // must show a real glyph first.
  ASSERT_GT(glyph.count, 100) << "pdftoppm drew no glyph";
  std::string why;
  const GreyImage ours = ReadBmp(folder / "x page-1.bmp", &why);
  ASSERT_FALSE(ours.pixels.empty()) << "no readable BMP: " << why;
  long inside = 0, outside = 0;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x) {
      if (ours.At(x, y) >= 128) continue;
      // Both ends are inclusive: a glyph from 40 to 60 accepts columns 39 to 61.
      const bool in = x >= glyph.left - 1 && x <= glyph.right + 1 && y >= glyph.top - 1 &&
                      y <= glyph.bottom + 1;
      (in ? inside : outside) += 1;
    }
  const InkFigures figures = CompareInk(ours, reference);
  std::printf("%s: %ld pixels of ink inside the glyph's box, %ld outside; %.2f %% of the reference ink present\n",
              GetParam().title, inside, outside, figures.present * 100);
  // Not one pixel may fall outside. A glyph drawn upright where a turned one is wanted, or at the
  // wrong origin, shows here even if part of it overlaps the reference.
  EXPECT_EQ(outside, 0);
  // Most of the glyph's ink, not a stray dot or a substitute letter.
  EXPECT_GE(figures.present, 0.97) << inside << " pixels inside";
}

// Every font kind is shown at 0, 90 and 30 degrees. The quarter turn maps the axes onto each
// other, while 30 degrees needs all four matrix terms.
INSTANTIATE_TEST_SUITE_P(
    Fonts, OneGlyphPageBitmap,
    testing::Values(OneGlyphCase{"Type1CWithoutToUnicode", "one-glyph-type1c.pdf", 0},
                    OneGlyphCase{"Type1CWithoutToUnicodeTurned90", "one-glyph-type1c.pdf", 90},
                    OneGlyphCase{"Type1CWithoutToUnicodeTurned30", "one-glyph-type1c.pdf", 30},
                    OneGlyphCase{"TrueType", "one-glyph-truetype.pdf", 0},
                    OneGlyphCase{"TrueTypeTurned90", "one-glyph-truetype.pdf", 90},
                    OneGlyphCase{"TrueTypeTurned30", "one-glyph-truetype.pdf", 30},
                    OneGlyphCase{"Type3", nullptr, 0},
                    OneGlyphCase{"Type3Turned90", nullptr, 90},
                    OneGlyphCase{"Type3Turned30", nullptr, 30}),
    [](const testing::TestParamInfo<OneGlyphCase>& info) { return info.param.title; });

}  // namespace export_bmp_content_test
