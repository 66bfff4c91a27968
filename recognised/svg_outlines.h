// Glyph and path outlines drawn into the SVG document under construction:
// a GlyphOutline stream is walked into contours of on-curve, quadratic and
// cubic points, and each run of one paint mode becomes one path, defined
// once in the document and placed where the outline goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GlyphMatrix;

// Point tags of an accumulated outline.
enum : uint8_t {
  kSvgControlQuadratic = 0,
  kSvgOnCurve = 1,
  kSvgControlCubic = 2,
};

// The outline being accumulated: points in the stream's own units after the
// transform, their tags, and the index of each contour's last point.
struct SvgOutline {
  std::vector<float> points;  // x, y pairs
  std::vector<uint8_t> tags;
  std::vector<int32_t> contourEnds;
  float pendingX = 0, pendingY = 0;
  bool pending = false;
};

// The SVG path data of the outline's contours ("M", "L", "Q", "C", "z"
// commands with three decimals) into *pathData. -1 on a malformed outline
// (a cubic control point starting a contour, inside a quadratic run, or
// running past the contour's end), after its comment went into the document.
int StrokeContourPathData(const SvgOutline& outline, std::string* pathData);

// Draws the outline: paint mode 0 strokes it, 1 and 3 fill it (non-zero),
// 2 fills it (even-odd); cap and join in PDF numbering; the line width in
// the outline's units. The path is placed at (px, py) and shrunk by scale.
// 0, or -1 on a malformed outline (nothing drawn).
int StrokeContour(const SvgOutline& outline, int16_t paintMode, int16_t cap, int16_t join, float lineWidth,
                  float px, float py, float scale);

// Interprets a GlyphOutline stream (size bytes) and draws it in the
// writer's current colour: its points pass through the transform (or none),
// and each path is placed at (px, py) with the scale as the divisor of the
// stream's units. Unknown opcodes are logged and skipped.
void RunGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* transform, float scale, float px,
                     float py);

// Formats a comment text (at most 255 bytes, cut on a character boundary,
// made valid UTF-8 and free of "--") and writes "<!-- text -->" CR LF into
// the document.
void WriteSvgComment(const char* format, ...) __attribute__((format(printf, 1, 2)));
