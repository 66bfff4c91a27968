// Making and disposing window records, their titles and the small port
// operations of the Window Manager.
#include <algorithm>
#include <cstring>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/ui/control_manager.h"
#include "toolbox/ui/menu_records.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"
#include "toolbox/ui/window_kinds.h"

namespace {

// Wider windows than this are cut to it.
constexpr int16_t kMaxWindowWidth = 8192;
// Both limits leave out the ending zero: 255 bytes plus the zero just fill the 256-byte title
// field.
constexpr int16_t kTitleFieldBytes = 255;  // NewWindow
constexpr int16_t kSetTitleBytes = 254;    // SetWTitle, GetWTitle, menu titles
constexpr int16_t kApplicationFont = 1;

GrafPort gWMgrPort;

// Makes the window's port current; gives back the port to restore.
GrafPtr EnterWindowPort(ToolboxWindow* window) {
  // Each call needs a LeavePort with the result, or the caller goes on drawing into this window.
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  return previous;
}

void LeavePort(GrafPtr previous) {
  if (GetPort() != previous) SetPort(previous);
}

int16_t CallDefinition(ToolboxWindow* window, int16_t message, intptr_t parameter) {
  // A window without a definition answers 0, so callers need no test of their own.
  return window->windowDefProc ? window->windowDefProc(window->procID, window, message, parameter) : 0;
}

// The length of UTF-8 text cut to at most maxBytes without splitting a
// character.
int32_t Utf8Cut(const char* text, int32_t length, int32_t maxBytes) {
  if (length <= maxBytes) return length;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. For the
  // bytes 61 C3 A9 and a limit of 2, the byte at 2 is a continuation and the one at 1 a lead, so
  // one byte is kept.
  int32_t n = maxBytes;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The same for Shift-JIS: a lead byte is never left without its trail.
int32_t ShiftJisCut(const char* text, int32_t length, int32_t maxBytes) {
  // The text is read from its start, because a trail byte may have the value of a lead byte or of
  // a plain character and cannot be told apart from the end.
  int32_t n = 0;
  while (n < length) {
    const uint8_t b = uint8_t(text[n]);
    const int32_t size = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
    // With a limit of 254 and 253 bytes taken, a two-byte character no longer fits and 253 is the
    // result. A lead byte at the very end of the text is dropped too.
    if (n + size > maxBytes || n + size > length) break;
    n += size;
  }
  return n;
}

}  // namespace

bool InterfaceTextToUtf8(const char* text, char* out, int32_t maxBytes) {
  if (!text || !out || maxBytes < 0) return false;
  const int32_t length = int32_t(std::strlen(text));
  if (length == 0) {
    out[0] = 0;
    return true;
  }
  int32_t count = 0;
  char* utf8 = InterfaceTextIsShiftJis() ? ShiftJisToUtf8(text, length, &count) : MacRomanToUtf8(text, length, &count);
  if (!utf8) return false;
  // The cut is made after the conversion, because the limit counts UTF-8 bytes and a character can
  // grow when converted. The caller's buffer needs one byte more than maxBytes for the ending
  // zero.
  const int32_t n = Utf8Cut(utf8, count, maxBytes);
  std::memcpy(out, utf8, size_t(n));
  out[n] = 0;
  // The converted text is a temporary block owned here, so it is released once copied.
  DisposeTempPtr(utf8);
  return true;
}

int32_t WindowKindOfProcID(int16_t procID) {
  switch (procID) {
    // Kinds 12 and 20 sort before the alerts at 101, so these windows stand in front of the modal
    // ones.
    case 6: return 12;
    case 20: return 20;
    case 7: return kAlertKind;
    case 1:
    case 2:
    case 3: return kModalDialogKind;
    case 5: return kMovableModalKind;
    default: break;
  }
  // Only the odd numbers of this range float: 1057 and 1087 do, 1058 is a document.
  if (procID >= 1057 && procID <= 1087 && (procID & 1)) return kFloatingKind;
  return kDocumentKind;
}

void SetPortGlobalRect(const Rect* r) {
  GrafPtr port = GetPort();
  if (!port || !r) return;
  // A Point holds the vertical coordinate first, hence top before left.
  port->globalOrigin = Point{r->top, r->left};
  PortSize(int16_t(r->right - r->left), int16_t(r->bottom - r->top));
  // The clip is opened to nearly the whole coordinate range, so an earlier clip does not cut the
  // resized port.
  if (port->clipRgn) SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
}

ToolboxWindow* NewWindow(void* storage, const Rect* boundsIn, const char* title, bool visible,
                         int16_t procID, ToolboxWindow* behind, bool goAwayFlag, intptr_t refCon,
                         int16_t windowClass) {
  if (!boundsIn) return nullptr;
  Rect bounds = *boundsIn;
  // Empty or reversed bounds become a rectangle of no size at their top left corner.
  if (bounds.bottom <= bounds.top || bounds.right <= bounds.left)
    bounds = Rect{bounds.top, bounds.left, bounds.top, bounds.left};
  // A width of 9000 is cut to 8192. The sum fits 16 bits, since right already lay at least that
  // far from left.
  if (int32_t(bounds.right) - bounds.left > kMaxWindowWidth - 1) bounds.right = int16_t(bounds.left + kMaxWindowWidth);

  ToolboxWindow* window = static_cast<ToolboxWindow*>(storage);
  if (!window) {
    // The allocation is tried a second time before the call gives up with null.
    for (int attempt = 0; attempt < 2 && !window; ++attempt)
      window = static_cast<ToolboxWindow*>(static_cast<void*>(NewPtrClear(sizeof(ToolboxWindow))));
    if (!window) return nullptr;
  }
  // Storage passed in by the caller is wiped as well, so it must not hold a window still in use.
  std::memset(static_cast<void*>(window), 0, sizeof(ToolboxWindow));
  // Saved before OpenPort, which makes the new port the current one; the calls that follow, such
  // as TextFont and SetPortGlobalRect, depend on that.
  GrafPtr previous = GetPort();

  GrafPtr port = &window->record.port;
  OpenPort(port);
  TextFont(kApplicationFont);
  window->goAwayFlag = goAwayFlag;
  window->refCon = refCon;
  SetPortGlobalRect(&bounds);
  SetPortDepth(port, 24);
  window->record.strucRgn = NewRgn();
  window->record.contRgn = NewRgn();
  window->record.updateRgn = NewRgn();
  window->handlers = NewCollection();
  window->procID = procID;
  // A failed conversion leaves the title empty, as the record was cleared.
  if (title) InterfaceTextToUtf8(title, window->title, kTitleFieldBytes);
  window->backColor = whiteColor;
  RGBBackColorValues(0xC000, 0xC000, 0xC000);
  window->iconID = -9999;
  window->titleIconID = -9997;
  window->fadedOutFrom = -1;
  window->windowDefProc = StandardWindowDef;
  window->windowClass = windowClass;
  // The regions must exist by now, because the definition is asked to calculate them right after
  // it is told of the new window.
  CallDefinition(window, wNew, 0);
  CallDefinition(window, wCalcRgns, 0);

  const int32_t kind = WindowKindOfProcID(procID);
  window->floating = kind == kFloatingKind;
  SetWindowKind(window, int16_t(kind));
  // The kind has just grown from 0, so SetWindowKind has put the window at the back of its layer.
  // The one before it there is the window its native window is created behind.
  ToolboxWindow* inFront = nullptr;
  for (ToolboxWindow* w = gWindowList; w && w != window; w = w->nextWindow) inFront = w;
  CreateNativeWindow(window, &bounds, inFront);
  ApplyWindowShape(window, &window->strucBox, false);

  // Port and size are set again after the definition, the kind and the native window have had
  // their turn; the erase then uses the brush that the kind's looks gave.
  SetPort(port);
  SetPortGlobalRect(&bounds);
  SetThemeBackground(window->backgroundBrush);
  EraseRect(&port->portRect);

  // A window alone in the list has nothing to go behind. Otherwise a null behind sends it to the
  // back of its layer.
  const bool alone = gWindowList == window && !window->nextWindow;
  if (behind == kFrontOfAll || alone) BringToFront(window);
  else SendBehind(window, behind);
  ShowHide(window, visible ? 1 : 0);
  // Selecting also brings the window to the front of its layer, so behind decides the lasting
  // place only of a window made hidden.
  if (window->visible) SelectWindow(window);
  LeavePort(previous);
  return window;
}

void DisposeWindow(ToolboxWindow* window) {
  if (!window) return;
  SetHotTrackItem(0, nullptr, nullptr, 0);
  // The pending fields would otherwise go on pointing to a window that no longer exists.
  if (gPendingActivateWindow == window) gPendingActivateWindow = nullptr;
  if (gPendingDeactivateWindow == window) gPendingDeactivateWindow = nullptr;
  CloseDrawersOf(window);
  if (window->visible) {
    ShowHideNativeWindow(window, false);
    window->visible = 0;
  }
  PositionDrawer(window);
  UpdateFrameScrollBars();
  KillControls(window);
  // The window leaves the list before a successor is chosen below, so it cannot be found again
  // itself. The definition gets its last message while port and regions still exist.
  RemoveWindowFromList(window);
  CallDefinition(window, wDispose, 0);
  const int32_t kind = window->windowKind;
  // Only a hilited modal or document window passes the selection on. When no window is left,
  // SelectWindow gets null and returns.
  if (window->hilited && ((kind >= kAlertKind && kind <= kMovableModalKind) || kind == kDocumentKind))
    SelectWindow(FrontNonFloatingWindow());
  // Read before the regions are disposed; the last step needs it to invalidate the screen where
  // the window stood.
  const Rect box = window->record.strucRgn ? GetRgnBBox(window->record.strucRgn) : window->strucBox;
  for (RgnHandle* rgn : {&window->record.strucRgn, &window->record.contRgn, &window->record.updateRgn}) {
    DisposeRgn(*rgn);
    *rgn = nullptr;
  }
  // Calls still queued for this window must not run once its record is gone.
  RemoveQueuedEventHandlerCalls(window);
  ReleaseCollection(window->handlers);
  window->handlers = nullptr;
  ReleaseCollection(window->drawerData);
  window->drawerData = nullptr;
  GrafPtr port = &window->record.port;
  // Noted before the port is closed, to decide afterwards whether the desktop has to take over.
  const bool current = GetPort() == port;
  DisposePortOffscreen(port);
  ClosePort(port);
  // Drawing goes on into the desktop rather than into a closed port.
  if (current) SetPort(GetDesktopPort());
  DestroyNativeWindow(window->hwnd);
  window->hwnd = 0;
  // From here on CallDefinition answers 0 for this record.
  window->windowDefProc = nullptr;
  InvalScreenRect(&box);
}

void DisposeWindowRecord(ToolboxWindow* window) {
  if (window) DisposePtr(window);
}

void SetWTitle(ToolboxWindow* window, const char* title) {
  if (!window || !title) return;
  char converted[kSetTitleBytes + 1];
  // Converting into a local buffer keeps the old title when the conversion fails.
  if (!InterfaceTextToUtf8(title, converted, kSetTitleBytes)) return;
  std::memcpy(window->title, converted, std::strlen(converted) + 1);
  SetNativeWindowTitle(window, window->title);
  CallDefinition(window, wDraw, 0);
}

void GetWTitle(ToolboxWindow* window, char buffer[256]) {
  if (!buffer) return;
  // Set first, so the early returns below leave an empty string.
  buffer[0] = 0;
  if (!window || !window->title[0]) return;
  const int32_t length = int32_t(std::strlen(window->title));
  int32_t count = 0;
  const bool shiftJis = InterfaceTextIsShiftJis();
  char* text = shiftJis ? Utf8ToShiftJis(window->title, length, &count) : Utf8ToMacRoman(window->title, length, &count);
  if (!text) return;
  // Mac Roman has one byte for each character and may be cut anywhere; Shift-JIS needs the cut on
  // a character boundary.
  const int32_t n = shiftJis ? ShiftJisCut(text, count, kSetTitleBytes) : std::min<int32_t>(count, kSetTitleBytes);
  std::memcpy(buffer, text, size_t(n));
  buffer[n] = 0;
  DisposeTempPtr(text);
}

int16_t SetWindowModified(ToolboxWindow* window, bool modified) {
  if (!window) return -1;
  if (modified) window->attributes |= kWindowModified;
  else window->attributes &= ~kWindowModified;
  GrafPtr previous = EnterWindowPort(window);
  CallDefinition(window, wDraw, 0);
  LeavePort(previous);
  return 0;
}

void DrawGrowIcon(ToolboxWindow* window) {
  if (!window) return;
  GrafPtr previous = GetPort();
  // The grow icon is drawn with the Window Manager's port current, not the window's own.
  SetWMgrPort();
  CallDefinition(window, wDrawGIcon, 0);
  LeavePort(previous);
}

void InvalWindowRect(ToolboxWindow* window, const Rect* r) {
  if (!window || !r) return;
  GrafPtr previous = EnterWindowPort(window);
  InvalRect(r);
  LeavePort(previous);
}

void ValidWindowRgn(ToolboxWindow* window, RgnHandle rgn) {
  if (!window || !rgn) return;
  GrafPtr previous = EnterWindowPort(window);
  ValidRgn(rgn);
  LeavePort(previous);
}

void SetWinColor(ToolboxWindow* window, Handle colorTable) {
  // The first entry's colour starts 10 bytes into the table.
  constexpr Size kFirstColour = 10;
  // The colour takes 6 bytes, so the table must have at least 16; a handle whose block is gone is
  // turned away too.
  if (!window || !colorTable || !*colorTable || GetHandleSize(colorTable) < kFirstColour + Size(sizeof(RGBColor)))
    return;
  RGBColor colour;
  // The copy means no pointer into the handle's block is kept while the colour is set.
  std::memcpy(&colour, *colorTable + kFirstColour, sizeof colour);
  GrafPtr previous = EnterWindowPort(window);
  RGBBackColor(&colour);
  LeavePort(previous);
}

void SetWMgrPort() {
  // An empty portRect tells that the port has not been opened yet, so the first call opens it.
  if (EmptyRect(&gWMgrPort.portRect)) {
    OpenPort(&gWMgrPort);
    // A port still empty after opening gets one pixel, or the next call would open it again.
    if (EmptyRect(&gWMgrPort.portRect)) gWMgrPort.portRect = Rect{0, 0, 1, 1};
  }
  SetPort(&gWMgrPort);
}

// Gives the address without opening the port; SetWMgrPort does that.
GrafPtr GetWMgrPort() { return &gWMgrPort; }

int16_t SetMenuTitleText(MenuRecord** menu, const char* title) {
  char* field = MenuTitleField(menu);
  if (!field || !title) return 0;
  char converted[kSetTitleBytes + 1];
  // Up to 254 bytes and the ending zero are written, so the field needs room for 255. A failed
  // conversion leaves the old title, and the result is 0 either way.
  if (InterfaceTextToUtf8(title, converted, kSetTitleBytes)) std::memcpy(field, converted, std::strlen(converted) + 1);
  return 0;
}
