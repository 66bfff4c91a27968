// Graphics ports: the current port, ports made from the screen port,
// offscreen ports, the port's coordinate operations, the pixel scale and the
// combined clip region that every span is clipped against.
#include <cstring>

#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

// Creates, resizes and disposes ports and keeps the clip region that drawing relies on. The screen
// port is the template: InitPort copies it into a new port, which then gets its own regions, size
// and bitmap. Changes of geometry or clipping just mark the combined clip stale, and
// ValidateCombinedClip rebuilds it when drawing next needs it. A port's baseAddr has two uses: a
// value from 1 to 256 is a pixel scale and the pixels start at firstPixel, while a larger value is
// the address itself.
Pattern qdWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
Pattern qdBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
Pattern qdGray = {{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}};
Pattern qdLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
Pattern qdDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};
// While bit 0x80 is clear, the next inverting pen highlights instead and sets the bit again.
uint8_t HiliteMode = 0x80;
float TextHorizontalScale = 0;
int16_t PixelScale = 1;

namespace qd {
GrafPtr gCurrentPort = nullptr;
// One region serves whichever port is current, which is why SetPort marks it stale.
RgnHandle gCombinedClip = nullptr;
bool gClipStale = true;
// While false, MarkCombinedClipStale does nothing and the present clip stays in force.
bool gMarkStaleEnabled = true;
}  // namespace qd

using namespace qd;

namespace {

GrafPort gScreenPort;
bool gScreenPortReady = false;
GDHandle gMainDevice = nullptr;

// Headless screen: the size a frame window's client area would have.
constexpr int16_t kHeadlessScreenWidth = 1024;
constexpr int16_t kHeadlessScreenHeight = 768;

// A scale outside 1 to 256 could not be told from an address in the port's field.
int16_t GlobalScaleOrOne() { return PixelScale < 1 || PixelScale > 256 ? 1 : PixelScale; }

void EnsureScreenPort() {
  if (!gScreenPortReady) ResizeScreenPort(-1, -1, 0);
}

int16_t RawScale(GrafPtr port) {
  uintptr_t field = port->portBits.baseAddr;
  // A field of 3 means scale 3; zero or a real address means scale 1.
  return (field >= 1 && field <= 256) ? int16_t(field) : 1;
}

GrafPtr AllocatePortRecord() {
  Ptr record = NewPtrGuarded(Size(sizeof(GrafPort)));
  if (!record) record = NewPtrGuarded(Size(sizeof(GrafPort)));
  if (!record) return nullptr;
  // Zeroed so that the region handles and bitmap pointers start as null.
  std::memset(record, 0, sizeof(GrafPort));
  return reinterpret_cast<GrafPtr>(record);
}

GWorldPtr MakeGWorld(int16_t width, int16_t height, int16_t depth, int16_t device) {
  GrafPtr previous = gCurrentPort;
  GrafPtr port = AllocatePortRecord();
  if (!port) return nullptr;
  OpenPort(port);
  // Set after OpenPort, because InitPort overwrites the whole record with the screen port's
  // values.
  port->device = device;
  Rect r = {0, 0, height, width};
  port->portRect = r;
  port->portBits.bounds = r;
  qd::RectRgnRaw(port->clipRgn, -32767, -32767, 32767, 32767);
  RectRgn(port->visRgn, &r);
  // Needs portRect in place, since the bitmap's size is taken from it. The result is not tested: a
  // port that got no bitmap is still returned, and SetPortEnsureDIB tries again when it is drawn
  // into.
  SetPortDepth(port, depth);
  SetPort(previous);
  return port;
}

int16_t BytesPerPixel(GrafPtr port) { return port->depth >= 24 ? 3 : int16_t(port->depth / 8); }

}  // namespace

// ---- The screen port ----

GrafPtr GetScreenPort() {
  EnsureScreenPort();
  return &gScreenPort;
}

