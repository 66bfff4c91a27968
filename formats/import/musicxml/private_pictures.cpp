// The private pictures and graphics of a MusicXML score: `image` and
// `picture` elements with their pixels in Base64 (packed or not) become
// PNG page pictures, and `graphic-line` and `graphic-frame` elements page
// lines and frames, all placed in tenths of a millimetre on their page.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/packed_blocks.h"
#include "engine/model/page_objects.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/page_pictures.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// Walks the whole XML tree once per element name and turns each match into a page object of the
// current score. Pictures pass through Base64 decoding, optional unpacking, a 24-bit offscreen and
// PNG encoding; graphics need only their coordinates, width and colour. Both take the scale from
// gImportPageLayout, which must be filled in beforehand, and both end in PageTenths16, which
// bounds every coordinate to 16 bits. Sizes are checked before any pixel memory is reserved, and
// the decoding steps rely on those limits.
constexpr int32_t kPictureKindPNG = 3;
constexpr int32_t kPageObjectHorizontalLine = 9;
constexpr int32_t kPageObjectVerticalLine = 10;
// What one picture may take, as one recognised document may.
constexpr int64_t kPictureMemoryBudget = 1500000000;

// Looks at the first character only, so a lone sign also passes.
bool StartsLikeNumber(const char* text) {
  return text && ((*text >= '0' && *text <= '9') || *text == '-' || *text == '+');
}

// `page` - 1, 0 when absent or unreadable.
int16_t PageIndexOf(const MusicXMLNode* element) {
  const int32_t page = GetXMLAttrInt(element, "page");
  if (page == kXMLMissingInt) return 0;
  // Page 3 becomes index 2. Subtracting in 64 bits keeps the lowest 32-bit value from overflowing
  // before the clamp.
  return static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(page) - 1, INT16_MIN, INT16_MAX));
}

// The -1 for anything outside the alphabet, such as line breaks and the "=" padding, tells
// DecodeBase64 to skip the character.
int8_t Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The first byte names the marker; after it, marker, count, value stands for a run, and marker, 0
// for the marker itself. With marker 255, the bytes 255 5 255 3 7 255 0 give 5 7 7 7 255. Needs at
// least one packed byte, and leaves output bytes beyond the data untouched.
void UnpackRunLengths(const uint8_t* packed, int32_t length, uint8_t* output, int32_t outputLength) {
  const uint8_t marker = packed[0];
  int64_t out = 0;
  auto put = [&](uint8_t byte, int64_t times) {
    for (; times > 0 && out < outputLength; --times) output[out++] = byte;
  };
  for (int32_t i = 1; i < length && out < outputLength;) {
    if (packed[i] != marker) {
      put(packed[i++], 1);
    } else if (i + 1 >= length) {
      // Data that stops in the middle of a run is still used: a lone marker at the end counts as
      // itself, and a marker with a count but no value repeats the marker.
      put(marker, 1);
      ++i;
    } else if (packed[i + 1] == 0) {
      put(marker, 1);
      i += 2;
    } else if (i + 2 >= length) {
      put(marker, packed[i + 1]);
      i += 2;
    } else {
      put(packed[i + 2], packed[i + 1]);
      i += 3;
    }
  }
}

// A packed block is unpacked only when it holds no more than the image;
// false for one that is longer, cut short or damaged.
bool UnpackZip(const uint8_t* packed, int32_t length, uint8_t* output, int32_t outputLength) {
  if (length < kPackedBlockHeader) return false;
  // The block opens with its unpacked size, highest byte first: 0 0 1 0 means 256. Comparing it
  // with the room available comes before any memory is taken.
  const uint32_t unpacked = (uint32_t{packed[0]} << 24) | (uint32_t{packed[1]} << 16) | (uint32_t{packed[2]} << 8) |
                            uint32_t{packed[3]};
  if (unpacked > static_cast<uint32_t>(outputLength)) return false;
  Handle block = NewHandle(length);
  if (!block) return false;
  std::memcpy(*block, packed, static_cast<size_t>(length));
  Handle data = UnpackBlock(block);
  DisposeHandle(block);
  if (!data) return false;
  // Bounded again by the size really produced, since the header is only a claim. A shorter result
  // leaves the rest of the output as it was.
  const Size size = std::min<Size>(GetHandleSize(data), outputLength);
  std::memcpy(output, *data, static_cast<size_t>(size));
  DisposeHandle(data);
  return true;
}

