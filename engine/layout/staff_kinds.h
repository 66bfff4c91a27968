// Staff kinds and the handler table each kind installs into its staff: the
// layout metrics, the object positions, the pitch of a height, and the box
// around an object; and the texts of a time signature.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Hands the kinds' installers and the staff heights to the score model;
// called once at start, before any staff is made.
void InstallLayoutServices();

// Installs kind's handlers into the staff; false for a kind without an
// installer (the staff is left as it was).
bool InstallPorteeKindHandlers(int32_t kind, Portee staff);
void InstallNormalPorteeKind(Portee staff);
void InstallPercussionPorteeKind(Portee staff);

// The kinds that are not five-line note staves. A tablature staff needs a
// family table that serves it: without one it is left as it was.
void InstallPorteeKind2(Portee staff);
void InstallPorteeKind3(Portee staff);
void InstallTablaturePorteeKind(Portee staff);
void InstallFlxStaff(Portee staff);
// The pitch slot of kinds 3 and 10: -2, and nothing written.
int32_t NoPitch();
// The ticks of one grid step of a single-line staff at the tick.
int32_t GetBeatLength(Portee staff, int32_t tick);

void LayoutPorteeMetrics(Portee staff);
// left, right, top, bottom in layout units.
uint8_t GetObjetBox(Portee staff, int32_t i, int32_t box[4]);

struct TimeSignatureText {
  int16_t numerator;
  int16_t addedNumerator;  // 3+2: 3 and 2; 0 when none
  int16_t denominator;
  uint8_t symbol;          // the common- and cut-time signs when they apply
};
// True when the upper text is the common ("c") or cut ("C") time sign.
bool FormatTimeSignature(const TimeSignatureText& signature, char upper[16], char lower[16]);
