// Windows messages to events: the shared message handling of the layer's
// windows, the key translation, the mouse state and the wheel.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

// Turns window messages into classic events. DispatchPlatformMessage picks a window procedure by
// class name; the procedure first runs CommonMessage through Common and handles just what that
// leaves over. Keys with a translation are posted on key-down, the others when their character
// message comes. Mouse messages set gGlobalMouse first, then change gMouseButtonState and post an
// event for each change. Painting, scrolling and window lookup go through gWindowLayerHooks. A
// quit sets gQuitRequested, which PumpMessages tests once its loop is done.
uint8_t gStopPumping = 0;
uint8_t gQuitRequested = 0;
uint8_t gApplicationActive = 0;
uint8_t gShiftDown = 0;
// Ctrl and Alt follow their key messages. Activation clears them, because a release that went to
// another program never arrives here.
uint8_t gCtrlDown = 0;
uint8_t gAltDown = 0;
// A message number of 0 means that none is registered yet; CommonMessage checks for it.
WheelSettings gWheelSettings = {0, 0, 3};
// The part of a notch not yet scrolled, with the sign opposite to the delta of the message.
int32_t gWheelAccumulator = 0;

namespace {

enum : uint8_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_ESCAPE = 0x1B,
  VK_SNAPSHOT = 0x2C,
  VK_F4 = 0x73,
};

constexpr int32_t kWheelDelta = 120;
// The key message of Ctrl and Alt themselves: nothing to post.
constexpr int32_t kModifierOnly = -65537;

// Keys with a fixed message: the character in bits 0-7 and again above,
// the key code of the key's place in bits 8-15.
struct FixedKey {
  uint8_t virtualKey;
  uint32_t message;
};

// Navigation(0x0B, 0x74) gives 0x000B740B.
constexpr uint32_t Navigation(uint8_t character, uint8_t keyCode) {
  return (uint32_t{character} << 16) | (uint32_t{keyCode} << 8) | character;
}
// Puts the same 16 bits in both halves: Function(0x7A) gives 0x7A107A10. Key codes must stay below
// 0x80, since TranslateKeyDown returns the message as a signed number and a negative one reads as
// a bare modifier.
constexpr uint32_t Function(uint8_t keyCode, uint8_t character = 0x10) {
  return ((uint32_t{keyCode} << 8 | character) << 16) | (uint32_t{keyCode} << 8 | character);
}

constexpr FixedKey kFixedKeys[] = {
    {0x21, Navigation(0x0B, 0x74)}, {0x22, Navigation(0x0C, 0x79)},
    {0x23, Navigation(0x04, 0x77)}, {0x24, Navigation(0x01, 0x73)},
    {0x25, Navigation(0x1C, 0x7B)}, {0x27, Navigation(0x1D, 0x7C)},
    {0x26, Navigation(0x1E, 0x7E)}, {0x28, Navigation(0x1F, 0x7D)},
    {0x2D, Navigation(0x05, 0x72)}, {0x2E, Navigation(0x7F, 0x75)},
    {0x70, Function(0x7A)},         {0x71, Function(0x78)},
    {0x72, Function(0x63)},         {0x73, Function(0x76)},
    {0x74, Function(0x60)},         {0x75, Function(0x61)},
    {0x76, Function(0x62)},         {0x77, Function(0x64)},
    {0x78, Function(0x65)},         {0x79, Function(0x6D)},
    {0x7A, Function(0x67)},         {0x7B, Function(0x6F)},
    {0x2C, Function(0x69)},         {0x91, Function(0x6B)},
    {0x13, Function(0x71)},         {0x90, Function(0x47, 0x1B)},
};

// Ctrl with a key gives a character of its own, since the system's
// character message for it is a control code.
struct CtrlKey {
  uint8_t virtualKey;
  char character;
};
// Searched last, for keys that the ranges in CtrlCharacter do not cover.
constexpr CtrlKey kCtrlKeys[] = {
    {0x6A, '*'}, {0xDC, '*'}, {0x6B, '+'}, {0x6D, '-'}, {0x6E, '.'}, {0xBE, '.'},
    {0x6F, '/'}, {0xBA, ':'}, {0xBF, ':'}, {0xBB, '='}, {0xBC, ','}, {0xDF, '!'},
};

// Alt with these letters stands for a Ctrl key code of the classic keyboard.
struct AltLetter {
  char letter;
  uint8_t keyCode;
};
constexpr AltLetter kAltLetters[] = {
    {'D', 0x02}, {'M', 0x29}, {'P', 0x23}, {'T', 0x11}, {'W', 0x06},
};

