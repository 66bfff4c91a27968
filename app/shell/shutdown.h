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
