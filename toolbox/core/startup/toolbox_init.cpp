// The toolbox initialisation.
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

bool SendToFrame(uint32_t request, uint32_t parameter) {
  PlatformMessage message = {gFrameWindow, VemoMessageNumber(), request,
                             static_cast<intptr_t>(parameter)};
  return PlatformWindowSystem()->PostMessage(&message);
}

// The hook is looked up when the exit routine runs, so an entry replaced after registration is the
// one called.
void ShutdownWindowsAtExit() { gWindowLayerHooks.ShutdownWindows(); }

// A system cursor travels inside an ordinary Cursor: the two halves of the mark fill the first
// data words and mask[1] holds the number.
void MarkSystemCursor(Cursor* cursor, uint16_t number) {
  std::memset(cursor, 0, sizeof *cursor);
  cursor->data[0] = static_cast<uint16_t>(kSystemCursorMark >> 16);
  cursor->data[1] = static_cast<uint16_t>(kSystemCursorMark & 0xFFFF);
  cursor->mask[0] = 0;
  cursor->mask[1] = number;
}

// A 'CURS' resource: 16 image rows, 16 mask rows, the hot spot, big-endian.
bool CursorFromResource(Handle h, Cursor* cursor) {
  if (!h || !*h) return false;
  const Size size = GetHandleSize(h);
  ByteReader reader(reinterpret_cast<const uint8_t*>(*h), size > 0 ? static_cast<size_t>(size) : 0);
  // The rows go into a local first, so a resource shorter than the 68 bytes read here leaves the
  // caller's cursor untouched.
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
  // A non-zero number from the hook wins; 0 means trying 'CURS' resource 0, and system cursor 0
  // stands in when that cannot be read.
  int16_t number = gWindowLayerHooks.MapCursorKind(0);
  if (number != 0) {
    MarkSystemCursor(&cursor, static_cast<uint16_t>(number));
  } else if (!CursorFromResource(GetResource(FourCharCode("CURS"), 0), &cursor)) {
    MarkSystemCursor(&cursor, 0);
  }
  gWindowLayerHooks.SetCursor(&cursor);
}

[[noreturn]] void EndForMissingResources(const char* text) {
  AlertPrintf("%s", text);
  // Without its resources the layer cannot run: a failure, whatever the
  // user answered.
  PlatformExit(1);
}

}  // namespace

// A repeated call runs the set-up again, but the exit routines are registered on the first call
// only, or they would pile up.
void InitToolbox(int16_t showCommand) {
  const bool first = ++gToolboxInitCount == 1;
  if (first) {
    PlatformAtExit(ShowStartupMessages);
    PlatformAtExit(MakeToolboxFolderCurrent);
  }

  FindToolboxFolder();
  InitSymbolFontOffset();
  gFontSmoothing = gWindowLayerHooks.FontSmoothingEnabled() ? 1 : 0;
  gWindowLayerHooks.ResetHiddenCursor();

  gWindowLayerHooks.InitGraphicsGlobals();
  gWindowLayerHooks.InstallMousePositionProc();
  gRandomSeed = 1;
  gBeepSwitch = 1;

  if (OpenResFile("WInit.rsr") < 0) EndForMissingResources("Le fichier 'Winit.rsr' est introuvable.");
  // The result is ignored: unlike WInit.rsr, this file may be absent.
  OpenResFile("WAdd.rsr");
  if (!gWindowLayerHooks.CheckStandardPalette())
    EndForMissingResources("VEMO resources are not up to date. Missing standard palette.");

  if (gWindowLayerHooks.InitWindowClasses(showCommand) && gFrameWindow) {
    const char* commandLine = GetStartupCommandLine();
    if (commandLine && commandLine[0]) {
      // The same hand-over file that a second instance would write is used here, with its number
      // posted to this process's own frame window. Clearing the command line afterwards keeps a
      // repeated call from opening the document again.
      HandOverCommandLine(commandLine, SendToFrame);
      ClearStartupCommandLine();
    }
  }
  PumpMessages(false);

  if (gLanguageResFile < 0) {
    gLanguageFlag = -1;  // (re)open it even after a failed attempt
    OpenLanguageResFile(0);
  }

  gWindowLayerHooks.LoadThemes();
  LoadKeyboardLayout();
  SetArrowCursor();

  // Registered this late, the shutdown is not run from here when missing resources end the first
  // call early.
  if (first) PlatformAtExit(ShutdownWindowsAtExit);
  MeasureProcessorSpeed();
}
