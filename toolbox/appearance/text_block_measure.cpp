// Text blocks measured line by line in the current port's font.
#include "toolbox/appearance/text_block_measure.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/appearance/styled_text.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

struct LineMetrics {
  int32_t lineHeight;
  std::vector<int32_t> widths;
};

TextBlockStyle FirstStyleOf(const char* text, const TextBlockStyle* given) {
  TextBlockStyle style = given ? *given : TextBlockStyle{0, 0, 12};
  if (GetStyledTextHeaderLength(text) <= 0) return style;
  // The record is read from a copy: reading may rewrite a bad header.
  std::string copy(text);
  StyleRecord* record = CvtTextDataToStyleHandle(copy.data());
  if (record && record->nStyles > 0) {
    style.font = record->styles[0].font;
    style.face = record->styles[0].face;
  }
  DisposeStyleRecord(record);
  return style;
}

LineMetrics MeasureLines(const char* text, int32_t length, const TextBlockStyle* given) {
  LineMetrics m{0, {}};
  const TextBlockStyle style = FirstStyleOf(text, given);
  const int16_t size = style.size > 0 ? style.size : 12;
  const char* plain = GetStyledTextPlainText(text);
  int32_t n = GetStyledTextPlainLength(text);
  if (length >= 0) n = std::min(n, std::max<int32_t>(0, length - static_cast<int32_t>(plain - text)));
  GrafPtr port = GetPort();
  if (port) {
    TextFont(style.font);
    TextSize(size);
    TextFace(style.face);
    FontInfo info{};
    GetFontInfo(&info);
    m.lineHeight = info.ascent + info.descent + info.leading;
  }
  if (m.lineHeight <= 0) m.lineHeight = size + size / 4 + 1;
  int32_t start = 0;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && plain[i] != '\r' && plain[i] != '\n') continue;
    const int32_t count = i - start;
    int32_t width = 0;
    // Without a text back-end the port measures nothing: the size gives
    // an estimate.
    if (count > 0 && port) width = TextWidth(plain, start, count, false);
    if (count > 0 && width == 0) width = count * size * 6 / 10;
    m.widths.push_back(width);
    // CR LF ends one line.
    if (i + 1 < n && plain[i] == '\r' && plain[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return m;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, 0, INT16_MAX)); }

}  // namespace

void MeasureStyledTextBlock(const char* text, int32_t length, const TextBlockStyle* style, int16_t* width,
                            int16_t* height, int32_t) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!text) return;
  const LineMetrics m = MeasureLines(text, length, style);
  int64_t widest = 0;
  for (int32_t w : m.widths) widest = std::max<int64_t>(widest, w);
  if (width) *width = Clamp16(widest);
  if (height) *height = Clamp16(static_cast<int64_t>(m.widths.size()) * m.lineHeight);
}

int16_t PaginateStyledText(const char* text, int16_t pageLimit, const Rect* page, Rect* outRect,
                           const TextBlockStyle* style) {
  if (outRect && page) *outRect = *page;
  if (!text || !page) return 0;
  const LineMetrics m = MeasureLines(text, -1, style);
  const int32_t pageHeight = std::max(1, page->bottom - page->top);
  const int64_t perPage = std::max<int64_t>(1, pageHeight / m.lineHeight);
  const int64_t lines = static_cast<int64_t>(m.widths.size());
  int64_t pages = (lines + perPage - 1) / perPage;
  pages = std::clamp<int64_t>(pages, 1, std::max<int16_t>(1, pageLimit));
  if (outRect) {
    const int64_t last = lines - (pages - 1) * perPage;
    outRect->bottom = static_cast<int16_t>(std::min<int64_t>(page->bottom, page->top + last * m.lineHeight));
  }
  return static_cast<int16_t>(-pages);
}
