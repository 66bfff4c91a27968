// Headless stand-ins for the window manager and the graphics layer: no
// windows, no hover, no dialogs, the port's origin at the global origin.
#include "toolbox/core/events.h"

namespace {

WindowPtr NoWindow() { return nullptr; }
WindowPtr NoNextWindow(WindowPtr) { return nullptr; }
bool NoUpdate(WindowPtr) { return false; }
void NoHover(EventRecord*) {}
void NoDefaultButton() {}
Point LastMousePosition() { return gGlobalMouse; }
void SameCoordinates(Point*) {}
void NoMenuBar(int16_t) {}

}  // namespace

EventManagerHooks gEventManagerHooks = {
    NoWindow,          NoNextWindow,    NoUpdate,  NoHover, NoDefaultButton,
    LastMousePosition, SameCoordinates, NoMenuBar,
};
