/*
 * Finds where a symbol attached to a note sits and which rectangle it fills. GetObjetSymbolAnchor
 * filters out symbols without a place of their own and lets GetSymbolAnchor shift the note's point
 * by placement, stem and offsets; GetObjetSymbolBox then builds the box around that anchor from
 * measured text, a picture, a line or a row of kShapes. GetObjetSymbolsExtent runs both steps over
 * a note's visible symbols to learn how far they reach above and below it. Some widths are
 * measured in the port's current font, so the text style must be set before the edges are
 * computed.
 */
#include "engine/layout/symbol_geometry.h"

#include <algorithm>
#include <cstring>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/graphic_objects.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/model/score_model.h"
#include "toolbox/appearance/text_block_measure.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int kTextKind = 99;
constexpr int kLabelKind = 100;
constexpr int kPictureKind = 106;
constexpr int kLineKind = 110;
constexpr int kNoBoxKind = 11;
constexpr int kLongestSymbolText = 512;
// A symbol text without a font of its own.
constexpr int16_t kInterfaceFont = 3;
constexpr int kInterfaceSize = 12;

// What an edge adds to the anchor besides S(n) and note-head widths.
enum EdgeExtra : uint8_t { kNone, kLessTh, kLessHalfTh, kPlusHalfTh, kWidthH, kWidth88, kWidth8, kTrill, kSpread };

// The parts add up: E(-4, 2) lies two note-head widths to the right of the anchor, less 4 scaled
// points.
struct Edge {
  int8_t points;  // S(|points|) with its sign
  int8_t heads;   // note-head widths
  EdgeExtra extra;
};

struct BoxShape {
  uint8_t first;
  uint8_t last;
  Edge left, right, top, bottom;
};

constexpr Edge E(int points, int heads = 0, EdgeExtra extra = kNone) {
  return Edge{static_cast<int8_t>(points), static_cast<int8_t>(heads), extra};
}

// The kinds not listed, 0 and those above 110 included, take kDefaultShape.
constexpr BoxShape kDefaultShape{0, 0, E(0), E(12), E(-4), E(4)};
// Offsets run right and down from the anchor, so a negative top lies above it: kind 9 spans 2 to
// 12 points to the right, from 4 above to 12 below. The ranges include both ends, and the first
// matching row wins.
constexpr BoxShape kShapes[] = {
    {1, 1, E(0), E(2, 0, kWidthH), E(2, 0, kLessTh), E(2)},
    {2, 5, E(0), E(2, 0, kWidth88), E(-2), E(2)},
    {6, 6, E(-6), E(6), E(0), E(8)},
    {13, 13, E(-6), E(6), E(0), E(8)},
    {7, 7, E(0), E(12), E(-4), E(4)},
    {8, 8, E(2), E(12), E(-12), E(4)},
    {10, 10, E(2), E(12), E(-12), E(4)},
    {9, 9, E(2), E(12), E(-4), E(12)},
    {12, 12, E(0), E(30), E(-4), E(4)},
    {14, 15, E(-6), E(6), E(-6), E(6)},
    {55, 56, E(-6), E(6), E(-6), E(6)},
    {65, 72, E(-6), E(6), E(-6), E(6)},
    {75, 76, E(-6), E(6), E(-6), E(6)},
    {94, 94, E(-6), E(6), E(-6), E(6)},
    {16, 18, E(0), E(0, 0, kWidth8), E(2, 0, kLessHalfTh), E(2, 0, kPlusHalfTh)},
    {22, 27, E(0), E(0, 0, kWidth8), E(2, 0, kLessHalfTh), E(2, 0, kPlusHalfTh)},
    {83, 93, E(0), E(0, 0, kWidth8), E(2, 0, kLessHalfTh), E(2, 0, kPlusHalfTh)},
    {19, 19, E(0), E(6), E(-12), E(4)},
    {20, 20, E(-6), E(6), E(-4), E(4)},
    {40, 41, E(-6), E(6), E(-4), E(4)},
    {21, 21, E(-6), E(-4, 2), E(-4), E(6)},
    {35, 35, E(-6), E(-4, 2), E(-4), E(6)},
    {28, 28, E(-4), E(12), E(-4), E(2)},
    {29, 30, E(-8), E(-8, 2), E(-4), E(6)},
    {31, 34, E(0), E(14, 0, kTrill), E(-12), E(4)},
    {36, 39, E(-8), E(8), E(-4), E(4)},
    {42, 42, E(-3), E(3), E(-3), E(3)},
    {43, 43, E(-6), E(6), E(-4), E(2)},
    {57, 58, E(-6), E(6), E(-4), E(2)},
    {44, 44, E(-6), E(6), E(-6), E(4)},
    {45, 45, E(0, -1), E(0, 1), E(-10), E(2)},
    {49, 49, E(0, -1), E(0, 1), E(-10), E(2)},
    {46, 46, E(0, -1), E(0, 1), E(-4), E(4)},
    {50, 50, E(0, -1), E(0, 1), E(-4), E(4)},
    {51, 54, E(-4), E(8), E(-4), E(4)},
    {59, 59, E(-6), E(6), E(-2), E(2)},
    {61, 62, E(-6), E(6), E(-2), E(2)},
    {73, 74, E(-6), E(6), E(-2), E(2)},
    {60, 60, E(-2), E(2), E(-2), E(2)},
    {63, 64, E(-2), E(2), E(-2), E(2)},
    {77, 82, E(-2), E(6), E(-10), E(10)},
    {98, 98, E(6), E(10), E(0), E(4, 0, kSpread)},
    {101, 101, E(0), E(4), E(-6), E(0)},
    {102, 102, E(0), E(4), E(0), E(6)},
    {103, 104, E(-4), E(4), E(-4), E(4)},
    {105, 105, E(-6), E(6), E(-3), E(7)},
    {107, 107, E(-6), E(6), E(-8), E(0)},
    {108, 109, E(-4), E(4), E(-12), E(0)},
};

