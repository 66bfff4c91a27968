#include "engine/layout/link_chains.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/layout/slur_geometry.h"
#include "engine/layout/slur_shapes.h"
#include "engine/model/attached_items.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/ties_and_slurs.h"

namespace {

// No chain has more members than its score has objects.
int64_t ChainStepLimit(Portee staff) {
  Partition score = (*staff)->score;
  if (!score) return (*staff)->objectCount + 1;
  int64_t total = 0;
  for (int s = 0; s < (*score)->porteeCount; ++s) total += (*(*score)->portees[s])->objectCount;
  return total + 1;
}

bool InTuplet(Portee staff, int i) {
  if (!IsStaffObjet(staff, i)) return false;
  const uint8_t ratio = ObjetTuplet(Objets(staff)[i])[0];
  return (ratio & 0x0F) > 1 || (ratio >> 4) > 1;
}

int16_t IndexOf(Portee staff) { return staff ? (*staff)->index : -1; }

// The level of the figure a takes at the link: its last piece when it runs
// across bar lines (first piece for the link's end object).
int16_t LinkFigureLevel(Portee staff, int i, bool lastPiece, bool* across) {
  int32_t first = 0, lastStart = 0, last = 0;
  *across = GetObjetLastPiece(staff, i, &first, &lastStart, &last);
  const PorteeObjet& o = Objets(staff)[i];
  const int32_t d = *across ? (lastPiece ? last : first) : o.duration;
  return GetFigureLevel(d, ObjetTuplet(o)[0]);
}

struct ChainEntry {
  int32_t position;
  Portee staff;
  int32_t objet;
  int32_t x;
};

}  // namespace

int16_t WalkLinkChain(Portee staff, int i, Portee* firstStaff, int* firstObjet, Portee* lastStaff, int* lastObjet,
                      bool* tuplet) {
  if (!IsStaffObjet(staff, i)) return 0;
  const int64_t limit = ChainStepLimit(staff);
  int64_t count = 1;
  bool inTuplet = InTuplet(staff, i);

  Portee s = staff;
  int o = i;
  for (int64_t steps = 0; steps < limit; ++steps) {
    Portee back = nullptr;
    const int32_t k = GetObjetLiaisonEndKey(s, o, &back, kTieSlot);
    if (k < 1 || !back) break;
    o = FindLinkedObjet(back, k, nullptr, kTieSlot);
    s = back;
    ++count;
    if (o < 0) break;
    inTuplet = inTuplet || InTuplet(s, o);
    if (s == staff && o == i) break;
  }
  if (firstStaff) *firstStaff = s;
  if (firstObjet) *firstObjet = o;

  s = staff;
  o = i;
  Partition score = (*staff)->score;
  for (int64_t steps = 0; steps < limit; ++steps) {
    const ParamEffet* r = GetObjetParamEffet(s, o);
    if (!r || r->tie.startKey <= 0) break;
    Portee next = score ? GetPortee(score, r->tie.startPartner) : (r->tie.startPartner == IndexOf(s) ? s : nullptr);
    if (!next) break;
    ++count;
    s = next;
    o = FindLinkedObjetEnd(next, r->tie.startKey, nullptr, kTieSlot);
    if (o < 0 || (s == staff && o == i)) break;
    inTuplet = inTuplet || InTuplet(s, o);
  }
  if (lastStaff) *lastStaff = s;
  if (lastObjet) *lastObjet = o;
  if (tuplet) *tuplet = inTuplet;
  return static_cast<int16_t>(std::min<int64_t>(count, INT16_MAX));
}

