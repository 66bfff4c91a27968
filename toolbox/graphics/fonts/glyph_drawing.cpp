// One run of text measured and drawn with FreeType into the current port's
// pixels: the face of the port's font, size and style (bold and italic
// synthesised when the family lacks them), the port's colour, the text
// angle, the underline, outline and shadow styles, the port's clip; then
// the changed area is marked and the pen advances.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbox/core/folders.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/fonts/fonts_internal.h"

int16_t TextAntialiasMode = 1;
int16_t (*ThemeTextAntialiasHook)() = nullptr;

int16_t CurrentTextAntialiasMode() {
  const int16_t theme = ThemeTextAntialiasHook ? ThemeTextAntialiasHook() : -1;
  return theme < 0 ? TextAntialiasMode : theme;
}

namespace {

constexpr double kDegreesToRadians = 3.1415926 * (1.0 / 180.0);
constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4, kOutline = 8, kShadow = 0x10;
constexpr double kItalicShear = 0.2;

FT_Library gFreeType = nullptr;
std::map<std::string, FT_Face> gFaces;  // by path and face index

bool EnsureFreeType() {
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) gFreeType = nullptr;
  return gFreeType != nullptr;
}

// Where glyph pixels go: the port's bitmap, its device limits and clip.
struct Target {
  GrafPtr port;
  uint8_t* base;
  int32_t rowBytes;
  int32_t bpp;
  int32_t width, height;  // device pixels the first pixel may address
  int32_t scale;
  RgnHandle clip;
  bool clipIsRect;
  Rect clipBox;
  uint8_t red, green, blue;
  uint8_t index;
};

bool MakeTarget(GrafPtr port, RgnHandle clip, const RGBColor* color, Target* t) {
  SetPortEnsureDIB(port);
  t->port = port;
  t->base = GetPortPixelBase(port);
  t->rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!t->base || t->rowBytes == 0) return false;
  t->bpp = port->depth >= 24 ? 3 : 1;
  t->scale = GetPortPixelScale(port);
  if (t->scale < 1) t->scale = 1;
  if (port->dibBase && port->dibBitmap && t->base >= port->dibBase) {
    intptr_t offset = t->base - port->dibBase;
    t->width = port->dibWidth - int32_t((offset % t->rowBytes) / t->bpp);
    t->height = port->dibHeight - int32_t(offset / t->rowBytes);
  } else {
    t->width = (int32_t(port->portBits.bounds.right) - port->portBits.bounds.left) * t->scale;
    t->height = (int32_t(port->portBits.bounds.bottom) - port->portBits.bounds.top) * t->scale;
    t->width = std::min(t->width, t->rowBytes / t->bpp);
  }
  if (t->width <= 0 || t->height <= 0) return false;
  t->clip = clip;
  t->clipIsRect = true;
  if (clip && *clip) {
    t->clipBox = GetRgnBBox(clip);
    t->clipIsRect = reinterpret_cast<Region*>(*clip)->rgnSize <= kRectRgnSize;
  }
  // Near-black and near-white components snap, as the device colours do.
  auto component = [](uint16_t c) {
    uint8_t v = uint8_t(c >> 8);
    return uint8_t(v < 2 ? 0 : (v > 253 ? 255 : v));
  };
  t->red = component(color->red);
  t->green = component(color->green);
  t->blue = component(color->blue);
  t->index = t->bpp == 1 ? uint8_t(Color2Index(color)) : 0;
  return true;
}

void Plot(const Target& t, int32_t x, int32_t y, int32_t coverage) {
  if (coverage <= 0 || x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  if (t.clip) {
    if (!*t.clip) return;
    int32_t px = x / t.scale, py = y / t.scale;
    if (px < t.clipBox.left || px >= t.clipBox.right || py < t.clipBox.top ||
        py >= t.clipBox.bottom) {
      return;
    }
    if (!t.clipIsRect && !PtInRgn(Point{int16_t(py), int16_t(px)}, t.clip)) return;
  }
  uint8_t* p = t.base + intptr_t(y) * t.rowBytes + intptr_t(x) * t.bpp;
  if (t.bpp == 1) {
    if (coverage >= 128) *p = t.index;
    return;
  }
  auto blend = [coverage](uint8_t* byte, uint8_t colour) {
    *byte = uint8_t((int32_t(colour) * coverage + int32_t(*byte) * (255 - coverage)) / 255);
  };
  blend(p, t.blue);
  blend(p + 1, t.green);
  blend(p + 2, t.red);
}

void BlitGlyph(const Target& t, const FT_Bitmap& bitmap, int32_t left, int32_t top) {
  for (uint32_t row = 0; row < bitmap.rows; ++row) {
    const uint8_t* line = bitmap.buffer + intptr_t(row) * bitmap.pitch;
    if (bitmap.pitch < 0) line = bitmap.buffer + (intptr_t(bitmap.rows) - 1 - row) * -bitmap.pitch;
    for (uint32_t col = 0; col < bitmap.width; ++col) {
      int32_t coverage;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        coverage = (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        coverage = line[col];
      } else {
        continue;
      }
      Plot(t, left + int32_t(col), top + int32_t(row), coverage);
    }
  }
}

// UTF-16 units to code points (a lone surrogate stays as it is).
std::vector<uint32_t> CodePoints(const char16_t* text, int32_t count) {
  std::vector<uint32_t> points;
  points.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    points.push_back(u);
  }
  return points;
}

