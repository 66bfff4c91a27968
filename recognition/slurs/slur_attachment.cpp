// A slur drawing given to the notes at its two ends, or to one note as the
// half of a slur broken by a system end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "recognition/slurs/slurs.h"
#include "recognition/systems/systems.h"
#include "recognition/tuning_parameters.h"

namespace {

FloatRect BoxOfCandidate(const PDFObject& object) {
  switch (object.kind) {
    case PDF_PATH: return object.path.box;
    case PDF_IMAGE: return object.image.box;
    default: return object.character.box;
  }
}

// The drawing's end points: those of the path's outline where it has one,
// else the box's sides at the height where a slur of that shape ends.
SlurExtent ExtentOf(PDFDocument* document, const PDFObject& object, const FloatRect& box) {
  float y = (box.top + box.bottom) / 2;
  int32_t code = 0;
  if (object.kind == PDF_PATH && object.path.pathIndex >= 0 &&
      object.path.pathIndex < CountHandleRecords(document->paths, sizeof(RecPath)))
    code = PathRecordAt(document->paths, object.path.pathIndex)->identification.symbolCode;
  else if (object.kind == PDF_IMAGE && object.image.imageIndex >= 0 &&
           object.image.imageIndex < CountHandleRecords(document->images, sizeof(RecImage)))
    code = ImageRecordAt(document->images, object.image.imageIndex)->identification.symbolCode;
  if (code == LIAISON_SEULE_HAUT) y = box.bottom;
  if (code == LIAISON_SEULE_BAS) y = box.top;
  SlurExtent extent{box.left, y, box.right, y};
  if (object.kind != PDF_PATH || !object.path.elements) return extent;
  SlurLimits limits{99999, 99999, -99999, -99999};
  CalculeLimiteSlurPath(object.path.elements, &limits);
  if (!(limits.startX <= limits.endX) || limits.startX == 99999) return extent;
  if (document->slursMerged) {
    // The merged box reaches past one piece's outline.
    extent.leftY = limits.startX <= box.left + 1 ? limits.startY : y;
    extent.rightY = limits.endX >= box.right - 1 ? limits.endY : y;
    extent.leftX = std::min(box.left, limits.startX);
    extent.rightX = std::max(box.right, limits.endX);
    return extent;
  }
  return {limits.startX, limits.startY, limits.endX, limits.endY};
}

struct FoundNote {
  RecSymbol* note = nullptr;
  long staff = -1;
  long bar = -1;
};

float CentreX(const RecSymbol& s) { return (s.boxLeft + s.boxRight) / 2; }
float CentreY(const RecSymbol& s) { return (s.boxTop + s.boxBottom) / 2; }

struct EndSearch {
  float x, y;        // the slur's end
  float middle;      // the slur's horizontal middle
  bool leftEnd;
  bool flat;         // the drawing's top and bottom lie within 1
  float horizontal;  // factors of the staff's interline
  float vertical;
  const RecSymbol* stemOf;  // the right note keeps this note's stem direction
  // A level drawing (a tie) bulging up (-1) or down (+1), else 0: its ends
  // stand on its head's bulging side.
  int tieBulge;
  // Staves the note may stand on: a slur joins notes of one system (one
  // running on past a system's end is drawn again in the next).
  long firstStaff = 0, lastStaff = -1;  // -1: every staff
  // Only heads on this step count, when set.
  bool onStep = false;
  int16_t step = 0;
  // Only heads count, not the ends of stems.
  bool headsOnly = false;
};

// The staves of the note's system; every staff when the page has no
// systems.
void LimitToSystemOf(RecPage* page, long staff, EndSearch* search) {
  const RecSystem* system = staff >= 0 ? FindSystemOfStaff(page, static_cast<int32_t>(staff)) : nullptr;
  if (!system) return;
  search->firstStaff = system->firstStaff;
  search->lastStaff = system->lastStaff;
}

bool StemDirectionFits(const RecSymbol& candidate, const RecSymbol* left) {
  if (!left || !left->note.hasStem || left->isGrace) return true;
  if (!candidate.note.hasStem || candidate.isGrace) return true;
  return candidate.note.stemDown == left->note.stemDown;
}

// The slur-end test: the distance to the note when it may take the end,
// negative when not.
float EndDistance(const EndSearch& e, const RecSymbol& note, float interline) {
  const float cx = CentreX(note), cy = CentreY(note);
  if (e.leftEnd ? !(cx < e.middle) : !(cx > e.middle)) return -1;
  if (!StemDirectionFits(note, e.stemOf)) return -1;
  if (e.onStep && note.note.PosVerticale != e.step) return -1;
  const float h = e.horizontal * interline, v = e.vertical * interline;
  if (!(std::fabs(e.x - cx) <= h)) return -1;
  float best = -1;
  if (std::fabs(e.y - cy) <= v) {
    best = std::hypot(e.x - cx, e.y - cy);
    // The ties of a chord's heads a third apart end half way between two
    // heads: the head past the end, on the tie's bulging side, is not its
    // own.
    const float past = e.tieBulge < 0 ? e.y - cy : cy - e.y;
    if (e.tieBulge != 0 && past > 0.2f * interline) best += interline;
  }
  if (note.note.hasStem && !e.headsOnly) {
    const float stemEnd = note.note.stemDown ? note.note.stemBottom : note.note.stemTop;
    if (std::fabs(e.y - stemEnd) <= v) {
      const float d = std::hypot(e.x - cx, e.y - stemEnd);
      if (best < 0 || d < best) best = d;
    }
  }
  if (best < 0 && !e.headsOnly && e.flat && note.boxTop <= e.y && e.y <= note.boxBottom) best = std::fabs(e.x - cx);
  return best;
}

FoundNote FindEndNote(RecPage* page, const EndSearch& e) {
  FoundNote found;
  float bestDistance = 0;
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    if (e.lastStaff >= 0 && (s < e.firstStaff || s > e.lastStaff)) continue;
    const RecStaff* staff = StaffAt(page->staves, s);
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      Handle symbols = BarAt(staff->bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        RecSymbol* note = SymbolAt(symbols, i);
        if (note->kind != kSymbolNote) continue;
        const float d = EndDistance(e, *note, staff->interline);
        if (d < 0 || (found.note && !(d < bestDistance))) continue;
        found = {note, s, b};
        bestDistance = d;
      }
    }
  }
  return found;
}