// Gives the character of a key held with Ctrl, or 0 to leave the key to its character message.
// AltGr does not count as Ctrl here, since its character comes from the system.
int32_t CtrlCharacter(uint8_t virtualKey) {
  if (!gCtrlDown || IsAltGrDown()) return 0;
  // Digits and letters have virtual keys equal to their ASCII codes, letters as capitals. The
  // navigation keys 0x21 to 0x28 also lie in this range but do not get here, because
  // TranslateKeyDown finds them in kFixedKeys first.
  if ((virtualKey >= 0x20 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A))
    return virtualKey;
  // The numeric keypad: 0x65 gives '5'.
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return '0' + (virtualKey - 0x60);
  if (virtualKey == 0xE2) return gShiftDown ? '>' : '<';
  if (virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_CLEAR ||
      virtualKey == VK_RETURN || virtualKey == VK_ESCAPE)
    return virtualKey;
  for (const CtrlKey& key : kCtrlKeys)
    if (key.virtualKey == virtualKey) return key.character;
  return 0;
}

// Signed, because the mouse can lie left of or above the window: 0xFFFF is -1, not 65535.
int16_t LowWord(intptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int16_t HighWord(intptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// The key code of the scan code carried by a key or character message.
uint32_t KeyCodeOfMessage(intptr_t lParam) {
  // Bit 24 of lParam marks an extended key and lands at 0x100: an lParam of 0x011C0001 gives scan
  // code 0x11C, which maps to key code 0x4C.
  const uint16_t scanCode = static_cast<uint16_t>(((lParam >> 16) & 0xFF) | ((lParam >> 16) & 0x100));
  return KeyCodeFromScanCode(scanCode);
}

// Saturates instead of wrapping, so a coordinate far off to the right does not turn up on the
// left.
int16_t Clamp16(int32_t value) {
  return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

bool MessageWaiting() {
  PlatformMessage message;
  return PlatformWindowSystem()->PeekMessage(&message, false);
}

void Post(PlatformWindow window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  const PlatformMessage m = {window, message, wParam, lParam};
  PlatformWindowSystem()->PostMessage(&m);
}

void SetQuitFlag() { gQuitRequested = 1; }

// The button state brought in line with a message's flags: a mouse-down or
// a mouse-up for each change, the state changed before its event so that
// the event's modifiers show it.
void SyncButtons(uint32_t flags) {
  struct Button {
    uint32_t flag;
    int16_t bit;
  };
  static constexpr Button kButtons[] = {{MK_LBUTTON, 0x1}, {MK_RBUTTON, 0x2}, {MK_MBUTTON, 0x4}};
  // Going from the left button alone to the right one alone posts a mouse-up, then a mouse-down.
  for (const Button& button : kButtons) {
    const bool pressed = (flags & button.flag) != 0;
    const bool held = (gMouseButtonState & button.bit) != 0;
    if (pressed && !held) {
      gMouseButtonState = static_cast<int16_t>(gMouseButtonState | button.bit);
      PostEvent(mouseDown, 0);
    } else if (!pressed && held) {
      gMouseButtonState = static_cast<int16_t>(gMouseButtonState & ~button.bit);
      PostEvent(mouseUp, 0);
    }
  }
}

// The inverse of the table in SyncButtons. Passed along with a message that has no button flags of
// its own, the result makes SyncButtons find no change.
uint32_t FlagsOfState() {
  uint32_t flags = 0;
  if (gMouseButtonState & 0x1) flags |= MK_LBUTTON;
  if (gMouseButtonState & 0x2) flags |= MK_RBUTTON;
  if (gMouseButtonState & 0x4) flags |= MK_MBUTTON;
  return flags;
}

// Brings a position into the frame window's coordinates and then from pixels to toolbox units.
// Without a frame window it stays relative to the screen. A false client flag means that the
// position is in screen coordinates already.
void SetGlobalMouse(bool client, PlatformWindow window, int32_t h, int32_t v) {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  if (client) system->ClientToScreen(window, &h, &v);
  if (gFrameWindow) system->ScreenToClient(gFrameWindow, &h, &v);
  const int32_t divisor = ScreenDivisor();
  // Point takes the vertical value first.
  gGlobalMouse = Point{Clamp16(v / divisor), Clamp16(h / divisor)};
  gWindowLayerHooks.UpdateCursorForMouse(gGlobalMouse);
}

// Adds a wheel delta; scrolls whole notches and keeps the rest.
bool AccumulateWheel(int32_t delta, int32_t linesPerNotch) {
  // The sign flips here, so a positive delta scrolls by a negative line count. Three deltas of 50
  // add up to -150: one notch of -1 goes out and -30 stays for the next message.
  gWheelAccumulator -= delta;
  if (std::abs(gWheelAccumulator) < kWheelDelta) return false;
  const int32_t notches = gWheelAccumulator / kWheelDelta;
  // The remainder keeps its sign, so a turn the other way first uses up the rest.
  gWheelAccumulator %= kWheelDelta;
  gWindowLayerHooks.DispatchMouseWheel(notches * linesPerNotch);
  return true;
}

int32_t SystemWheelLines() {
  const int32_t lines = PlatformWindowSystem()->WheelScrollLines();
  // A negative setting becomes 15 lines, and 0 becomes 3.
  if (lines < 0) return 15;
  return lines == 0 ? 3 : lines;
}

void ButtonMessage(PlatformWindow window, int16_t bit, bool down, uintptr_t wParam,
                   intptr_t lParam) {
  // If wParam already names the button, this call posts the event and the tests below find nothing
  // left to do. They cover a message whose flags disagree with it, so each change gives one event.
  MouseMoved(true, window, LowWord(lParam), HighWord(lParam), static_cast<uint32_t>(wParam));
  const bool held = (gMouseButtonState & bit) != 0;
  if (down && !held) {
    gMouseButtonState = static_cast<int16_t>(gMouseButtonState | bit);
    PostEvent(mouseDown, 0);
  } else if (!down && held) {
    gMouseButtonState = static_cast<int16_t>(gMouseButtonState & ~bit);
    PostEvent(mouseUp, 0);
  }
  const int32_t divisor = ScreenDivisor();
  // Feeds the position back in pixels, undoing the division in SetGlobalMouse. The flags come from
  // the state itself, so no event is posted.
  MouseMoved(true, gFrameWindow, gGlobalMouse.h * divisor, gGlobalMouse.v * divisor,
             FlagsOfState());
}

// Posts the key-down itself for fixed keys and Ctrl keys. A plain key is left to the CharMessage
// that follows, so that it is not typed twice.
void KeyDownMessage(PlatformWindow window, uint8_t virtualKey, intptr_t lParam, bool* callDefault) {
  if (virtualKey == VK_PAUSE) {
    *callDefault = false;
    return;
  }
  if (virtualKey == VK_SHIFT) gShiftDown = 1;
  // Alt+F4 becomes a posted WM_CLOSE and so passes through PrepareToQuit like any other close. The
  // test has to come before TranslateKeyDown, which has a fixed message for F4 and would make it a
  // key event.
  if (virtualKey == VK_F4 && gAltDown && !gCtrlDown) {
    Post(gFrameWindow ? gFrameWindow : window, WM_CLOSE);
    *callDefault = false;
    return;
  }
  // A character of AltGr follows; the key itself posts nothing.
  if (gAltDown && gCtrlDown && MessageWaiting()) return;
  int32_t key = TranslateKeyDown(virtualKey, true);
  // Negative is Ctrl or Alt alone; 0 is a key without a translation.
  if (key <= 0) return;
  // CtrlCharacter gives no key code, so it is filled in from the scan code. For Ctrl+C, 0x00430043
  // with scan code 0x2E becomes 0x00430843. Fixed keys carry theirs already.
  if ((key & 0xFF00) == 0) key |= static_cast<int32_t>(KeyCodeOfMessage(lParam) << 8);
  PostKeyDown(static_cast<uint32_t>(key));
}

void KeyUpMessage(uint8_t virtualKey, intptr_t lParam) {
  if (virtualKey == VK_SHIFT) gShiftDown = 0;
  // After any release, a held Ctrl and Alt pair must be shown to mean AltGr again by another
  // character.
  gAltGrFlag = 0;
  ClearKeyRepeat();
  int32_t key = TranslateKeyDown(virtualKey, false);
  // Unlike on a key-down, 0 goes on here: no character message follows a release, so the character
  // is derived from the virtual key.
  if (key >= 0) {
    if (key == 0) key = MacRomanOfWindowsLatin(virtualKey);
    if ((key & 0xFF00) == 0) key |= static_cast<int32_t>(KeyCodeOfMessage(lParam) << 8);
    PostEvent(keyUp, static_cast<uint32_t>(key));
  }
  // A further key-up carries the bare virtual key. For Ctrl and Alt it is the only one, their
  // translation being negative.
  if (virtualKey != 0) PostEvent(keyUp, virtualKey);
  // The system's screenshot goes to the clipboard; the scrap must not
  // put its own text back over it.
  if (virtualKey == VK_SNAPSHOT) ZeroScrap();
}

uint32_t CharacterMessage(char16_t character, uint32_t keyCode) {
  // The UTF-16 unit fills the high half, the key code bits 8-15 and the Mac Roman character bits
  // 0-7: 'e' with key code 0x0E gives 0x00650E65.
  return (uint32_t{character} << 16) | (keyCode << 8) | MacRomanOfUtf16(character);
}

void CharMessage(char16_t character, intptr_t lParam, bool* callDefault) {
  *callDefault = false;
  const bool altGr = IsAltGrDown();
  // Ctrl keys come from the key-down translation.
  if (gCtrlDown && !altGr && !gAltDown) return;
  // A character that arrives while Ctrl and Alt are held shows that they stand for AltGr. Until
  // the next key-up or the release of either key, GetModifierKeys then reports neither.
  if (altGr || (gCtrlDown && gAltDown)) gAltGrFlag = 1;
  PostKeyDown(CharacterMessage(character, KeyCodeOfMessage(lParam)));
}

bool SysCharMessage(char16_t character) {
  Rect title;
  // Alt with a menu's letter is played as a click in the middle of the menu's title, so it takes
  // the same path as the mouse. A title reaching from 10 to 50 across is clicked at 30.
  if (character < 0x100 && FindMenuByMnemonic(static_cast<char>(character), &title)) {
    const Point saved = gGlobalMouse;
    gGlobalMouse = Point{static_cast<int16_t>((title.top + title.bottom) / 2),
                         static_cast<int16_t>((title.left + title.right) / 2)};
    PostEvent(mouseDown, 0);
    PostEvent(mouseUp, 0);
    // The pointer itself has not moved; the borrowed position lasts just for the two posts.
    gGlobalMouse = saved;
    return true;
  }
  // toupper is asked only about ASCII; other characters become 0 and match no letter.
  const int upper = character < 0x80 ? std::toupper(character) : 0;
  for (const AltLetter& letter : kAltLetters) {
    if (letter.letter != upper) continue;
    // Carries a key code but no character: 'd' posts 0x0200.
    PostKeyDown(uint32_t{letter.keyCode} << 8);
    return true;
  }
  return false;
}

void CompositionResult(PlatformWindow window) {
  char16_t units[256];
  int32_t count = PlatformWindowSystem()->TakeCompositionResult(window, units, 256);
  if (count <= 0) return;
  // Keeps the loops below within the buffer, should a larger count come back.
  if (count > 256) count = 256;
  // Composed characters are typed once each: two equal ones in a row are
  // not the key repeating.
  auto post = [](uint32_t message) {
    ClearKeyRepeat();
    PostKeyDown(message);
  };
  // Shift-JIS text is typed byte by byte, so a two-byte character makes two key-downs. At two
  // bytes a unit, 512 bytes hold all 256 units.
  if (!gUnicodeAvailable && InterfaceTextIsShiftJis()) {
    uint8_t bytes[512];
    const int32_t length = ShiftJisOfUtf16(units, count, bytes, sizeof bytes);
    for (int32_t i = 0; i < length; ++i) post(bytes[i]);
  } else {
    for (int32_t i = 0; i < count; ++i) post(CharacterMessage(units[i], 0));
  }
  // Keeps the next typed character from passing for a repeat of the last composed one.
  ClearKeyRepeat();
}

void VemoMessage(PlatformWindow window, uint32_t request, uint32_t parameter, bool* callDefault) {
  *callDefault = false;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  // While there is no frame window, the receiving window stands in for it.
  const PlatformWindow target = gFrameWindow ? gFrameWindow : window;
  switch (request) {
    case kVemoActivate:
      system->RestoreWindow(target);
      system->SetForegroundWindow(target);
      break;
    case kVemoOpen:
    case kVemoPrint:
      ReceiveHandOver(request, parameter);
      break;
    default:
      AlertPrintf("Mauvais message Vemo");
      *callDefault = true;
      break;
  }
}

// The return value tells whether the message was dealt with here; false leaves it to the window's
// own procedure. For a handled message, callDefault tells whether the default procedure still
// supplies the result. Both are needed, since several cases act on a message and yet let the
// default run.
bool CommonMessage(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                   bool* callDefault, intptr_t* result) {
  *result = 0;
  // Plug-ins are asked before anything else and can take any message, with a result of their own.
  if (gWindowLayerHooks.PlugInMessage(window, message, wParam, lParam, result)) {
    *callDefault = false;
    return true;
  }
  *callDefault = true;
  // Registered numbers are known only at run time, so they are compared here and not in the
  // switch. The test for 0 keeps an unregistered wheel message from matching message 0.
  if (gWheelSettings.message != 0 && message == gWheelSettings.message) {
    if (gApplicationActive)
      AccumulateWheel(static_cast<int32_t>(static_cast<intptr_t>(wParam)), gWheelSettings.linesPerNotch);
    *callDefault = false;
    return true;
  }
  if (message == VemoMessageNumber()) {
    VemoMessage(window, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), callDefault);
    return true;
  }
  const bool active = gApplicationActive != 0;
  switch (message) {
    case WM_DESTROY:
      if (!IsMainWindow(window)) return false;
      // Window 0 addresses the program as a whole: DispatchPlatformMessage turns this message into
      // the quit flag.
      Post(0, WM_QUIT);
      SetQuitFlag();
      *callDefault = false;
      return true;
    case WM_CLOSE:
      if (!IsMainWindow(window)) return false;
      // On a refusal the flag stays as it was and the message still counts as handled, so the
      // program runs on.
      if (gWindowLayerHooks.PrepareToQuit()) SetQuitFlag();
      *callDefault = false;
      return true;
    case WM_ENDSESSION:
      // Any other value means that the session is not ending after all.
      if (wParam != 1) return false;
      SetQuitFlag();
      return true;
    case WM_QUERYENDSESSION:
      if (!IsMainWindow(window)) return false;
      PlatformWindowSystem()->SetFocus(window);
      *result = gWindowLayerHooks.PrepareToQuit() ? 1 : 0;
      *callDefault = false;
      return true;
    case WM_QUIT:
      if (!IsMainWindow(window)) return false;
      SetQuitFlag();
      return true;
    case WM_NCMOUSEMOVE:
      // Outside the client area the position comes in screen coordinates and wParam holds no
      // button flags, hence false and the flags of the present state.
      MouseMoved(false, window, LowWord(lParam), HighWord(lParam), FlagsOfState());
      gCursorNeedsUpdate = 1;
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      KeyDownMessage(window, static_cast<uint8_t>(wParam), lParam, callDefault);
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      KeyUpMessage(static_cast<uint8_t>(wParam), lParam);
      return true;
    case WM_CHAR:
      CharMessage(static_cast<char16_t>(wParam), lParam, callDefault);
      return true;
    case WM_SYSCHAR:
      if (!SysCharMessage(static_cast<char16_t>(wParam))) return false;
      *callDefault = false;
      return true;
    // Composed text is typed from the composition result; taking these characters as well would
    // type it twice.
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_CHAR:
      *callDefault = false;
      return true;
    case WM_IME_COMPOSITION:
      // Intermediate steps of a composition type nothing.
      if (!(lParam & GCS_RESULTSTR)) return false;
      CompositionResult(window);
      *callDefault = false;
      return true;
    case WM_IME_ENDCOMPOSITION:
      // Picks up a result that is still waiting when the composition ends; an empty one posts
      // nothing.
      CompositionResult(window);
      *callDefault = false;
      return true;
    case WM_MOUSEMOVE:
      // While the program is inactive, the pointer is followed but no button events are posted.
      if (active)
        MouseMoved(true, window, LowWord(lParam), HighWord(lParam), static_cast<uint32_t>(wParam));
      else
        SetGlobalMouse(true, window, LowWord(lParam), HighWord(lParam));
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // While inactive, a click is handled just for the main window; other windows leave it to
      // their own procedure.
      if (!active && !IsMainWindow(window)) return false;
      const int16_t bit = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? 0x1
                          : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? 0x2
                                                                                   : 0x4;
      const bool down =
          message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
      ButtonMessage(window, bit, down, wParam, lParam);
      return true;
    }
    case WM_MOUSEWHEEL:
      if (!active) return false;
      // Until a whole notch has gathered, the message is handled but still goes to the default.
      if (AccumulateWheel(HighWord(static_cast<intptr_t>(wParam)), SystemWheelLines()))
        *callDefault = false;
      return true;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<const PlatformDropList*>(wParam));
      *callDefault = false;
      return true;
    default:
      return false;
  }
}

