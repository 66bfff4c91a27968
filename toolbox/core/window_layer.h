// The window layer as the core services see it: the frame window, the
// window list, the menu bar titles, the cursor, the scrap and the
// application's answers, reached through one table of hooks that the
// initialisation, the Event Manager and the message handling share. The
// graphics, the window manager and the application install their own
// functions at start; until then (and in the core's tests) headless
// defaults serve: no windows, no menus, nothing drawn, quitting always
// agreed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_system_table.h"
#include "toolbox/core/events.h"
#include "toolbox/core/scrap.h"

// ---- The frame window ----
// The layer's main frame window (0 before it exists) and its companion, the
// menu-bar window.
extern PlatformWindow gFrameWindow;
extern PlatformWindow gMenuBarWindow;

// The window classes of the layer.
constexpr char kFrameWindowClass[] = "VemoMDIFrame";
constexpr char kMenuBarWindowClass[] = "VemoMDIMenuBar";
constexpr char kGrowChildWindowClass[] = "VemoGrowChild";
constexpr char kDocumentWindowClass[] = "VemoMDIChild";

// Switches set by the application's start hook (both on in this program):
// document windows are children of the frame, and files dropped outside a
// window are opened.
extern uint8_t gMdiSwitch;
extern uint8_t gOpenDroppedFiles;

// A window's drop procedure: 0 when it took the file.
using WindowDropProc = int32_t (*)(WindowPtr window, Point where, const char* path, int32_t flags);

// A menu title of the menu bar: its mnemonic (upper case), whether the menu
// is switched off, and the title's rectangle in global coordinates.
struct MenuBarTitle {
  char mnemonic;
  bool off;
  Rect title;
};

struct Cursor;
struct STElement;

// Table: call up to the graphics and window layers, which call down into this one.
struct WindowLayerHooks {
  // ---- The toolbox initialisation ----
  // Standard patterns, the regions of the graphics globals, the default
  // font names.
  void (*InitGraphicsGlobals)();
  // Loads the standard palette; false when the resource is missing.
  bool (*CheckStandardPalette)();
  void (*InstallMousePositionProc)();
  bool (*FontSmoothingEnabled)();
  // Shows the cursor again when it was hidden and has changed meanwhile.
  void (*ResetHiddenCursor)();
  // Registers the window classes and makes the frame window.
  bool (*InitWindowClasses)(int16_t showCommand);
  void (*ShutdownWindows)();
  void (*InitMenuBarHeight)();
  // Loads the theme list and selects the theme.
  void (*LoadThemes)();
  // The system cursor number of a cursor kind, 0 when the system has none.
  int16_t (*MapCursorKind)(int16_t kind);
  void (*SetCursor)(const Cursor* cursor);
  // The primary screen in device pixels.
  void (*ScreenSize)(int32_t* width, int32_t* height);
  uint32_t (*CaretBlinkMilliseconds)();

  // ---- The Event Manager ----
  WindowPtr (*FirstWindow)();
  WindowPtr (*NextWindow)(WindowPtr window);
  // Visible, with a non-empty update region.
  bool (*WindowNeedsUpdate)(WindowPtr window);
  // Idle hover tracking, given every null event.
  void (*TrackHover)(EventRecord* event);
  void (*PulseDefaultButton)();
  // The global mouse position (the cursor code shows a cursor hidden while
  // typing again once the mouse moves).
  Point (*MousePosition)();
  // Global to the current port's local coordinates.
  void (*GlobalToLocal)(Point* point);
  void (*HiliteMenu)(int16_t menuID);

