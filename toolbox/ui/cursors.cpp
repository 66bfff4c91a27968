// Cursors: records turned into back-end cursors, with a one-entry cache so
// that the same cursor set on every mouse move is built once.
#include "toolbox/ui/cursors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/window_system_table.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_box_tracking.h"

namespace {

constexpr int32_t kArrow = 32512, kIBeam = 32513, kWait = 32514, kCross = 32515, kSizeNWSE = 32642,
                  kSizeNESW = 32643, kSizeWE = 32644, kSizeNS = 32645, kSizeAll = 32646, kNo = 32648,
                  kHand = 32649, kAppStarting = 32650, kHelp = 32651;
struct KindCursor {
  int16_t first, last;
  int32_t standard;
};
constexpr KindCursor kKindCursors[] = {
    {0, 2, kArrow},      {3, 3, kAppStarting}, {4, 4, kIBeam},     {5, 6, kCross},     {7, 7, kWait},
    {8, 10, kHand},      {11, 11, kHelp},      {12, 12, kNo},      {13, 13, kSizeAll}, {14, 14, kSizeWE},
    {16, 16, kSizeWE},   {22, 22, kSizeWE},    {15, 15, kSizeNS},  {17, 17, kSizeNS},  {23, 23, kSizeNS},
    {18, 18, kSizeNWSE}, {20, 20, kSizeNWSE},  {25, 25, kSizeNWSE}, {19, 19, kSizeNESW}, {21, 21, kSizeNESW},
    {24, 24, kSizeNESW},
};
struct KindMap {
  int16_t from, to;
};
constexpr KindMap kKindMaps[] = {{1, 0},   {2, 0},   {6, 5},   {9, 8},   {10, 8},  {14, 22}, {16, 22},
                                 {15, 23}, {17, 23}, {18, 25}, {20, 25}, {19, 24}, {21, 24}};
struct EdgeKind {
  uint16_t edges;
  int16_t kind;
};
constexpr EdgeKind kEdgeKinds[] = {{1, 14}, {2, 15}, {3, 18}, {4, 16}, {6, 19}, {8, 17}, {9, 21}, {12, 20}};

constexpr int32_t kCrsrHeaderBytes = 96, kPixMapBytes = 50;
constexpr int32_t kColourTableEntryBytes = 8;

// The cached record: kind 0 system, 1 black-and-white, 2 colour.
struct CursorRecord {
  int16_t kind;
  uintptr_t source;
  Point hotSpot;
  uint16_t data[16], mask[16];
  // Colour: the pixels as 0xRRGGBB per source pixel, 16 x 16, and whether
  // the pixel map was usable.
  std::vector<uint32_t> colours;
};

// What the back-end shows, kept to show it again after obscuring.
struct Shown {
  int32_t standard = kArrow;
  PlatformCursorImage image = {0, 0, 0, 0, nullptr, nullptr, 0, nullptr};
  std::vector<uint8_t> andPlane, xorPlane;
  std::vector<uint32_t> pixels;
};

struct CursorState {
  CursorRecord cache{0, 0, {0, 0}, {}, {}, {}};
  bool cacheValid = false;
  int16_t lastType = -1;
  uintptr_t lastSource = 0;
  bool resizeShown = false;
  bool obscured = false, hidden = false;
  Point obscuredAt = {0, 0};
  Shown shown;
  Cursor systemRecords[32];
  bool systemMade[32] = {};
  Cursor resourceRecord{};
};
CursorState gState;

bool Same(Point a, Point b) { return a.h == b.h && a.v == b.v; }

void Apply() {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  if (gState.shown.image.width > 0) {
    if (system->SetCursorImage) system->SetCursorImage(&gState.shown.image);
  } else if (system->SetCursorShape) {
    system->SetCursorShape(gState.shown.standard);
  }
}

void ShowUnlessHidden() {
  if (!gState.hidden) Apply();
}

bool IsSystemRecord(const Cursor* c) {
  return c->data[0] == uint16_t(kSystemCursorMark >> 16) && c->data[1] == uint16_t(kSystemCursorMark & 0xFFFF);
}

int16_t SystemKind(const Cursor* c) { return int16_t(c->mask[1]); }

int16_t PixelScaleFactor() {
  const int16_t f = gWindowLayerHooks.PixelScale();
  return f <= 0 ? 1 : f;
}

void SystemCursorSize(int32_t* width, int32_t* height) {
  *width = 16;
  *height = 16;
  PlatformWindowSystem()->CursorSize(width, height);
  *width = std::max(*width, int32_t(16));
  *height = std::max(*height, int32_t(16));
}

void BuildColourCursor(const CursorRecord& r) {
  int32_t maxW = 0, maxH = 0;
  SystemCursorSize(&maxW, &maxH);
  const double f = PixelScaleFactor();
  int32_t size = int32_t(16 * f * 1.25);
  size = std::max(size, int32_t(8));
  size = std::min({size, maxW, maxH});
  Shown& s = gState.shown;
  s.pixels.assign(size_t(size) * size_t(size), 0);
  auto opaque = [&](int32_t x, int32_t y) { return ((r.mask[y] >> (15 - x)) & 1) != 0; };
  if (size == 16) {
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        if (opaque(x, y)) s.pixels[size_t(y) * 16 + size_t(x)] = 0xFF000000u | r.colours[size_t(y) * 16 + size_t(x)];
  } else {
    const double o = (f * 1.25 - 1) / 2;
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        const double sx = x * 16.0 / size + o, sy = y * 16.0 / size + o;
        const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
        const double fx = sx - x0, fy = sy - y0;
        double channel[4] = {0, 0, 0, 0};  // alpha, red, green, blue
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t px = x0 + (k & 1), py = y0 + (k >> 1);
          const double w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
          uint32_t colour = 0xFFFFFF;
          double alpha = 0;
          if (px >= 0 && px < 16 && py >= 0 && py < 16 && opaque(px, py)) {
            colour = r.colours[size_t(py) * 16 + size_t(px)];
            alpha = 255;
          }
          channel[0] += w * alpha;
          channel[1] += w * ((colour >> 16) & 0xFF);
          channel[2] += w * ((colour >> 8) & 0xFF);
          channel[3] += w * (colour & 0xFF);
        }
        if (channel[0] <= 128) continue;
        auto byte = [](double v) { return uint32_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
        s.pixels[size_t(y) * size_t(size) + size_t(x)] =
            0xFF000000u | (byte(channel[1]) << 16) | (byte(channel[2]) << 8) | byte(channel[3]);
      }
    }
  }
  s.andPlane.clear();
  s.xorPlane.clear();
  s.image = PlatformCursorImage{size, size, r.hotSpot.h * size / 16, r.hotSpot.v * size / 16, nullptr, nullptr, 0,
                                s.pixels.data()};
  ShowUnlessHidden();
}