// Does nothing and returns 0, so a message passed to the default ends here.
intptr_t DefaultWindowProc(PlatformWindow, uint32_t, uintptr_t, intptr_t) { return 0; }

// Activation of the frame (and of document windows without the MDI switch).
void ActivateMessage(PlatformWindow window, uintptr_t wParam) {
  // Releases that went to another program were not seen, so no button or modifier may still count
  // as held.
  gMouseButtonState = 0;
  ClearKeyRepeat();
  gCtrlDown = 0;
  gAltDown = 0;
  if ((wParam & 0xFFFF) == WA_INACTIVE) {
    // The scrap goes out before the suspend event is posted, and on the way back the clipboard
    // comes in before the resume event. Whoever takes either event finds the exchange done.
    ExportScrapToClipboard();
    PostEvent(osEvt, 0x01000000);  // suspend
    gApplicationActive = 0;
  } else {
    ImportClipboardToScrap();
    PostEvent(osEvt, 0x01000001);  // resume
    PlatformWindowSystem()->SetFocus(window);
    gApplicationActive = 1;
  }
}

// Runs the shared handling; tells whether the window procedure is done and
// with which result.
bool Common(PlatformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam,
            intptr_t* result) {
  bool callDefault = true;
  if (!CommonMessage(window, message, wParam, lParam, &callDefault, result)) return false;
  // Replaces whatever result the shared handling left.
  if (callDefault) *result = DefaultWindowProc(window, message, wParam, lParam);
  return true;
}

}  // namespace