// A head two voices share is two notes, one per stem: a tie to a note of
// one stem direction, itself no shared head, leaves the copy of that
// direction.
void TakeCopyOfStem(RecPage* page, FoundNote* found, const RecSymbol& other) {
  if (!found->note || !found->note->inDoubleStem || other.inDoubleStem || !other.note.hasStem ||
      other.note.stemNotFound || found->note->note.stemDown == other.note.stemDown ||
      found->note->note.PosVerticale != other.note.PosVerticale)
    return;
  Handle symbols = BarAt(StaffAt(page->staves, found->staff)->bars, found->bar)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* copy = SymbolAt(symbols, i);
    if (copy != found->note && copy->kind == kSymbolNote && copy->pdfIndex == found->note->pdfIndex &&
        copy->note.stemDown == other.note.stemDown) {
      found->note = copy;
      return;
    }
  }
}

bool IsFirstNoteOfStaff(RecPage* page, const FoundNote& f) {
  if (f.bar != 0) return false;
  Handle symbols = BarAt(StaffAt(page->staves, f.staff)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i)
    if (SymbolAt(symbols, i)->kind == kSymbolNote) return SymbolAt(symbols, i) == f.note;
  return false;
}

void EnableObject(RecPage* page, int32_t pdfIndex) {
  for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i)
    if (ObjectAt(page->objects, i)->pdfIndex == pdfIndex) ObjectAt(page->objects, i)->enabled = 1;
}

bool HasEndOfRole(const RecSymbol& note, bool isStart) {
  for (long e = 0; e < CountSlurEnds(note.slurs); ++e)
    if (bool(SlurEndAt(note.slurs, e)->isStart) == isStart) return true;
  return false;
}