void ReleaseCursorCache(CursorRecord* r) {
  r->colours.clear();
  r->colours.shrink_to_fit();
}

bool EqualRecords(const CursorRecord& a, const CursorRecord& b) {
  return a.kind == b.kind && a.source == b.source && Same(a.hotSpot, b.hotSpot) &&
         std::memcmp(a.data, b.data, sizeof a.data) == 0 && std::memcmp(a.mask, b.mask, sizeof a.mask) == 0 &&
         a.colours == b.colours;
}

void ShowCursorData(const CursorRecord& r) {
  if (gState.cacheValid && !gState.resizeShown && EqualRecords(r, gState.cache)) return;
  gState.resizeShown = false;
  switch (r.kind) {
    case 0: SetThemeCursor(int16_t(r.source)); break;
    case 1: SetCursorFromData(r.data, r.mask, r.hotSpot.h, r.hotSpot.v); break;
    default: BuildColourCursor(r); break;
  }
  if (&r != &gState.cache) gState.cache = r;
  gState.cacheValid = true;
}

// The colour of every pixel of a colour cursor's map, 16 x 16; false when
// the map cannot give them.
bool PixelColours(const CCrsr& c, std::vector<uint32_t>* colours) {
  if (!c.crsrMap || !*c.crsrMap) return false;
  const CursorPixMap& map = **c.crsrMap;
  const int32_t depth = map.pixelSize;
  const int32_t rowBytes = map.rowBytes & 0x3FFF;
  if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) || !map.pixels || !map.colorTable || !*map.colorTable)
    return false;
  const int32_t height = int32_t(map.bounds.bottom) - map.bounds.top;
  if (rowBytes * 8 < 16 * depth || height < 16 || int64_t(rowBytes) * height > c.pixelBytes) return false;
  ByteReader table(reinterpret_cast<const uint8_t*>(*map.colorTable), size_t(GetHandleSize(map.colorTable)));
  table.Skip(6);
  const int32_t entries = table.I16BE() + 1;
  std::vector<std::pair<uint16_t, uint32_t>> palette;
  for (int32_t i = 0; i < entries && table.ok(); ++i) {
    const uint16_t value = table.U16BE();
    const uint32_t red = table.U16BE() >> 8, green = table.U16BE() >> 8, blue = table.U16BE() >> 8;
    if (table.ok()) palette.emplace_back(value, (red << 16) | (green << 8) | blue);
  }
  colours->assign(256, 0);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t bit = x * depth;
      const uint8_t byte = map.pixels[size_t(y) * size_t(rowBytes) + size_t(bit / 8)];
      const uint16_t value = uint16_t((byte >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
      uint32_t colour = 0;
      bool found = false;
      for (const auto& entry : palette)
        if (!found && entry.first == value) {
          colour = entry.second;
          found = true;
        }
      if (!found && value < palette.size()) colour = palette[value].second;
      (*colours)[size_t(y) * 16 + size_t(x)] = colour;
    }
  }
  return true;
}

}  // namespace

