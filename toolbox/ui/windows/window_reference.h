// A window's reference value: the owner's number, or one of the program's
// own records, each beginning with a four-character tag ('SDoc' a score
// document, 'txtC' a dialog context, 'flot' a floating palette). A value is
// read as a record only when the record was registered here when it was
// made: a number from a resource is never dereferenced, whatever its value.
#pragma once

#include <cstdint>

#include "toolbox/core/events.h"

constexpr uint32_t kScoreDocumentTag = 0x53446F63;  // 'SDoc'

intptr_t GetWRefCon(WindowPtr window);
void SetWRefCon(WindowPtr window, intptr_t refCon);
// The owner of a tagged record registers it before it hands it to a window
// and forgets it before freeing it.
void RegisterTaggedRecord(const void* record);
void ForgetTaggedRecord(const void* record);
// True when the reference value is a registered record that begins with tag.
bool WindowRefConHasTag(WindowPtr window, uint32_t tag);