// The head of the found note's chord on the given step that no drawing
// ends at in that role, or null.
RecSymbol* FreeChordHead(RecPage* page, const FoundNote& of, int16_t step, bool isStart) {
  if (of.note->note.stemUniqueId == 0) return nullptr;
  Handle symbols = BarAt(StaffAt(page->staves, of.staff)->bars, of.bar)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* head = SymbolAt(symbols, i);
    if (head != of.note && head->kind == kSymbolNote && head->note.stemUniqueId == of.note->note.stemUniqueId &&
        head->note.PosVerticale == step && !HasEndOfRole(*head, isStart))
      return head;
  }
  return nullptr;
}

void MoveEnd(RecSymbol* from, int32_t slurId, RecSymbol* to) {
  for (long e = 0; e < CountSlurEnds(from->slurs); ++e) {
    SlurEnd end = *SlurEndAt(from->slurs, e);
    if (end.slurId != slurId) continue;
    RemoveRecordAt(from->slurs, e, sizeof(SlurEnd));
    end.notePdfIndex = to->pdfIndex;
    AppendRecord(&to->slurs, &end, sizeof end);
    return;
  }
}

float MiddleY(const FloatRect& box) { return (box.top + box.bottom) / 2; }

// LilyPond packs a chord's ties closer together than its heads: a second
// tie may end nearest the two heads that one tie joins already, while a
// head beside each, on one step, is tied by none. Of the two ties, the one
// nearer that free pair goes to it. False when the chords have no free pair.
bool TieFreeChordHeads(RecPage* page, FoundNote* left, FoundNote* right, const SlurEnd& shared,
                       const FloatRect& drawingBox) {
  RecSymbol* freeLeft = nullptr;
  RecSymbol* freeRight = nullptr;
  float bestGap = 0;
  Handle symbols = BarAt(StaffAt(page->staves, left->staff)->bars, left->bar)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    const RecSymbol* head = SymbolAt(symbols, i);
    if (head == left->note || head->kind != kSymbolNote) continue;
    RecSymbol* l = FreeChordHead(page, *left, head->note.PosVerticale, true);
    RecSymbol* r = l ? FreeChordHead(page, *right, head->note.PosVerticale, false) : nullptr;
    if (!r) continue;
    const float gap = std::fabs(MiddleY(drawingBox) - CentreY(*l));
    if (freeLeft && !(gap < bestGap)) continue;
    freeLeft = l;
    freeRight = r;
    bestGap = gap;
  }
  if (!freeLeft) return false;
  const float sharedGap = std::fabs(MiddleY(shared.box) - CentreY(*freeLeft));
  if (sharedGap < bestGap) {
    const int32_t id = shared.slurId;
    MoveEnd(left->note, id, freeLeft);
    MoveEnd(right->note, id, freeRight);
  } else {
    left->note = freeLeft;
    right->note = freeRight;
  }
  return true;
}

// A level arc with a head of one step close beside each end is a tie
// between those heads, however near its left end another voice's stem
// ends (three voices on a staff crowd their stems about its heads).
bool FindTiedHeads(RecPage* page, const SlurExtent& extent, float middle, int tieBulge, FoundNote* left,
                   FoundNote* right) {
  // Interlines from a tie's end to its head's centre: a tie starts and
  // stops right beside its heads, a slur over a group may end by a head of
  // its first note's step a column early.
  constexpr float kTieReachAcross = 1.25f;
  constexpr float kTieReachUp = 1.0f;
  EndSearch search{extent.leftX, extent.leftY, middle, true, false, kTieReachAcross, kTieReachUp, nullptr, tieBulge};
  search.headsOnly = true;
  const FoundNote l = FindEndNote(page, search);
  if (!l.note) return false;
  search.x = extent.rightX;
  search.y = extent.rightY;
  search.leftEnd = false;
  search.firstStaff = search.lastStaff = l.staff;
  search.onStep = true;
  search.step = l.note->note.PosVerticale;
  const FoundNote r = FindEndNote(page, search);
  if (!r.note || r.note == l.note) return false;
  *left = l;
  *right = r;
  return true;
}

}  // namespace

