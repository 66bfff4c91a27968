// The orderly end of the application: the quit event, the quit steps that
// the Quit command, the update installation and the system's request to
// close go through, and the closing of every document window.
#pragma once

#include <cstdint>

#include "toolbox/core/events.h"
#include "toolbox/core/memory.h"

// The result of a quit the user cancelled.
constexpr OSErr kQuitCancelled = -128;

// The quit event's handler: the quit steps, then the process ends with
// exit code 0; kQuitCancelled (and the program goes on) when the user
// cancelled a close.
OSErr HandleQuitEvent(Handle request, void* reply, intptr_t refCon);
// The same steps without ending the process: true when the application may
// end, false when the user cancelled a close. The caller ends the process.
bool PrepareToQuit();
// Closes every document window, front-most first; false as soon as one
// close is cancelled, with that window and those behind it still open.
bool CloseAllDocuments();

// The services of the neighbours the quit steps call. Each subsystem
// installs its own; the headless defaults find no window and have nothing
// to save or close.
struct ShutdownServices {
  // The auto-load and recent-files lists.
  void (*SaveAutoLoadList)();
  void (*SaveRecentFiles)();
  // Deletes the learned glyph cache.
  void (*ExportGlyphBaseBitmaps)();
  // Clears the element under the mouse that the theme highlights.
  void (*ClearHotTrackItem)();
  // The front-most document window, and the next one behind a window in
  // the window list that is a document window ('SDoc'); null at the end.
  WindowPtr (*FindFirstDocumentWindow)();
  WindowPtr (*NextDocumentWindow)(WindowPtr window);
  // Closes a document window, asking about unsaved work; false when the
  // user cancelled.
  bool (*CloseDocumentWindow)(WindowPtr window);
  // The tool windows, each remembering its rectangle as it closes.
  void (*CloseMixerWindow)();
  void (*CloseKaraokeWindow)();
  void (*CloseVirtualKeyboardWindow)();
  void (*CloseAnnotationPalette)();
};
extern ShutdownServices gShutdownServices;
