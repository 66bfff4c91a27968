// Staff routes: the engine keeps one voice per staff, so each (part,
// MusicXML staff, voice) of the file has its own engine staff. The routes
// find it again, and the route operations spread a part's clef, key,
// transposition and time changes over its staves.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "formats/import/musicxml/import_passes.h"
#include "toolbox/core/collections.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

// Remembers which engine staff holds each part, staff and voice, and applies a part's changes to
// those staves. AddStaffRoute appends to gRoutes and files the new position under the part in
// gRoutesByPart, so gRoutes must only grow until FreeStaffRoutes empties both. The clef and key
// operations loop over PartRoutes, write the change, raise its change flag, and leave
// MarkRealChanges to raise the shown flag where the value really differs. Time signatures go to
// every staff of the score, with gLastTimeSet remembering the last one so that repeats return
// early.
std::vector<StaffRoute> gRoutes;
// Each part's routes in the order they were made: a part's changes find
// its own staves without a walk over every part's.
std::unordered_map<int32_t, std::vector<size_t>> gRoutesByPart;

// The bar whose time signature was set last, with every staff's time flag.
// Each part repeats the score's signature; when the bar still holds it and
// no staff or flag changed since, setting it again would change nothing, and
// costs a walk over every staff.
struct TimeSet {
  Partition score = nullptr;
  int bar = -1;
  int staves = 0;
  TimeSignature sig{};
};
TimeSet gLastTimeSet;

bool SameTimeSignature(const TimeSignature& a, const TimeSignature& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator && a.shownNumerator == b.shownNumerator &&
         a.shownNumerator2 == b.shownNumerator2 && a.shownDenominator == b.shownDenominator &&
         a.symbolForm == b.symbolForm && a.flagA == b.flagA && a.flagB == b.flagB &&
         std::equal(std::begin(a.beatGroupMask), std::end(a.beatGroupMask), std::begin(b.beatGroupMask));
}

bool TimeAlreadySet(Partition score, int bar, const TimeSignature& sig) {
  const TimeSet& last = gLastTimeSet;
  // A staff added since then has no time flag yet, so a different staff count also means the
  // signature must be set again.
  if (last.score != score || last.bar != bar || last.staves != (*score)->porteeCount) return false;
  if (!SameTimeSignature(last.sig, sig)) return false;
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  // The remembered copy alone is not enough: the bar itself must still exist, be marked explicit
  // and hold the same signature.
  if (!bars || bar >= MesureTableCount((*score)->barTables[0]) || !bars[bar].timeSigExplicit) return false;
  return SameTimeSignature(bars[bar].timeSignature, sig);
}

// A key or clef set before that bar rewrites the change flags of the
// staff's later records, the time flag among them.
void ForgetTimeSetAfter(int bar) {
  // Strictly earlier bars count: with a time set at bar 8, a key at bar 5 forgets it and a key at
  // bar 8 keeps it.
  if (bar < gLastTimeSet.bar) gLastTimeSet = TimeSet{};
}

constexpr int32_t kRouteTag = static_cast<int32_t>(FourCharCode("XML "));
constexpr int32_t kRouteIds[3] = {static_cast<int32_t>(FourCharCode("part")),
                                  static_cast<int32_t>(FourCharCode("staf")),
                                  static_cast<int32_t>(FourCharCode("voic"))};

// Items are stored little-endian so that stored files read alike everywhere.
void StoreRouteItems(Portee staff, const int32_t values[3]) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return;
  if (!header->collection) header->collection = NewCollection();
  if (!header->collection) return;
  for (int i = 0; i < 3; ++i) {
    uint8_t bytes[4];
    // Going through unsigned keeps the shift well defined for negative values; 258 gives the bytes
    // 2, 1, 0, 0.
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * k));
    AddCollectionItem(header->collection, kRouteTag, kRouteIds[i], 4, bytes);
  }
}