bool AddSlurEnd(RecSymbol* note, bool curveAbove, bool placeAbove, bool isStart, bool broken, float offset,
                int32_t objectIndex, const FloatRect& box, int32_t drawingKind) {
  SlurEnd end;
  std::memset(&end, 0, sizeof end);
  end.slurId = objectIndex;
  end.box = box;
  end.curveAbove = curveAbove;
  end.isStart = isStart;
  end.placeAbove = placeAbove;
  end.broken = broken;
  end.offset = offset;
  end.notePdfIndex = note->pdfIndex;
  end.drawingKind = static_cast<uint8_t>(drawingKind);
  end.staff = note->staff;
  end.pageIndex = note->page;
  end.noteIndex = -1;
  return AppendRecord(&note->slurs, &end, sizeof end);
}

SlurEnd* FindSharedSlur(RecSymbol* a, RecSymbol* b) {
  for (long i = 0; i < CountSlurEnds(a->slurs); ++i)
    for (long k = 0; k < CountSlurEnds(b->slurs); ++k)
      if (SlurEndAt(a->slurs, i)->slurId == SlurEndAt(b->slurs, k)->slurId) return SlurEndAt(a->slurs, i);
  return nullptr;
}

RecSymbol* FindNoteWithSlurEnd(RecPart* part, int32_t id, long* barIndex) {
  *barIndex = -1;
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    Handle symbols = BarAt(part->bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote) continue;
      for (long e = 0; e < CountSlurEnds(note->slurs); ++e) {
        const SlurEnd* end = SlurEndAt(note->slurs, e);
        if (end->slurId != id || end->isStart) continue;
        *barIndex = b;
        return note;
      }
    }
  }
  return nullptr;
}