int16_t ComputeChainLevels(Portee staffA, int a, Portee staffB, int b, int16_t* startLevel, int16_t* endLevel,
                           int16_t* split) {
  int16_t p = -2, n = -2;
  Portee other = nullptr;
  if (GetObjetLiaisonEndKey(staffA, a, &other, kTieSlot) > 0) {
    const int before = other ? FindLinkedObjet(other, GetObjetLiaisonEndKey(staffA, a, nullptr, kTieSlot), nullptr,
                                               kTieSlot)
                             : -1;
    const ParamEffet* r = before >= 0 ? GetObjetParamEffet(other, before) : nullptr;
    p = r ? r->tie.shape[1] : 0;
  }
  if (IsStaffObjet(staffB, b)) {
    const int32_t k = GetLiaisonKey(staffB, Objets(staffB)[b].paramIndex, &other, kTieSlot);
    if (k > 0) {
      const int after = other ? FindLinkedObjetEnd(other, k, nullptr, kTieSlot) : -1;
      const ParamEffet* r = after >= 0 ? GetObjetParamEffet(other, after) : nullptr;
      n = r ? r->tie.shape[2] : 0;
    }
  }
  bool across = false;
  int16_t la = 0, lb = 0;
  if (IsStaffObjet(staffA, a)) {
    la = LinkFigureLevel(staffA, a, true, &across);
    if (across) p = -2;
  }
  if (IsStaffObjet(staffB, b)) {
    lb = LinkFigureLevel(staffB, b, false, &across);
    if (across) n = -2;
  }
  int16_t x, y, z, w;
  if (p >= lb) {
    x = la;
    y = std::min(la, lb);
  } else {
    x = std::min(la, p);
    y = la;
  }
  if (y >= n) {
    z = lb;
    w = std::min(lb, n);
  } else {
    z = std::min(lb, y);
    w = lb;
  }
  if (x == y && p >= z) y = z;
  if (z == w && y < n) z = y;
  const int16_t position = y > z ? 25 : (y < z ? 75 : 50);
  if (startLevel) *startLevel = y;
  if (endLevel) *endLevel = z;
  if (split) *split = position;
  return position;
}

bool SortLinkChain(Portee staff, int i) {
  Portee s = nullptr;
  int o = -1;
  const int16_t n = WalkLinkChain(staff, i, &s, &o, nullptr, nullptr, nullptr);
  if (o < 0 || !s || n <= 0) return false;
  std::vector<ChainEntry> entries;
  try {
    entries.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool disordered = false;
  int32_t previousX = -999999999;
  for (int e = 0; e < n && o >= 0 && s; ++e) {
    int32_t x = 0;
    GetLinkEndAnchor(s, o, (Objets(s)[o].flags & kStemDown) != 0, false, &x, nullptr);
    if (x < previousX || (!entries.empty() && entries.back().staff == s && entries.back().objet == o))
      disordered = true;
    entries.push_back(ChainEntry{e, s, o, x});
    previousX = x;
    Portee next = nullptr;
    const int32_t k = GetLiaisonKey(s, Objets(s)[o].paramIndex, &next, kTieSlot);
    if (k > 0) {
      o = next ? FindLinkedObjetEnd(next, k, nullptr, kTieSlot) : -1;
      s = next;
    }
  }
  if (!disordered) return false;
  std::stable_sort(entries.begin(), entries.end(), [](const ChainEntry& a, const ChainEntry& b) {
    if (a.x != b.x) return a.x < b.x;
    if (IndexOf(a.staff) != IndexOf(b.staff)) return IndexOf(a.staff) < IndexOf(b.staff);
    return a.objet < b.objet;
  });
  Partition score = (*staff)->score;
  int32_t previousKey = 0;
  int16_t previousStaff = -1;
  for (size_t e = 0; e < entries.size(); ++e) {
    ParamEffet* r = GetObjetParamEffet(entries[e].staff, entries[e].objet);
    if (!r) continue;
    r->tie.endKey = previousKey;
    r->tie.endPartner = previousStaff;
    const bool another = e + 1 < entries.size() &&
                         (entries[e + 1].staff != entries[e].staff || entries[e + 1].objet != entries[e].objet);
    if (another && score) {
      const int32_t key = ++(*score)->linkKeyCounter;
      r->tie.startKey = key;
      r->tie.startPartner = IndexOf(entries[e + 1].staff);
      previousKey = key;
      previousStaff = IndexOf(entries[e].staff);
    } else {
      r->tie.startKey = 0;
      r->tie.startPartner = -1;
    }
  }
  return true;
}
