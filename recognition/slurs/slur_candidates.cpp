// The drawings of a page that may be slurs, as drawn and with the pieces of
// one slur merged.
#include <algorithm>
#include <cmath>

#include "recognition/records/staff_records.h"
#include "recognition/slurs/slurs.h"
#include "recognition/tuning_parameters.h"

namespace {

bool IsSlurSymbol(int32_t code) { return code == LIAISON_SEULE_HAUT || code == LIAISON_SEULE_BAS || code == SLUR; }

FloatRect Normalised(const FloatRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The slur code of the object, 0 for anything else.
int32_t SlurCodeOf(PDFDocument* document, const PDFObject* object, FloatRect* box) {
  switch (object->kind) {
    case PDF_PATH: {
      const int32_t index = object->path.pathIndex;
      if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) return 0;
      const RecPath* path = PathRecordAt(document->paths, index);
      if (path->complexity <= 1 || !IsSlurSymbol(path->identification.symbolCode)) return 0;
      *box = Normalised(object->path.box);
      return path->identification.symbolCode;
    }
    case PDF_IMAGE: {
      const int32_t index = object->image.imageIndex;
      if (index < 0 || index >= CountHandleRecords(document->images, sizeof(RecImage))) return 0;
      const int32_t code = ImageRecordAt(document->images, index)->identification.symbolCode;
      if (!IsSlurSymbol(code)) return 0;
      *box = Normalised(object->image.box);
      return code;
    }
    case PDF_CHAR: {
      const PDFCharData& c = object->character;
      if (c.isSystemFont) return 0;
      GlyphInfo info{};
      MapCodeToGlyphNumber(document, c.fontIndex, static_cast<uint16_t>(c.charCode), c.unicode, &info);
      if (!IsSlurSymbol(info.symbolCode)) return 0;
      FloatRect measured;
      float scale = c.horizontalScale;
      *box = GetCharBounds(document, static_cast<uint16_t>(c.charCode), c.unicode, c.charX, c.charY, c.fontSize,
                           c.fontIndex, &scale, c.textMatrix, &measured)
                 ? Normalised(measured)
                 : Normalised(c.box);
      return info.symbolCode;
    }
    default: return 0;
  }
}

bool Within(float a, float b, float t) { return std::fabs(a - b) <= t; }
bool Contains(const FloatRect& outer, const FloatRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
FloatRect& BoxOf(PDFObject* object) {
  switch (object->kind) {
    case PDF_PATH: return object->path.box;
    case PDF_IMAGE: return object->image.box;
    default: return object->character.box;
  }
}

// A copy that borrows what the page's object owns: the candidate lists are
// freed as plain blocks, before the page's objects.
PDFObject Candidate(const PDFObject& object, const FloatRect& box) {
  PDFObject copy = object;
  BoxOf(&copy) = box;
  return copy;
}

long Count(Handle list) { return CountHandleRecords(list, sizeof(PDFObject)); }

// Two whole arcs bulging the same way, a gap between them: a note tied on
// both sides (its ties end and start at its head), not one slur drawn in
// pieces, whose pieces touch.
bool TiesAtOneHead(PDFDocument* document, const PDFObject& a, const PDFObject& b, float m) {
  FloatRect boxA, boxB;
  const int32_t code = SlurCodeOf(document, &a, &boxA);
  if ((code != LIAISON_SEULE_HAUT && code != LIAISON_SEULE_BAS) || SlurCodeOf(document, &b, &boxB) != code)
    return false;
  const float gap = std::max(boxA.left - boxB.right, boxB.left - boxA.right);
  return gap > 0.25f * m;
}

void FreeList(Handle* list) {
  if (*list) DisposeHandleBudget(*list);
  *list = nullptr;
}

}  // namespace

bool IsSlurCandidate(PDFDocument* document, const PDFObject* object, float m, FloatRect* box) {
  FloatRect found{};
  if (!SlurCodeOf(document, object, &found)) return false;
  if (object->kind != PDF_CHAR && !(found.right - found.left > gExpertParameters[HauteurMinCoule] * m)) return false;
  *box = found;
  return true;
}

void CollectPageSlurCandidates(PDFDocument* document, RecPage* page) {
  FreeList(&page->slurCandidates);
  FreeList(&page->mergedSlurCandidates);
  const float m = page->meanInterline;
  if (!(m > 0)) return;
  const float t = gExpertParameters[ImprecisionFusionCoule] * m;
  Handle listA = nullptr;
  for (long i = 0; i < Count(page->objects); ++i) {
    const PDFObject* object = ObjectAt(page->objects, i);
    FloatRect box;
    if (!IsSlurCandidate(document, object, m, &box)) continue;
    bool replaced = false;
    for (long k = 0; k < Count(listA) && !replaced; ++k) {
      PDFObject* listed = ObjectAt(listA, k);
      const FloatRect& b = BoxOf(listed);
      if (Within(b.left, box.left, t) && Within(b.top, box.top, t) && Within(b.right, box.right, t) &&
          Within(b.bottom, box.bottom, t) && Contains(box, b)) {
        *listed = Candidate(*object, box);
        replaced = true;
      }
    }
    const PDFObject copy = Candidate(*object, box);
    if (!replaced && !AppendRecord(&listA, &copy, sizeof copy)) break;
  }
  Handle listB = nullptr;
  for (long i = 0; i < Count(listA); ++i) {
    const PDFObject piece = *ObjectAt(listA, i);
    const FloatRect& box = BoxOf(const_cast<PDFObject*>(&piece));
    bool merged = false;
    for (long k = 0; k < Count(listB) && !merged; ++k) {
      FloatRect& b = BoxOf(ObjectAt(listB, k));
      const bool overlapsVertically = box.top < b.bottom && b.top < box.bottom;
      const bool endsMeet = Within(box.left, b.right, t) || Within(box.right, b.left, t);
      if (!overlapsVertically || !endsMeet || Contains(b, box) || Contains(box, b)) continue;
      if (TiesAtOneHead(document, piece, *ObjectAt(listB, k), m)) continue;
      b = {std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right),
           std::max(b.bottom, box.bottom)};
      merged = true;
    }
    if (!merged && !AppendRecord(&listB, &piece, sizeof piece)) break;
  }
  page->slurCandidates = listA;
  page->mergedSlurCandidates = listB;
}

void CollectSlurCandidates(PDFDocument* document) {
  long a = 0, b = 0;
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    if (page->processed) continue;
    CollectPageSlurCandidates(document, page);
    a += Count(page->slurCandidates);
    b += Count(page->mergedSlurCandidates);
  }
  document->slursMerged = static_cast<float>(a) * gExpertParameters[RatioMiroirCoule] > static_cast<float>(b);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    if (document->slursMerged) {
      FreeList(&page->slurCandidates);
      page->slurCandidates = page->mergedSlurCandidates;
      page->mergedSlurCandidates = nullptr;
    } else {
      FreeList(&page->mergedSlurCandidates);
    }
  }
}