// The entry for callers outside the window procedures, such as the hand-over from a second start.
// The message's result is dropped, and callDefault may be null.
bool HandleCommonMessage(PlatformWindow window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, bool* callDefault) {
  intptr_t result = 0;
  bool flag = true;
  const bool handled = CommonMessage(window, message, wParam, lParam, &flag, &result);
  if (callDefault) *callDefault = flag;
  return handled;
}

// Returns a negative number for Ctrl or Alt, 0 for a key without a translation, and otherwise the
// event message. It also keeps gCtrlDown and gAltDown, so it has to run for releases as well as
// presses.
int32_t TranslateKeyDown(uint8_t virtualKey, bool down) {
  if (virtualKey == VK_CONTROL) {
    gCtrlDown = down ? 1 : 0;
    return kModifierOnly;
  }
  if (virtualKey == VK_MENU) {
    gAltDown = down ? 1 : 0;
    return kModifierOnly;
  }
  for (const FixedKey& key : kFixedKeys)
    if (key.virtualKey == virtualKey) return static_cast<int32_t>(key.message);
  const int32_t character = CtrlCharacter(virtualKey);
  // The character goes in both halves and bits 8-15 stay empty, which tells the callers to fill in
  // the key code.
  return (character << 16) | character;
}

bool IsMainWindow(PlatformWindow window) {
  // With a frame window, it and the menu bar window are the main ones. The test for 0 keeps a null
  // window from matching a menu bar that does not exist.
  if (gFrameWindow) return window == gFrameWindow || (window != 0 && window == gMenuBarWindow);
  WindowPtr first = gWindowLayerHooks.FirstWindow();
  WindowPtr self = nullptr;
  for (WindowPtr w = first; w; w = gWindowLayerHooks.NextWindow(w))
    if (gWindowLayerHooks.NativeWindow(w) == window) self = w;
  // Without a frame window, the main window is the last visible one. A floating window is judged
  // as if it were the first window in the list.
  if (self && gWindowLayerHooks.IsFloatingWindow(self)) self = first;
  if (!self || !gWindowLayerHooks.IsWindowVisible(self)) return false;
  // Another visible window means that closing this one does not end the program.
  for (WindowPtr w = first; w; w = gWindowLayerHooks.NextWindow(w))
    if (w != self && gWindowLayerHooks.IsWindowVisible(w)) return false;
  return true;
}