bool AttachSlur(PDFDocument*, RecPage* page, const SlurExtent& extent, int32_t objectIndex,
                const FloatRect& drawingBox, int32_t drawingKind) {
  if (JoinDiagramDots(page, drawingBox)) return true;
  const float middle = (extent.leftX + extent.rightX) / 2;
  const bool flat = drawingBox.bottom - drawingBox.top <= 1;
  const float h = gExpertParameters[DistanceMinHorizCouleNote], v = gExpertParameters[DistanceMinVertCouleNote];
  const float ends = (extent.leftY + extent.rightY) / 2, bulgeMiddle = (drawingBox.top + drawingBox.bottom) / 2;
  const bool level = std::fabs(extent.leftY - extent.rightY) < 0.5f * page->meanInterline;
  const int tieBulge = !level || flat ? 0 : (bulgeMiddle < ends ? -1 : 1);
  EndSearch search{extent.leftX, extent.leftY, middle, true, flat, h, v, nullptr, tieBulge};
  FoundNote left;
  FoundNote right;
  const bool tied = tieBulge != 0 && FindTiedHeads(page, extent, middle, tieBulge, &left, &right);
  if (!tied) left = FindEndNote(page, search);
  // A drawing running on to the end of its left note's staff goes on in
  // the next system: its right end is no note of this one, however near a
  // note of a neighbouring staff lies.
  const RecStaff* leftStaff = left.note ? StaffAt(page->staves, left.staff) : nullptr;
  const bool runsOffStaff = leftStaff && !(extent.rightX < leftStaff->right - leftStaff->interline / 2);
  if (!tied && left.note && !runsOffStaff) {
    // A tie joins two heads on one staff step whatever their stems (its
    // notes often belong to differently beamed groups): when the note
    // nearest to the end is such a partner, it is the end, where the stem
    // rule below would send the tie to a note of another staff.
    search = {extent.rightX, extent.rightY, middle, false, flat, h, v, nullptr, tieBulge};
    LimitToSystemOf(page, left.staff, &search);
    const FoundNote nearest = FindEndNote(page, search);
    if (nearest.note && nearest.staff == left.staff && nearest.note->note.PosVerticale == left.note->note.PosVerticale)
      right = nearest;
    if (!right.note && nearest.note && nearest.staff == left.staff && tieBulge != 0) {
      // A level arc ends beside its own head even where another voice's
      // stem, drawn through the chord, ends nearer: a head on the left
      // note's step in the nearest note's column, nearer the end than the
      // nearest note's own head, is the tie's end.
      search.firstStaff = search.lastStaff = left.staff;
      search.onStep = true;
      search.step = left.note->note.PosVerticale;
      const FoundNote partner = FindEndNote(page, search);
      const auto headDistance = [&](const RecSymbol& note) {
        return std::hypot(extent.rightX - CentreX(note), extent.rightY - CentreY(note));
      };
      if (partner.note && std::fabs(CentreX(*partner.note) - CentreX(*nearest.note)) <= page->meanInterline / 2 &&
          headDistance(*partner.note) < headDistance(*nearest.note))
        right = partner;
    }
  }
  search = {extent.rightX, extent.rightY, middle, false, flat, h, v, left.note, tieBulge};
  LimitToSystemOf(page, left.staff, &search);
  for (float factor : {1.0f, 1.5f}) {
    if (right.note || runsOffStaff) break;
    search.horizontal = h * factor;
    search.vertical = v * factor;
    right = FindEndNote(page, search);
  }
  if (!right.note && !runsOffStaff) {
    // A last look nearer the line of the end, whatever the stems.
    search.vertical = v / 2;
    search.stemOf = nullptr;
    right = FindEndNote(page, search);
  }
  const auto curveAbove = [&](float endY) { return (drawingBox.top + drawingBox.bottom) / 2 < endY; };
  if (left.note && right.note && left.note != right.note) {
    TakeCopyOfStem(page, &left, *right.note);
    if (SlurEnd* shared = FindSharedSlur(left.note, right.note)) {
      if (tieBulge == 0 || !TieFreeChordHeads(page, &left, &right, *shared, drawingBox)) {
        shared->placeAbove = !(drawingBox.top > CentreY(*left.note));
        return true;
      }
    }
    const bool placeAbove = !(drawingBox.top > CentreY(*left.note));
    const bool fromSystemStart = IsFirstNoteOfStaff(page, left);
    if (AddSlurEnd(left.note, curveAbove(extent.leftY), placeAbove, true, false, 0, objectIndex, drawingBox,
                   drawingKind))
      SlurEndAt(left.note->slurs, CountSlurEnds(left.note->slurs) - 1)->fromSystemStart = fromSystemStart;
    AddSlurEnd(right.note, curveAbove(extent.rightY), placeAbove, false, false, 0, objectIndex, drawingBox,
               drawingKind);
    return true;
  }
  if (left.note) {
    RecStaff* staff = StaffAt(page->staves, left.staff);
    const long bars = CountBarRecords(staff->bars);
    if (bars == 0 || extent.rightX < BarAt(staff->bars, bars - 1)->xLeft) return false;
    const bool placeAbove = !(drawingBox.top > CentreY(*left.note));
    AddSlurEnd(left.note, curveAbove(extent.leftY), placeAbove, true, true, drawingBox.top - staff->top, objectIndex,
               drawingBox, drawingKind);
    ++staff->brokenSlurCount;
    return true;
  }
  if (right.note) {
    RecStaff* staff = StaffAt(page->staves, right.staff);
    const bool placeAbove = !(drawingBox.top > CentreY(*right.note));
    AddSlurEnd(right.note, curveAbove(extent.rightY), placeAbove, false, true, drawingBox.bottom - staff->top,
               objectIndex, drawingBox, drawingKind);
    ++staff->brokenSlurCount;
    return true;
  }
  return false;
}

void AttachSlurCandidates(PDFDocument* document, RecPage* page) {
  const float m = page->meanInterline;
  Handle list = page->slurCandidates;
  page->slurCandidates = nullptr;
  for (long i = 0; i < CountHandleRecords(list, sizeof(PDFObject)); ++i) {
    const PDFObject object = *ObjectAt(list, i);
    const FloatRect box = BoxOfCandidate(object);
    const SlurExtent extent = ExtentOf(document, object, box);
    if (!(extent.rightX - extent.leftX > 0.3f * m)) continue;
    const bool attached = AttachSlur(document, page, extent, object.pdfIndex, box, 0);
    if (!attached && object.kind == PDF_IMAGE) EnableObject(page, object.pdfIndex);
  }
  if (list) DisposeHandleBudget(list);
}
