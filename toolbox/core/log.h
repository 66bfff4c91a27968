// Telling about problems: the layer's own alert box, leveled trace lines,
// the program log and the error report for the user.
#pragma once

#include <cstdint>

// Formats into 8192 bytes and shows the layer's alert "W-VEMO Message";
// a call made while the alert is up shows nothing.
void AlertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The beep switch shared with the system beep (1 from InitToolbox on).
extern int16_t gBeepSwitch;
