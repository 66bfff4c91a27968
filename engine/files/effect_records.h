// The audio effects in native files: the effect settings block that
// instruments and effect records share, and the effect record of a staff's
// effect list and of the accompaniment's use lists.
#pragma once

#include "engine/model/dynamics_records.h"
#include "engine/model/score_instruments.h"

bool WriteEffectSettings(const EffectSettings* settings);
// Fields the file's version lacks keep what the record held, except the
// three fadings, which old files leave at -100.
bool ReadEffectSettings(EffectSettings* settings);

bool WriteEffetRecord(const EffetRecord* record);
// The texts, pictures, frame and settings are cleared and read; the
// record's other fields are left as they were.
bool ReadEffetRecord(EffetRecord* record);

// A list of effect records: a u16 count, then the records, each appended
// with its defaults before it is read. False at the end of data.
bool WriteEffetList(Handle effets, int count);
bool ReadEffetList(Handle* effets, int16_t* count);