bool FindMenuByMnemonic(char character, Rect* title) {
  // Clearing bit 0x20 makes a small letter a capital, 'f' (0x66) to 'F' (0x46), so mnemonics have
  // to be stored as capitals to match.
  const char wanted = static_cast<char>(character & ~0x20);
  MenuBarTitle menu;
  // Ends at the first index without a title; the bound keeps the 16-bit index from overflowing.
  for (int16_t index = 0; index < 0x7FFF && gWindowLayerHooks.MenuTitle(index, &menu); ++index) {
    if (menu.off || menu.mnemonic != wanted) continue;
    if (title) *title = menu.title;
    return true;
  }
  return false;
}

int16_t MouseMoved(bool client, PlatformWindow window, int32_t h, int32_t v, uint32_t flags) {
  // The position comes first, so that it is already the new one when SyncButtons posts its events.
  SetGlobalMouse(client, window, h, v);
  SyncButtons(flags);
  return gMouseButtonState;
}

void DropFiles(const PlatformDropList* drop) {
  if (!drop || drop->count <= 0 || !drop->paths) return;
  for (int32_t i = 0; i < drop->count; ++i) {
    const char* path = drop->paths[i];
    if (!path || !*path) continue;
    // Longer than a folder path can be: no window or request could hold it.
    size_t length = 0;
    while (path[length] && length <= kMaxFolderPath) ++length;
    // The count stops one past the limit, so an overlong path is not read to its end.
    if (length > kMaxFolderPath) {
      LogPrintf(1, "DropFiles: path too long, ignored");
      continue;
    }
    WindowPtr window = nullptr;
    // Copied afresh for each file, because the point is converted to the window's coordinates
    // below.
    Point where = gGlobalMouse;
    const int16_t part = gWindowLayerHooks.FindWindow(where, &window);
    if (part > 2 && window) {
      if (WindowDropProc take = gWindowLayerHooks.DropProcedure(window)) {
        gWindowLayerHooks.OffsetPointToWindow(part, &where, window);
        // A result of 0 means the window took the file. Any other result falls through to the
        // request to open it as a document.
        if (take(window, where, path, 0) == 0) continue;
      }
    }
    if (gOpenDroppedFiles) PostDocumentRequest(path, kAEOpenDocuments);
  }
}

