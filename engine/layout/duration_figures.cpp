// Dotted and wavy lines of music-font glyphs and durations written as note
// figures.
#include "engine/layout/duration_figures.h"

#include <cmath>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/note_figures.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/resolution_scaling.h"
#include "toolbox/graphics/unicode_text.h"

int16_t gFigureDotSpacing = 0;

namespace {

constexpr uint8_t kDotGlyph = 46;
constexpr uint8_t kFlagGlyph = 228;
constexpr uint8_t kWaveGlyph = 126;
constexpr int32_t kSmallestDrawn = 630;
constexpr int32_t kSixtyFourth = 2520;
constexpr int32_t kDoubleWhole = 322560;

struct FigureGlyph {
  int32_t ticks;
  uint8_t glyph;
};
constexpr FigureGlyph kFigureGlyphs[] = {
    {322560, 208}, {161280, 183}, {80640, 238}, {40320, 206}, {20160, 228}, {10080, 197}, {5040, 168}, {2520, 244},
};
// Tuplet numbers 2 to 9; other kinds draw kOtherTupletGlyph.
constexpr uint8_t kTupletGlyphs[] = {170, 163, 162, 176, 164, 166, 165, 187};
constexpr uint8_t kOtherTupletGlyph = 126;

int16_t Truncate16(double v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

int16_t Scaled16(int32_t points) {
  const int32_t s = ScaleByResolution(points);
  return static_cast<int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

void MoveBy(int16_t dh, int16_t dv) { Move(dh, dv); }

}  // namespace

void DrawDottedLine(int16_t startH, int16_t startV, int16_t endH, int16_t endV, float spacing) {
  if (!GetPort()) return;
  SetScaledTextSize(72);
  const double dh = static_cast<double>(endH) - startH, dv = static_cast<double>(endV) - startV;
  const double n = spacing > 0 ? std::hypot(dh, dv) / spacing : 0.0;
  MoveTo(startH, startV);
  if (n <= 1) return;
  const double uh = dh / n, uv = dv / n;
  for (int32_t k = 0; k < n - 1; k += 2) {
    MoveTo(Truncate16(startH + k * uh), Truncate16(startV + k * uv));
    DrawChar(kDotGlyph);
  }
}

void DrawWavyLine(int16_t startH, int16_t startV, int16_t endH, int16_t endV, float size) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (!gUnicodeMusicText) {
    PenPat(&qdBlack);
    return;
  }
  const int32_t d = ScaleByResolution(16);
  const float glyphSize = size / static_cast<float>(d) * 72.0f;
  SetMusicGlyphFont(d);
  TextSize(Truncate16(glyphSize));
  const int32_t overlap = ScaleByResolution(static_cast<int32_t>(Truncate16(size / static_cast<float>(d) * 3.0f)));
  const double step = static_cast<double>(CharWidth(kWaveGlyph)) - overlap;
  const double dh = static_cast<double>(endH) - startH, dv = static_cast<double>(endV) - startV;
  const double length = std::hypot(dh, dv);
  double count = step > 0 ? std::floor(length / step + 0.5) : 1.0;
  if (!(count >= 1)) count = 1;
  if (count > 32767) count = 32767;
  const double angle = std::atan2(-dv, dh);
  const int16_t degrees = static_cast<int16_t>(std::lround(angle * 180.0 / M_PI));
  double x = startH, y = startV;
  const char wave[1] = {static_cast<char>(kWaveGlyph)};
  for (int32_t i = 0; i < count; ++i) {
    MoveTo(Truncate16(std::floor(x + 0.5)), Truncate16(std::floor(y + 0.5)));
    DrawTextUnicode(port, wave, 0, 1, degrees);
    x += step * std::cos(angle);
    y -= step * std::sin(angle);
  }
}

void DrawShortNoteFlags(int32_t duration) {
  const int count = duration < 1260 ? 6 : 5;
  for (int i = 0; i < count; ++i) {
    DrawMusicGlyph(kFlagGlyph);
    MoveBy(Scaled16(-5), Scaled16(-6));
  }
}

void DrawDurationGlyphs(int16_t h, int16_t v, float glyphSize, int32_t duration) {
  GrafPtr port = GetPort();
  if (!port) return;
  MoveTo(h, static_cast<int16_t>(v + Scaled16(1)));
  uint8_t plain[kTupletFieldSize] = {kPlainRatio};
  int32_t remaining = duration;
  while (remaining > kSmallestDrawn) {
    NoteFigure figure{};
    DecomposeDuration(remaining, remaining, nullptr, plain, &figure, 60);
    const int kind = figure.tuplet[0] & 0x0F;
    if (kind > 1) {
      const int16_t raise = Scaled16(20);
      const int16_t before = port->pnLoc.v;
      Move(0, static_cast<int16_t>(-raise));
      DrawMusicGlyph(kind <= 9 ? kTupletGlyphs[kind - 2] : kOtherTupletGlyph);
      Move(0, static_cast<int16_t>(before - port->pnLoc.v));
    }
    if (figure.plainValue < kSixtyFourth) {
      DrawShortNoteFlags(figure.plainValue);
    } else {
      uint8_t glyph = kFigureGlyphs[7].glyph;
      for (const FigureGlyph& f : kFigureGlyphs) {
        if (figure.plainValue >= f.ticks) {
          glyph = f.glyph;
          break;
        }
      }
      const int16_t lift = figure.plainValue >= kDoubleWhole ? Truncate16(glyphSize * 0.5f) : 0;
      Move(0, static_cast<int16_t>(-lift));
      DrawMusicGlyph(glyph);
      Move(0, lift);
    }
    for (int d = 0; d < figure.dotCount; ++d) {
      DrawMusicGlyph(kDotGlyph);
      Move(gFigureDotSpacing == 0 ? 0 : Scaled16(gFigureDotSpacing / 6), 0);
    }
    // A figure that covers nothing would never end the loop.
    remaining -= figure.duration > 0 ? figure.duration : remaining;
  }
  TextSize(0);
  TextFont(GetInterfaceFontNumber(0));
}