// The image's pixels into a new 24-bit offscreen: 1 bit set is black, an
// 8-bit grey of 0 white, and 24-bit pixels in the file's order.
GWorldPtr PixelsToGWorld(const uint8_t* image, int32_t width, int32_t height, int32_t bits, int64_t rowStride) {
  // The sides are narrowed to 16 bits here, so the caller must have checked them. The returned
  // offscreen belongs to the caller.
  GWorldPtr world = NewGWorld(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  if (!world) return nullptr;
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  if (!pixels) {
    DisposeGWorld(world);
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image + y * rowStride;
    uint8_t* to = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, to += 3) {
      if (bits == 1) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        const uint8_t v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        to[0] = to[1] = to[2] = v;
      } else if (bits == 8) {
        to[0] = to[1] = to[2] = static_cast<uint8_t>(255 - row[x]);
      } else {
        to[0] = row[x * 3 + 2];
        to[1] = row[x * 3 + 1];
        to[2] = row[x * 3];
      }
    }
  }
  return world;
}

void ReadPrivatePicture(MusicDocument* document, const MusicXMLNode* element, bool packed) {
  // Made before the attributes are checked, so the object stays on its page even if the picture
  // cannot be read.
  const int index = NewPageObject(document, kPageObjectPicture);
  if (index < 0) return;
  Partition score = document->currentScore;
  PageObjects(score)[index].page = PageIndexOf(element);
  const int32_t width = GetXMLAttrInt(element, "source-width");
  const int32_t height = GetXMLAttrInt(element, "source-height");
  if (width == kXMLMissingInt || height == kXMLMissingInt || width < 1 || height < 1) return;
  const char* colorBits = GetXMLAttr(element, "colorbits");
  const int32_t bits = colorBits && std::strcmp(colorBits, "bitmap") == 0     ? 1
                       : colorBits && std::strcmp(colorBits, "8bitgray") == 0 ? 8
                                                                               : 24;
  // Offscreen sides are 16-bit; the image and its offscreen must fit the budget.
  const int64_t rowStride = (static_cast<int64_t>(bits) * width + 7) / 8;
  const int64_t imageSize = rowStride * height;
  // The budget also keeps imageSize below the 32-bit limit, which the cast for UnpackRLE1 needs.
  // The second product covers the offscreen, which is 24-bit even for a bitmap.
  if (width > kMaxPNGSide || height > kMaxPNGSide || imageSize > kPictureMemoryBudget ||
      static_cast<int64_t>(width) * height * 3 > kPictureMemoryBudget)
    return;
  const char* text = element->text ? element->text : "";
  // Zero-filled so that short data still gives a full image: the missing part comes out white at 1
  // and 8 bits and black at 24.
  std::string image(static_cast<size_t>(imageSize), '\0');
  if (!packed) {
    const std::string data = DecodeBase64(text, static_cast<size_t>(imageSize));
    if (data.empty()) return;
    // Fits because DecodeBase64 was limited to imageSize bytes.
    std::memcpy(&image[0], data.data(), data.size());
  } else {
    const int32_t packedSize = GetXMLAttrInt(element, "packedsize");
    if (packedSize == kXMLMissingInt || packedSize < 1) return;
    const std::string data = DecodeBase64(text, static_cast<size_t>(packedSize));
    if (!UnpackRLE1(GetXMLAttr(element, "packing"), static_cast<int32_t>(data.size()),
                    reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(&image[0]),
                    static_cast<int32_t>(imageSize)))
      return;
  }
  GWorldPtr world =
      PixelsToGWorld(reinterpret_cast<const uint8_t*>(image.data()), width, height, bits, rowStride);
  if (!world) return;
  const float xSize = GetXMLAttrFloat(element, "x-size"), ySize = GetXMLAttrFloat(element, "y-size");
  float x = 0, y = 0;
  ReadCreditPosition(PageObjects(score)[index].page, element, &x, &y);
  const double k = gImportPageLayout.millimetres;
  // The picture is kept as PNG data, made in memory.
  Handle png = EncodePNGHandle(world, false, true, "", "", "", "");
  DisposeGWorld(world);
  PageObject& object = PageObjects(score)[index];
  // Top and left come before bottom and right. Only the size is multiplied by k, as x and y are
  // already in millimetres: with k = 0.2, x = 15 and a width of 100, left is 150 and right 350.
  object.position = Rect{PageTenths16(y), PageTenths16(x), PageTenths16(ySize * k + y), PageTenths16(xSize * k + x)};
  object.flag8 = 0;
  object.imageType = png ? kPictureKindPNG : 1;
  if (png) {
    // The object owns its data, so the old handle is released before the PNG takes its place. If
    // encoding fails, the existing data stays and the type is 1.
    if (object.data) DisposeHandle(object.data);
    object.data = png;
  }
}

