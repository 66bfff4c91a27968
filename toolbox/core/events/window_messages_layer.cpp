// Headless stand-ins of the window layer for the initialisation, the Event
// Manager and the message handling: no windows and no menus, nothing drawn,
// no hover, the port's origin at the global origin, and an application
// that always agrees to quit.
#include "platform/process.h"
#include "platform/window_system_table.h"
#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"

// Fills the table of hooks through which the window system is reached with answers that need no
// display. One window does exist as a record: HeadlessWindowClasses creates it from the saved
// placement, and HeadlessShutdownWindows saves a placement and destroys it. Both convert between
// screen pixels and the layer's units by ScreenDivisor, which asks the table's own PixelScale
// hook.
PlatformWindow gFrameWindow = 0;
PlatformWindow gMenuBarWindow = 0;
uint8_t gMdiSwitch = 1;
uint8_t gOpenDroppedFiles = 1;
int16_t gCursorWidth = 16;
int16_t gCursorHeight = 16;
uint8_t gCursorNeedsUpdate = 0;

namespace {

constexpr int16_t kStandardPaletteId = -128;
constexpr int32_t kHeadlessScreenWidth = 1024;
constexpr int32_t kHeadlessScreenHeight = 768;
// The system's usual blink time when nobody sets another.
constexpr uint32_t kDefaultCaretBlinkMilliseconds = 530;

void NoGraphicsGlobals() {}

bool PaletteResourcePresent() {
  return GetResource(FourCharCode("pltt"), kStandardPaletteId) != nullptr;
}

void NoMouseProc() {}
bool SmoothFonts() { return true; }
void NoHiddenCursor() {}

// Without a display the frame window is a record of the headless window
// system, placed where the last run left it.
bool HeadlessWindowClasses(int16_t) {
  Rect frame = {0, 0, 0, 0};
  bool maximised = false;
  int32_t width = 0, height = 0;
  // The size is asked through the table, not taken from the constants, so a replaced ScreenSize
  // hook also decides the frame.
  gWindowLayerHooks.ScreenSize(&width, &height);
  const int32_t divisor = ScreenDivisor();
  // StartUsageStatistics must stay first, since the other tests read what it fills in. A failed
  // call, a maximised frame or one without area falls back to the whole screen.
  if (!StartUsageStatistics(&frame, &maximised) || maximised || frame.right <= frame.left ||
      frame.bottom <= frame.top) {
    // Rect runs top, left, bottom, right: 1024 by 768 pixels give {0, 0, 768, 1024} at divisor 1
    // and {0, 0, 384, 512} at divisor 2.
    frame = Rect{0, 0, static_cast<int16_t>(height / divisor), static_cast<int16_t>(width / divisor)};
  }
  gFrameWindow = PlatformWindowSystem()->CreateWindow(
      kFrameWindowClass, 0, frame.left * divisor, frame.top * divisor,
      (frame.right - frame.left) * divisor, (frame.bottom - frame.top) * divisor, true);
  return gFrameWindow != 0;
}

// The frame's placement as the headless window system holds it.
void HeadlessShutdownWindows() {
  // The window is set to 0 at the end, so a second call does nothing.
  if (!gFrameWindow) return;
  int32_t width = 0, height = 0;
  gWindowLayerHooks.ScreenSize(&width, &height);
  const int32_t divisor = ScreenDivisor();
  Rect frame = {0, 0, static_cast<int16_t>(height / divisor), static_cast<int16_t>(width / divisor)};
  int32_t x = 0, y = 0;
  // The client area's corner (0, 0) comes back as its place on the screen in pixels; this needs
  // the window, so it comes before DestroyWindow.
  PlatformWindowSystem()->ClientToScreen(gFrameWindow, &x, &y);
  if (x != 0 || y != 0) {
    frame.left = static_cast<int16_t>(x / divisor);
    frame.top = static_cast<int16_t>(y / divisor);
  }
  SaveUsageStatistics(&frame, false);
  PlatformWindowSystem()->DestroyWindow(gFrameWindow);
  gFrameWindow = 0;
}

void NoMenuBarHeight() {}
void NoThemes() {}
int16_t NoSystemCursor(int16_t) { return 0; }
void NoSetCursor(const Cursor*) {}

// Both pointers are written without a test, so neither may be null.
void HeadlessScreen(int32_t* width, int32_t* height) {
  *width = kHeadlessScreenWidth;
  *height = kHeadlessScreenHeight;
}

uint32_t DefaultCaretBlink() { return kDefaultCaretBlinkMilliseconds; }

// With no first window, a walk over the window list ends before it starts.
WindowPtr NoWindow() { return nullptr; }
WindowPtr NoNextWindow(WindowPtr) { return nullptr; }
bool NoUpdate(WindowPtr) { return false; }
void NoHover(EventRecord*) {}
void NoDefaultButton() {}
// The position is whatever was last stored in the shared gGlobalMouse; the system is not asked.
Point LastMousePosition() { return gGlobalMouse; }
void SameCoordinates(Point*) {}
void NoMenuHilite(int16_t) {}

PlatformWindow NoNativeWindow(WindowPtr) { return 0; }
bool NotVisible(WindowPtr) { return false; }
bool NotFloating(WindowPtr) { return false; }
// The caller's window is cleared as well, so that no older value is taken for a hit.
int16_t NoWindowAt(Point, WindowPtr* window) {
  if (window) *window = nullptr;
  return 0;
}
void SamePoint(int16_t, Point*, WindowPtr) {}
WindowDropProc NoDropProcedure(WindowPtr) { return nullptr; }
bool NoPlugIn(PlatformWindow, uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }
bool NoMenuTitle(int16_t, MenuBarTitle*) { return false; }
bool NoWheelTarget(int32_t) { return false; }
void NoFrameScroll(bool, int16_t, int32_t) {}
void NoCursor(Point) {}
void NoScreenPort(int16_t, int16_t, int16_t) {}
void NothingToFlush() {}
void NothingToPaint(PlatformWindow, const char*) {}
int16_t UnitScale() { return 1; }
bool AgreeToQuit() { return true; }
void EndProcess(int code) { PlatformExit(code); }
void NoInputMethod(int16_t, int16_t, const STElement*) {}

}  // namespace

