// Colour icons ('cicn' resources): a pixel map with its own colour table,
// a one-bit image for one-bit ports and a one-bit mask, loaded into one
// handle and drawn through the mask. Also the plain 32 x 32 one-bit icon.
#include <cstring>

#include "toolbox/core/resources.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/pictures.h"

namespace {

constexpr ResType kColourIconType = 0x6369636E;  // 'cicn'
constexpr int32_t kMaskOffset = 50;
constexpr int32_t kIconBitsOffset = 64;

int32_t BigWord(const uint8_t* at) { return int16_t((at[0] << 8) | at[1]); }

Rect BigRect(const uint8_t* at) {
  return Rect{int16_t(BigWord(at)), int16_t(BigWord(at + 2)), int16_t(BigWord(at + 4)),
              int16_t(BigWord(at + 6))};
}

// Bytes of rows x row bytes of a stored bit or pixel map; -1 when negative
// or absurd.
int64_t DataSize(const uint8_t* map, int32_t rowBytesAt, int32_t boundsAt, bool pixels) {
  int64_t rowBytes = BigWord(map + rowBytesAt) & (pixels ? 0x7FFF : 0xFFFF);
  Rect bounds = BigRect(map + boundsAt);
  int64_t rows = int64_t(bounds.bottom) - bounds.top;
  if (rows < 0 || rowBytes < 0 || (pixels ? false : rowBytes > 0x7FFF)) return -1;
  return rows * rowBytes;
}

Handle NewLockedHandle(Size size) {
  EnterMemoryLock();
  Handle h = NewHandleClear(size);
  LeaveMemoryLock();
  return h;
}

}  // namespace

CIconHandle GetCIcon(int16_t id) {
  Handle res = GetResource(kColourIconType, id);
  if (!res || !*res) return nullptr;
  int64_t available = GetHandleSize(res);
  const uint8_t* r = reinterpret_cast<const uint8_t*>(*res);
  if (available < kCIconHeaderSize) return nullptr;
  // Every size is checked against the resource before anything is allocated.
  int64_t pixelBytes = DataSize(r, 4, 6, true);
  int64_t maskBytes = DataSize(r + kMaskOffset, 4, 6, false);
  int64_t iconBytes = DataSize(r + kIconBitsOffset, 4, 6, false);
  if (pixelBytes < 0 || maskBytes < 0 || iconBytes < 0) return nullptr;
  int64_t tableAt = kCIconHeaderSize + maskBytes + iconBytes;
  if (tableAt + 8 > available) return nullptr;
  int32_t tableSize = BigWord(r + tableAt + 6);
  if (tableSize < -1 || tableSize > 255) return nullptr;
  int64_t tableBytes = int64_t(tableSize + 1) * 8 + 8;
  if (tableAt + tableBytes + pixelBytes > available || maskBytes > 0x7FFF || iconBytes > 0x7FFF ||
      pixelBytes > 0x7FFF)
    return nullptr;

  auto* icon = static_cast<CIcon*>(static_cast<void*>(NewPtrClear(sizeof(CIcon))));
  if (!icon) return nullptr;
  icon->data = NewLockedHandle(Size(kCIconHeaderSize + maskBytes + iconBytes + pixelBytes));
  icon->colorTable = NewLockedHandle(Size(tableBytes));
  icon->sizes = NewLockedHandle(6);
  if (!icon->data || !icon->colorTable || !icon->sizes) {
    DisposeCIcon(icon);
    return nullptr;
  }
  r = reinterpret_cast<const uint8_t*>(*res);  // allocation may have moved it
  auto* d = reinterpret_cast<uint8_t*>(*icon->data);
  for (int32_t i = 0; i < kCIconHeaderSize; i += 2) {
    int16_t word = int16_t(BigWord(r + i));
    std::memcpy(d + i, &word, 2);
  }
  std::memcpy(d + kCIconHeaderSize, r + kCIconHeaderSize, size_t(maskBytes + iconBytes));
  auto* table = reinterpret_cast<uint8_t*>(*icon->colorTable);
  for (int64_t i = 0; i < tableBytes; i += 2) {
    int16_t word = int16_t(BigWord(r + tableAt + i));
    std::memcpy(table + i, &word, 2);
  }
  // The seed is a 32-bit field: its halves come back in stored order.
  uint16_t seedHalves[2];
  std::memcpy(seedHalves, table, 4);
  int32_t seed = int32_t((uint32_t(uint16_t(seedHalves[0])) << 16) | seedHalves[1]);
  std::memcpy(table, &seed, 4);
  std::memcpy(d + kCIconHeaderSize + maskBytes + iconBytes, r + tableAt + tableBytes, size_t(pixelBytes));
  int16_t sizes[3] = {int16_t(maskBytes), int16_t(iconBytes), int16_t(pixelBytes)};
  std::memcpy(*icon->sizes, sizes, 6);
  return icon;
}