bool IsChildOfScore(const MusicXMLNode* node) {
  return node->parent && std::strcmp(node->parent->name, "score-partwise") == 0;
}

// A coordinate in tenths, 2147483647 when it does not start like a number.
double Coordinate(const MusicXMLNode* element, const char* name) {
  const char* text = GetXMLAttr(element, name);
  if (!StartsLikeNumber(text)) return kXMLMissingInt;
  return GetXMLAttrInt(element, name);
}

void ReadGraphic(MusicDocument* document, const MusicXMLNode* element, bool frame) {
  const int16_t page = PageIndexOf(element);
  const double k = gImportPageLayout.millimetres;
  const double pageHeight = gImportPageLayout.pageHeight / 10.0;
  // The file measures y upward from the bottom, page objects downward from the top. With a
  // pageHeight of 2970 and k = 0.2, a y of 100 becomes 297 - 20 = 277 mm.
  const double x1 = Coordinate(element, "x-start") * k, y1 = pageHeight - Coordinate(element, "y-start") * k;
  const double x2 = Coordinate(element, "x-end") * k, y2 = pageHeight - Coordinate(element, "y-end") * k;
  // Kept in sixteenths of a millimetre: a width of 2 at k = 0.2 gives 6.4, stored as 6.
  const double lineWidth = Coordinate(element, "width") * 16 * k;
  RGBColor colour;
  ReadGraphicColor(element, &colour);
  int32_t kind = kPageObjectLine;
  if (frame) {
    const char* mode = GetXMLAttr(element, "mode");
    kind = mode && strcasecmp(mode, "fill") == 0 ? kPageObjectFilledFrame : kPageObjectFrame;
  } else if (x1 == x2) {
    // Exact comparison works because equal attributes go through the same arithmetic. If both ends
    // coincide, the line counts as vertical.
    kind = kPageObjectVerticalLine;
  } else if (y1 == y2) {
    kind = kPageObjectHorizontalLine;
  }
  const int index = NewPageObject(document, kind);
  if (index < 0) return;
  PageObject& object = PageObjects(document->currentScore)[index];
  object.page = page;
  object.position = Rect{PageTenths16(y1), PageTenths16(x1), PageTenths16(y2), PageTenths16(x2)};
  object.lineWidth = static_cast<int16_t>(std::clamp(lineWidth, -32768.0, 32767.0));
  object.colour = static_cast<int16_t>(NearestStandardPaletteIndex(&colour));
  object.flag8 = 0;
}

// Every element of the tree is looked at: the first letter turns most of
// them away before the names are compared.
template <typename Reader>
void ForEachElement(const MusicXMLRoot* tree, const char* name, Reader read) {
  for (int32_t i = 0; i < tree->nodeCount; ++i) {
    const char* elementName = tree->nodes[i]->name;
    if (elementName[0] == name[0] && std::strcmp(elementName, name) == 0) read(tree->nodes[i]);
  }
}

}  // namespace

