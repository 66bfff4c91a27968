// Staff objects in native files: the object record, the effect record that
// may follow it (symbols, grace-note marks, slur and tie links), and the
// symbol list inside it.
#pragma once

#include <cstdint>

#include "engine/layout/objet_display.h"
#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// Where each stored byte of an object record lives among the object's
// display attributes: every field the layout keeps for good has a byte of
// the record that is read back, and the layout's own measurements sit in
// the runtime bytes, which are written and never read.
namespace objet_bytes {
constexpr int kByte1 = objet_display::kStemSetting;
constexpr int kNibbles = objet_display::kTuplet;       // the tuplet ratio: two counts, one nibble each
constexpr int kFlags5 = objet_display::kTuplet + 1;    // the tuplet's bracket bits
constexpr int kByte6 = objet_display::kFret;
constexpr int kByte7 = objet_display::kString;
constexpr int kByte8 = objet_display::kDisplayByte;    // 3 in a new object
constexpr int kByte9 = objet_display::kNotehead;
constexpr int kByte10 = objet_display::kStemLength;
// Bytes 11 to 16: the two horizontal extents and two spare bytes.
constexpr int kRuntime[6] = {objet_display::kExtents, objet_display::kExtents + 1, objet_display::kExtents + 2,
                             objet_display::kExtents + 3, 26, 27};
constexpr int kByte17 = objet_display::kXOffset;
constexpr int kValue18 = objet_display::kFirstFigureLength;  // 32-bit, never longer than the object
constexpr int kByte20 = objet_display::kRestOffset;
constexpr int kByte21 = 28;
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
