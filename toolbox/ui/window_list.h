// The window record and the window list: every window of the program in
// one list whose order is both the stacking and the activation order, sorted
// by window kind (modal dialogs before floating windows before documents);
// the first visible window is the front window.
#pragma once

#include <cstdint>

#include "platform/window_system_table.h"
#include "toolbox/core/collections.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/quickdraw.h"

struct ToolboxWindow;
struct ControlRecord;
using ControlHandle = ControlRecord**;

// The window definition: (variation, window, message, parameter) -> result;
// the parameter is pointer-sized, as one message hands over a pointer.
using WindowDefProc = int16_t (*)(int16_t variation, ToolboxWindow* window, int16_t message,
                                  intptr_t parameter);

// The layer's window record: the graphics' part first (a WindowPtr points
// here), then the window's own fields.
struct ToolboxWindow {
  WindowRecord record;
  int16_t windowClass;   // 2 dialog, 8 application windows and menu panes
  uint8_t visible;
  uint8_t hilited;
  uint8_t goAwayFlag;    // has a close box
  uint8_t widgetState;
  WindowDefProc windowDefProc;
  int32_t windowKind;    // orders the list; 0 until set
  Handle dataHandle;     // user-state and standard rectangles
  Collection handlers;
  char title[256];       // UTF-8
  ControlHandle controlList;
  ControlHandle rootControl;
  ToolboxWindow* nextWindow;
  // The owner's value: a number, or a record only when it was registered
  // (windows/window_reference.h).
  intptr_t refCon;
  int16_t procID;
  uint16_t frameType;
  uint32_t attributes;
  WindowDropProc dropProc;
  Collection drawerData;
  Rect savedRect;
  uint8_t floating;
  uint8_t noTransition;
  int16_t showTransition, showDuration;
  int16_t hideTransition, hideDuration;
  int16_t backColor;
  int16_t backgroundBrush;
  int16_t iconID, titleIconID;
  PlatformWindow hwnd;   // 0 when the window has no native window
  uint8_t animating;     // inside a slide's steps
  uint8_t shadow[16];
  // 0 opaque to 1000 invisible; only 24-bit ports may be see-through.
  int16_t transparency;
  int16_t transitionValue;
  // The transparency a faded hide started from, -1 when the last
  // transition was no faded hide.
  int16_t fadedOutFrom;
  // The structure's rectangle in global coordinates.
  Rect strucBox;
  // The corner radii and shadow last applied by SetNativeWindowShape.
  struct {
    Rect rect;          // in the native window's own coordinates
    int16_t radii[4];   // top-left, top-right, bottom-left, bottom-right
    int16_t shadowH, shadowV;
  } shape;
};

// Attribute bits.
constexpr uint32_t kWindowResizable = 0x0001;
constexpr uint32_t kWindowCloseBox = 0x0020;
constexpr uint32_t kWindowModified = 0x0400;

// Window kinds.
constexpr int32_t kAlertKind = 101;
constexpr int32_t kMovableAlertKind = 102;
constexpr int32_t kModalDialogKind = 103;
constexpr int32_t kMovableModalKind = 104;
constexpr int32_t kFloatingKind = 105;
constexpr int32_t kDocumentKind = 106;

// Front to back; menu panes are in their own list.
extern ToolboxWindow* gWindowList;
extern ToolboxWindow* gMenuPaneList;

// A bare window without definition or theme, for the port images and the
// compositor: its port covers the structure rectangle (global) at the
// current pixel scale, with an image, linked at the front of its layer, not
// yet visible. Null when memory is short.
ToolboxWindow* NewToolboxWindow(const Rect* structure, const char* title, int32_t windowKind);
// Unlinks the window from either list, destroys its native window and
// releases its port.
void DisposeToolboxWindow(ToolboxWindow* window);
// The window's native window shown or hidden, the frame's bars updated.
void ShowToolboxWindow(ToolboxWindow* window, bool visible);
// The native window shown or hidden at once, its area marked to be copied
// or what lay behind it invalidated; the visible field is the caller's.
void ShowNativeWindowNow(ToolboxWindow* window, bool visible);
ToolboxWindow* ToolboxWindowOfNative(PlatformWindow native);
// Moves the window's structure and its native window, without activating.
void MoveToolboxWindowBy(ToolboxWindow* window, int32_t dh, int32_t dv);
void UnlinkToolboxWindow(ToolboxWindow* window);

// ---- The Window Manager ----
// behind: -1 (kFrontOfAll) puts the window at the front of its layer.
inline ToolboxWindow* const kFrontOfAll = reinterpret_cast<ToolboxWindow*>(intptr_t(-1));
ToolboxWindow* NewWindow(void* storage, const Rect* bounds, const char* title, bool visible,
                         int16_t procID, ToolboxWindow* behind, bool goAwayFlag, intptr_t refCon,
                         int16_t windowClass);
// Releases what the window owns; the record stays with its owner
// (DisposeWindowRecord frees one that NewWindow allocated).
void DisposeWindow(ToolboxWindow* window);
void DisposeWindowRecord(ToolboxWindow* window);
int32_t WindowKindOfProcID(int16_t procID);
void RemoveWindowFromList(ToolboxWindow* window);
void SelectWindow(ToolboxWindow* window);
void BringToFront(ToolboxWindow* window);
void SendBehind(ToolboxWindow* window, ToolboxWindow* behind);
void ShowWindow(ToolboxWindow* window);
void HideWindow(ToolboxWindow* window);
void ShowHide(ToolboxWindow* window, int16_t show);
void HiliteWindow(ToolboxWindow* window, int16_t on);
ToolboxWindow* FrontWindow();
ToolboxWindow* FrontNonFloatingWindow();

// FindWindow's parts; 0 to 2 mean no window.
enum : int16_t {
  inMenuBar = 1,
  inDesk = 2,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
};
int16_t FindWindow(ToolboxWindow** window, Point where);
ToolboxWindow* FindWindowInRegion(Point where);
// The menu bar's rectangle FindWindow tests first (global).
extern Rect gMenuBarRect;

// Titles in the interface encoding (Shift-JIS or Mac Roman), kept in UTF-8.
void SetWTitle(ToolboxWindow* window, const char* title);
void GetWTitle(ToolboxWindow* window, char buffer[256]);
int16_t SetWindowModified(ToolboxWindow* window, bool modified);
void DrawGrowIcon(ToolboxWindow* window);
void InvalWindowRect(ToolboxWindow* window, const Rect* r);
void ValidWindowRgn(ToolboxWindow* window, RgnHandle rgn);
void SetWinColor(ToolboxWindow* window, Handle colorTable);
void SetWMgrPort();
GrafPtr GetWMgrPort();
void SetPortGlobalRect(const Rect* r);
struct MenuRecord;
int16_t SetMenuTitleText(MenuRecord** menu, const char* title);
// The interface text as UTF-8 cut on a character boundary to at most
// maxBytes bytes; false when it cannot be converted.
bool InterfaceTextToUtf8(const char* text, char* out, int32_t maxBytes);

// Shows or hides the native window with the kind's transition; the visible
// field is the caller's.
void ShowHideNativeWindow(ToolboxWindow* window, bool show);