std::string FaceKey(const char* path, int32_t index) {
  return std::string(path) + '\n' + std::to_string(index);
}

FT_UInt GlyphIndex(FT_Face face, uint32_t code) {
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0 && code < 0x100) index = FT_Get_Char_Index(face, 0xF000 | code);
  return index;
}

}  // namespace

FT_Face fonts::OpenFontFile(const char* path, int32_t index) {
  if (!path || !path[0] || index < 0 || !EnsureFreeType()) return nullptr;
  std::string key = FaceKey(path, index);
  auto found = gFaces.find(key);
  if (found != gFaces.end()) return found->second;
  FT_Face face = nullptr;
  if (FT_New_Face(gFreeType, path, index, &face) != 0) face = nullptr;
  if (face && !face->charmap) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  gFaces[key] = face;  // a file that failed is not tried again
  return face;
}

namespace {

// FreeType reads the file through this instead of mapping it: the check
// reads a few hundred bytes, and a mapping made and dropped for each of
// them costs more than the reading.
unsigned long ReadFontBytes(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                            unsigned long count) {
  if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 when it succeeds
  const int descriptor = int(stream->descriptor.value);
  unsigned long done = 0;
  while (done < count) {
    ssize_t got = pread(descriptor, buffer + done, count - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<unsigned long>(got);
  }
  return done;
}

}  // namespace

bool fonts::IsFontFileFace(const char* path, int32_t index) {
  if (!path || !path[0] || index < 0 || !EnsureFreeType()) return false;
  auto opened = gFaces.find(FaceKey(path, index));
  if (opened != gFaces.end()) return opened->second != nullptr;
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info;
  bool present = false;
  if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
    FT_StreamRec stream;
    std::memset(&stream, 0, sizeof(stream));
    stream.descriptor.value = descriptor;
    stream.size = static_cast<unsigned long>(info.st_size);
    stream.read = ReadFontBytes;
    FT_Open_Args args;
    std::memset(&args, 0, sizeof(args));
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    // A negative index asks only whether FreeType knows the format, and
    // how many faces the file holds.
    FT_Face probe = nullptr;
    if (FT_Open_Face(gFreeType, &args, -1, &probe) == 0) {
      present = index < probe->num_faces;
      FT_Done_Face(probe);
    }
  }
  close(descriptor);
  return present;
}

void fonts::CloseFontFaces() {
  for (auto& item : gFaces) {
    if (item.second) FT_Done_Face(item.second);
  }
  gFaces.clear();
}

FT_Face GetFontFace(int16_t id, uint8_t style, int32_t pixelHeight, uint8_t* synthetic) {
  if (synthetic) *synthetic = 0;
  FontEntry* entry = GetFontEntry(id);
  if (!entry || pixelHeight <= 0) return nullptr;
  uint8_t wanted = style & (kBold | kItalic);
  FT_Face face = nullptr;
  uint8_t have = entry->fileStyle & (kBold | kItalic);
  if (wanted != have) {
    // The family's own face of that style, else the nearest with one bit.
    for (uint8_t tryStyle : {wanted, uint8_t(wanted & kBold), uint8_t(wanted & kItalic)}) {
      if (!tryStyle) continue;
      const FontFileRecord* record = FindFontFile(entry->utf8Name, tryStyle);
      if (record && (face = fonts::OpenFontFile(record->path, 0)) != nullptr) {
        have = tryStyle;
        break;
      }
    }
  }
  if (!face) {
    face = fonts::OpenFontFile(entry->filePath, entry->faceIndex);
    have = entry->fileStyle & (kBold | kItalic);
  }
  if (!face) return nullptr;
  if (FT_IS_SCALABLE(face)) {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::min(pixelHeight, 0x7FFF))) != 0) return nullptr;
  } else if (face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - pixelHeight) <
          std::abs(face->available_sizes[best].height - pixelHeight)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return nullptr;
  }
  if (synthetic) *synthetic = uint8_t(wanted & ~have);
  return face;
}

