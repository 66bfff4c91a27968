// The scene "textfield": one window holding a 300 x 120 classic TextEdit
// field of two lines, the caret at the end. Keys and clicks go to the
// field, Ctrl+V pastes the clipboard, and Return prints "text " with the
// field's text in UTF-8 on one line (a CR written \r).
#pragma once

#include "toolbox/core/events.h"
#include "toolbox/ui/window_list.h"

// The window, shown, with the field active; null when it cannot be made.
ToolboxWindow* OpenTextFieldWindow(const Rect* structure);
// Hands an event of the scene to the field (null events blink the caret).
void TextFieldEvent(const EventRecord& event);
// Prints the "text ..." line.
void PrintTextFieldLine();
// Disposes of the field (before its window goes).
void CloseTextField();
