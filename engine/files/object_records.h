// Staff objects in native files: the object record, the effect record that
// may follow it (symbols, grace-note marks, slur and tie links), and the
// symbol list inside it.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// Where the object's file-only bytes live in its display attributes.
namespace objet_bytes {
constexpr int kByte1 = 0;
constexpr int kNibbles = 1;  // bytes 3 and 4, one nibble each
constexpr int kFlags5 = 2;
constexpr int kByte6 = 3;  // bytes 6, 7, 8
constexpr int kByte9 = 6;
constexpr int kByte10 = 7;
constexpr int kByte11 = 8;  // bytes 11 to 16: the layout's own, written, never read back
constexpr int kByte17 = 14;
constexpr int kValue18 = 16;  // 32-bit
constexpr int kByte20 = 20;   // bytes 20, 21
}  // namespace objet_bytes

// The old-object clamp flag of the file being read: its objects' value 18
// is limited to their duration. The document reader sets it per file.
extern uint8_t gOldObjetClamp;

int32_t GetObjetValue18(const PorteeObjet* object);
void SetObjetValue18(PorteeObjet* object, int32_t value);

// Object defaults before reading, the effect index -1.
void InitObjetForReading(PorteeObjet* object);

// Reads one object (defaults first); the effect record follows when the
// object's marker says so, and is read into `effect` (true in *hasEffect).
bool ReadObjet(Portee staff, int index, PorteeObjet* object, ParamEffet* effect, bool* hasEffect);
// Reads one object and keeps its effect record in a new slot of the table.
bool ReadObjetParamEffet(Portee staff, int index, PorteeObjet* object, Handle* table, int16_t* count);
bool WriteObjet(const PorteeObjet* object, Handle table, int count);

bool ReadParamEffet(Portee staff, ParamEffet* record);
bool WriteParamEffet(const ParamEffet* record);

Handle ReadObjetSymbols(int count);
bool WriteObjetSymbols(Handle symbols, int count);
