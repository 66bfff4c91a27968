// The window system as the toolbox sees it: native windows, their message
// queue, timers, the mouse and the clipboard text. Messages keep the Windows
// message numbers, virtual-key codes and scan codes, the currency of the
// toolbox's translation tables. The headless default has no display: its
// windows are records in a list, its queue is filled by whoever posts
// (tests, the toolbox itself, a later display back-end), and a wait never
// outlasts the timers that were set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A native window; 0 is none.
using PlatformWindow = uintptr_t;

struct PlatformMessage {
  PlatformWindow window;  // 0 for a message to the thread
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Message numbers.
enum : uint32_t {
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUERYENDSESSION = 0x0011,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_ENDSESSION = 0x0016,
  WM_NCMOUSEMOVE = 0x00A0,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_IME_STARTCOMPOSITION = 0x010D,
  WM_IME_ENDCOMPOSITION = 0x010E,
  WM_IME_COMPOSITION = 0x010F,
  WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_DROPFILES = 0x0233,
  WM_IME_CHAR = 0x0286,
};

// Mouse message flags (wParam) and the result flag of a composition.
enum : uint32_t {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_MBUTTON = 0x0010,
  GCS_RESULTSTR = 0x0800,
};

// WM_ACTIVATE: the low word of wParam.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };

// WM_DROPFILES: wParam points to this list, owned by the sender until the
// message has been handled.
struct PlatformDropList {
  int32_t count;
  const char* const* paths;  // UTF-8
};

// A timer's wait that never ends.
constexpr uint32_t kPlatformWaitForever = UINT32_MAX;

// A cursor image: either an AND and an XOR plane of rowBytes per row, the
// leftmost pixel in bit 7 (AND 0 XOR 0 black, 0 1 white, 1 0 transparent,
// 1 1 inverted), or 0xAARRGGBB pixels (alpha 0 transparent); the hot spot
// in pixels.
struct PlatformCursorImage {
  int32_t width, height, hotX, hotY;
  const uint8_t* andPlane;
  const uint8_t* xorPlane;
  int32_t rowBytes;
  const uint32_t* pixels;
};

// What the headless back-end last showed as the cursor.
struct HeadlessCursorState {
  int32_t systemCursor;  // the last shape set, 0 while an image is shown
  uint32_t imagesBuilt;  // cursors made from images
  bool hidden;
  int32_t width, height, hotX, hotY;
  std::vector<uint8_t> andPlane, xorPlane;
  std::vector<uint32_t> pixels;
};
const HeadlessCursorState& HeadlessCursor();

struct PlatformWindowSystemOps {
  // False when nobody sits in front of a screen (dialogs are then cancelled).
  bool (*HasDisplay)();

  // ---- Windows ----
  // A new window of a class at a rectangle of device pixels in screen
  // coordinates; 0 when none can be made.
  PlatformWindow (*CreateWindow)(const char* className, PlatformWindow owner, int32_t x,
                                 int32_t y, int32_t width, int32_t height, bool visible);
  void (*DestroyWindow)(PlatformWindow window);
  // The class the window was made with; null for an unknown window.
  const char* (*WindowClass)(PlatformWindow window);
  // Client to screen coordinates and back, in device pixels.
  void (*ClientToScreen)(PlatformWindow window, int32_t* x, int32_t* y);
  void (*ScreenToClient)(PlatformWindow window, int32_t* x, int32_t* y);
  void (*SetForegroundWindow)(PlatformWindow window);
  void (*SetFocus)(PlatformWindow window);
  // Shows a minimised window again.
  void (*RestoreWindow)(PlatformWindow window);

  // ---- Messages ----
  // Looks at (or takes) the first waiting message; false when none waits.
  bool (*PeekMessage)(PlatformMessage* message, bool remove);
  // Appends a message to the queue; false when it cannot be queued.
  bool (*PostMessage)(const PlatformMessage* message);
  // Waits until a message waits or the time has passed (a due timer posts
  // its WM_TIMER); true when a message waits.
  bool (*WaitMessage)(uint32_t milliseconds);
  // The number of a named message, the same for every call with the name;
  // 0 when no more names can be registered.
  uint32_t (*RegisterWindowMessage)(const char* name);
  // WM_TIMER with the id every period on the window's queue; false when it
  // cannot be set.
  bool (*SetTimer)(PlatformWindow window, uint32_t id, uint32_t milliseconds);
  void (*KillTimer)(PlatformWindow window, uint32_t id);

