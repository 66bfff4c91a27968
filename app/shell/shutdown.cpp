#include "app/shell/shutdown.h"

#include "app/shell/preference_hooks.h"
#include "pdfcapture/capture.h"
#include "platform/process.h"

namespace {

void Nothing() {}
WindowPtr NoWindow() { return nullptr; }
WindowPtr NoNextWindow(WindowPtr) { return nullptr; }
bool Closed(WindowPtr) { return true; }
void DeleteLearnedGlyphBase() { ClearGlyphBase(); }

// The steps both ways of quitting share; false when a close was cancelled.
bool RunQuitSteps() {
  // Written first, so that the documents open now come back next time even
  // when a close is cancelled below.
  gShutdownServices.SaveAutoLoadList();
  if (!CloseAllDocuments()) return false;
  if (gShellPreferenceHooks.ExportGlyphCacheAtQuit()) gShutdownServices.ExportGlyphBaseBitmaps();
  gShutdownServices.SaveRecentFiles();
  gShellPreferenceHooks.SavePreferences();
  gShutdownServices.CloseMixerWindow();
  gShutdownServices.CloseKaraokeWindow();
  gShutdownServices.CloseVirtualKeyboardWindow();
  gShutdownServices.CloseAnnotationPalette();
  FreeProgramFontClassLists();
  return true;
}

}  // namespace

ShutdownServices gShutdownServices = {
    Nothing, Nothing, DeleteLearnedGlyphBase, Nothing, NoWindow, NoNextWindow,
    Closed,  Nothing, Nothing,                Nothing, Nothing,
};

OSErr HandleQuitEvent(Handle, void*, intptr_t) {
  if (!RunQuitSteps()) return kQuitCancelled;
  PlatformExit(0);
}

bool PrepareToQuit() { return RunQuitSteps(); }

bool CloseAllDocuments() {
  gShutdownServices.ClearHotTrackItem();
  WindowPtr window = gShutdownServices.FindFirstDocumentWindow();
  while (window) {
    // Taken before the close, which takes the window out of the list.
    WindowPtr next = gShutdownServices.NextDocumentWindow(window);
    if (!gShutdownServices.CloseDocumentWindow(window)) return false;
    window = next;
  }
  return true;
}