void PlotCIcon(const Rect* rect, CIconHandle icon, int16_t mode) {
  GrafPtr port = GetPort();
  if (!port || !rect || !icon || !icon->data || !*icon->data || !icon->sizes || !*icon->sizes) return;
  if (GetHandleSize(icon->data) < kCIconHeaderSize || GetHandleSize(icon->sizes) < 6) return;
  int16_t sizes[3];
  std::memcpy(sizes, *icon->sizes, 6);
  if (sizes[0] < 0 || sizes[1] < 0 || sizes[2] < 0 ||
      kCIconHeaderSize + int32_t(sizes[0]) + sizes[1] + sizes[2] > GetHandleSize(icon->data))
    return;
  auto* d = reinterpret_cast<uint8_t*>(*icon->data);
  auto word = [d](int32_t at) {
    int16_t w;
    std::memcpy(&w, d + at, 2);
    return w;
  };
  auto rect16 = [&](int32_t at) { return Rect{word(at), word(at + 2), word(at + 4), word(at + 6)}; };
  uint8_t* data = d + kCIconHeaderSize;
  BitMap mask{reinterpret_cast<uintptr_t>(data), uint16_t(word(kMaskOffset + 4)), rect16(kMaskOffset + 6)};
  BitMap bits{reinterpret_cast<uintptr_t>(data + sizes[0]), uint16_t(word(kIconBitsOffset + 4)),
              rect16(kIconBitsOffset + 6)};
  PixMap pixMap{};
  pixMap.baseAddr = reinterpret_cast<uintptr_t>(data + sizes[0] + sizes[1]);
  pixMap.rowBytes = uint16_t(word(4) | 0x8000);
  pixMap.bounds = rect16(6);
  pixMap.packType = word(16);
  pixMap.pixelType = word(30);
  pixMap.pixelSize = word(32);
  pixMap.cmpCount = word(34);
  pixMap.cmpSize = word(36);
  pixMap.pmTable = icon->colorTable;
  pixMap.hRes = pixMap.vRes = 72 << 16;
  bool deep = (port->portBits.rowBytes & 0x8000) != 0;
  const BitMap* source = deep ? reinterpret_cast<const BitMap*>(&pixMap) : &bits;
  // Maps of sizes that do not fit their data are not drawn.
  int64_t rowsNeeded = int64_t(source->bounds.bottom) - source->bounds.top;
  int64_t sourceBytes = deep ? sizes[2] : sizes[1];
  if (rowsNeeded * (source->rowBytes & 0x7FFF) > sourceBytes ||
      (int64_t(mask.bounds.bottom) - mask.bounds.top) * mask.rowBytes > sizes[0])
    return;
  CopyBitsCore(source, &mask, &port->portBits, &source->bounds, &mask.bounds, rect, mode);
}

void PlotCIconDefaultColors(const Rect* rect, CIconHandle icon) {
  DrawState saved;
  SaveDrawState(&saved);
  ForeColor(blackColor);
  BackColor(whiteColor);
  PlotCIcon(rect, icon, srcCopy);
  RestoreDrawState(&saved);
}

int16_t DisposeCIcon(CIconHandle icon) {
  if (!icon) return 0;
  if (icon->colorTable) DisposeHandle(icon->colorTable);
  if (icon->sizes) DisposeHandle(icon->sizes);
  if (icon->data) DisposeHandle(icon->data);
  int16_t result = MemError();
  DisposePtr(reinterpret_cast<Ptr>(icon));
  return result;
}

void PlotIcon(const Rect* rect, Handle icon) {
  if (!rect || !icon || !*icon || GetHandleSize(icon) < 128) return;
  PixMap bits{};
  bits.rowBytes = 4;
  bits.bounds = Rect{0, 0, 32, 32};
  bits.pixelSize = 1;
  bits.cmpCount = 1;
  bits.cmpSize = 1;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*icon);
  CopyBitsBanded(data, data + 128, &bits, &bits.bounds, rect, srcOr);
}
