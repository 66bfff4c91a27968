/*
 * Shifts the horizontal offsets of a staff's name and abbreviation by the difference between their
 * width measured run by run and their width in one font plus a margin. MeasurePorteeName picks the
 * texts and the header words, CorrectOffset takes the difference, and both widths come from
 * WidthIn, which sets the port's font, size and face before measuring. The measuring port must
 * therefore exist before the first width is taken. The shift is added to the stored words, so a
 * second run would move the texts again.
 */
#include "engine/layout/staff_name_measure.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/model/staff_header.h"
#include "engine/model/time_model.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int32_t kOldNameMargin = 6;        // points the old measure added
constexpr int16_t kAbbreviationRaise = 4;    // points

int32_t WidthIn(const char* text, int32_t length, int16_t font, int32_t size, uint8_t face) {
  if (length <= 0) return 0;
  TextFont(font);
  // Held to at least 1 both before and after scaling, and to the 16-bit range that TextSize takes.
  TextSize(static_cast<int16_t>(std::clamp<int32_t>(ScaleByResolution(std::max<int32_t>(size, 1)), 1, INT16_MAX)));
  TextFace(face);
  return TextWidth(text, 0, length, false);
}

// The text as a text block lays it out: each run in its own style, one
// pixel past the pen.
int32_t StyledWidth(const char* text, const FontSpec& font) {
  const char* plain = GetStyledTextPlainText(text);
  const int32_t length = GetStyledTextPlainLength(text);
  // The converter gets a writable copy with its terminator, so the staff's own text stays
  // untouched.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  StyledTextReading reading{72, nullptr};
  StyleRecord* styles = GetStyledTextHeaderLength(text) > 0 ? CvtTextDataToStyleHandle(copy.data(), &reading) : nullptr;
  int32_t width = 0;
  if (!styles) {
    width = WidthIn(plain, length, font.font, font.size, static_cast<uint8_t>(font.style & 0x7F));
  } else {
    for (int r = 0; r < styles->nRuns; ++r) {
      const StyleRun& run = styles->runs[r];
      // A run ends where the next one starts, so the last run reads the entry after it, at index
      // nRuns; the text length caps the result.
      const int32_t end = std::min<int32_t>(styles->runs[r + 1].start, length);
      if (run.styleIndex < 0 || run.styleIndex >= styles->nStyles || run.start >= end) continue;
      const StyleEntry& e = styles->styles[run.styleIndex];
      width += WidthIn(plain + run.start, end - run.start, e.font, static_cast<int32_t>(e.size), e.face);
    }
    DisposeStyleRecord(styles);
  }
  return width + 1;
}

// Moves one text's horizontal offset by what the styles add.
void CorrectOffset(const char* text, const FontSpec& font, int16_t* horizontal) {
  const char* plain = GetStyledTextPlainText(text);
  const int32_t length = GetStyledTextPlainLength(text);
  const int32_t plainWidth = WidthIn(plain, length, font.font, font.size, static_cast<uint8_t>(font.style & 0x7F));
  // At two pixels to the point, a plain width of 40 and a styled width of 60 give 60 - (40 + 12) =
  // 8 pixels, which moves the offset by 4 points.
  const int32_t d = StyledWidth(text, font) - (plainWidth + ScaleByResolution(kOldNameMargin));
  if (d == 0) return;
  *horizontal = static_cast<int16_t>(std::clamp<int32_t>(*horizontal + UnscaleByResolution(d), INT16_MIN, INT16_MAX));
}

}  // namespace

void MeasurePorteeName(Portee staff) {
  PorteeHeader* h = GetPorteeHeader(staff);
  // The widths are scaled, so without a positive zoom nothing is measured and the offsets stay as
  // read.
  if (!h || gDrawingZoom <= 0) return;
  MeasuringPort port;
  if (GetStyledTextPlainLength((*staff)->name) > 0) CorrectOffset((*staff)->name, h->nameFont, &h->optionWords[1]);
  if (GetStyledTextPlainLength((*staff)->abbreviation) > 0) {
    CorrectOffset((*staff)->abbreviation, h->abbreviationFont, &h->optionWords[4]);
    h->optionWords[5] = static_cast<int16_t>(std::max<int32_t>(h->optionWords[5] - kAbbreviationRaise, INT16_MIN));
  }
}