const BoxShape& ShapeOf(int kind) {
  for (const BoxShape& shape : kShapes)
    if (kind >= shape.first && kind <= shape.last) return shape;
  return kDefaultShape;
}

bool IsLinkBorne(int kind) { return (kind >= 1 && kind <= 5) || (kind >= 7 && kind <= 10); }

// Adds in 64 bits and saturates, so extreme coordinates stop at the int32 limits instead of
// wrapping.
int32_t Add32(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Measures in whatever font the port holds, so SetSymbolTextStyle has to run first.
int16_t Width(const char* text) { return TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)), false); }

struct EdgeTerms {
  Partition score;
  int32_t headWidth;
  int32_t th;
  int32_t trill;
  int32_t spread;
};

// With a 1:1 scale, base 100 and a head width of 10, E(-4, 2) gives 100 - 4 + 20 = 116.
int32_t EdgeValue(int32_t base, const Edge& e, const EdgeTerms& t) {
  int64_t v = base;
  // The size is scaled as a positive number and the sign applied afterwards, so equal distances on
  // either side of the anchor round alike.
  if (e.points > 0) v += ScaleToDpi(t.score, e.points);
  if (e.points < 0) v -= ScaleToDpi(t.score, -e.points);
  v += static_cast<int64_t>(e.heads) * t.headWidth;
  switch (e.extra) {
    case kNone: break;
    case kLessTh: v -= t.th; break;
    // Both half-height cases drop the same odd unit: a th of 15 moves the top up 7 and the bottom
    // down 7.
    case kLessHalfTh: v -= t.th / 2; break;
    case kPlusHalfTh: v += t.th / 2; break;
    case kWidthH: v += Width("H"); break;
    case kWidth88: v += Width("88"); break;
    case kWidth8: v += Width("8"); break;
    case kTrill: v += t.trill; break;
    case kSpread: v += t.spread; break;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void PictureBox(Portee staff, const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box) {
  Partition score = (*staff)->score;
  int32_t id;
  float scale;
  // kindData holds the picture's id in its first four bytes and a float scale in the next four;
  // memcpy reads them without relying on alignment.
  std::memcpy(&id, symbol->kindData, sizeof id);
  std::memcpy(&scale, symbol->kindData + 4, sizeof scale);
  const GraphicObject* g = FindGraphicObjectById(staff, id);
  // A picture that cannot be found still gets a box, 12 points wide and 8 high, centred vertically
  // on the anchor.
  if (!g) {
    *box = SymbolBox{x, Add32(x, ScaleToDpi(score, 12)), Add32(y, -ScaleToDpi(score, 4)), Add32(y, ScaleToDpi(score, 4))};
    return;
  }
  Rect frame{};
  GetGraphicObjectFrame(g, &frame);
  // The frame's right and bottom serve as width and height, with left and top left out: a right
  // edge of 40 at scale 0.5 gives 20 points before the DPI scaling.
  const int32_t w = ScaleToDpi(score, TruncToInt32(static_cast<double>(frame.right) * scale));
  const int32_t h = ScaleToDpi(score, TruncToInt32(static_cast<double>(frame.bottom) * scale));
  *box = SymbolBox{x, Add32(x, w), y, Add32(y, h)};
}

void LineBox(const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box) {
  // The two bytes are signed distances to the line's other end, which may lie left of or above the
  // anchor; the min and max below keep the box's edges in order.
  const int32_t x2 = Add32(x, ScaleByResolution(static_cast<int8_t>(symbol->kindData[12])));
  const int32_t y2 = Add32(y, ScaleByResolution(static_cast<int8_t>(symbol->kindData[13])));
  *box = SymbolBox{std::min(x, x2), std::max(x, x2), std::min(y, y2), std::max(y, y2)};
}

}  // namespace

void GetSymbolTextStyle(const ObjetSymbol* symbol, int16_t* font, int* size, uint8_t* face) {
  *font = symbol->font;
  *size = symbol->size;
  *face = symbol->face;
  // A symbol without a font falls back to the plain interface font but keeps its own size if it
  // has one. With a font, a size of 0 passes through and SetSymbolTextStyle derives one.
  if (*font == 0) {
    *font = kInterfaceFont;
    if (*size == 0) *size = kInterfaceSize;
    *face = 0;
  }
}

int16_t SetSymbolTextStyle(Partition score, Portee staff, int size, int16_t font, uint8_t face) {
  // A musicSize of 80 gives 10, while 24 would give 3 and is raised to 4.
  if (size == 0) size = std::max((*staff)->musicSize / 8, 4);
  // Without a score the size follows the resolution alone, and the next line keeps it from
  // rounding down to 0.
  int32_t portSize = score ? ScaleToDpi(score, size) : ScaleByResolution(size);
  if (!score && portSize == 0) portSize = 1;
  portSize = std::clamp<int32_t>(portSize, INT16_MIN, INT16_MAX);
  TextFont(font);
  TextSize(static_cast<int16_t>(portSize));
  TextFace(face);
  FontInfo info{};
  FetchFontInfo(font, static_cast<int16_t>(portSize), &info);
  // Leading is left out of the height. The port keeps the style set here, which later width
  // measurements depend on.
  return static_cast<int16_t>(info.ascent + info.descent);
}

void GetTextSymbolBox(Portee staff, const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box) {
  int16_t font;
  int size;
  uint8_t face;
  GetSymbolTextStyle(symbol, &font, &size, &face);
  // The null score selects the resolution scaling even though the staff may belong to a score.
  SetSymbolTextStyle(nullptr, staff, size, font, face);
  FontInfo info{};
  GetFontInfo(&info);
  int32_t a = info.ascent;
  if (static_cast<uint16_t>(font) == kMusicFontId) a /= 4;
  const char* text = reinterpret_cast<const char*>(symbol->kindData);
  // Reads at most 512 bytes, so text without a terminator within that length is cut there. Empty
  // text gives a box of zero width and height.
  const int32_t length = static_cast<int32_t>(strnlen(text, kLongestSymbolText));
  const TextBlockStyle style{font, face, static_cast<int16_t>(size)};
  int16_t wt = 0, ht = 0;
  if (length > 0) MeasureStyledTextBlock(text, length, &style, &wt, &ht, 0);
  // y is the baseline: at y 100 with an ascent of 12 and a height of 15, the box runs from 88 to
  // 103.
  const int32_t top = Add32(y, -a);
  *box = SymbolBox{x, Add32(x, wt), top, Add32(top, ht)};
}

void GetObjetSymbolBox(Portee staff, const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box,
                       const ParamEffet* record) {
  MeasuringPort port;
  Partition score = (*staff)->score;
  int16_t font;
  int size;
  uint8_t face;
  GetSymbolTextStyle(symbol, &font, &size, &face);
  // Needed even for kinds that show no text, because th and the measured widths feed the edges of
  // the table shapes.
  const int32_t th = SetSymbolTextStyle(score, staff, size, font, face);
  switch (symbol->kind) {
    case kTextKind:
      GetTextSymbolBox(staff, symbol, x, y, box);
      return;
    case kLabelKind: {
      GetTextSymbolBox(staff, symbol, x, y, box);
      const int32_t shift = ScaleByResolution(9);
      box->left = Add32(box->left, shift);
      box->right = Add32(box->right, shift);
      return;
    }
    case kPictureKind:
      PictureBox(staff, symbol, x, y, box);
      return;
    case kLineKind:
      LineBox(symbol, x, y, box);
      return;
    default:
      break;
  }
  EdgeTerms terms{score, (*staff)->metrics.headWidthBase, th, 0, 0};
  // Without a record both terms stay 0, so kinds 31 to 34 end at their fixed 14 points. A
  // trillLength of 3 adds (3 + 1) * 6.5 = 26 points, a spreadLength of 2 adds 14.
  if (record) {
    terms.trill = ScaleToDpi(score, TruncToInt32((record->trillLength + 1) * 6.5));
    terms.spread = ScaleToDpi(score, 7 * record->spreadLength);
  }
  const BoxShape& shape = ShapeOf(symbol->kind);
  *box = SymbolBox{EdgeValue(x, shape.left, terms), EdgeValue(x, shape.right, terms), EdgeValue(y, shape.top, terms),
                   EdgeValue(y, shape.bottom, terms)};
}

void GetSymbolAnchor(Portee staff, const PorteeObjet* object, int32_t objectIndex, const ObjetSymbol* symbol,
                     int32_t* x, int32_t* y) {
  Partition score = (*staff)->score;
  const PorteeMetrics& metrics = (*staff)->metrics;
  const float s = metrics.lineSpacingLayout;
  const int32_t w = metrics.headWidthBase;
  const bool stemDown = (object->flags & kStemDown) != 0;
  const bool headShifted = (object->flags & kHeadShifted) != 0;
  const float t = static_cast<float>(ComputeStemEnd(staff, object, objectIndex, false)) * s;
  // attributeB acts as a percentage: for a t of 100, a value of 100 gives c = 16 and 50 gives 8.
  const int32_t c = TruncToInt32(static_cast<double>(t) * 0.16129032258064516 * object->attributeB * 0.01);
  const int32_t d = TruncToInt32(s);
  // h and v count tenths of a point, which allows the fine nudges below; the closing lines scale
  // them and divide by ten. An xOffset of 3 with placement 0x60 makes 30 + 60 = 90, or 9 points.
  int32_t h = 10 * symbol->xOffset;
  int32_t v = 10 * symbol->yOffset;
  v += stemDown ? -5 : 1;
  int code = symbol->placement;
  // Flipping bit 0x40 swaps 0x00 with 0x40, 0x20 with 0x60 and 0x80 with 0xC0. The offsets change
  // sign with it, so the symbol is mirrored to the opposite side of the note.
  if (symbol->displayFlag && stemDown) {
    code ^= 0x40;
    h = -h;
    v = -v;
  }
  int32_t m = 0;
  const int64_t bottomLine = static_cast<int64_t>(metrics.topLayout) + metrics.bottomLine.layout;
  switch (code) {
    // Above the note: 6 points up, and further by c when the stem points up. A positive v raises
    // the symbol.
    case 0x00:
      *x = Add32(*x, w / 2);
      m = -60 - v;
      if (!stemDown) *y = Add32(*y, -c);
      break;
    case 0x20:
      m = -v;
      h -= 80;
      if (headShifted) *x = Add32(*x, w);
      break;
    // Below the note: past the stem part c when the stem points down, otherwise one line spacing
    // down.
    case 0x40:
      *x = Add32(*x, w / 2);
      m = -v;
      if (stemDown) {
        *y = Add32(*y, c);
        m += symbol->displayFlag ? 60 : 40;
      } else {
        *y = Add32(*y, d);
      }
      break;
    case 0x60:
      m = -v;
      h += 60;
      if (!headShifted) *x = Add32(*x, w);
      break;
    // Here y comes from the staff, not the note: with a bottom line at 140 and a spacing of 10 it
    // is 90, five spacings up. m stays 0, as v is already applied.
    case 0x80:
      *x = Add32(*x, w / 2);
      *y = Add32(bottomLine - 5LL * d, -((ScaleToDpi(score, v) + 5) / 10));
      break;
    case 0xC0:
      *x = Add32(*x, w / 2);
      *y = Add32(bottomLine + d, -((ScaleToDpi(score, v) + 5) / 10));
      break;
    default:
      break;
  }
  *x = Add32(*x, (ScaleToDpi(score, h) + 5) / 10);
  *y = Add32(*y, (ScaleToDpi(score, m) + 5) / 10);
}

bool GetObjetSymbolAnchor(Portee staff, const PorteeObjet* object, int32_t objectIndex, int16_t symbolIndex,
                          int32_t x, int32_t y, int32_t* outX, int32_t* outY, int16_t paramIndex) {
  // Answers true without writing outX and outY, so the caller must have set them beforehand.
  if (paramIndex == -1) return true;
  const ParamEffet* record = PorteeParamEffet(staff, paramIndex);
  const ObjetSymbol* found = ObjetSymbolAt(record, symbolIndex);
  if (!found) return false;
  const ObjetSymbol symbol = *found;
  if (symbol.kind == kNoBoxKind) return false;
  // These kinds get no anchor on a note where a slur starts.
  if (IsLinkBorne(symbol.kind) && record->slur.startKey != 0) return false;
  *outX = x;
  *outY = y;
  GetSymbolAnchor(staff, object, objectIndex, &symbol, outX, outY);
  return true;
}

void GetObjetSymbolsExtent(Portee staff, int32_t objectIndex, int16_t* top, int16_t* bottom) {
  // 999 marks that no box was measured and turns into a top of 0. low starts at 0, so the bottom
  // is not reported above the note even if all its symbols are.
  int16_t high = 999, low = 0;
  const ParamEffet* record = GetObjetParamEffet(staff, objectIndex);
  const int count = CountParamEffetSymbolsOf(record);
  if (count > 0) {
    PorteeObjet object = Objets(staff)[objectIndex];
    const int16_t paramIndex = object.paramIndex;
    uint8_t display = 0;
    const int32_t y0 = (*staff)->handlers.objetY2Proc(staff, GetObjetTime(staff, objectIndex), objectIndex, &object,
                                                      &display);
    // The handler got a writable copy, so the object is read afresh before the anchors use it.
    object = Objets(staff)[objectIndex];
    for (int i = 0; i < count && i <= INT16_MAX; ++i) {
      const ParamEffet* r = PorteeParamEffet(staff, paramIndex);
      const ObjetSymbol symbol = *ObjetSymbolAt(r, i);
      if (symbol.hidden != 0) continue;
      int32_t x = 0, y = y0;
      if (!GetObjetSymbolAnchor(staff, &object, objectIndex, static_cast<int16_t>(i), 0, y0, &x, &y, paramIndex))
        continue;
      SymbolBox box{};
      const ParamEffet copy = *r;
      GetObjetSymbolBox(staff, &symbol, x, y, &box, &copy);
      // Extents are relative to the note: with y0 at 200, boxes of 180..190 and 215..225 give high
      // -20 and low 25.
      high = std::min(high, static_cast<int16_t>(static_cast<int64_t>(box.top) - y0));
      low = std::max(low, static_cast<int16_t>(static_cast<int64_t>(box.bottom) - y0));
    }
  }
  Partition score = (*staff)->score;
  if (top) *top = high == 999 ? 0 : To16(ScaleFromDpi(score, high));
  if (bottom) *bottom = To16(ScaleFromDpi(score, low));
}
