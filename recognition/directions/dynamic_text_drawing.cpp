// Dynamics drawn letter by letter in the music font, the letters pulled
// together so that they overlap as engraved dynamics do.
#include "recognition/directions/directions.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace {

constexpr uint16_t kPenMovedOpcode = 2814;
constexpr int16_t kLetterOverlap = 4;

// The music font's glyph for a dynamics letter; 0 for none.
int16_t DynamicLetterGlyph(char letter) {
  switch (letter) {
    case 'f':
    case 'p':
    case 's':
    case 'z': return letter;
    case 'm': return 189;
    case 'r': return 243;
    default: return 0;
  }
}

}  // namespace

void DrawDynamicText(const char* text) {
  if (!text) return;
  for (const char* c = text; *c; ++c) {
    const int16_t glyph = DynamicLetterGlyph(*c);
    if (glyph == 0) continue;
    DrawChar(glyph);
    Move(-kLetterOverlap, 0);
    if (!PortRecords(GetPort()) || !gGraphicsServices.PutPicOpcode) continue;
    PenState pen;
    GetPenState(&pen);
    uint8_t point[4];
    StorePicShort(point, pen.pnLoc.v);
    StorePicShort(point + 2, pen.pnLoc.h);
    gGraphicsServices.PutPicOpcode(kPenMovedOpcode, point, sizeof point);
  }
}