  // ---- The message handling ----
  // The window list: the native window and visibility of a record, and
  // whether it floats above the others.
  PlatformWindow (*NativeWindow)(WindowPtr window);
  bool (*IsWindowVisible)(WindowPtr window);
  bool (*IsFloatingWindow)(WindowPtr window);
  // The window part under a global point, with the window (parts 0 to 2
  // lie outside any window's content).
  int16_t (*FindWindow)(Point where, WindowPtr* window);
  // The global point into the window's coordinates.
  void (*OffsetPointToWindow)(int16_t part, Point* where, WindowPtr window);
  // The window's drop procedure, null when it has none.
  WindowDropProc (*DropProcedure)(WindowPtr window);
  // A plug-in window's message procedure: true when it handled the
  // message, with its result.
  bool (*PlugInMessage)(PlatformWindow window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam, intptr_t* result);
  // The menu bar's titles by index from 0; false past the last.
  bool (*MenuTitle)(int16_t index, MenuBarTitle* title);
  // Scrolls the control or window under the mouse; true when handled.
  bool (*DispatchMouseWheel)(int32_t lines);
  void (*ScrollFrameByScrollBar)(bool horizontal, int16_t part, int32_t amount);
  // The cursor for what lies under the mouse.
  void (*UpdateCursorForMouse)(Point where);
  // The screen port's size in layer units.
  void (*ResizeScreenPort)(int16_t width, int16_t height, int16_t flags);
  // Copies the pending changed areas of every window buffer to the screen.
  void (*FlushAllWindows)();
  // Draws a window's buffer for a paint message of its class.
  void (*PaintWindow)(PlatformWindow window, const char* className);
  // Device pixels per layer unit (1 to 256; 0 counts as 1).
  int16_t (*PixelScale)();
  // The application: true when it agrees to quit.
  bool (*PrepareToQuit)();
  // Ends the process (the pump's answer to the quit flag).
  void (*ExitProcess)(int code);
  // Where the input method composes and in what style; h < 0 (and a null
  // style) gives the system's own placement back.
  void (*SetInputMethodPosition)(int16_t h, int16_t v, const STElement* style);
};
extern WindowLayerHooks gWindowLayerHooks;

// The divisor between device pixels and layer units (at least 1).
int32_t ScreenDivisor();

// ---- Cursor ----
// Cursor size from the system (at least 16 x 16).
extern int16_t gCursorWidth;
extern int16_t gCursorHeight;
// Set when the cursor must be chosen again at the next mouse move.
extern uint8_t gCursorNeedsUpdate;

// ---- Mouse routines ----
// The application's idle step that moves the play cursor while
// WaitMouseMoveOrUp waits (null: none).
extern void (*gUpdatePlaybackCursor)(bool flag);

// ---- Text helpers of the message handling ----
// A Windows Latin byte as Mac Roman (bytes below 0x80 unchanged).
uint8_t MacRomanOfWindowsLatin(uint8_t byte);
// A UTF-16 unit as Mac Roman.
uint8_t MacRomanOfUtf16(char16_t unit);
// True when the interface language's texts are Shift-JIS.
bool InterfaceTextIsShiftJis();
// UTF-16 units as Shift-JIS bytes into out; returns the bytes written.
int32_t ShiftJisOfUtf16(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity);

// ---- Windows messages to events ----
// The shared part of the layer's window procedures; callDefault tells the
// window procedure whether the default procedure still runs.
bool HandleCommonMessage(PlatformWindow window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, bool* callDefault);
// The window procedures of the four classes.
intptr_t FrameWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam);
intptr_t MenuBarWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
intptr_t GrowChildWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
intptr_t DocumentWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
// Hands a message to the procedure of its window's class.
intptr_t DispatchPlatformMessage(const PlatformMessage* message);

bool IsMainWindow(PlatformWindow window);
// The key message of a virtual key; negative when there is nothing to post.
int32_t TranslateKeyDown(uint8_t virtualKey, bool down);
// The first menu that is on and whose mnemonic is the character (bit 0x20
// cleared); its title's rectangle.
bool FindMenuByMnemonic(char character, Rect* title);
// Client (or, for the non-client area, screen) coordinates in device pixels
// to the global mouse position; posts the button changes. Returns the state.
int16_t MouseMoved(bool client, PlatformWindow window, int32_t h, int32_t v, uint32_t flags);
void DropFiles(const PlatformDropList* drop);
void InitWheelMessages(uint32_t* wheelMessage, uint8_t* supported, int32_t* linesPerNotch);
// Confines the mouse to a rectangle of the window (null: no confinement)
// and captures it for the window.
void ConfineCursor(PlatformWindow window, const Rect* bounds);

// The old wheel driver's message and its settings.
struct WheelSettings {
  uint32_t message;
  uint8_t supported;
  int32_t linesPerNotch;
};
extern WheelSettings gWheelSettings;
extern int32_t gWheelAccumulator;

// The number of the layer's message to a running instance, registered on
// first use.
uint32_t VemoMessageNumber();
// Reads the hand-over file numbered n in the preferences folder, posts its
// document request and deletes it; false when there was no file.
bool ReceiveHandOver(uint32_t request, uint32_t number);
