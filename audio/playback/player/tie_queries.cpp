#include "audio/playback/player/tie_queries.h"

#include "engine/model/attached_items.h"
#include "engine/model/ties_and_slurs.h"

namespace {

Portee PartnerStaff(Portee staff, int16_t index) {
  Partition score = (*staff)->score;
  if (index < 0 || !score || index >= (*score)->porteeCount) return staff;
  return (*score)->portees[index];
}

bool FindPredecessor(Portee staff, int32_t object, int slot, int32_t* from) {
  *from = -1;
  if (!staff || object < 0 || object >= (*staff)->objectCount) return false;
  const ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r) return false;
  const int32_t key = slot == kTieSlot ? r->tie.endKey : r->slur.endKey;
  const int16_t partnerIndex = slot == kTieSlot ? r->tie.endPartner : r->slur.endPartner;
  if (key <= 0) return false;
  Portee partner = PartnerStaff(staff, partnerIndex);
  const int index = FindLinkedObjet(partner, key, nullptr, slot);
  const ParamEffet* start = index >= 0 ? GetObjetParamEffet(partner, index) : nullptr;
  // Beams between staves share the tie slot with ties and must not hold a note.
  if (!start || (slot == kTieSlot && !start->tie.soundingTie)) return false;
  *from = index;
  return true;
}

}  // namespace

bool FindTiedPredecessor(Portee staff, int32_t object, int32_t* from) {
  return FindPredecessor(staff, object, kTieSlot, from);
}

bool FindSlurPredecessor(Portee staff, int32_t object, int32_t* from) {
  return FindPredecessor(staff, object, kSlurSlot, from);
}

bool IsTiedNote(Portee staff, int32_t object) {
  if (!staff || object < 0 || object >= (*staff)->objectCount) return false;
  const ParamEffet* r = GetObjetParamEffet(staff, object);
  return r && r->tie.startKey > 0 && r->tie.soundingTie;
}