void ResizeScreenPort(int16_t width, int16_t height, int16_t flags) {
  if (width < 0) width = kHeadlessScreenWidth;
  if (height < 0) height = kHeadlessScreenHeight;
  // The regions are made once; later calls resize and recolour the same record and keep its
  // handles.
  if (!gScreenPortReady) {
    std::memset(&gScreenPort, 0, sizeof gScreenPort);
    gScreenPortReady = true;
    gScreenPort.visRgn = NewRgnQuiet();
    gScreenPort.clipRgn = NewRgnQuiet();
  }
  // The field holds the scale here, not an address.
  gScreenPort.portBits.baseAddr = uintptr_t(GlobalScaleOrOne());
  Rect r = {0, 0, height, width};
  gScreenPort.portBits.bounds = r;
  gScreenPort.portRect = r;
  RectRgn(gScreenPort.visRgn, &r);
  RectRgnRaw(gScreenPort.clipRgn, -32000, -32000, 32000, 32000);
  gScreenPort.fgColor = blackColor;
  gScreenPort.bkColor = whiteColor;
  gScreenPort.rgbFgColor = {0, 0, 0};
  gScreenPort.rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
  if (gScreenPort.dibBitmap)
    gGraphicsServices.AttachPortDIB(&gScreenPort, width, height, 0, 0, true);
}

// ---- The current port ----

void SetPort(GrafPtr port) {
  // Returning from no port to the last one also counts as a change, so the clip is rebuilt then
  // too.
  if (port != gCurrentPort && port) MarkCombinedClipStale();
  gCurrentPort = port;
}

GrafPtr GetPort() { return gCurrentPort; }

void MarkCombinedClipStale() {
  if (gMarkStaleEnabled) gClipStale = true;
}

void InitPort(GrafPtr port) {
  if (!port) return;
  EnsureScreenPort();
  // The handles are kept aside because the copy below would replace them with the screen port's.
  // Both ports would then share regions, and ClosePort would dispose the template's.
  RgnHandle vis = port->visRgn;
  RgnHandle clip = port->clipRgn;
  std::memcpy(static_cast<void*>(port), &gScreenPort, sizeof(GrafPort));
  port->visRgn = vis;
  port->clipRgn = clip;
  CreatePortDC(port);
  RectRgn(port->visRgn, &gScreenPort.portRect);
  RectRgnRaw(port->clipRgn, -32767, -32767, 32767, 32767);
  // The pen and colour setters below act on the current port, so the port has to be current first.
  // It stays current when InitPort returns.
  SetPort(port);
  // SetPort marks nothing if this port was current already, yet its regions have changed.
  MarkCombinedClipStale();
  PenNormal();
  ForeColor(blackColor);
  BackColor(whiteColor);
  if (PortRecords(port)) {
    uint8_t comment[5];
    int16_t kind = 5480, length = 1;
    std::memcpy(comment, &kind, 2);
    std::memcpy(comment + 2, &length, 2);
    comment[4] = 255;
    Record(0xA1, comment, sizeof comment);
  } else {
    port->pnAlpha = 255;
  }
}

void OpenPort(GrafPtr port) {
  if (!port) return;
  // The regions must exist before InitPort, which keeps the port's handles and fills them. Handles
  // already in the record are overwritten, so an open port has to be closed before it is opened
  // again.
  port->visRgn = NewRgn();
  port->clipRgn = NewRgn();
  InitPort(port);
}

void OpenPortAtScaleOne(GrafPtr port) {
  int16_t saved = PixelScale;
  // SetPixelScale also rebuilds the screen port, so the template InitPort copies carries scale 1.
  SetPixelScale(1);
  OpenPort(port);
  SetPixelScale(saved);
}

GrafPtr CreateNewPort() {
  GrafPtr port = AllocatePortRecord();
  if (port) OpenPort(port);
  return port;
}

void ClosePort(GrafPtr port) {
  if (!port) return;
  DisposeRgn(port->visRgn);
  DisposeRgn(port->clipRgn);
  port->visRgn = nullptr;
  port->clipRgn = nullptr;
  // Nothing can draw into a closed port by way of gCurrentPort. The record itself is left to the
  // caller; DisposeGWorld frees it as well.
  if (gCurrentPort == port) gCurrentPort = nullptr;
  DisposePortBuffers(port);
  DisposePortOffscreen(port);
}

