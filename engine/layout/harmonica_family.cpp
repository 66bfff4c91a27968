// The harmonica set is not built yet: a harmonica table keeps its stored
// data and answers nothing, and its staff keeps the normal positions.
#include "engine/layout/harmonica_family.h"

#include "engine/layout/family_handlers.h"

void InstallHarmonicaFamilyHandlers(Portee staff) {
  FamilyRecord* family = GetOwnFamily(staff);
  if (!family) return;
  family->handlers = nullptr;
  family->familyFlag = 0;
}

bool GetHarmonicaDescription(const FamilyRecord* family, HarmonicaDescription* out) {
  if (!family || !out) return false;
  // Until the harmonica set is built its tables describe no hole.
  *out = HarmonicaDescription{};
  return true;
}
