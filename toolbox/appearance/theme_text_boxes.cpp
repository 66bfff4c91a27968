/*
 * Breaks Unicode text into lines and draws them in a box through the current port. A string goes
 * from CFString to UTF-8, then to UTF-16 units, which are split into lines, measured, positioned
 * and drawn run by run. Widths come from the port's font, so the theme font has to be set before
 * any breaking or measuring, and the drawing state is restored only at the end. Measuring for
 * callers takes another path, through DrawStringTextBox, and does not use the line breaker here.
 */
#include "toolbox/appearance/theme_text_boxes.h"

#include <algorithm>
#include <string>

#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"

namespace {

// Still fits a Rect's 16-bit coordinate. Control characters go on breaking lines at this width,
// and the clip made from the box widens with it.
constexpr int16_t kNoWrapRight = 32000;
// UTF-8 takes at most three bytes per UTF-16 unit.
constexpr int32_t kUtf8BytesPerUnit = 3;

bool IsControl(char16_t unit) { return unit < 32; }

bool IsLatinLetterOrDigit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

int32_t PortTextWidth(const char16_t* units, int32_t start, int32_t count) { return TextWidth(units, start, count, true); }

// Splits at control characters just as DrawRuns does, so the width used for justification counts
// only units that get drawn.
int32_t RunsWidth(const char16_t* units, int32_t start, int32_t end) {
  int32_t width = 0;
  for (int32_t i = start; i < end;) {
    if (IsControl(units[i])) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < end && !IsControl(units[j])) ++j;
    width += TextWidth(units, i, j - i, true);
    i = j;
  }
  return width;
}

// The line's runs at the pen; a right-to-left line in display order, its
// runs drawn with the right-to-left flag up.
void DrawRuns(const char16_t* units, int32_t start, int32_t end) {
  const bool rightToLeft = WrappedLineIsRightToLeft(units, WrappedLine{start, end});
  std::u16string display;
  if (rightToLeft) {
    // From here units points into display, which therefore has to live until the loop ends, and
    // the indices are rebased to zero.
    display = RightToLeftDisplayOrder(units, start, end);
    units = display.data();
    end -= start;
    start = 0;
  }
  // RightToLeftRun is shared beyond this function, so the value found here is put back after the
  // last run.
  const uint8_t savedDirection = RightToLeftRun;
  for (int32_t i = start; i < end;) {
    if (IsControl(units[i])) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < end && !IsControl(units[j])) ++j;
    RightToLeftRun = rightToLeft;
    DrawTextRunGDI(units + i, j - i, true, false);
    i = j;
  }
  RightToLeftRun = savedDirection;
}

}  // namespace

bool WrappedLineIsRightToLeft(const char16_t* units, WrappedLine line) {
  return units && line.end > line.start && GetCharDirectionClass(units[line.start]) != 0;
}

std::u16string RightToLeftDisplayOrder(const char16_t* units, int32_t start, int32_t end) {
  std::u16string display;
  if (!units || end <= start) return display;
  display.reserve(size_t(end - start));
  // From the logical end backwards; a run of Latin letters and digits keeps
  // its own order.
  for (int32_t i = end; i > start;) {
    // With X and Y as right-to-left letters, "XY ab" becomes "ab YX": the run "ab" is copied
    // whole, then the space, Y and X one at a time. A space ends a run, so "ab 12" comes out as
    // "12 ab".
    int32_t j = i;
    while (j > start && IsLatinLetterOrDigit(units[j - 1])) --j;
    if (j == i) j = i - 1;
    display.append(units + j, units + i);
    i = j;
  }
  return display;
}

std::vector<WrappedLine> BreakWrappedLines(const char16_t* units, int32_t count, int32_t available,
                                           TextUnitsWidthProc measure) {
  if (!measure) measure = PortTextWidth;
  std::vector<WrappedLine> lines;
  int32_t start = 0;
  while (start < count) {
    // Starting at one unit guarantees progress: even a unit wider than the box is consumed, and
    // the outer loop ends.
    int32_t n = 1, lastBreak = 0;
    while (start + n < count && !IsControl(units[start + n])) {
      if (measure(units, start, n) > available) break;
      // The space at start + n is not part of the n units just measured, so a line cut here fits
      // and leaves the space out.
      if (units[start + n] == u' ') lastBreak = n;
      ++n;
    }
    int32_t length = n;
    bool atBreak = false;
    if (start + n < count) {
      if (IsControl(units[start + n])) {
        atBreak = true;
      } else if (lastBreak) {
        length = lastBreak;
        atBreak = true;
      } else {
        length = std::max(n - 1, int32_t(1));
      }
    }
    lines.push_back(WrappedLine{start, start + length});
    // The space or control character at a break belongs to no line. A control character ending the
    // text adds no empty line after it.
    start += length + (atBreak ? 1 : 0);
  }
  return lines;
}

