// The state of one picture being converted to SVG, shared by the files of
// the conversion (opcode walk, shapes and images, comments); not for other
// modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/graphics/pictures/picture_reader.h"
#include "toolbox/graphics/svg.h"

namespace svgpict {

struct FontListEntry {
  uint16_t number;
  std::string name;  // at most 511 bytes
};

struct PictureConversion {
  pictures::PictureReader in;  // operands in the picture's order, never past its end
  bool version1 = false;
  float scaleH = 1, scaleV = 1;
  float offsetH = 0, offsetV = 0;
  RectF page{};
  std::vector<FontListEntry> fonts;
  RectF lastRect{};
  float ovalV = 0, ovalH = 0;  // corner radii of rounded rectangles
  Pattern fillPattern{};
  bool hasPendingText = false;
  std::u16string pendingText;
  float pendingAngle = 0;
  bool hasPendingPath = false;
  BezierPathRecord pendingPath{};
  std::vector<BezierPoint> pendingPoints;
  bool suppressLines = false;  // between the START and STOP outline comments
};

inline float MapX(const PictureConversion& c, float h) { return h * c.scaleH + c.offsetH; }
inline float MapY(const PictureConversion& c, float v) { return v * c.scaleV + c.offsetV; }
RectF ReadMappedRect(PictureConversion* c);

// Opcode handlers of the other files; each reads its operands and writes
// its elements only when they were all there.
void ConvertRegionOpcode(PictureConversion* c, uint16_t opcode);
void ConvertPolygonOpcode(PictureConversion* c, uint16_t opcode);
void ConvertPixelImage(PictureConversion* c, bool direct);
void ConvertLongComment(PictureConversion* c);
// Drops a pending outline and ends the line suppression.
void ReleasePendingPath(PictureConversion* c);

}  // namespace svgpict
