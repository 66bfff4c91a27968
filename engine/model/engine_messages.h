// The engine's error lines, its string lists, version numbers and
// growable arrays.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

extern uint8_t gEngineMessagesSilenced;
void ReportBigBadError(const char* source, int line);
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportMessageByCode(int n);
const char* GetMessageText(int n);
const char* GetMessageCString(int n);
const char* GetIndStringBuf(int16_t list, int16_t item);
const char* GetIndCString(int16_t list, int16_t item);
const char* GetStatusText(int n);
int CountStrList(int16_t list);
int FindStrListIndex(int16_t list, const char* text);
bool HasResource(uint32_t type, int16_t id);
int16_t GetRverVersion();
int16_t OpenResourceFileByName(const char* name);
int16_t OpenViviRiResources();
int32_t ParseVersionNumber(const char* text);

// Appends a record to a table handle, creating it when null; false
// without memory, the table then as it was.
bool AppendTableRecord(Handle* table, const void* record, Size size);

void* Darray_find(Darray* array, uint32_t i);
bool Darray_delete(Darray* array, uint32_t i);
void FreeDarray(Darray* array);
