// A string laid out in a rectangle: paragraphs at CR, LF or CR LF, each
// optionally broken at word boundaries (or between characters when one
// word is wider than the box), lines aligned left, centred or right.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/cfstring.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Text is copied to a terminated work buffer, split into paragraphs, and each paragraph is
// measured and drawn as one line or handed to BreakParagraph. A TextBox carries the settings and
// the running line top v through the helpers. With draw false the same path runs and only DrawLine
// does nothing, so a measuring call reports the same sizes as a drawing call. The results come
// from the final v and, without wrapping, from the widest line.
constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;

bool IsBlank(char16_t unit) { return unit <= 0x20; }

struct TextBox {
  bool draw;
  GrafPtr port;
  const char16_t* text;
  int32_t count;  // units before the terminator
  Rect r;
  int32_t boxWidth;
  int16_t align;
  FontInfo info;
  int32_t v;
};

int32_t MeasureUnits(const TextBox& box, int32_t start, int32_t end) {
  if (end <= start) return 0;
  return TextWidth(box.text, start, end - start, true);
}

// Here v is the top of the line, so the ascent is added to reach the baseline. Centring a width of
// 40 in a box 100 wide at left 10 starts at 10 + 30 = 40; a line wider than the box sticks out
// equally on both sides.
void DrawLine(const TextBox& box, int32_t start, int32_t end, int32_t width) {
  if (!box.draw || end <= start) return;
  int32_t h = box.r.left;
  if (box.align == kTextBoxAlignRight)
    h = box.r.right - width;
  else if (box.align == kTextBoxAlignCenter)
    h = box.r.left + (box.boxWidth - width) / 2;
  MoveTo(int16_t(h), int16_t(box.v + box.info.ascent));
  // The drawing call counts in 16 bits: longer lines are drawn in pieces.
  for (int32_t at = start; at < end;) {
    int32_t n = end - at > 32767 ? 32767 : end - at;
    DrawTextGDI(box.port, box.text + at, 0, int16_t(n), true, 0.0f);
    at += n;
  }
}

// Breaks one paragraph [start, end) into lines that fit the box.
void BreakParagraph(TextBox* box, int32_t start, int32_t end) {
  const int32_t lineHeight = box->info.ascent + box->info.descent;
  int32_t lineStart = start;
  while (lineStart < end) {
    // candidate is the end of the last whole word that fits, and lastBlank tells the first blank
    // of a run from the ones after it.
    int32_t candidate = -1, lastBlank = -1, lineEnd = end;
    for (int32_t k = lineStart;; ++k) {
      // The width is tested before the end of the paragraph, so the last word is measured too and
      // can still move to the next line.
      if (MeasureUnits(*box, lineStart, k) > box->boxWidth) {
        // With no word end to use, the line stops one unit before the overflow: a line starting at
        // 0 that first overflows at k = 7 keeps 6 units.
        if (candidate >= 0)
          lineEnd = candidate;
        else if (k - 1 > lineStart)
          lineEnd = k - 1;
        else
          lineEnd = k;
        break;
      }
      if (k >= end) {
        lineEnd = end;
        break;
      }
      if (IsBlank(box->text[k])) {
        // A blank at the very start of a line ends no word.
        if (k > lineStart && lastBlank != k - 1) candidate = k;
        lastBlank = k;
      }
    }
    DrawLine(*box, lineStart, lineEnd, MeasureUnits(*box, lineStart, lineEnd));
    int32_t next = lineEnd;
    while (next < box->count && IsBlank(box->text[next])) ++next;
    if (next < box->count) box->v += lineHeight;
    lineStart = next;
  }
}

}  // namespace

void DrawStringTextBox(bool draw, CFStringRef s, bool wrap, const Rect* r, int16_t align,
                       int16_t* outWidth, int16_t* outHeight, int16_t* outOffset) {
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  if (outOffset) *outOffset = 0;
  GrafPtr port = GetPort();
  // A current port is required even for measuring, because the font and size come from it. The
  // outputs are already zero on this early return.
  if (!s || s->length <= 0 || s->length > INT32_MAX / 2 || !s->buffer || !r || !port) return;

  int32_t count = s->length - 1;
  auto* work = reinterpret_cast<char16_t*>(NewPtrGuarded(Size(count + 1) * 2));
  if (!work) return;
  memcpy(work, s->buffer, size_t(count) * 2);
  work[count] = 0;

  TextBox box{};
  box.draw = draw;
  box.port = port;
  box.text = work;
  box.count = count;
  box.r = *r;
  box.boxWidth = int32_t(r->right) - r->left;
  box.align = align;
  FetchFontInfo(port->txFont, port->txSize, &box.info);
  box.v = r->top;
  const int32_t lineHeight = box.info.ascent + box.info.descent;
  int32_t widest = 0;

  int32_t paragraphStart = 0;
  for (int32_t i = 0; i <= count; ++i) {
    // An LF straight after a CR ends no second paragraph. Reaching count ends the last one, so
    // empty text still takes one line of height, and "A" followed by CR takes two.
    bool paragraphEnd = i == count || work[i] == kCR ||
                        (work[i] == kLF && (i == 0 || work[i - 1] != kCR));
    if (!paragraphEnd) continue;
    if (i > paragraphStart) {
      int32_t width = MeasureUnits(box, paragraphStart, i);
      if (!wrap || width <= box.boxWidth) {
        DrawLine(box, paragraphStart, i, width);
        if (!wrap && width > widest) widest = width;
      } else {
        BreakParagraph(&box, paragraphStart, i);
      }
    }
    box.v += lineHeight;
    paragraphStart = i + 1;
  }

  // A wrapped text reports the box width, whatever its lines measure.
  if (outWidth) *outWidth = int16_t(wrap ? box.boxWidth : widest);
  if (outHeight) *outHeight = int16_t(box.v - r->top);
  // This is the first baseline measured from the bottom of the text, so it is negative below the
  // ascent: top 10, ascent 12, descent 4 and one line give 10 + 12 - 26 = -4.
  if (outOffset) *outOffset = int16_t(r->top + box.info.ascent - box.v);
  DisposePtr(work);
}