int16_t FirstWrappedBaseline(const Rect* box, int32_t total, int16_t ascent) {
  // The box's two vertical coordinates added, as the layout always did.
  const int32_t sum = int32_t(box->top) + box->bottom;
  // The sum is twice the box's middle. For top 10, bottom 50, total 20 and ascent 9 the block
  // starts at (60 - 20) / 2 = 20 and the baseline is 29.
  const int32_t baseline = total < sum ? (sum - total) / 2 + ascent : box->top + ascent;
  return int16_t(std::clamp(baseline, -32768, 32767));
}

void DrawWrappedText(const char* text, int32_t length, const Rect* box, int16_t justification) {
  GrafPtr port = GetPort();
  if (!text || length <= 0 || !box || !port || !port->clipRgn) return;
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  int32_t count = 0;
  char16_t* units = Utf8ToUtf16(text, 0, length, &count);
  if (saved && clip && units) {
    CopyRgn(port->clipRgn, saved);
    RectRgn(clip, box);
    // Intersecting with the port's own clip keeps the box from uncovering anything the caller had
    // clipped away.
    SectRgn(saved, clip, clip);
    SetClip(clip);
    const std::vector<WrappedLine> lines = BreakWrappedLines(units, count, int32_t(box->right) - box->left);
    FontInfo info{};
    FetchFontInfo(port->txFont, port->txSize, &info);
    const int32_t lineHeight = int32_t(info.ascent) + info.descent;
    int32_t baseline = FirstWrappedBaseline(box, lineHeight * int32_t(lines.size()), info.ascent);
    // Zero while the lines are both measured and drawn, so that the two agree; the caller's value
    // returns after the loop.
    const int32_t savedExtra = port->spExtra;
    port->spExtra = 0;
    for (const WrappedLine& line : lines) {
      const int32_t width = RunsWidth(units, line.start, line.end);
      int32_t h = box->left;
      // A line wider than the box starts left of it and is cut by the clip. Centred in 10 to 110,
      // a width of 30 starts at (120 - 30) / 2 = 45.
      if (justification == kWrapJustifyRight) h = box->right - width;
      else if (justification != kWrapJustifyLeft) h = (int32_t(box->left) + box->right - width) / 2;
      MoveTo(int16_t(std::clamp(h, -32768, 32767)), int16_t(std::clamp(baseline, -32768, 32767)));
      DrawRuns(units, line.start, line.end);
      baseline += lineHeight;
    }
    port->spExtra = savedExtra;
    SetClip(saved);
  }
  if (units) DisposeTempPtr(units);
  DisposeRgn(clip);
  DisposeRgn(saved);
}

OSErr DrawThemeTextBox(CFStringRef s, int16_t fontId, int16_t, uint8_t wrapToWidth, const Rect* box,
                       int16_t justification) {
  if (!GetPort() || !box) return noErr;
  ThemeDrawingState* state = nullptr;
  GetThemeDrawingState(&state);
  UseThemeFont(fontId);
  // The length counts one unit more than the text, so a length of 1 is an empty string.
  const int32_t units = s && s->buffer ? s->length - 1 : 0;
  if (units > 0) {
    Rect r = *box;
    if (!wrapToWidth && justification == kWrapJustifyLeft) r.right = kNoWrapRight;
    // Room for the longest UTF-8 form, so that no text is left undrawn.
    const int32_t size = units * kUtf8BytesPerUnit + 1;
    // Ten units ask for 31 bytes, the last for the terminating zero. If the allocation fails
    // nothing is drawn, and the result is still noErr.
    Ptr buffer = NewPtr(size);
    if (buffer) {
      buffer[0] = 0;
      if (CFStringGetCString(s, buffer, size, kCFStringEncodingUTF8))
        DrawWrappedText(buffer, int32_t(std::char_traits<char>::length(buffer)), &r, justification);
      DisposePtr(buffer);
    }
  }
  SetThemeDrawingState(state, true);
  return noErr;
}

OSErr GetThemeTextDimensions(CFStringRef s, int16_t fontId, int16_t, uint8_t, Point* bounds, int16_t* baseline) {
  if (!bounds || !GetPort()) return noErr;
  ThemeDrawingState* state = nullptr;
  GetThemeDrawingState(&state);
  UseThemeFont(fontId);
  // The incoming size has to be copied first, because bounds is overwritten with the result.
  const Rect box = {0, 0, bounds->v, bounds->h};
  int16_t width = 0, height = 0;
  if (s && s->buffer && s->length > 1) DrawStringTextBox(false, s, false, &box, kTextBoxAlignLeft, &width, &height, nullptr);
  FontInfo info{};
  GetFontInfo(&info);
  bounds->v = height;
  bounds->h = width;
  // Usually negative: ascent 12 and height 32 give -20. An empty string has height 0 and gives the
  // plain ascent.
  if (baseline) *baseline = int16_t(info.ascent - height);
  SetThemeDrawingState(state, true);
  return noErr;
}