int32_t StandardCursorOfKind(int16_t kind) {
  for (const KindCursor& k : kKindCursors)
    if (kind >= k.first && kind <= k.last) return k.standard;
  return kArrow;
}

int16_t MapCursorKind(int16_t kind) {
  for (const KindMap& m : kKindMaps)
    if (m.from == kind) return m.to;
  return kind;
}

int16_t FrameEdgeCursorKind(uint16_t edges) {
  if (edges == 0) return 0;
  for (const EdgeKind& e : kEdgeKinds)
    if (e.edges == edges) return e.kind;
  return kResizeAllCursor;
}

const Cursor* GetCursor(int16_t id) {
  Handle h = GetResource(FourCharCode("CURS"), id);
  if (h && *h) {
    ByteReader reader(reinterpret_cast<const uint8_t*>(*h), size_t(std::max<Size>(GetHandleSize(h), 0)));
    Cursor read;
    for (uint16_t& row : read.data) row = reader.U16BE();
    for (uint16_t& row : read.mask) row = reader.U16BE();
    read.hotSpot.v = reader.I16BE();
    read.hotSpot.h = reader.I16BE();
    if (reader.ok()) {
      gState.resourceRecord = read;
      return &gState.resourceRecord;
    }
  }
  // A kind of its own for every id: the table keeps one record per kind.
  const size_t slot = size_t(uint16_t(id)) % (sizeof gState.systemRecords / sizeof gState.systemRecords[0]);
  Cursor& record = gState.systemRecords[slot];
  if (!gState.systemMade[slot] || int16_t(record.mask[1]) != id) {
    std::memset(&record, 0, sizeof record);
    record.data[0] = uint16_t(kSystemCursorMark >> 16);
    record.data[1] = uint16_t(kSystemCursorMark & 0xFFFF);
    record.mask[1] = uint16_t(id);
    gState.systemMade[slot] = true;
  }
  return &record;
}

void SetCursor(const Cursor* cursor) {
  if (!cursor) return;
  CursorRecord r{0, 0, {0, 0}, {}, {}, {}};
  if (IsSystemRecord(cursor)) {
    const int16_t kind = SystemKind(cursor);
    if (gState.lastType == 0 && gState.lastSource == uintptr_t(uint16_t(kind))) return;
    r.kind = 0;
    r.source = uintptr_t(uint16_t(kind));
  } else {
    if (gState.lastType == 1 && gState.lastSource == reinterpret_cast<uintptr_t>(cursor)) return;
    r.kind = 1;
    r.source = reinterpret_cast<uintptr_t>(cursor);
    r.hotSpot = cursor->hotSpot;
    std::memcpy(r.data, cursor->data, sizeof r.data);
    std::memcpy(r.mask, cursor->mask, sizeof r.mask);
  }
  gState.lastType = r.kind;
  gState.lastSource = r.source;
  ReleaseCursorCache(&gState.cache);
  ShowCursorData(r);
}

