// Instrument-family tables: one per staff that needs one, the fretted set
// by default; a table marked shared serves every staff of its joined group.
#include "engine/layout/family_handlers.h"

#include <algorithm>
#include <cstring>

#include "engine/layout/fretted_family.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/staff_heights.h"
#include "engine/layout/staff_kinds.h"
#include "engine/layout/staff_positions.h"
#include "engine/model/neck_definitions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/memory.h"

FamilyRecord* GetOwnFamily(Portee staff) {
  if (!staff || !(*staff)->header) return nullptr;
  Handle family = reinterpret_cast<PorteeHeader*>(*(*staff)->header)->family;
  return family ? reinterpret_cast<FamilyRecord*>(*family) : nullptr;
}

int16_t FamilyStringCount(const FamilyRecord* family) {
  if (!family || !family->strings) return 0;
  const Size n = GetHandleSize(family->strings) / static_cast<Size>(sizeof(FamilyString));
  return static_cast<int16_t>(std::min<Size>(n, kMaxFamilyStrings));
}

FamilyString FamilyStringAt(const FamilyRecord* family, int32_t i) {
  if (i < 0 || i >= FamilyStringCount(family)) return FamilyString{0, 0, 0};
  return reinterpret_cast<const FamilyString*>(*family->strings)[i];
}

bool SetFamilyStrings(FamilyRecord* family, const FamilyString* strings, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kMaxFamilyStrings);
  Handle h = NewHandleClear(static_cast<Size>(count * sizeof(FamilyString)));
  if (!h) return false;
  if (count > 0) std::memcpy(*h, strings, count * sizeof(FamilyString));
  DisposeHandleAndClear(&family->strings);
  family->strings = h;
  return true;
}

FamilyRecord* EnsureFamilyHandlers(Portee staff) {
  PorteeHeader* header = staff ? GetPorteeHeader(staff) : nullptr;
  if (!header) return nullptr;
  if (!header->family) {
    header->family = NewHandleClear(sizeof(FamilyRecord));
    // Without memory the staff stays without a family.
    if (!header->family) return nullptr;
  }
  SetPorteeLinesFromDevice(staff, (*staff)->metrics.bottomLine.device + ToDevice(16));
  FamilyRecord* family = GetOwnFamily(staff);
  family->tablatureFlags |= kTablatureWithNotation;
  InitFrettedFamilyData(family);
  InstallFrettedFamilyHandlers(staff);
  int neck = FindNeckDefinition(family->code);
  if (neck >= 0) CopyNeckToFamily(neck, family);
  ComputeFrettedMetrics(staff);
  family = GetOwnFamily(staff);
  for (int k = 1; k <= 4; ++k) family->flags[k] = 1;
  family->flags[kHarmonicsSwitch] = 1;
  family->savedPitchSwitch = 1;
  family->shared = 1;
  return family;
}

void SetPorteeFamily(Portee staff, int32_t code) {
  FamilyRecord* family = GetOwnFamily(staff);
  if (!family || code == kRefusedFamily) return;
  if (code == kHarmonicaFamily)
    InstallHarmonicaFamilyHandlers(staff);
  else
    InstallFrettedFamilyHandlers(staff);
  family = GetOwnFamily(staff);
  PorteeKindHandlers& h = (*staff)->handlers;
  const FamilyHandlerSet* set = family->handlers;
  if ((*staff)->kind == kPorteeTablature && set) {
    h.objetYProc = set->objetY;
    h.objetY2Proc = set->objetY2;
    h.objetBoxProc = set->objetBox;
  } else {
    h.objetYProc = GetObjetY;
    h.objetY2Proc = GetObjetY2;
    h.objetBoxProc = GetObjetBox;
  }
}

void InstallDefaultFamilyHandlers(Portee) {}

bool IsInFamilyArea(Portee staff, int32_t x, int32_t y) {
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family || !family->handlers || !family->handlers->area) return false;
  int32_t box[4] = {0, 0, 0, 0};
  family->handlers->area(staff, box);
  return x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3];
}

uint16_t GetFamilyObjetYByIndex(Portee staff, int32_t i) {
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family || !family->handlers || !family->handlers->objetY || i < 0 || i >= (*staff)->objectCount) return 0;
  uint8_t scratch = 0;
  PorteeObjet object = Objets(staff)[i];
  return static_cast<uint16_t>(family->handlers->objetY(staff, 0, i, &object, &scratch));
}

int32_t GetGroupFamilyObjetY2ByIndex(Portee staff, int32_t i) {
  if (!staff || i < 0 || i >= (*staff)->objectCount) return 0;
  uint8_t scratch = 0;
  PorteeObjet object = Objets(staff)[i];
  return CallGroupFamilyObjetY2(staff, i, &object, &scratch);
}

int32_t CallGroupFamilyObjetY2(Portee staff, int32_t a, PorteeObjet* object, uint8_t* display) {
  if (!staff) return 0;
  Portee first = staff;
  Partition score = (*staff)->score;
  if ((*staff)->groupRole != 0 && score) {
    int i = GetFirstPorteeOfGroup(score, (*staff)->index);
    if (i >= 0 && i < (*score)->porteeCount) first = (*score)->portees[i];
  }
  FamilyRecord* family = GetPorteeFamilyHandlers(first);
  if (!family || !family->handlers || !family->handlers->objetBox || !family->handlers->objetY2) return 0;
  return family->handlers->objetY2(staff, 0, a, object, display);
}

void FamilyRestBox(Portee staff, int32_t x, float y, int32_t onePoint, int32_t duration, int32_t box[4]) {
  constexpr int32_t kRestThresholds[] = {2520, 5040, 10080, 20160};
  const float t = (*staff)->metrics.lineSpacingLayout;
  const int32_t h = (*staff)->metrics.headWidthBase;
  int32_t top = TruncToInt32(y - t - static_cast<float>(onePoint));
  int32_t right = x + h;
  for (int32_t threshold : kRestThresholds) {
    if (duration >= threshold) continue;
    right += h / 3;
    top = TruncToInt32(static_cast<float>(top) - t);
  }
  box[0] = x;
  box[1] = right;
  box[2] = top;
  box[3] = TruncToInt32(t + y + static_cast<float>(onePoint));
}

void PlaceFamilyPitch(Portee staff, int16_t pitch) {
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family || pitch < 0 || !family->handlers) return;
  const FamilyHandlerSet* set = family->handlers;
  if (!set->pitchToStringFret) return;
  int8_t string = -1, fret = -1;
  set->pitchToStringFret(staff, pitch, &string, &fret);
  if (string < 0 || fret < 0) return;
  if (set->setCurrentString) set->setCurrentString(staff, string);
  if (set->setCurrentFret) set->setCurrentFret(staff, fret);
}
