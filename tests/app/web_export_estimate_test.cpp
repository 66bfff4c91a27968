// The size the web-score export is estimated to write: the picture term
// with and without the page pictures of a recognised PDF (measured on all
// pages below 20, on the first 20 from there on), compressed or not, and
// the page's own share.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/webexport/web_export.h"

namespace web_export_estimate_test {

struct PictureCall {
  int32_t first, last;
};
std::vector<PictureCall> gCalls;

// An SVG of 1000 bytes whatever the pages.
Handle ThousandBytes(void*, int32_t first, int32_t last, int32_t frame[4]) {
  gCalls.push_back({first, last});
  frame[0] = frame[1] = 0;
  frame[2] = 600;
  frame[3] = 800;
  Handle h = NewHandle(1000);
  if (h) std::memset(*h, 'x', 1000);
  return h;
}

TEST(WebExportEstimate, PictureTerm) {
  struct Case {
    const char* name;
    uint8_t compress;
    int32_t pages;
    bool provider;
    int64_t expected;
    int32_t lastPageAsked;  // 0: no call
    bool kept;              // the picture is kept for the export
  };
  static const Case kCases[] = {
      {"3 pages drawn by the engine, packed", 1, 3, false, 2 * 3 * 102400 * 12 / 100, 0, false},
      {"3 pages drawn by the engine, plain", 0, 3, false, 2 * 3 * 102400, 0, false},
      {"5 page pictures, packed", 1, 5, true, 2 * 1000 * 12 / 100, 5, true},
      {"19 page pictures, plain", 0, 19, true, 2 * 1000, 19, true},
      {"20 page pictures, plain", 0, 20, true, 2 * 1000, 20, false},
      {"40 page pictures, plain", 0, 40, true, 2 * 2000, 20, false},
      {"40 page pictures, packed", 1, 40, true, 2 * 2000 * 12 / 100, 20, false},
  };
  for (const Case& c : kCases) {
    TlvWebOptions options{};
    options.displayScore = 1;
    options.compressData = c.compress;
    options.pageCount = c.pages;
    MusicDocument document{};
    gCalls.clear();
    EXPECT_EQ(EstimateTlvWebSize(&options, &document, nullptr, c.provider ? ThousandBytes : nullptr), c.expected)
        << c.name;
    if (c.lastPageAsked) {
      ASSERT_EQ(gCalls.size(), 1u) << c.name;
      EXPECT_EQ(gCalls[0].first, 1) << c.name;
      EXPECT_EQ(gCalls[0].last, c.lastPageAsked) << c.name;
      // Measured once: a second estimate asks for no picture.
      EstimateTlvWebSize(&options, &document, nullptr, ThousandBytes);
      EXPECT_EQ(gCalls.size(), 1u) << c.name;
    } else {
      EXPECT_TRUE(gCalls.empty()) << c.name;
    }
    EXPECT_EQ(options.pagePictureCache != nullptr, c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(options.pagePictureFrame[2], 600) << c.name;
    }
    if (options.pagePictureCache) DisposeHandle(options.pagePictureCache);
  }
}

TEST(WebExportEstimate, NothingChosenIsNothing) {
  TlvWebOptions options{};
  options.pageCount = 4;
  MusicDocument document{};
  EXPECT_EQ(EstimateTlvWebSize(&options, &document, nullptr, ThousandBytes), 0);
}

TEST(WebExportEstimate, PageAddsItsScriptAndBase64) {
  // Without the script installed its size is 0: the page term is the
  // data's Base64 alone.
  ForgetTlvWebScriptSize();
  TlvWebOptions options{};
  options.displayScore = 1;
  options.pageCount = 3;
  options.pageFlag = 1;
  MusicDocument document{};
  EXPECT_EQ(EstimateTlvWebSize(&options, &document, nullptr, nullptr), int64_t(2 * 3 * 102400) * 4 / 3);
}

}  // namespace web_export_estimate_test