CCrsrHandle GetCCursor(int16_t id) {
  Handle resource = GetResource(FourCharCode("crsr"), id);
  if (!resource || !*resource) {
    gResError = -192;
    return nullptr;
  }
  const size_t size = size_t(std::max<Size>(GetHandleSize(resource), 0));
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*resource), reinterpret_cast<const uint8_t*>(*resource) + size);
  const int16_t file = HomeResFile(resource);
  gResError = 0;
  ByteReader r(bytes.data(), bytes.size());
  CCrsr c;
  std::memset(&c, 0, sizeof c);
  c.crsrType = r.I16BE();
  const uint32_t mapOffset = r.U32BE(), dataOffset = r.U32BE();
  r.Skip(10);
  for (uint16_t& row : c.crsr1Data) row = r.U16BE();
  for (uint16_t& row : c.crsrMask) row = r.U16BE();
  c.crsrHotSpot.v = r.I16BE();
  c.crsrHotSpot.h = r.I16BE();
  if (!r.ok() || r.size() < size_t(kCrsrHeaderBytes)) return nullptr;
  ByteReader m = r.Part(mapOffset, kPixMapBytes);
  CursorPixMap map;
  std::memset(&map, 0, sizeof map);
  m.Skip(4);
  map.rowBytes = m.U16BE();
  map.bounds.top = m.I16BE();
  map.bounds.left = m.I16BE();
  map.bounds.bottom = m.I16BE();
  map.bounds.right = m.I16BE();
  map.pmVersion = m.I16BE();
  map.packType = m.I16BE();
  map.packSize = m.I32BE();
  map.hRes = m.I32BE();
  map.vRes = m.I32BE();
  map.pixelType = m.I16BE();
  map.pixelSize = m.I16BE();
  map.cmpCount = m.I16BE();
  map.cmpSize = m.I16BE();
  map.planeBytes = m.I32BE();
  const uint32_t tableOffset = m.U32BE();
  if (!r.ok() || !m.ok()) return nullptr;
  const int32_t height = int32_t(map.bounds.bottom) - map.bounds.top;
  if (height <= 0) return nullptr;
  const uint64_t pixelBytes = uint64_t(map.rowBytes & 0x3FFF) * uint64_t(height);
  ByteReader pixels = r.Part(dataOffset, pixelBytes);
  ByteReader table = r.Part(tableOffset, 8);
  if (!r.ok()) return nullptr;
  const int32_t entries = int32_t(int16_t((table.data()[6] << 8) | table.data()[7])) + 1;
  if (entries <= 0 || entries > 256) return nullptr;
  ByteReader fullTable = r.Part(tableOffset, 8 + uint64_t(entries) * kColourTableEntryBytes);
  if (!r.ok()) return nullptr;
  CCrsrHandle handle = reinterpret_cast<CCrsrHandle>(NewHandleClear(sizeof(CCrsr)));
  if (!handle) return nullptr;
  Handle mapHandle = NewHandleClear(sizeof(CursorPixMap));
  Handle tableHandle = NewHandle(Size(fullTable.size()));
  uint8_t* pixelCopy = static_cast<uint8_t*>(static_cast<void*>(NewPtr(Size(pixelBytes))));
  if (!mapHandle || !tableHandle || !pixelCopy) {
    DisposeHandle(mapHandle);
    DisposeHandle(tableHandle);
    if (pixelCopy) DisposePtr(reinterpret_cast<Ptr>(pixelCopy));
    DisposeHandle(reinterpret_cast<Handle>(handle));
    return nullptr;
  }
  std::memcpy(*tableHandle, fullTable.data(), fullTable.size());
  std::memcpy(pixelCopy, pixels.data(), size_t(pixelBytes));
  map.colorTable = tableHandle;
  map.pixels = pixelCopy;
  std::memcpy(*mapHandle, &map, sizeof map);
  c.crsrMap = reinterpret_cast<CursorPixMap**>(mapHandle);
  c.pixelBytes = int32_t(pixelBytes);
  c.identity = int32_t((uint32_t(uint16_t(id)) << 16) + uint32_t(uint16_t(file)));
  **handle = c;
  return handle;
}

void DisposeCCursor(CCrsrHandle cursor) {
  if (!cursor || !*cursor) return;
  if (CursorPixMap** map = (*cursor)->crsrMap; map && *map) {
    DisposeHandle((*map)->colorTable);
    if ((*map)->pixels) DisposePtr(reinterpret_cast<Ptr>((*map)->pixels));
    DisposeHandle(reinterpret_cast<Handle>(map));
  }
  DisposeHandle(reinterpret_cast<Handle>(cursor));
}

void SetCCursor(CCrsrHandle cursor) {
  if (!cursor || !*cursor) return;
  const CCrsr& c = **cursor;
  const uintptr_t stamp = uintptr_t(uint32_t(c.identity));
  if (gState.lastType == 2 && gState.lastSource == stamp) return;
  CursorRecord r{2, stamp, c.crsrHotSpot, {}, {}, {}};
  std::memcpy(r.data, c.crsr1Data, sizeof r.data);
  std::memcpy(r.mask, c.crsrMask, sizeof r.mask);
  if (!PixelColours(c, &r.colours)) {
    // A map that gives no colours shows the black-and-white image.
    r.kind = 1;
    r.colours.clear();
  }
  gState.lastType = 2;
  gState.lastSource = stamp;
  ReleaseCursorCache(&gState.cache);
  ShowCursorData(r);
}