float DrawGlyphRun(GrafPtr port, int16_t id, int32_t pixelHeight, uint8_t style,
                   const char16_t* text, int32_t count, double h, double v, float angle,
                   const RGBColor* color, RgnHandle clipRgn, bool draw) {
  if (!text || count <= 0) return 0.0f;
  uint8_t synthetic = 0;
  FT_Face face = GetFontFace(id, style, pixelHeight, &synthetic);
  if (!face) return 0.0f;
  Target target;
  if (draw && (!port || !color || !MakeTarget(port, clipRgn, color, &target))) draw = false;

  float scaleX = TextHorizontalScale;
  if (scaleX == 0.0f || std::fabs(scaleX - 1.0f) <= 0.01f) scaleX = 1.0f;
  double radians = double(angle) * kDegreesToRadians;
  double c = std::cos(radians), s = std::sin(radians);
  double shear = (synthetic & kItalic) ? kItalicShear : 0.0;
  bool transformed = angle != 0.0f || shear != 0.0 || scaleX != 1.0f;
  FT_Matrix matrix;
  matrix.xx = FT_Fixed(std::lround(c * scaleX * 65536.0));
  matrix.xy = FT_Fixed(std::lround((c * shear - s) * 65536.0));
  matrix.yx = FT_Fixed(std::lround(s * scaleX * 65536.0));
  matrix.yy = FT_Fixed(std::lround((s * shear + c) * 65536.0));
  FT_Int32 flags = FT_LOAD_DEFAULT;
  if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_NO_BITMAP;
  if (transformed && draw) FT_Set_Transform(face, &matrix, nullptr);
  FT_Pos embolden = (synthetic & kBold) ? std::max<FT_Pos>(64, pixelHeight * 64 / 24) : 0;
  FT_Render_Mode mode = CurrentTextAntialiasMode() == 0 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;

  double advance = 0.0;  // device pixels along the run
  for (uint32_t code : CodePoints(text, count)) {
    FT_UInt index = GlyphIndex(face, code);
    if (FT_Load_Glyph(face, index, flags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Embolden(&slot->outline, embolden);
    }
    double glyphAdvance = (double(slot->metrics.horiAdvance) + double(embolden)) / 64.0 * scaleX;
    if (draw && FT_Render_Glyph(slot, mode) == 0) {
      double x = h + advance * c, y = v - advance * s;
      int32_t ox = int32_t(std::floor(x + 0.5)), oy = int32_t(std::floor(y + 0.5));
      BlitGlyph(target, slot->bitmap, ox + slot->bitmap_left, oy - slot->bitmap_top);
    }
    advance += glyphAdvance;
  }
  if (transformed && draw) FT_Set_Transform(face, nullptr, nullptr);

  if (draw && (style & kUnderline) && face->units_per_EM > 0) {
    double position = -double(face->underline_position) * pixelHeight / face->units_per_EM;
    int32_t thickness = std::max<int32_t>(
        1, int32_t(std::lround(double(face->underline_thickness) * pixelHeight / face->units_per_EM)));
    int32_t offset = std::max<int32_t>(1, int32_t(std::lround(position)));
    for (int32_t t = 0; t < int32_t(std::ceil(advance)); ++t) {
      for (int32_t k = 0; k < thickness; ++k) {
        double d = offset + k - thickness / 2;
        Plot(target, int32_t(std::floor(h + t * c + d * s + 0.5)),
             int32_t(std::floor(v - t * s + d * c + 0.5)), 255);
      }
    }
  }
  return float(advance);
}

void ShadowColor(const RGBColor* background, RGBColor* shadow) {
  if (!background || !shadow) return;
  const RGBColor& b = *background;
  if (b.red < 1536 && b.green < 1536 && b.blue < 1536) {
    RGBColor doubled{uint16_t(b.red * 2), uint16_t(b.green * 2), uint16_t(b.blue * 2)};
    if (doubled.red < 1536 && doubled.green < 1536 && doubled.blue < 1536) {
      *shadow = RGBColor{1536, 1536, 1536};
    } else {
      *shadow = doubled;
    }
    return;
  }
  *shadow = RGBColor{uint16_t(uint32_t(b.red) * 200 / 256), uint16_t(uint32_t(b.green) * 200 / 256),
                     uint16_t(uint32_t(b.blue) * 200 / 256)};
}

namespace {

// The run as UTF-16, following the port's font: converted 8-bit text for a
// text font, else each byte as a unit (in the U+F000 page for a symbol font).
std::vector<char16_t> RunUnits(const void* text, int32_t count, bool unicode, FontEntry* entry) {
  if (unicode) {
    const char16_t* units = static_cast<const char16_t*>(text);
    return std::vector<char16_t>(units, units + count);
  }
  const char* bytes = static_cast<const char*>(text);
  std::vector<char16_t> result;
  int32_t n = 0;
  char16_t* converted = nullptr;
  if (ConvertTextForGDI && entry && entry->textFont) {
    converted = InterfaceLanguage == 5 ? ShiftJisToUtf16(bytes, count, &n)
                                       : MacRomanToUtf16(bytes, count, &n);
  } else {
    if (entry) DetectSymbolFont(entry);
    converted = BytesToUnicodeWithHighByte(bytes, count, &n,
                                           uint16_t(entry && entry->symbolFont ? 0xF000 : 0));
  }
  if (converted) {
    result.assign(converted, converted + std::max<int32_t>(n, 0));
    DisposeTempPtr(converted);
  }
  return result;
}

int32_t DeviceHeight(GrafPtr port) {
  int32_t size = port->txSize == 0 ? 12 : port->txSize;
  return std::abs(size) * std::max<int32_t>(1, GetPortPixelScale(port));
}

}  // namespace

float DrawTextRunGDI(const void* text, int32_t count, bool unicode, bool measureOnly) {
  GrafPtr port = GetPort();
  if (!port || !text || count <= 0) return 0.0f;
  FontEntry* entry = GetFontEntry(port->txFont);
  std::vector<char16_t> units = RunUnits(text, count, unicode, entry);
  if (units.empty()) return 0.0f;
  uint8_t savedDirection = RightToLeftRun;
  RightToLeftRun = GetCharDirectionClass(units[0]) != 0;
  int32_t scale = std::max<int32_t>(1, GetPortPixelScale(port));
  int32_t height = DeviceHeight(port);
  uint8_t style = port->txFace;
  int16_t id = port->txFont;
  float deviceWidth = DrawGlyphRun(port, id, height, style, units.data(), int32_t(units.size()), 0,
                                   0, 0.0f, nullptr, nullptr, false);
  float width = deviceWidth / float(scale);
  if (measureOnly) {
    RightToLeftRun = savedDirection;
    return width;
  }
  float angle = TextAngle;
  if (port->txMode >= 0 && !port->grafProcs && width > 0) {
    ValidateCombinedClip(port);
    RgnHandle clip = GetCombinedClip();
    double h = (double(port->pnLoc.h) - port->portBits.bounds.left) * scale;
    double v = (double(port->pnLoc.v) - port->portBits.bounds.top) * scale;
    RGBColor color = port->txMode == 3 ? port->rgbBkColor : port->rgbFgColor;
    const char16_t* u = units.data();
    int32_t n = int32_t(units.size());
    if (style & kShadow) {
      RGBColor shadow;
      ShadowColor(&port->rgbBkColor, &shadow);
      DrawGlyphRun(port, id, height, style, u, n, h + scale, v + scale, angle, &shadow, clip, true);
    }
    if (style & kOutline) {
      // A stroke of the outline pen width in the foreground, filled with
      // the background.
      int32_t radius = std::max<int32_t>(1, (std::abs(port->txSize) / 32 + 1) * scale / 2);
      for (int32_t dy = -radius; dy <= radius; dy += radius) {
        for (int32_t dx = -radius; dx <= radius; dx += radius) {
          if (dx || dy) DrawGlyphRun(port, id, height, style, u, n, h + dx, v + dy, angle, &color, clip, true);
        }
      }
      DrawGlyphRun(port, id, height, style, u, n, h, v, angle, &port->rgbBkColor, clip, true);
    } else {
      DrawGlyphRun(port, id, height, style, u, n, h, v, angle, &color, clip, true);
    }
    PortTextMetrics metrics;
    GetPortTextMetrics(port, &metrics);
    int32_t top = int32_t(port->pnLoc.v) - port->portBits.bounds.top - metrics.ascent;
    int32_t left = int32_t(port->pnLoc.h) - port->portBits.bounds.left;
    auto clamp16 = [](double x) {
      return int16_t(x < -32768 ? -32768 : (x > 32767 ? 32767 : x));
    };
    Rect changed{clamp16(top), clamp16(left), clamp16(top + metrics.height + 1),
                 clamp16(std::ceil(left + width))};
    if (angle != 0.0f) {
      Rect turned;
      RotateTextBounds(&changed, angle, int16_t(metrics.ascent), &turned);
      changed = turned;
    }
    AddPortDirtyRect(&changed);
  }
  if (angle != 0.0f) {
    double a = double(angle) * kDegreesToRadians;
    port->pnLoc.h = int16_t(port->pnLoc.h + int32_t(double(width) * std::cos(a)));
    port->pnLoc.v = int16_t(port->pnLoc.v - int32_t(double(width) * std::sin(a)));
  } else {
    port->pnLoc.h = int16_t(int32_t(double(port->pnLoc.h) + double(width)));
  }
  RightToLeftRun = 0;
  return width;
}

bool GetPortTextMetrics(GrafPtr port, PortTextMetrics* metrics) {
  if (!metrics) return false;
  std::memset(metrics, 0, sizeof(*metrics));
  if (!port) return false;
  FontEntry* entry = GetFontEntry(port->txFont);
  if (!entry) return false;
  ReadFontMetrics(entry);
  int32_t scale = std::max<int32_t>(1, GetPortPixelScale(port));
  int32_t height = DeviceHeight(port);
  auto device = [height](int32_t perThousand) {
    return int32_t(std::floor(double(perThousand) * height / 1000.0 + 0.5));
  };
  int32_t ascent = device(entry->ascent), descent = device(entry->descent);
  metrics->ascent = ascent / scale;
  metrics->descent = descent / scale;
  metrics->height = (ascent + descent) / scale;
  metrics->internalLeading = (ascent + descent - height) / scale;
  metrics->externalLeading = device(entry->leading) / scale;
  metrics->maxCharWidth = device(entry->widMax) / scale;
  static const char16_t kAverageSample[] = u"x";
  metrics->aveCharWidth = int32_t(DrawGlyphRun(port, port->txFont, height, port->txFace,
                                               kAverageSample, 1, 0, 0, 0.0f, nullptr, nullptr,
                                               false)) / scale;
  return true;
}

void GetTextExtentScaled(const char16_t* text, int32_t count, float* width, float* height) {
  GrafPtr port = GetPort();
  if (width) *width = 0;
  if (height) *height = 0;
  if (!port) return;
  int32_t scale = std::max<int32_t>(1, GetPortPixelScale(port));
  if (width) {
    *width = DrawGlyphRun(port, port->txFont, DeviceHeight(port), port->txFace, text, count, 0, 0,
                          0.0f, nullptr, nullptr, false) / float(scale);
  }
  if (height) {
    PortTextMetrics metrics;
    GetPortTextMetrics(port, &metrics);
    *height = float(metrics.height);
  }
}

// A symbol font places its characters at U+F000 + byte. Text fonts may map
// a few private-use characters too (ligatures at U+F001, U+F002), so the
// test is a symbol character map, or most of the page mapped.
void DetectSymbolFont(FontEntry* entry) {
  if (!entry || entry->symbolProbed) return;
  entry->symbolProbed = 1;
  FT_Face face = fonts::OpenFontFile(entry->filePath, entry->faceIndex);
  if (!face) return;
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
      entry->symbolFont = 1;
      return;
    }
  }
  int32_t mapped = 0;
  for (uint32_t code = 0xF020; code <= 0xF0FF; ++code) {
    if (FT_Get_Char_Index(face, code) != 0) ++mapped;
  }
  if (mapped >= (0xF0FF - 0xF020 + 1) / 2) entry->symbolFont = 1;
}

void RotateTextBounds(const Rect* r, float angle, int16_t ascent, Rect* result) {
  if (!r || !result) return;
  double a = double(angle) * kDegreesToRadians;
  double c = std::cos(a), s = std::sin(a);
  double ox = r->left, oy = double(r->top) + ascent;
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (int corner = 0; corner < 4; ++corner) {
    double x = (corner & 1) ? r->right : r->left;
    double y = (corner & 2) ? r->bottom : r->top;
    double dx = x - ox, dy = y - oy;
    double tx = ox + dx * c + dy * s, ty = oy - dx * s + dy * c;
    minX = std::min(minX, tx);
    maxX = std::max(maxX, tx);
    minY = std::min(minY, ty);
    maxY = std::max(maxY, ty);
  }
  auto clamp16 = [](double x) { return int16_t(x < -32768 ? -32768 : (x > 32767 ? 32767 : x)); };
  // Corners are rounded to whole pixels first, so cosines just off zero
  // change nothing.
  *result = Rect{clamp16(std::floor(minY + 0.5) - 1), clamp16(std::floor(minX + 0.5) - 1),
                 clamp16(std::floor(maxY + 0.5) + 1), clamp16(std::floor(maxX + 0.5) + 1)};
}