GWorldPtr NewGWorld(int16_t width, int16_t height, int16_t depth) {
  // A depth of 1 is served by an 8-bit port whose device is 255; that value is how the colour
  // lookups tell such a port.
  if (depth == 1) return NewBitMapGWorld(width, height);
  return MakeGWorld(width, height, depth, 0);
}

GWorldPtr NewBitMapGWorld(int16_t width, int16_t height) { return MakeGWorld(width, height, 8, 255); }

GWorldPtr NewGWorldAtScaleOne(int16_t width, int16_t height, int16_t depth) {
  int16_t saved = PixelScale;
  PixelScale = 1;
  GWorldPtr port = NewGWorld(width, height, depth);
  PixelScale = saved;
  return port;
}

void OpenGWorld24AtScaleOne(GrafPtr port, int16_t width, int16_t height) {
  // The caller owns the record and ends its use with ClosePort, then DisposePtr. The previous port
  // is current again on return.
  if (!port) return;
  GrafPtr previous = gCurrentPort;
  int16_t saved = PixelScale;
  PixelScale = 1;
  OpenPort(port);
  port->device = 0;
  Rect r = {0, 0, height, width};
  port->portRect = r;
  port->portBits.bounds = r;
  RectRgnRaw(port->clipRgn, -32767, -32767, 32767, 32767);
  RectRgn(port->visRgn, &r);
  SetPortDepth(port, 24);
  PixelScale = saved;
  SetPort(previous);
}

void DisposeGWorld(GWorldPtr port) {
  if (!port) return;
  // ClosePort still reads the record, so it has to run before the memory goes.
  ClosePort(port);
  DisposePtr(port);
}

void SetPortEnsureDIB(GrafPtr port) {
  if (!port) return;
  GrafPtr previous = gCurrentPort;
  SetPort(port);
  // A bitmap is attached on first need; a port that has one keeps it. Depth 0 means none was
  // chosen and becomes 24.
  if (!port->dibBitmap) {
    if (port->depth == 0) port->depth = 24;
    SetPortDepth(port, port->depth);
  }
  SetPort(previous);
}

bool SetPortDepth(GrafPtr port, int16_t depth) {
  if (!port) return false;
  port->depth = depth < 8 ? 8 : depth;
  int32_t width = int32_t(port->portRect.right) - port->portRect.left;
  int32_t height = int32_t(port->portRect.bottom) - port->portRect.top;
  gGraphicsServices.AttachPortDIB(port, Clamp16(width), Clamp16(height), 0, 0, true);
  // In frame mode the port covers the whole bitmap, so portRect follows the size actually
  // attached. The bitmap is measured in device pixels: a dibWidth of 640 at scale 2 gives 320
  // units.
  if (port->frameMode && port->dibBitmap) {
    int16_t scale = RawScale(port);
    port->portRect.right = Clamp16(int32_t(port->portRect.left) + port->dibWidth / scale);
    port->portRect.bottom = Clamp16(int32_t(port->portRect.top) + port->dibHeight / scale);
  }
  MarkCombinedClipStale();
  return port->dibBitmap != nullptr;
}

void PortSize(int16_t width, int16_t height) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // The top left corners stay put; the right and bottom edges move.
  port->portRect.right = Clamp16(int32_t(port->portRect.left) + width);
  port->portRect.bottom = Clamp16(int32_t(port->portRect.top) + height);
  RectRgn(port->visRgn, &port->portRect);
  port->portBits.bounds.right = Clamp16(int32_t(port->portBits.bounds.left) + width);
  port->portBits.bounds.bottom = Clamp16(int32_t(port->portBits.bounds.top) + height);
  gGraphicsServices.AttachPortDIB(port, width, height, 0, 0, false);
  MarkCombinedClipStale();
}