// Truncated, after a nudge far below a tenth that keeps a length the file
// gives exactly (30 mm) from falling a tenth short through float rounding.
int16_t PageTenths16(double millimetres) {
  // A length that arrives as 29.9999999 mm becomes just over 300 and truncates to 300, not 299.
  // Negative values are nudged away from zero likewise.
  const double v = millimetres * 10 + (millimetres < 0 ? -1e-3 : 1e-3);
  // Only NaN differs from itself; it would slip through the clamp, and converting it to an integer
  // is undefined.
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

std::string DecodeBase64(const char* text, size_t limit) {
  std::string out;
  if (!text) return out;
  // Four characters give three bytes: the text bounds what is reserved.
  out.reserve(std::min(limit, std::strlen(text) / 4 * 3 + 3));
  uint32_t bitsHeld = 0;
  int count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && out.size() < limit; ++p) {
    const int8_t v = Base64Value(*p);
    if (v < 0) continue;
    // Each character adds six bits. "TWFu" gives 19, 22, 5 and 46, together 0x4D616E, which is
    // written from the top byte down as "Man".
    bitsHeld = (bitsHeld << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      for (int shift = 16; shift >= 0 && out.size() < limit; shift -= 8)
        out.push_back(static_cast<char>((bitsHeld >> shift) & 0xFF));
      bitsHeld = 0;
      count = 0;
    }
  }
  // A last group of two or three characters holds one or two bytes.
  if (count >= 2) {
    // Shifts the group up as if it were complete: "TWE" becomes 0x4D6100 and yields the two bytes
    // "Ma". A single leftover character holds too few bits for a byte and is dropped.
    bitsHeld <<= 6 * (4 - count);
    for (int shift = 16, n = count - 1; n > 0 && out.size() < limit; shift -= 8, --n)
      out.push_back(static_cast<char>((bitsHeld >> shift) & 0xFF));
  }
  return out;
}

// Chooses the method by the packing name, of which "rle1" is only one. An unknown or absent name,
// or empty input, gives false. True does not promise a full output, so the caller should fill the
// buffer beforehand.
bool UnpackRLE1(const char* packing, int32_t packedLength, const uint8_t* packed, uint8_t* output,
                int32_t outputLength) {
  if (!packing || !packed || packedLength <= 0 || !output || outputLength <= 0) return false;
  if (std::strcmp(packing, "rle1") == 0) {
    UnpackRunLengths(packed, packedLength, output, outputLength);
  } else if (std::strcmp(packing, "zip") == 0) {
    return UnpackZip(packed, packedLength, output, outputLength);
  } else if (std::strcmp(packing, "unpacked") == 0) {
    std::memcpy(output, packed, static_cast<size_t>(std::min(packedLength, outputLength)));
  } else {
    return false;
  }
  return true;
}

void ReadGraphicColor(const MusicXMLNode* element, RGBColor* colour) {
  *colour = RGBColor{0, 0, 0};
  const char* text = GetXMLAttr(element, "color");
  unsigned red = 0, green = 0, blue = 0;
  int used = 0;
  // The colour stays black unless "#" and six hex digits follow. The %n count rejects fields read
  // with fewer digits: "#1 2 3 4" matches three numbers but uses 5 characters. "#FF8000" gives
  // 65280, 32768 and 0; characters after the sixth digit are ignored.
  if (!text || text[0] != '#' || std::strlen(text) < 7 ||
      std::sscanf(text + 1, "%2x%2x%2x%n", &red, &green, &blue, &used) != 3 || used != 6)
    return;
  *colour = RGBColor{static_cast<uint16_t>(red * 256), static_cast<uint16_t>(green * 256),
                     static_cast<uint16_t>(blue * 256)};
}

void ReadAllPictures(MusicDocument* document, const MusicXMLRoot* tree) {
  if (!document || !document->currentScore || !tree) return;
  // An `image` counts only directly under the score element, whereas a `picture` is read at any
  // depth. All images are added before the first picture.
  ForEachElement(tree, "image", [&](const MusicXMLNode* e) {
    if (IsChildOfScore(e)) ReadPrivatePicture(document, e, false);
  });
  ForEachElement(tree, "picture", [&](const MusicXMLNode* e) { ReadPrivatePicture(document, e, true); });
}

void ReadAllGraphics(MusicDocument* document, const MusicXMLRoot* tree) {
  if (!document || !document->currentScore || !tree) return;
  // Lines are added before frames, whatever their order in the file.
  ForEachElement(tree, "graphic-line", [&](const MusicXMLNode* e) { ReadGraphic(document, e, false); });
  ForEachElement(tree, "graphic-frame", [&](const MusicXMLNode* e) { ReadGraphic(document, e, true); });
}