// Designated initialisers must follow the order in which the struct declares its members.
// ScreenDivisor calls PixelScale without testing it for null, so that entry has to be set.
WindowLayerHooks gWindowLayerHooks = {
    .InitGraphicsGlobals = NoGraphicsGlobals,
    .CheckStandardPalette = PaletteResourcePresent,
    .InstallMousePositionProc = NoMouseProc,
    .FontSmoothingEnabled = SmoothFonts,
    .ResetHiddenCursor = NoHiddenCursor,
    .InitWindowClasses = HeadlessWindowClasses,
    .ShutdownWindows = HeadlessShutdownWindows,
    .InitMenuBarHeight = NoMenuBarHeight,
    .LoadThemes = NoThemes,
    .MapCursorKind = NoSystemCursor,
    .SetCursor = NoSetCursor,
    .ScreenSize = HeadlessScreen,
    .CaretBlinkMilliseconds = DefaultCaretBlink,
    .FirstWindow = NoWindow,
    .NextWindow = NoNextWindow,
    .WindowNeedsUpdate = NoUpdate,
    .TrackHover = NoHover,
    .PulseDefaultButton = NoDefaultButton,
    .MousePosition = LastMousePosition,
    .GlobalToLocal = SameCoordinates,
    .HiliteMenu = NoMenuHilite,
    .NativeWindow = NoNativeWindow,
    .IsWindowVisible = NotVisible,
    .IsFloatingWindow = NotFloating,
    .FindWindow = NoWindowAt,
    .OffsetPointToWindow = SamePoint,
    .DropProcedure = NoDropProcedure,
    .PlugInMessage = NoPlugIn,
    .MenuTitle = NoMenuTitle,
    .DispatchMouseWheel = NoWheelTarget,
    .ScrollFrameByScrollBar = NoFrameScroll,
    .UpdateCursorForMouse = NoCursor,
    .ResizeScreenPort = NoScreenPort,
    .FlushAllWindows = NothingToFlush,
    .PaintWindow = NothingToPaint,
    .PixelScale = UnitScale,
    .PrepareToQuit = AgreeToQuit,
    .ExitProcess = EndProcess,
    .SetInputMethodPosition = NoInputMethod,
};

// Pixels divided by this give layer units. A scale of zero or less counts as 1, so callers can
// divide by the result without a test.
int32_t ScreenDivisor() {
  const int32_t scale = gWindowLayerHooks.PixelScale();
  return scale <= 0 ? 1 : scale;
}
