/*
 * Manages the header block attached to a staff: it is created with defaults at the first request
 * and freed together with the data nested in it. Freeing works from the inner handles outwards,
 * since the lists and counts that lead to them would otherwise be gone. Voice fragments are copied
 * with their own spectra, and a staff's family record is looked up through its group.
 */
#include "engine/model/staff_header.h"

#include <cstring>

#include "engine/model/staves.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

template <typename Record>
Record* Items(Handle table) {
  return table ? reinterpret_cast<Record*>(*table) : nullptr;
}

}  // namespace

// Clearing first makes every handle null and every count zero, which FreePorteeHeader relies on
// for a header that was never filled.
void InitPorteeHeader(PorteeHeader* h) {
  std::memset(h, 0, sizeof *h);
  const FontSpec plain{3, 0, 12, {0, 0, 0}};
  h->nameFont = h->abbreviationFont = h->chordFonts[0] = h->chordFonts[1] = plain;
  h->optionText1Font = h->optionFont = h->optionText2Font = h->textFont = plain;
  h->nameDisplay = 2;
  h->optionBytes[4] = 3;
  h->optionBytes[32] = 25;
  h->optionBytes[33] = 12;
  h->optionBytes[34] = 6;
  h->optionWords[14] = 1;
  h->optionFlags[8] = 1;
  h->layoutState[1] = 1;
}


namespace {

// The count is derived from the handle's size, so resizing the handle is what changes it.
int FragmentCount(Handle fragments) {
  return fragments ? static_cast<int>(GetHandleSize(fragments) / static_cast<Size>(sizeof(VoiceFragment))) : 0;
}

}  // namespace

// The spectra go before the array that holds their handles. Null is accepted, and the cleared
// handle makes a second call harmless.
void FreeVoiceFragments(Handle* fragments) {
  for (int i = 0; i < FragmentCount(*fragments); ++i) DisposeHandleAndClear(&Items<VoiceFragment>(*fragments)[i].spectrum);
  DisposeHandleAndClear(fragments);
}

// Null means either that there was nothing to copy or that memory ran out; a partial copy is not
// returned.
Handle CopyVoiceFragments(Handle fragments) {
  const int count = FragmentCount(fragments);
  if (count == 0) return nullptr;
  Handle copy = NewHandle(GetHandleSize(fragments));
  if (!copy) return nullptr;
  std::memcpy(*copy, *fragments, static_cast<size_t>(GetHandleSize(fragments)));
  bool whole = true;
  for (int i = 0; i < count; ++i) {
    Handle& spectrum = Items<VoiceFragment>(copy)[i].spectrum;
    if (!spectrum) continue;
    // After the byte copy these handles still belong to the source. Once one allocation fails, the
    // remaining ones are set to null, so freeing the copy cannot release the source's spectra: if
    // the second of three fails, only the first is freed.
    Handle own = whole ? NewHandle(GetHandleSize(spectrum)) : nullptr;
    if (own) std::memcpy(*own, *spectrum, static_cast<size_t>(GetHandleSize(spectrum)));
    whole = whole && own;
    spectrum = own;
  }
  if (!whole) FreeVoiceFragments(&copy);
  return copy;
}

// Null is returned for a null staff or when memory runs out. The header is attached after it is
// initialized.
PorteeHeader* GetPorteeHeader(Portee staff) {
  if (!staff) return nullptr;
  if (!(*staff)->header) {
    Handle made = NewHandle(static_cast<Size>(sizeof(PorteeHeader)));
    if (!made) return nullptr;
    InitPorteeHeader(reinterpret_cast<PorteeHeader*>(*made));
    (*staff)->header = made;
  }
  return reinterpret_cast<PorteeHeader*>(*(*staff)->header);
}

void FreeGraphicObjectData(GraphicObject* object) {
  DisposeHandleAndClear(&object->picture);
  if (object->offscreen) DisposeGWorld(object->offscreen);
  object->offscreen = nullptr;
}

void FreePorteeHeader(Portee staff) {
  if (!staff || !(*staff)->header) return;
  PorteeHeader* h = reinterpret_cast<PorteeHeader*>(*(*staff)->header);
  if (h->collection) ReleaseCollection(h->collection);
  // The number of graphics is kept in the staff record, not in the header, so it is reset only
  // after this loop has used it.
  for (int i = 0; h->graphics && i < (*staff)->graphicCount; ++i)
    FreeGraphicObjectData(&Items<GraphicObject>(h->graphics)[i]);
  for (int i = 0; i < h->soundCount; ++i) FreeParamEffetSymbols(&Items<PorteeSoundRecord>(h->sounds)[i].effect);
  for (int i = 0; i < h->curveCount; ++i) DisposeHandleAndClear(&Items<ParamCurve>(h->curves)[i].points);
  if (h->family) {
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*h->family)->strings);
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*h->family)->buttons);
  }
  h->trackMarkerCount = 0;
  Handle* lists[] = {&h->diagrams, &h->graphics,   &h->family,      &h->sounds,
                     &h->curves, &h->breakMarks, &h->chordRecords, &h->trackMarkers, &h->chordSymbols};
  for (Handle* list : lists) DisposeHandleAndClear(list);
  DisposeHandleAndClear(&(*staff)->header);
  (*staff)->graphicCount = (*staff)->chordDiagramCount = 0;
}

namespace {

// Reads the header without creating one, unlike GetPorteeHeader, so a lookup does not allocate.
FamilyRecord* OwnFamily(Portee staff) {
  Handle header = (*staff)->header;
  Handle family = header ? reinterpret_cast<PorteeHeader*>(*header)->family : nullptr;
  return family ? reinterpret_cast<FamilyRecord*>(*family) : nullptr;
}

}  // namespace

// Walks the staff's group from its first staff and returns the first family that is shared or is
// the staff's own. In a joined group 2-3-4, staff 4 gets staff 2's shared record even if it has
// one itself, while an unshared record on staff 3 is passed over.
FamilyRecord* GetPorteeFamilyHandlers(Portee staff) {
  if (!staff) return nullptr;
  Partition score = (*staff)->score;
  const int index = (*staff)->index;
  if (!score || index < 0 || index >= (*score)->porteeCount) return nullptr;
  // The stored index is tried first, then the whole list. A staff the score does not list has no
  // group to walk and gets its own record.
  bool listed = (*score)->portees[index] == staff;
  for (int i = 0; !listed && i < (*score)->porteeCount; ++i) listed = (*score)->portees[i] == staff;
  if (!listed) return OwnFamily(staff);
  for (int i = GetFirstPorteeOfGroup(score, index); i >= 0 && i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    FamilyRecord* family = OwnFamily(s);
    if (family && (family->shared || s == staff)) return family;
    // The group ends at the first staff not joined to the next.
    if (!(*s)->joinWithNext) break;
  }
  return nullptr;
}