void SetOrigin(int16_t h, int16_t v) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  int16_t words[2] = {h, v};
  Record(0x0C, words, sizeof words);
  // The corner gets new coordinates while the pixels stay: after SetOrigin(50, 0) on a port at 0,
  // h 60 lands on bitmap column 10. The clip region is not shifted, so it keeps its numbers in the
  // new coordinates.
  int16_t dh = Clamp16(int32_t(h) - port->portRect.left);
  int16_t dv = Clamp16(int32_t(v) - port->portRect.top);
  OffsetRect(&port->portRect, dh, dv);
  OffsetRect(&port->portBits.bounds, dh, dv);
  OffsetRgn(port->visRgn, dh, dv);
  MarkCombinedClipStale();
}

void ClipRect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r || !port->clipRgn) return;
  // Setting the same rectangle again costs no rebuild of the clip and records nothing.
  if (IsRectRgn(port->clipRgn)) {
    Rect box = GetRgnBBox(port->clipRgn);
    if (EqualRect(&box, r)) return;
  }
  RectRgn(port->clipRgn, r);
  MarkCombinedClipStale();
  if (PortRecords(port)) {
    // A rectangular region as five words; the leading 10 is the size in bytes of all five, itself
    // included.
    int16_t bytes[5] = {10, r->top, r->left, r->bottom, r->right};
    Record(0x01, bytes, sizeof bytes);
  }
}

RgnHandle CopyPortClipRegion(GrafPtr port) {
  // The caller disposes the copy. It is empty when the port has no clip, and null when no region
  // could be made.
  RgnHandle copy = NewRgn();
  if (copy && port && port->clipRgn) CopyRgn(port->clipRgn, copy);
  return copy;
}

RgnHandle CopyPortVisibleRegion(GrafPtr port) {
  RgnHandle copy = NewRgn();
  if (copy && port && port->visRgn) CopyRgn(port->visRgn, copy);
  return copy;
}

void GetPortVisibleBounds(GrafPtr port, Rect* bounds) {
  if (!bounds) return;
  *bounds = Rect{0, 0, 0, 0};
  if (port && port->visRgn) *bounds = GetRgnBBox(port->visRgn);
}

int16_t GetPortPixelScale(GrafPtr port) {
  // A recording port counts as scale 1, so picture coordinates stay unscaled.
  if (!port || PortRecords(port)) return 1;
  return RawScale(port);
}

const Rect* ScaleRectToDevice(GrafPtr port, const Rect* r) {
  // The result lives in one static rectangle and lasts until the next call. At scale 2, an edge at
  // 30 becomes 60.
  static Rect scaled;
  int16_t s = GetPortPixelScale(port);
  scaled = Rect{Clamp16(int32_t(r->top) * s), Clamp16(int32_t(r->left) * s),
                Clamp16(int32_t(r->bottom) * s), Clamp16(int32_t(r->right) * s)};
  return &scaled;
}

uint8_t* GetPortPixelBase(GrafPtr port) {
  if (!port) return nullptr;
  uintptr_t field = port->portBits.baseAddr;
  if (field >= 1 && field <= 256) return port->firstPixel;
  return reinterpret_cast<uint8_t*>(field);
}

uint8_t* GetPortPixMapInfo(GrafPtr port, Rect* bounds, int32_t* rowBytes, int16_t* depth) {
  if (!port) return nullptr;
  if (bounds) *bounds = port->portBits.bounds;
  if (rowBytes) *rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (depth) *depth = port->depth;
  return GetPortPixelBase(port);
}

int16_t GetPortDeviceWidth(GrafPtr port) {
  if (!port) return 0;
  uintptr_t field = port->portBits.baseAddr;
  // Zero is caught here too, which keeps the division below from dividing by zero.
  if (PortRecords(port) || field == 0 || field > 256) return port->dibWidth;
  return int16_t(port->dibWidth / int16_t(field));
}

int16_t GetPortDeviceHeight(GrafPtr port) {
  if (!port) return 0;
  uintptr_t field = port->portBits.baseAddr;
  if (PortRecords(port) || field == 0 || field > 256) return port->dibHeight;
  return int16_t(port->dibHeight / int16_t(field));
}