void InitWheelMessages(uint32_t* wheelMessage, uint8_t* supported, int32_t* linesPerNotch) {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  // No old wheel driver window exists here: the messages are registered
  // for whoever sends them, and the lines are the driver's default.
  *wheelMessage = system->RegisterWindowMessage("MSWHEEL_ROLLMSG");
  system->RegisterWindowMessage("MSH_WHEELSUPPORT_MSG");
  system->RegisterWindowMessage("MSH_SCROLL_LINES_MSG");
  *supported = 0;
  *linesPerNotch = 3;
}

void InitMouseSupport() {
  int32_t width = 0, height = 0;
  PlatformWindowSystem()->CursorSize(&width, &height);
  // The cursor size is at least 16 by 16, even if the system reports less or nothing.
  gCursorWidth = Clamp16(width < 16 ? 16 : width);
  gCursorHeight = Clamp16(height < 16 ? 16 : height);
  InitWheelMessages(&gWheelSettings.message, &gWheelSettings.supported,
                    &gWheelSettings.linesPerNotch);
  if (gWheelSettings.linesPerNotch < 0) gWheelSettings.linesPerNotch = 15;
  gWheelAccumulator = 0;
  gMouseButtonState = 0;
  gGlobalMouse = Point{0, 0};
}

// Limits the pointer to bounds, given in toolbox units of the frame window, or frees it when
// bounds is null. The mouse is captured for the window in both cases.
void ConfineCursor(PlatformWindow window, const Rect* bounds) {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  if (bounds) {
    const int32_t scale = ScreenDivisor();
    // The reverse of SetGlobalMouse: units are multiplied to pixels before the move to screen
    // coordinates. With a divisor of 2, a left edge of 10 becomes 20.
    int32_t left = bounds->left * scale, top = bounds->top * scale;
    int32_t right = bounds->right * scale, bottom = bounds->bottom * scale;
    const PlatformWindow frame = gFrameWindow ? gFrameWindow : window;
    system->ClientToScreen(frame, &left, &top);
    system->ClientToScreen(frame, &right, &bottom);
    const int32_t clip[4] = {left, top, right, bottom};
    system->ClipCursor(clip);
  } else {
    system->ClipCursor(nullptr);
  }
  system->CaptureMouse(window);
}