// The change flags of the staff's record at the bar, made when missing.
void SetFlagsAt(Portee staff, int bar, int32_t shownBits, int32_t changeBits) {
  const int i = FindPorteeChangeExact(staff, bar);
  int32_t shown = i >= 0 ? PorteeChanges(staff)[i].shownFlags : 0;
  int32_t change = i >= 0 ? PorteeChanges(staff)[i].changeFlags : 0;
  if (i >= 0 && (shown & shownBits) == shownBits && (change & changeBits) == changeBits) return;
  KeySignature key;
  ClefSpec clef;
  // The record takes both a key and a clef, so the ones in force at the bar are read and written
  // back; a new record then carries flags without changing either.
  GetKeyAt(staff, bar, &key);
  GetClefAt(staff, bar, &clef);
  SetPorteeChange(staff, bar, &key, &clef, shown | shownBits, change | changeBits, -1);
}

// Callers pass a bar above 0, since the bar before is read; any kind but kChangeClef is compared
// as a key.
bool SameForce(Portee staff, int bar, int32_t which) {
  if (which == kChangeClef) {
    ClefSpec a, b;
    GetClefAt(staff, bar, &a);
    GetClefAt(staff, bar - 1, &b);
    return EqualClefs(&a, &b);
  }
  KeySignature a, b;
  GetKeyAt(staff, bar, &a);
  GetKeyAt(staff, bar - 1, &b);
  return EqualKeys(&a, &b);
}

}  // namespace

void AddStaffRoute(Portee staff, int32_t part, int32_t staffIndex, int32_t voiceIndex, int32_t instrument) {
  gRoutesByPart[part].push_back(gRoutes.size());
  gRoutes.push_back({part, staffIndex, voiceIndex, instrument, staff});
  const int32_t values[3] = {part, staffIndex, voiceIndex};
  StoreRouteItems(staff, values);
}

void FreeStaffRoutes() {
  gRoutes.clear();
  gRoutesByPart.clear();
  gLastTimeSet = TimeSet{};
}

const std::vector<StaffRoute>& StaffRoutes() { return gRoutes; }

// The reference points into the map, so no route may be added to the part while a caller loops
// over it. An unknown part gets the shared empty list and no map entry.
const std::vector<size_t>& PartRoutes(int32_t part) {
  static const std::vector<size_t> none;
  const auto found = gRoutesByPart.find(part);
  return found == gRoutesByPart.end() ? none : found->second;
}

Portee ExactRouteStaff(int32_t part, int32_t staffIndex, int32_t voiceIndex) {
  for (size_t i : PartRoutes(part)) {
    const StaffRoute& r = gRoutes[i];
    if (r.staff == staffIndex && r.voice == voiceIndex) return r.portee;
  }
  return nullptr;
}

// Falls back to the part's first staff 0, voice 0 route when there is no exact match: asking for
// staff 1, voice 2 of a part that has only staff 0, voice 0 gives that staff. Null comes back only
// when that route is missing too.
Portee RouteStaff(int32_t part, int32_t staffIndex, int32_t voiceIndex) {
  Portee first = nullptr;
  for (size_t i : PartRoutes(part)) {
    const StaffRoute& r = gRoutes[i];
    if (r.staff == staffIndex && r.voice == voiceIndex) return r.portee;
    if (!first && r.staff == 0 && r.voice == 0) first = r.portee;
  }
  return first;
}

// The outputs are filled one at a time, so they count only when the result is true.
bool GetStaffRouteItems(Portee staff, int32_t* part, int32_t* staffIndex, int32_t* voiceIndex) {
  PorteeHeader* header = staff && (*staff)->header ? GetPorteeHeader(staff) : nullptr;
  if (!header || !header->collection) return false;
  int32_t* out[3] = {part, staffIndex, voiceIndex};
  for (int i = 0; i < 3; ++i) {
    uint8_t bytes[4];
    Size size = 4;
    if (GetCollectionItem(header->collection, kRouteTag, kRouteIds[i], &size, bytes) != noErr || size != 4)
      return false;
    *out[i] = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  }
  return true;
}

