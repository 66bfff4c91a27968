#include "app/shell/shutdown.h"

#include "app/preferences/preferences.h"
#include "app/preferences/recent_files.h"
#include "app/shell/document_window.h"
#include "app/shell/stand_ins.h"
#include "pdfcapture/capture.h"
#include "platform/process.h"

namespace {

// The steps both ways of quitting share; false when a close was cancelled.
bool RunQuitSteps() {
  // Written first, so that the documents open now come back next time even
  // when a close is cancelled below.
  SaveAutoLoadList();
  if (!CloseAllDocuments()) return false;
  // The learned glyph cache goes at quit when the preferences ask so.
  if (ExportGlyphCacheAtQuit()) ClearGlyphBase();
  SaveRecentFiles();
  SavePreferences();
  CloseMixerWindow();
  CloseKaraokeWindow();
  CloseVirtualKeyboardWindow();
  CloseAnnotationPalette();
  FreeProgramFontClassLists();
  return true;
}

}  // namespace

OSErr HandleQuitEvent(Handle, void*, intptr_t) {
  if (!RunQuitSteps()) return kQuitCancelled;
  PlatformExit(0);
}

bool PrepareToQuit() { return RunQuitSteps(); }

bool CloseAllDocuments() {
  ClearHotTrackItem();
  DocumentWindowFrame* window = FindFirstDocumentWindow();
  while (window) {
    // Taken before the close, which takes the window out of the list.
    DocumentWindowFrame* next = NextDocumentWindow(window);
    DocumentWindow* doc = GetDocumentOfWindow(window);
    if (doc && !CloseDocumentWindow(doc)) return false;
    window = next;
  }
  return true;
}