  // ---- Mouse ----
  // Cursor size from the system metrics.
  void (*CursorSize)(int32_t* width, int32_t* height);
  // Lines scrolled per wheel notch, -1 for a page; 0 when it cannot be asked.
  int32_t (*WheelScrollLines)();
  // Keeps the mouse inside a screen rectangle (null frees it) and sends its
  // messages to the window (0 releases the capture).
  void (*ClipCursor)(const int32_t* leftTopRightBottom);
  void (*CaptureMouse)(PlatformWindow window);

  // ---- Input method ----
  // The result text of the composition in UTF-16; returns the units copied.
  int32_t (*TakeCompositionResult)(PlatformWindow window, char16_t* units, int32_t capacity);

  // ---- Clipboard ----
  // The text on the clipboard (UTF-8) into the buffer; returns its length,
  // which may exceed the capacity (then the text is cut), 0 when none.
  size_t (*GetClipboardText)(char* buffer, size_t capacity);
  void (*SetClipboardText)(const char* text);

  // ---- Placing and showing ----
  // Moves and sizes a window (device pixels; a child's position is in its
  // frame's client area).
  void (*MoveWindow)(PlatformWindow window, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*ShowWindow)(PlatformWindow window, bool visible);
  // Places the window directly below another (0: in front of every other).
  void (*PlaceWindowBelow)(PlatformWindow window, PlatformWindow above);
  // The window's shape: one byte per pixel of width x height, non-zero
  // inside; null makes it a plain rectangle again.
  void (*SetWindowShape)(PlatformWindow window, const uint8_t* mask, int32_t width, int32_t height);
  void (*SetWindowTitle)(PlatformWindow window, const char* utf8);
  // The window's position and size (device pixels); false for an unknown window.
  bool (*GetWindowRect)(PlatformWindow window, int32_t* x, int32_t* y, int32_t* width,
                        int32_t* height);

  // ---- Painting ----
  // Adds a rectangle (left, top, right, bottom; null: the whole window) to
  // the window's invalid area; a WM_PAINT follows once.
  void (*InvalidateRect)(PlatformWindow window, const int32_t* leftTopRightBottom);
  // The invalid area's bounds, emptied; false when nothing is invalid.
  bool (*TakeInvalidRect)(PlatformWindow window, int32_t* leftTopRightBottom);
  // Copies rows of 24-bit (blue, green, red) or 32-bit pixels into the
  // window's surface at x, y; what falls outside it is dropped.
  void (*DrawWindowPixels)(PlatformWindow window, int32_t x, int32_t y, int32_t width,
                           int32_t height, const uint8_t* bits, int32_t rowBytes, int16_t depth);

  // ---- The screen ----
  void (*ScreenSize)(int32_t* width, int32_t* height);
  // Dots per inch, horizontally and vertically; false when unknown.
  bool (*ScreenDPI)(int32_t* horizontal, int32_t* vertical);
  // Where the input method shows its composition (frame coordinates).
  void (*SetCompositionRect)(int32_t x, int32_t y, int32_t width, int32_t height);
  // A system cursor shape by its Windows cursor number (32512 arrow, ...).
  void (*SetCursorShape)(int32_t systemCursor);
  // A cursor built from an image (see PlatformCursorImage); null hides the
  // cursor until the next one is set.
  void (*SetCursorImage)(const PlatformCursorImage* image);
};

const PlatformWindowSystemOps* PlatformWindowSystem();
// Install another table; null puts the default back. Returns the previous one.
const PlatformWindowSystemOps* SetPlatformWindowSystem(const PlatformWindowSystemOps* ops);

// The frame's client area as one image, 0xRRGGBB per pixel, every visible
// window composed over it through its shape, rearmost first; false without
// a frame window.
bool CaptureDesktop(int32_t* width, int32_t* height, uint32_t** pixels);
void FreeCapturedDesktop(uint32_t* pixels);

// The window system the process runs with, chosen once: KORVALIN_DISPLAY
// "sdl" or "headless", else SDL when an X or Wayland display is set and the
// process is interactive; a command-line job never opens a window. Returns
// the chosen name; an SDL that cannot start leaves the headless one (the
// error goes to standard error).
const char* ChooseWindowSystem(bool commandLineJob);
// The SDL back-end's table, started (null with a message on standard
// error when SDL's video cannot start).
const PlatformWindowSystemOps* StartSdlWindowSystem();
void StopSdlWindowSystem();

// The headless window's scripted input: the message is posted once the
// platform clock has passed the time (milliseconds of PlatformClock()).
void ScheduleHeadlessMessage(uint64_t at, const PlatformMessage* message);

// The headless table itself (the SDL back-end keeps its queue and timers).
const PlatformWindowSystemOps* HeadlessWindowSystem();

// The headless window system forgets its windows, queue, timers and
// clipboard (for tests).
void ResetHeadlessWindowSystem();