// A null staff means every staff, and which may combine several kinds. Bar 0 is left alone because
// it has no bar before it to compare with.
void MarkRealChanges(Partition score, Portee staff, int bar, int32_t which) {
  if (bar <= 0) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    if (staff && s != staff) continue;
    for (int32_t kind : {kChangeClef, kChangeKey, kChangeTime}) {
      if (!(which & kind)) continue;
      if (kind == kChangeTime) {
        TimeSignature a, b;
        GetMesureInfo(score, bar, &a);
        GetMesureInfo(score, bar - 1, &b);
        // Only what is printed is compared: a bar whose numerator differs but whose shown fields
        // and symbolForm match gets no mark.
        if (a.shownNumerator == b.shownNumerator && a.shownNumerator2 == b.shownNumerator2 &&
            a.shownDenominator == b.shownDenominator && a.symbolForm == b.symbolForm)
          continue;
      } else if (SameForce(s, bar, kind)) {
        continue;
      }
      SetFlagsAt(s, bar, kind, 0);
    }
  }
}

void ClearShownChanges(Partition score, int bar) {
  // Without this, setting the same signature again could return early and the shown time flag
  // cleared here would not come back.
  gLastTimeSet = TimeSet{};
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    const int k = FindPorteeChangeExact(s, bar);
    if (k >= 0) PorteeChanges(s)[k].shownFlags &= ~(kChangeClef | kChangeKey | kChangeTime);
  }
}

void ApplyRouteClef(Partition score, int bar, int32_t part, int32_t staffIndex, const ClefSpec& clef) {
  for (size_t i : PartRoutes(part)) {
    const StaffRoute& r = gRoutes[i];
    if (r.staff != staffIndex) continue;
    ForgetTimeSetAfter(bar);
    ApplyClefToPortee(score, r.portee, bar, &clef);
    SetFlagsAt(r.portee, bar, 0, kChangeClef);
    MarkRealChanges(score, r.portee, bar, kChangeClef);
  }
}

// The value lives on the instrument that the staff refers to, so other staves using the same
// instrument share it.
void SetPartTransposition(Partition score, int32_t part, int16_t semitones) {
  for (size_t i : PartRoutes(part)) {
    const StaffRoute& r = gRoutes[i];
    if (r.staff != 0) continue;
    if (ScoreInstrument* instrument = GetScoreInstrument(score, (*r.portee)->instrument))
      instrument->transposition = semitones;
  }
}

void ApplyPartKey(Partition score, int bar, int32_t part, const KeySignature& key) {
  for (size_t i : PartRoutes(part)) {
    const StaffRoute& r = gRoutes[i];
    ForgetTimeSetAfter(bar);
    SetFlagsAt(r.portee, bar, 0, kChangeKey);
    ApplyChangeToPortees(score, r.portee, bar, &key, 0);
    MarkRealChanges(score, r.portee, bar, kChangeKey);
  }
}

void SetImportedTimeSignature(Partition score, int bar, const TimeSignature& sig) {
  if (bar < 0 || bar >= (*score)->barTableCount) return;
  TimeSignature current;
  GetMesureInfo(score, bar, &current);
  TimeSignature next = sig;
  // A signature of another length does not alter the bar's own metre, only what is printed: 3/4
  // arriving at a 4/4 bar leaves it 4/4 and shows 3/4. One of equal length is taken whole.
  if (TimeSignatureTicks(current.numerator, current.denominator) != TimeSignatureTicks(sig.numerator, sig.denominator)) {
    next = current;
    next.shownNumerator = sig.shownNumerator;
    next.shownNumerator2 = sig.shownNumerator2;
    next.shownDenominator = sig.shownDenominator;
    next.symbolForm = sig.symbolForm;
  }
  if (TimeAlreadySet(score, bar, next)) return;
  // On failure neither the flags nor the remembered signature change, so the same signature can be
  // tried again.
  if (!SetTimeSignature(score, bar, &next, 1, true)) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) SetFlagsAt((*score)->portees[i], bar, 0, kChangeTime);
  MarkRealChanges(score, nullptr, bar, kChangeTime);
  gLastTimeSet = {score, bar, (*score)->porteeCount, next};
}