void SetThemeCursor(int16_t kind) {
  gState.shown.image.width = 0;
  gState.shown.standard = StandardCursorOfKind(kind);
  ShowUnlessHidden();
}

void SetCursorFromData(const uint16_t data[16], const uint16_t mask[16], int16_t hotH, int16_t hotV) {
  if (!data || !mask) return;
  int32_t width = 0, height = 0;
  SystemCursorSize(&width, &height);
  const int32_t rowBytes = (width + 7) / 8;
  Shown& s = gState.shown;
  s.andPlane.assign(size_t(rowBytes) * size_t(height), 0xFF);
  s.xorPlane.assign(s.andPlane.size(), 0);
  for (int32_t y = 0; y < 16; ++y) {
    const uint16_t andRow = uint16_t(~mask[y]), xorRow = uint16_t(mask[y] ^ data[y]);
    s.andPlane[size_t(y) * size_t(rowBytes)] = uint8_t(andRow >> 8);
    s.andPlane[size_t(y) * size_t(rowBytes) + 1] = uint8_t(andRow);
    s.xorPlane[size_t(y) * size_t(rowBytes)] = uint8_t(xorRow >> 8);
    s.xorPlane[size_t(y) * size_t(rowBytes) + 1] = uint8_t(xorRow);
  }
  s.pixels.clear();
  s.image = PlatformCursorImage{width, height, hotH, hotV, s.andPlane.data(), s.xorPlane.data(), rowBytes, nullptr};
  ShowUnlessHidden();
}

void ShowCursor() {}

void ObscureCursor() {
  if (gState.obscured) return;
  gState.obscured = gState.hidden = true;
  gState.obscuredAt = gGlobalMouse;
  if (PlatformWindowSystem()->SetCursorImage) PlatformWindowSystem()->SetCursorImage(nullptr);
}

Point UnobscureIfMoved() {
  const Point mouse = gGlobalMouse;
  if (gState.obscured && !Same(mouse, gState.obscuredAt)) {
    gState.obscured = gState.hidden = false;
    Apply();
  }
  return mouse;
}

void UpdateCursorForMouse(Point where) {
  UnobscureIfMoved();
  Rect desk;
  GetDesktopRect(&desk);
  if (!PtInRect(where, &desk) || gState.obscured) return;
  bool paneOpen = false;
  for (ToolboxWindow* pane = gMenuPaneList; pane; pane = pane->nextWindow) paneOpen = paneOpen || pane->visible;
  ToolboxWindow* window = FindWindowInRegion(where);
  if (window && window->visible && window->hilited && (window->attributes & kWindowResizable) && !paneOpen) {
    Point local = where;
    OffsetPointToWindow(&local, window);
    const Rect content = window->record.port.portRect;
    const uint16_t edges =
        GetThemeResizeEdges(int16_t(window->frameType), uint16_t(window->attributes), local, &content);
    if (edges) {
      SetThemeCursor(FrameEdgeCursorKind(edges));
      gState.resizeShown = true;
      return;
    }
  }
  if (gState.cacheValid) ShowCursorData(gState.cache);
}

void ResetCursors() {
  gState.cache = CursorRecord{0, 0, {0, 0}, {}, {}, {}};
  gState.cacheValid = false;
  gState.lastType = -1;
  gState.lastSource = 0;
  gState.resizeShown = gState.obscured = gState.hidden = false;
  gState.shown = Shown{};
}

namespace {

int16_t HookMapCursorKind(int16_t kind) { return MapCursorKind(kind); }
void HookSetCursor(const Cursor* cursor) { SetCursor(cursor); }
Point HookMousePosition() { return UnobscureIfMoved(); }
void HookUpdateCursor(Point where) { UpdateCursorForMouse(where); }
void HookResetHidden() { UnobscureIfMoved(); }

}  // namespace

void InstallCursors() {
  gWindowLayerHooks.MapCursorKind = HookMapCursorKind;
  gWindowLayerHooks.SetCursor = HookSetCursor;
  gWindowLayerHooks.MousePosition = HookMousePosition;
  gWindowLayerHooks.UpdateCursorForMouse = HookUpdateCursor;
  gWindowLayerHooks.ResetHiddenCursor = HookResetHidden;
}
