// A window's reference value: the application hangs its own records there,
// each beginning with a four-character tag ('SDoc' a score document).
#pragma once

#include <cstdint>

#include "toolbox/core/events.h"

constexpr uint32_t kScoreDocumentTag = 0x53446F63;  // 'SDoc'

intptr_t GetWRefCon(WindowPtr window);
// True when the reference value points to a record that begins with tag;
// small values and -1 are never records.
bool WindowRefConHasTag(WindowPtr window, uint32_t tag);