void SetPixelScale(int16_t scale) {
  if (scale == PixelScale) return;
  if (scale < 1 || scale > 256) return;  // the field could not tell it from an address
  GrafPtr previous = gCurrentPort;
  // Has to change before the resize, which copies it into the screen port's field.
  PixelScale = scale;
  // Without a display there are no windows to carry over; the screen port
  // takes the new scale.
  ResizeScreenPort(-1, -1, 0);
  SetPort(previous);
}

void SetPortFrameMode(GrafPtr port, bool on) {
  if (!port || bool(port->frameMode) == on) return;
  int16_t scale = RawScale(port);
  if (port->dibBitmap) {
    if (on) {
      port->firstPixel = port->dibBase;
    } else {
      int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
      // Skips the top inset in rows and the left inset in pixels, both scaled. With scale 2, 3000
      // bytes a row, 3 bytes a pixel, top 20 and left 4, the offset is 2 * (60000 + 12) = 120024
      // bytes.
      port->firstPixel = port->dibBase + intptr_t(scale) * (intptr_t(rowBytes) * port->frameInsets[0] +
                                                           intptr_t(BytesPerPixel(port)) * port->frameInsets[1]);
    }
  }
  // The insets are stored as top, left, bottom, right. Turning the mode on widens portRect by left
  // plus right and heightens it by top plus bottom; turning it off takes the same amounts away.
  int32_t dh = int32_t(port->frameInsets[1]) + port->frameInsets[3];
  int32_t dv = int32_t(port->frameInsets[0]) + port->frameInsets[2];
  if (!on) {
    dh = -dh;
    dv = -dv;
  }
  port->portRect.right = Clamp16(port->portRect.right + dh);
  port->portRect.bottom = Clamp16(port->portRect.bottom + dv);
  // Must be set before the clip is validated, because the mode decides which device rectangle is
  // used.
  port->frameMode = on ? 1 : 0;
  GrafPtr previous = gCurrentPort;
  SetPort(port);
  MarkCombinedClipStale();
  ValidateCombinedClip(port);
  SetPort(previous);
  // The clip now belongs to this port, and SetPort marks nothing if the previous port was the same
  // or null.
  MarkCombinedClipStale();
}

void SetPortFrameInsets(GrafPtr port, const int16_t insets[4]) {
  if (!port || !insets) return;
  if (port->dibBitmap) {
    bool wasFrame = port->frameMode != 0;
    // Frame mode is entered with the old insets and left with the new ones, so portRect and
    // firstPixel match the insets in force each time.
    SetPortFrameMode(port, true);
    int16_t scale = RawScale(port);
    // The content keeps its size and the bitmap changes around it: 640 pixels at scale 2 are 320
    // units, less old insets of 10 and 10 leave 300, and new insets of 5 and 5 make 310.
    int32_t contentW = port->dibWidth / scale - port->frameInsets[1] - port->frameInsets[3];
    int32_t contentH = port->dibHeight / scale - port->frameInsets[0] - port->frameInsets[2];
    int32_t newW = contentW + insets[1] + insets[3];
    int32_t newH = contentH + insets[0] + insets[2];
    std::memcpy(port->frameInsets, insets, sizeof port->frameInsets);
    gGraphicsServices.AttachPortDIB(port, Clamp16(newW), Clamp16(newH), 0, 0, true);
    port->portRect.right = Clamp16(port->portRect.left + newW);
    port->portRect.bottom = Clamp16(port->portRect.top + newH);
    SetPortFrameMode(port, wasFrame);
    MarkCombinedClipStale();
  }
  std::memcpy(port->frameInsets, insets, sizeof port->frameInsets);
}

// ---- The combined clip region ----

void ResetCombinedClip() {
  if (!gCombinedClip) gCombinedClip = NewRgnQuiet();
  RectRgnRaw(gCombinedClip, -32000, -32000, 32000, 32000);
  // The wide open clip counts as valid and is used until something marks it stale.
  gClipStale = false;
  ResetBandCache();
}

