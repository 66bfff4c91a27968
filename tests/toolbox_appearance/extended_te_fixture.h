// Test support: extended TextEdit records measuring in an offscreen port,
// either with a fixed-width font of their own (exact widths whatever fonts
// are installed) or with an installed font through the graphics layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/core/startup.h"
#include "toolbox/graphics/offscreen.h"

namespace extended_te_fixture {

// Widths of the fixed font: blank 4, ASCII 7, CJK 12, combining marks 0,
// anything else (and broken bytes) 8.
inline float FixedCharWidth(const uint8_t* p, int32_t available, int32_t* used) {
  uint8_t c = p[0];
  *used = 1;
  if (c == ' ') return 4.0f;
  if (c < 0x80) return c < 32 ? 0.0f : 7.0f;
  int32_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  for (int32_t i = 1; i < n; ++i)
    if (i >= available || (p[i] & 0xC0) != 0x80) return 8.0f;
  *used = n;
  if (c == 0xCC || (c == 0xCD && p[1] < 0xB0)) return 0.0f;
  if (c >= 0xE3 && c <= 0xE9) return 12.0f;
  return 8.0f;
}

inline float FixedTextWidth(ExtendedTEHandle, int32_t, const char* text, int32_t offset,
                            int32_t count) {
  float width = 0.0f;
  const auto* p = reinterpret_cast<const uint8_t*>(text) + offset;
  for (int32_t i = 0; i < count;) {
    int32_t used = 1;
    width += FixedCharWidth(p + i, count - i, &used);
    i += used;
  }
  return width;
}

inline void FixedMetrics(float* metrics) {
  metrics[0] = 9.0f;   // ascent
  metrics[1] = 3.0f;   // descent
  metrics[2] = 12.0f;  // widMax
  metrics[3] = 0.0f;   // leading
}

inline void PrepareTextGraphics() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadUnicodeApi();
  InitQuickDrawGlobals();
  InstallOffscreenServices();
}

inline std::vector<int32_t> LineStarts(ExtendedTEHandle te) {
  const ExtendedTERecord* r = *te;
  return std::vector<int32_t>(r->lineStarts, r->lineStarts + r->nLines + 1);
}

inline std::string Text(ExtendedTEHandle te) {
  const ExtendedTERecord* r = *te;
  return r->teLength > 0 ? std::string(*r->hText, size_t(r->teLength)) : std::string();
}

class ExtendedTETest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareTextGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(64, 64, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    TextSize(12);
  }
  void TearDown() override {
    for (ExtendedTEHandle te : records_) Extended_TEDispose(te);
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // A record `width` pixels wide in the fixed font.
  ExtendedTEHandle NewRecord(int16_t width, const std::string& text = std::string()) {
    Rect box{0, 0, 32000, width};
    ExtendedTEHandle te = Extended_TENew(&box, &box);
    EXPECT_NE(te, nullptr);
    if (!te) return nullptr;
    records_.push_back(te);
    (*te)->hooks.textWidthHook = FixedTextWidth;
    (*te)->hooks.fontMetricsHook = FixedMetrics;
    TextStyle plain = (*te)->txStyle;
    Extended_TESetTextStyle(kTEStyleAll, &plain, false, te);
    if (!text.empty()) Extended_TESetText(text.data(), int32_t(text.size()), te);
    return te;
  }
  // A record in an installed font at 12 points; null (and the test
  // skipped by the caller) when no font is installed.
  ExtendedTEHandle NewFontRecord(int16_t width, const std::string& text) {
    int32_t font = TestFontId();
    if (font == -1) return nullptr;
    TextFont(int16_t(font));
    TextSize(12);
    Rect box{0, 0, 32000, width};
    ExtendedTEHandle te = Extended_TENew(&box, &box);
    if (!te) return nullptr;
    records_.push_back(te);
    Extended_TESetText(text.data(), int32_t(text.size()), te);
    return te;
  }
  // The starts a fresh whole layout gives the record's text.
  std::vector<int32_t> WholeLayout(ExtendedTEHandle te) {
    const ExtendedTERecord* r = *te;
    ExtendedTEHandle fresh = NewRecord(int16_t(r->destRect.right - r->destRect.left));
    (*fresh)->noWrap = r->noWrap;
    (*fresh)->noCharWrap = r->noCharWrap;
    (*fresh)->hooks = (*te)->hooks;
    std::string text = Text(te);
    Extended_TESetText(text.data(), int32_t(text.size()), fresh);
    return LineStarts(fresh);
  }

  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  std::vector<ExtendedTEHandle> records_;
};

}  // namespace extended_te_fixture