intptr_t FrameWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) {
  intptr_t result = 0;
  if (Common(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    // Reached when CommonMessage did not see this as the main window, for example while
    // gFrameWindow names another window; the cases for closing and ending the session below are
    // the same kind of fallback.
    case WM_DESTROY:
      Post(0, WM_QUIT);
      SetQuitFlag();
      return 0;
    case WM_MOVE:
      ClearKeyRepeat();
      return 0;
    case WM_SIZE: {
      ClearKeyRepeat();
      const int32_t divisor = ScreenDivisor();
      // Width and height are masked as unsigned, unlike positions, so a size above 32767 does not
      // turn negative. 1600 by 1200 pixels with a divisor of 2 gives a port of 800 by 600.
      gWindowLayerHooks.ResizeScreenPort(Clamp16((lParam & 0xFFFF) / divisor),
                                         Clamp16(((lParam >> 16) & 0xFFFF) / divisor), 0);
      return 0;
    }
    case WM_ACTIVATE:
      ActivateMessage(window, wParam);
      return 0;
    case WM_PAINT:
      gWindowLayerHooks.PaintWindow(window, kFrameWindowClass);
      return 0;
    case WM_CLOSE:
      if (gWindowLayerHooks.PrepareToQuit()) SetQuitFlag();
      return DefaultWindowProc(window, message, wParam, lParam);
    case WM_QUERYENDSESSION:
      PlatformWindowSystem()->SetFocus(window);
      return gWindowLayerHooks.PrepareToQuit() ? 1 : 0;
    case WM_QUIT:
      SetQuitFlag();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, which leaves all drawing to WM_PAINT.
      return 1;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const int16_t code = LowWord(static_cast<intptr_t>(wParam));
      const int16_t position = HighWord(static_cast<intptr_t>(wParam));
      int16_t part = code;
      int32_t amount = position;
      // Lines and pages become a part with a step of -1 or 1. A thumb drag passes its position as
      // the amount, and other codes go on unchanged with theirs.
      switch (code) {
        case 0: part = 0, amount = -1; break;  // line up
        case 1: part = 0, amount = 1; break;   // line down
        case 2: part = 1, amount = -1; break;  // page up
        case 3: part = 1, amount = 1; break;   // page down
        case 5: part = 2; break;               // thumb track
        default: break;
      }
      gWindowLayerHooks.ScrollFrameByScrollBar(message == WM_HSCROLL, part, amount);
      return 0;
    }
    default:
      return DefaultWindowProc(window, message, wParam, lParam);
  }
}

