// Headless stand-ins of the window layer for the message handling: no
// windows and no menus, nothing drawn, a scrap of plain text and typed
// entries that stay in the process, and an application that always agrees
// to quit.
#include <cstring>
#include <map>
#include <string>

#include "platform/process.h"
#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/window_layer.h"

PlatformWindow gFrameWindow = 0;
PlatformWindow gMenuBarWindow = 0;
uint8_t gMdiSwitch = 1;
uint8_t gOpenDroppedFiles = 1;
int16_t gCursorWidth = 16;
int16_t gCursorHeight = 16;
uint8_t gCursorNeedsUpdate = 0;

namespace {

std::string gScrapText;
// The typed entries, by type: only this process reads them.
std::map<uint32_t, std::string> gScrapEntries;

PlatformWindow NoNativeWindow(WindowPtr) { return 0; }
bool NotVisible(WindowPtr) { return false; }
bool NotFloating(WindowPtr) { return false; }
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

}  // namespace

WindowLayerHooks gWindowLayerHooks = {
    NoNativeWindow, NotVisible,    NotFloating,    NoWindowAt,     SamePoint,
    NoDropProcedure, NoPlugIn,     NoMenuTitle,    NoWheelTarget,  NoFrameScroll,
    NoCursor,       NoScreenPort,  NothingToFlush, NothingToPaint, UnitScale,
    AgreeToQuit,    EndProcess,
};

int32_t ScreenDivisor() {
  const int32_t scale = gWindowLayerHooks.PixelScale();
  return scale <= 0 ? 1 : scale;
}

void ZeroScrap() {
  gScrapText.clear();
  gScrapEntries.clear();
}

OSErr PutScrap(int32_t length, uint32_t type, const void* data) {
  if (length < 0 || (length > 0 && !data)) return paramErr;
  gScrapEntries[type].assign(static_cast<const char*>(data), static_cast<size_t>(length));
  return noErr;
}

int32_t GetScrap(Handle destination, uint32_t type, int32_t* offset) {
  if (offset) *offset = 0;
  const auto entry = gScrapEntries.find(type);
  if (entry == gScrapEntries.end()) return noTypeErr;
  const int32_t length = static_cast<int32_t>(entry->second.size());
  if (destination) {
    SetHandleSizeGuarded(destination, length);
    if (MemError() != noErr) return MemError();
    if (length > 0) std::memcpy(*destination, entry->second.data(), static_cast<size_t>(length));
  }
  return length;
}

void PutScrapText(const char* text) { gScrapText = text ? text : ""; }

const char* GetScrapText() { return gScrapText.c_str(); }

void ExportScrapToClipboard() {
  if (!gScrapText.empty()) PlatformWindowSystem()->SetClipboardText(gScrapText.c_str());
}

void ImportClipboardToScrap() {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  const size_t length = system->GetClipboardText(nullptr, 0);
  if (length == 0) return;
  std::string text(length + 1, '\0');
  system->GetClipboardText(&text[0], text.size());
  text.resize(length);
  gScrapText = text;
}
