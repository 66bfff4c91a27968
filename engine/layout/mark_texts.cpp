/*
 * Measures a mark's text in one pass from left to right, adding up widths and, on request, the
 * text as shown. Plain characters wait in a run until something in another font, a label or a hook
 * needs the width so far; Flush then measures them in the text style. The macros share state, so
 * their order in the text matters: a size factor acts on the music signs after it, and the ordinal
 * label uses the pass number left by an earlier count macro. MeasureMarkText swaps the global
 * drawing zoom around the walk.
 */
#include "engine/layout/mark_texts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/volta_labels.h"
#include "engine/model/jump_marks.h"
#include "engine/model/time_model.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

constexpr int16_t kDefaultMarkTextSize = 12;
constexpr int32_t kClosingHook = 12;  // points
constexpr size_t kLongestSizeFactor = 16;

// Keeps a port size at 1 or more, even when a size factor of 0 makes the music size 0.
int16_t PortSize(int64_t size) { return static_cast<int16_t>(std::clamp<int64_t>(size, 1, INT16_MAX)); }

// Only ASCII letters change, so "$c" works as "$C" while signs such as "#" and "[" pass through.
uint8_t UpperMacro(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 0x20) : u;
}

// The UTF-8 form of a music glyph, as the engine writes music text.
std::string GlyphText(uint8_t glyph) {
  // Code points from U+F000 to U+F0FF always take three bytes in UTF-8: glyph 37 is U+F025 and
  // becomes EF 80 A5.
  const uint32_t code = 0xF000u + glyph;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

// One walk through a mark's text: plain characters gather into a run that
// is measured in the text style when a macro of another font follows.
class MarkTextMeasure {
 public:
  MarkTextMeasure(RenvoiRecord* mark, int32_t size, std::string* shown)
      : mark_(mark), base_(static_cast<float>(size)), size_(static_cast<float>(size)), shown_(shown) {}

  int32_t Run() {
    const char* text = mark_->text;
    // The field may be filled to its last byte without a terminator, so the length is bounded by
    // its size.
    const size_t length = strnlen(text, sizeof mark_->text);
    for (size_t i = 0; i < length; ++i) {
      if (text[i] != '$') {
        run_ += text[i];
        continue;
      }
      // A lone "$" at the very end is dropped.
      if (i + 1 >= length) break;
      const char next = text[i + 1];
      if ((next >= '0' && next <= '9') || next == '.') {
        // This leaves i on the factor's last character and the loop steps past it: in "$1.5A" i
        // goes from 0 to 3, and "A" is read next. The waiting run needs no flush, since its text
        // style ignores the factor.
        i += ReadSizeFactor(text + i + 1, length - i - 1);
        continue;
      }
      ++i;
      Macro(UpperMacro(next));
    }
    Flush();
    return static_cast<int32_t>(std::clamp<int64_t>(width_, 0, INT32_MAX));
  }

 private:
  // "$" with digits and points: the size becomes the base size times it.
  size_t ReadSizeFactor(const char* p, size_t left) {
    size_t n = 0;
    while (n < left && ((p[n] >= '0' && p[n] <= '9') || p[n] == '.')) ++n;
    // strtof needs a terminated string, hence the copy. Only 16 characters are converted, but all
    // of them are skipped. Factors do not multiply up: from a base of 24, "$1.5" gives 36 and a
    // later "$2" gives 48.
    const std::string digits(p, std::min(n, kLongestSizeFactor));
    size_ = base_ * std::strtof(digits.c_str(), nullptr);
    return n;
  }

  void Macro(uint8_t letter) {
    switch (letter) {
      case '$':
        run_ += '$';
        break;
      case '#': {
        std::string passes;
        BuildPassList(".", mark_, &passes);
        if (!passes.empty()) passes += '.';
        Flush();
        MusicText(passes);
        break;
      }
      case 'C':
        Flush();
        Glyph(kCodaGlyph);
        break;
      case 'S':
        Flush();
        Glyph(kSegnoGlyph);
        break;
      case 'N':
        // The stored number counts from 0, so number 0 is shown as 1.
        run_ += std::to_string(mark_->number + 1);
        break;
      case 'P':
        if (mark_->passRule == kPassCounted || mark_->passRule == kPassEveryNth) {
          // Kept for a later "$T". A pass list sets it to 0 instead, and other pass rules leave it
          // alone.
          pass_ = mark_->count + 1;
          run_ += std::to_string(pass_);
        } else if (mark_->passRule == kPassByFlags) {
          pass_ = 0;
          BuildPassList(", ", mark_, &run_);
        }
        break;
      case 'T': {
        Flush();
        char label[kVoltaLabelSize];
        GetVoltaLabel(label, pass_);
        Label(label);
        break;
      }
      case '[':
        Flush();
        // The run has just been flushed, so the width is exactly where the hook stands. It is
        // stored before the hook's own room is added: 7 points for a music size of 72.
        mark_->labelWidth = static_cast<int16_t>(std::clamp<int32_t>(UnscaleByResolution(Width()), INT16_MIN, INT16_MAX));
        width_ += ScaleByResolution(RoundToInt32(size_ * 7.0f / 72.0f));
        break;
      case ']':
        Flush();
        width_ += ScaleByResolution(kClosingHook);
        break;
      default:
        break;
    }
  }

  int32_t Width() const { return static_cast<int32_t>(std::clamp<int64_t>(width_, 0, INT32_MAX)); }

  void TextStyle() {
    const FontSpec& style = mark_->textStyle;
    TextFont(style.font);
    TextSize(PortSize(ScaleByResolution(style.size > 0 ? style.size : kDefaultMarkTextSize)));
    TextFace(style.style & 0x7F);
  }

  void MusicFont() {
    const int32_t size = RoundToInt32(size_);
    SetMusicGlyphFont(size);
    TextSize(PortSize(ScaleByResolution(size)));
    // Clears a bold or italic face that an earlier run may have left in the port.
    TextFace(0);
  }

  void Flush() {
    if (run_.empty()) return;
    TextStyle();
    width_ += TextWidthUnicode(GetPort(), run_.data(), static_cast<int32_t>(run_.size()), kTextUtf8);
    if (shown_) *shown_ += run_;
    run_.clear();
  }

  void MusicText(const std::string& text) {
    if (text.empty()) return;
    MusicFont();
    width_ += TextWidth(text.data(), 0, static_cast<int32_t>(text.size()), false);
    if (shown_) *shown_ += text;
  }

  void Glyph(uint8_t glyph) {
    MusicFont();
    width_ += CharWidth(glyph);
    if (shown_) *shown_ += GlyphText(glyph);
  }

  // Labels are Mac Roman bytes; the shown text is UTF-8.
  void Label(const char* label) {
    const int32_t length = static_cast<int32_t>(std::strlen(label));
    if (length == 0) return;
    TextStyle();
    width_ += TextWidthUnicode(GetPort(), label, length, kTextMacRoman);
    if (!shown_) return;
    // A Mac Roman character takes at most three bytes in UTF-8, so the conversion in place has
    // room for the longest label and its terminator.
    char utf8[3 * kVoltaLabelSize + 1];
    std::memcpy(utf8, label, static_cast<size_t>(length) + 1);
    MacRomanToUtf8InPlace(utf8);
    *shown_ += utf8;
  }

  RenvoiRecord* mark_;
  float base_;
  float size_;
  std::string* shown_;
  std::string run_;
  // Wider than the result, so that long texts add up without overflow before the clamp.
  int64_t width_ = 0;
  int pass_ = 0;
};

}  // namespace

int32_t MeasureMarkText(Partition score, RenvoiRecord* mark, int32_t size, std::string* shown) {
  if (!mark) return 0;
  MeasuringPort port;
  // The output resolution is the score's own while measuring.
  const int32_t zoom = gDrawingZoom;
  if (score && (*score)->hResolution > 0) gDrawingZoom = (*score)->hResolution;
  const int32_t width = MarkTextMeasure(mark, size, shown).Run();
  // The zoom is global: a return added between the swap and this line would leave later drawing at
  // the score's resolution.
  gDrawingZoom = zoom;
  return width;
}