intptr_t MenuBarWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  intptr_t result = 0;
  if (Common(window, message, wParam, lParam, &result)) return result;
  if (message == WM_PAINT) {
    gWindowLayerHooks.PaintWindow(window, kMenuBarWindowClass);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefaultWindowProc(window, message, wParam, lParam);
}

intptr_t GrowChildWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  intptr_t result = 0;
  if (Common(window, message, wParam, lParam, &result)) return result;
  if (message == WM_PAINT) return 0;  // validated, nothing to draw
  return DefaultWindowProc(window, message, wParam, lParam);
}

intptr_t DocumentWindowProc(PlatformWindow window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  intptr_t result = 0;
  if (Common(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_ACTIVATE:
      // With the MDI switch, activation is the frame window's business; handling it here too would
      // exchange the scrap and post the events for each document window.
      if (gMdiSwitch) return DefaultWindowProc(window, message, wParam, lParam);
      ActivateMessage(window, wParam);
      return 0;
    case WM_PAINT:
      gWindowLayerHooks.PaintWindow(window, kDocumentWindowClass);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefaultWindowProc(window, message, wParam, lParam);
  }
}

// Runs the window procedure that belongs to the class of the message's window. A null message, a
// window without a class or an unknown class gives 0 and nothing is run.
intptr_t DispatchPlatformMessage(const PlatformMessage* message) {
  if (!message) return 0;
  if (message->window == 0) {
    // Without a window, a quit is the one message that has an effect.
    if (message->message == WM_QUIT) SetQuitFlag();
    return 0;
  }
  const char* className = PlatformWindowSystem()->WindowClass(message->window);
  if (!className) return 0;
  using WindowProc = intptr_t (*)(PlatformWindow, uint32_t, uintptr_t, intptr_t);
  struct ClassProc {
    const char* name;
    WindowProc proc;
  };
  static const ClassProc kClasses[] = {
      {kFrameWindowClass, FrameWindowProc},
      {kMenuBarWindowClass, MenuBarWindowProc},
      {kGrowChildWindowClass, GrowChildWindowProc},
      {kDocumentWindowClass, DocumentWindowProc},
  };
  // Compared by content, since the platform may return a class name at another address.
  for (const ClassProc& entry : kClasses)
    if (std::strcmp(entry.name, className) == 0)
      return entry.proc(message->window, message->message, message->wParam, message->lParam);
  return 0;
}
