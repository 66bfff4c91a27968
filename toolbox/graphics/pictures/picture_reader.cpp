// Reading picture headers, shapes and image headers for every walk over
// picture opcodes (playback, information, conversion).
#include "toolbox/graphics/pictures/picture_reader.h"

#include <cstring>

#include "toolbox/graphics/colors.h"

namespace pictures {

bool OpenPictureReader(const uint8_t* data, size_t length, PictureReader* reader, Rect* frame,
                       Fixed* hRes, Fixed* vRes) {
  PictureVariant variant = GetPictureVariant(data, length);
  if (variant == PictureVariant::kUnknown) return false;
  *reader = PictureReader{};
  reader->data = data;
  reader->length = length;
  reader->big = variant != PictureVariant::kOwn;
  reader->at = kPicFrameOffset;
  *frame = reader->ReadRect();
  *hRes = 0;
  *vRes = 0;
  if (variant == PictureVariant::kVersion1) {
    reader->bytes = true;
    reader->at = 12;
    return reader->ok;
  }
  reader->at = 16;
  if (reader->Has(24) && uint16_t(reader->Word()) == 0xFFFE) {
    reader->Skip(2);
    *hRes = reader->Long();
    *vRes = reader->Long();
    *frame = reader->ReadRect();
  }
  reader->at = 40;
  return reader->ok && length >= 40;
}

bool ShapeBytes(PictureReader* reader, const uint8_t** start, int32_t* size) {
  *start = reader->Here();
  size_t mark = reader->at;
  int32_t n = uint16_t(reader->Word());
  reader->at = mark;
  if (!reader->ok || n < 10 || !reader->Has(size_t(n))) return reader->Fail();
  *size = n;
  reader->at += size_t(n);
  return true;
}

bool ReadImageHeader(PictureReader* reader, bool direct, PixMap* pixMap, Handle* table) {
  *pixMap = PixMap{};
  *table = nullptr;
  if (direct) reader->Skip(4);  // base address
  pixMap->rowBytes = uint16_t(reader->Word());
  pixMap->bounds = reader->ReadRect();
  if (!(pixMap->rowBytes & 0x8000) && !direct) {
    pixMap->pixelType = 0;
    pixMap->pixelSize = 1;
    pixMap->cmpCount = 1;
    pixMap->cmpSize = 1;
    pixMap->hRes = pixMap->vRes = 72 << 16;
    return reader->ok;
  }
  pixMap->pmVersion = reader->Word();
  pixMap->packType = reader->Word();
  pixMap->packSize = reader->Long();
  pixMap->hRes = reader->Long();
  pixMap->vRes = reader->Long();
  pixMap->pixelType = reader->Word();
  pixMap->pixelSize = reader->Word();
  pixMap->cmpCount = reader->Word();
  pixMap->cmpSize = reader->Word();
  pixMap->planeBytes = reader->Long();
  reader->Skip(8);  // table and reserved
  if (direct || !reader->ok) return reader->ok;
  int32_t seed = reader->Long();
  int16_t flags = reader->Word();
  int16_t size = reader->Word();
  // The table holds at most 256 entries: checked before anything is allocated.
  if (!reader->ok || size < -1 || size > 255 || !reader->Has(size_t(size + 1) * 8))
    return reader->Fail();
  EnterMemoryLock();
  Handle h = NewHandleClear(kColorTableSize);
  LeaveMemoryLock();
  if (!h) return reader->Fail();
  auto* ct = reinterpret_cast<ColorTable*>(*h);
  ct->ctSeed = seed;
  ct->ctFlags = flags;
  ct->ctSize = size;
  for (int32_t i = 0; i <= size; ++i) {
    ct->ctTable[i].value = reader->Word();
    ct->ctTable[i].rgb.red = uint16_t(reader->Word());
    ct->ctTable[i].rgb.green = uint16_t(reader->Word());
    ct->ctTable[i].rgb.blue = uint16_t(reader->Word());
  }
  pixMap->pmTable = h;
  *table = h;
  return reader->ok;
}

bool SkipImageRows(PictureReader* reader, const PixMap* pixMap) {
  int32_t rowBytes = pixMap->rowBytes & 0x7FFF;
  int32_t rows = int32_t(pixMap->bounds.bottom) - pixMap->bounds.top;
  if (rows <= 0 || rowBytes <= 0) return reader->ok;
  bool packed = rowBytes >= 8;
  for (int32_t y = 0; y < rows && reader->ok; ++y) {
    if (!packed) {
      reader->Skip(size_t(rowBytes));
      continue;
    }
    size_t count;
    if (rowBytes > 250) {
      uint8_t hi = reader->Byte();
      count = size_t(hi << 8 | reader->Byte());
    } else {
      count = reader->Byte();
    }
    reader->Skip(count);
  }
  return reader->ok;
}

}  // namespace pictures