RgnHandle GetCombinedClip() { return gCombinedClip; }

void ValidateCombinedClip(GrafPtr port) {
  if (!gClipStale || !port) return;
  if (!gCombinedClip) gCombinedClip = NewRgnQuiet();
  // Returning before the flag is cleared lets the next call try again.
  if (!gCombinedClip) return;
  gClipStale = false;
  SectRgn(port->visRgn, port->clipRgn, gCombinedClip);
  // The intersection is in port coordinates and drawing uses bitmap coordinates: with bounds.left
  // 50 the region moves by -50.
  int16_t dh = Clamp16(-int32_t(port->portBits.bounds.left));
  int16_t dv = Clamp16(-int32_t(port->portBits.bounds.top));
  Rect device;
  if (port->frameMode) {
    // In frame mode the visible region is left out, as it covers the content alone; the clip
    // region and the whole bitmap set the limits.
    if (port->clipRgn) CopyRgn(port->clipRgn, gCombinedClip);
    else SetEmptyRgn(gCombinedClip);
    int16_t scale = RawScale(port);
    device = Rect{0, 0, int16_t(port->dibHeight / scale), int16_t(port->dibWidth / scale)};
  } else {
    device = port->portRect;
    OffsetRect(&device, Clamp16(-int32_t(device.left)), Clamp16(-int32_t(device.top)));
  }
  OffsetRgn(gCombinedClip, dh, dv);
  RgnHandle deviceRgn = NewRgnQuiet();
  if (deviceRgn) {
    RectRgn(deviceRgn, &device);
    SectRgn(deviceRgn, gCombinedClip, gCombinedClip);
    DisposeRgn(deviceRgn);
  }
  // The cached band was built from the old region's scan lines.
  ResetBandCache();
}

// ---- The main device ----

GDHandle GetMainDevice() {
  EnsureScreenPort();
  if (!gMainDevice) {
    Handle device = NewHandleGuarded(Size(sizeof(GDevice)));
    Handle pixMap = NewHandleGuarded(Size(sizeof(PixMap)));
    Handle table = NewHandleGuarded(Size(sizeof(ColorTableHeader)));
    // Either all three blocks exist or none is kept, and gMainDevice stays null so that a later
    // call can try again.
    if (!device || !pixMap || !table) {
      if (device) DisposeHandleGuarded(device);
      if (pixMap) DisposeHandleGuarded(pixMap);
      if (table) DisposeHandleGuarded(table);
      return nullptr;
    }
    std::memset(*device, 0, sizeof(GDevice));
    std::memset(*pixMap, 0, sizeof(PixMap));
    std::memset(*table, 0, sizeof(ColorTableHeader));
    auto* pm = reinterpret_cast<PixMap*>(*pixMap);
    pm->hRes = 0x00600000;
    pm->vRes = 0x00600000;
    pm->pixelSize = 24;
    pm->cmpCount = 24;
    reinterpret_cast<ColorTableHeader*>(*table)->ctSize = 24;
    pm->pmTable = table;
    reinterpret_cast<GDevice*>(*device)->gdPMap = reinterpret_cast<PixMapHandle>(pixMap);
    gMainDevice = reinterpret_cast<GDHandle>(device);
  }
  (**(**gMainDevice).gdPMap).bounds = gScreenPort.portRect;
  (**gMainDevice).gdRect = gScreenPort.portRect;
  return gMainDevice;
}

// ---- Start-up ----

void InstallGraphicsServices() {
  InstallColorServices();
  InstallPictureServices();
  InstallOffscreenServices();
  InstallCopyBitsServices();
  InstallFontServices();
}

void InitQuickDrawGlobals() {
  EnsureScreenPort();
  // Leaves the clip wide open, and the lines below put the standard pixel procedures back in place
  // of replacements.
  ResetCombinedClip();
  gFillPixelSpanProc = FillPixelSpan;
  gReadPixelColorProc = ReadPixelColor;
  gMovePixelRowProc = MovePixelRow;
}
