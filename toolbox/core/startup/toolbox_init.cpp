// The toolbox initialisation, and the headless stand-ins of the services it
// asks of the graphics, the window layer and the appearance until those
// install their own.
#include "toolbox/core/toolbox_init.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/window_system_table.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

int32_t gToolboxInitCount = 0;
uint8_t gFontSmoothing = 0;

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
  gToolboxInitHooks.ScreenSize(&width, &height);
  const int32_t divisor = ScreenDivisor();
  if (!StartUsageStatistics(&frame, &maximised) || maximised || frame.right <= frame.left ||
      frame.bottom <= frame.top) {
    frame = Rect{0, 0, static_cast<int16_t>(height / divisor), static_cast<int16_t>(width / divisor)};
  }
  gFrameWindow = PlatformWindowSystem()->CreateWindow(
      kFrameWindowClass, 0, frame.left * divisor, frame.top * divisor,
      (frame.right - frame.left) * divisor, (frame.bottom - frame.top) * divisor, true);
  return gFrameWindow != 0;
}

// The frame's placement as the headless window system holds it.
void HeadlessShutdownWindows() {
  if (!gFrameWindow) return;
  int32_t width = 0, height = 0;
  gToolboxInitHooks.ScreenSize(&width, &height);
  const int32_t divisor = ScreenDivisor();
  Rect frame = {0, 0, static_cast<int16_t>(height / divisor), static_cast<int16_t>(width / divisor)};
  int32_t x = 0, y = 0;
  PlatformWindowSystem()->ClientToScreen(gFrameWindow, &x, &y);
  if (x != 0 || y != 0) {
    frame.left = static_cast<int16_t>(x / divisor);
    frame.top = static_cast<int16_t>(y / divisor);
  }
  SaveUsageStatistics(&frame, false);
  PlatformWindowSystem()->DestroyWindow(gFrameWindow);
  gFrameWindow = 0;
}

void NoMenuBar() {}
void NoThemes() {}
int16_t NoSystemCursor(int16_t) { return 0; }
void NoCursor(const Cursor*) {}

void HeadlessScreen(int32_t* width, int32_t* height) {
  *width = kHeadlessScreenWidth;
  *height = kHeadlessScreenHeight;
}

uint32_t DefaultCaretBlink() { return kDefaultCaretBlinkMilliseconds; }

bool SendToFrame(uint32_t request, uint32_t parameter) {
  PlatformMessage message = {gFrameWindow, VemoMessageNumber(), request,
                             static_cast<intptr_t>(parameter)};
  return PlatformWindowSystem()->PostMessage(&message);
}

void ShutdownWindowsAtExit() { gToolboxInitHooks.ShutdownWindows(); }

void MarkSystemCursor(Cursor* cursor, uint16_t number) {
  std::memset(cursor, 0, sizeof *cursor);
  cursor->data[0] = static_cast<uint16_t>(kSystemCursorMark >> 16);
  cursor->data[1] = static_cast<uint16_t>(kSystemCursorMark & 0xFFFF);
  cursor->data[2] = number;
}

// A 'CURS' resource: 16 image rows, 16 mask rows, the hot spot, big-endian.
bool CursorFromResource(Handle h, Cursor* cursor) {
  if (!h || !*h) return false;
  const Size size = GetHandleSize(h);
  ByteReader reader(reinterpret_cast<const uint8_t*>(*h), size > 0 ? static_cast<size_t>(size) : 0);
  Cursor read;
  for (uint16_t& row : read.data) row = reader.U16BE();
  for (uint16_t& row : read.mask) row = reader.U16BE();
  read.hotSpot.v = reader.I16BE();
  read.hotSpot.h = reader.I16BE();
  if (!reader.ok()) return false;
  *cursor = read;
  return true;
}

void SetArrowCursor() {
  Cursor cursor;
  int16_t number = gToolboxInitHooks.MapCursorKind(0);
  if (number != 0) {
    MarkSystemCursor(&cursor, static_cast<uint16_t>(number));
  } else if (!CursorFromResource(GetResource(FourCharCode("CURS"), 0), &cursor)) {
    MarkSystemCursor(&cursor, 0);
  }
  gToolboxInitHooks.SetCursor(&cursor);
}

[[noreturn]] void EndForMissingResources(const char* text) {
  AlertPrintf("%s", text);
  // Without its resources the layer cannot run: a failure, whatever the
  // user answered.
  PlatformExit(1);
}

}  // namespace

ToolboxInitHooks gToolboxInitHooks = {
    NoGraphicsGlobals,   PaletteResourcePresent, NoMouseProc,   SmoothFonts,
    NoHiddenCursor,      HeadlessWindowClasses,  HeadlessShutdownWindows,
    NoMenuBar,           NoThemes,               NoSystemCursor, NoCursor,
    HeadlessScreen,      DefaultCaretBlink,
};

void InitToolbox(int16_t showCommand) {
  const bool first = ++gToolboxInitCount == 1;
  if (first) {
    PlatformAtExit(ShowStartupMessages);
    PlatformAtExit(MakeToolboxFolderCurrent);
  }

  FindToolboxFolder();
  InitSymbolFontOffset();
  gFontSmoothing = gToolboxInitHooks.FontSmoothingEnabled() ? 1 : 0;
  gToolboxInitHooks.ResetHiddenCursor();

  gToolboxInitHooks.InitGraphicsGlobals();
  gToolboxInitHooks.InstallMousePositionProc();
  gRandomSeed = 1;
  gBeepSwitch = 1;

  if (OpenResFile("WInit.rsr") < 0) EndForMissingResources("Le fichier 'Winit.rsr' est introuvable.");
  OpenResFile("WAdd.rsr");
  if (!gToolboxInitHooks.CheckStandardPalette())
    EndForMissingResources("VEMO resources are not up to date. Missing standard palette.");

  if (gToolboxInitHooks.InitWindowClasses(showCommand) && gFrameWindow) {
    const char* commandLine = GetStartupCommandLine();
    if (commandLine && commandLine[0]) {
      HandOverCommandLine(commandLine, SendToFrame);
      ClearStartupCommandLine();
    }
  }
  PumpMessages(false);

  if (gLanguageResFile < 0) {
    gLanguageFlag = -1;  // (re)open it even after a failed attempt
    OpenLanguageResFile(0);
  }

  gToolboxInitHooks.LoadThemes();
  LoadKeyboardLayout();
  SetArrowCursor();

  if (first) PlatformAtExit(ShutdownWindowsAtExit);
  MeasureProcessorSpeed();
}
