// Accidentals drawn as strokes: a document whose music is drawn with paths
// brings sharps, naturals and double sharps as loose lines. Each group of
// strokes becomes a character object of the page with the accidental's
// code, as if the music font had drawn it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/lines/oblique_lines.h"
#include "recognition/shapes/shapes.h"

namespace {

constexpr int32_t DBL_DIESE = 220, DIESE = 35, BECARRE = 110;
constexpr int32_t TRIANGLE_PLEIN_GENERIQUE = 4100, Bemol_4 = 305;

bool IsFree(const ObliqueLine& line) { return line.state == OBLIC_LINE_NOT_PROCESSED; }
float Length(const LineRecord& line) { return std::fabs(line.bottom - line.top); }

void AddAccidentalCharacter(PDFDocument* document, RecPage* page, int32_t code, const FloatRect& box) {
  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.pdfIndex = ++document->lastPdfIndex;
  object.enabled = 1;
  object.kind = PDF_CHAR;
  // A music font's accidental stands on the line or space it alters: its
  // origin is at the middle of its height.
  object.x = object.character.charX = box.left;
  object.y = object.character.charY = (box.top + box.bottom) / 2;
  object.character.charCode = object.character.unicode = code;
  object.character.box = box;
  object.character.fontSize = box.bottom - box.top;
  object.character.charWidth = box.right - box.left;
  object.character.isSystemFont = 1;
  object.character.fontIndex = kAnyMusicFont;
  if (!AppendRecord(&page->objects, &object, sizeof object)) return;
  page->objectCount += 1;
  page->objectCapacity = page->objectCount;
}

// Two short strokes of equal height and opposite slope crossing each other.
bool FormsCross(const ObliqueLine& p, const ObliqueLine& q, float m) {
  const float tolerance = 0.1f * m;
  const float height = std::fabs(p.y2 - p.y1);
  return std::fabs(std::fabs(q.y2 - q.y1) - height) < tolerance && std::fabs(p.x1 - q.x1) < tolerance &&
         std::fabs(p.x2 - q.x2) < tolerance && std::fabs(p.y1 - q.y2) < tolerance &&
         std::fabs(p.y2 - q.y1) < tolerance && std::fabs(p.slope + q.slope) < tolerance;
}

long FindDoubleSharps(PDFDocument* document, RecPage* page, float m) {
  long added = 0;
  const long count = CountObliqueLines(page->obliqueLines);
  for (long i = 0; i < count; ++i) {
    ObliqueLine* p = ObliqueLineAt(page->obliqueLines, i);
    const float height = std::fabs(p->y2 - p->y1);
    if (!IsFree(*p) || !(height >= 0.2f * m && height <= m)) continue;
    for (long j = 0; j < count; ++j) {
      ObliqueLine* q = ObliqueLineAt(page->obliqueLines, j);
      if (j == i || !IsFree(*q) || !FormsCross(*p, *q, m)) continue;
      p->state = q->state = OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE;
      const FloatRect box{p->x1, std::min(p->y1, p->y2), p->x2, std::max(p->y1, p->y2)};
      AddAccidentalCharacter(document, page, DBL_DIESE, box);
      ++added;
      break;
    }
  }
  return added;
}

// The short strokes joining a sharp's or natural's two strokes are the
// accidental's: left free, one crossing the stem of the note before could
// pass for a beam stub and double that note.
void TakeCrossStrokes(RecPage* page, const LineRecord& left, const LineRecord& right) {
  const float m = page->meanInterline;
  const float top = std::min(left.top, right.top), bottom = std::max(left.bottom, right.bottom);
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    ObliqueLine* line = ObliqueLineAt(page->obliqueLines, i);
    const float width = line->x2 - line->x1;
    if (!IsFree(*line) || !(width >= 0.2f * m && width <= 3 * m)) continue;
    if (line->y1 >= top && line->y1 <= bottom && std::fabs(line->x1 - left.left) < 0.5f * m &&
        line->x2 <= right.right + 0.5f * m)
      line->state = OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE;
  }
}

long FindSharpsAndNaturals(PDFDocument* document, RecPage* page, float m) {
  long added = 0;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    LineRecord* p = LineAt(page->verticalLines, i);
    const float length = Length(*p);
    if (!p->active || !(length >= m && length <= 3 * m)) continue;
    LineRecord* q = FindPartnerStroke(page, *p, length);
    if (!q) continue;
    const LineRecord& left = p->left <= q->left ? *p : *q;
    const LineRecord& right = p->left <= q->left ? *q : *p;
    // A natural's right stroke starts lower than its left one.
    const int32_t code = right.top - left.top > 0.5f * m ? BECARRE : DIESE;
    const FloatRect box{std::min(p->left, q->left), std::min(p->top, q->top), std::max(p->right, q->right),
                        std::max(p->bottom, q->bottom)};
    AddAccidentalCharacter(document, page, code, box);
    p->active = q->active = 0;
    TakeCrossStrokes(page, left, right);
    ++added;
  }
  return added;
}

// The page's strokes are collected before the symbol pass here, which must
// still see every object: the collection's disabling is undone.
void CollectStrokesEarly(PDFDocument* document, RecPage* page) {
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  std::vector<uint8_t> enabled(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) enabled[i] = ObjectAt(page->objects, i)->enabled;
  BuildObliqueLines(document, page);
  for (long i = 0; i < count; ++i) ObjectAt(page->objects, i)->enabled = enabled[i];
}

int32_t PathCode(PDFDocument* document, const PDFObject& object) {
  const int32_t index = object.path.pathIndex;
  if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) return -1;
  return PathRecordAt(document->paths, index)->identification.symbolCode;
}

// A flat turned round, its stem on the right (a quarter-tone flat), has a
// bowl that reads as a filled triangle head. Unlike a head's stem, which
// leaves the head at its middle, the flat's stem ends with the bowl's
// bottom, and the bowl is narrower than a head. It becomes a mark of its
// own: no note, and no flat of the note after it.
long FindTurnedFlats(PDFDocument* document, RecPage* page, float m) {
  long found = 0;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* bowl = ObjectAt(page->objects, i);
    if (bowl->kind != PDF_PATH || !bowl->enabled || PathCode(document, *bowl) != TRIANGLE_PLEIN_GENERIQUE) continue;
    const FloatRect b = bowl->path.box;
    if (!(b.right - b.left < m)) continue;
    for (long j = 0; j < count; ++j) {
      const PDFObject* stem = ObjectAt(page->objects, j);
      if (j == i || stem->kind != PDF_PATH || !stem->enabled) continue;
      const FloatRect& t = stem->path.box;
      if (!(t.right - t.left < 0.2f * m) || !(std::fabs(t.left - b.right) < 0.2f * m) ||
          !(std::fabs(t.bottom - b.bottom) < 0.15f * m) || !(b.top - t.top > 0.5f * m))
        continue;
      const FloatRect box{b.left, t.top, t.right, b.bottom};
      bowl->enabled = 0;
      // The bowl's hole and the stem go with it.
      for (long k = 0; k < count; ++k) {
        PDFObject* piece = ObjectAt(page->objects, k);
        if (piece->kind != PDF_PATH || !piece->enabled) continue;
        const FloatRect& p = piece->path.box;
        if (p.left >= box.left - 0.1f && p.right <= box.right + 0.1f && p.top >= box.top - 0.1f &&
            p.bottom <= box.bottom + 0.1f)
          piece->enabled = 0;
      }
      AddAccidentalCharacter(document, page, Bemol_4, box);
      ++found;
      break;
    }
  }
  return found;
}

// Two stems of beamed notes standing close (grace notes a second apart)
// look like a sharp's strokes, their beams like its cross strokes; but a
// beam joins the stems at their ends, where a sharp's strokes go on past
// its cross strokes.
bool BeamedAtTheirEnds(RecPage* page, const LineRecord& a, const LineRecord& b) {
  // A beam's edge meets the stem's end exactly; a staff line passing near
  // a sharp's ends does not follow their slant.
  const float tolerance = 0.12f * page->meanInterline;
  const LineRecord& left = a.left <= b.left ? a : b;
  const LineRecord& right = a.left <= b.left ? b : a;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    // The beam starts at the left stem.
    if (!IsFree(line) || !(line.x2 > line.x1) || !(std::fabs(line.x1 - left.left) < 0.5f * page->meanInterline) ||
        line.x2 < right.left - tolerance)
      continue;
    const float slope = (line.y2 - line.y1) / (line.x2 - line.x1);
    const float yAtLeft = line.y1 + (left.left - line.x1) * slope, yAtRight = line.y1 + (right.left - line.x1) * slope;
    if ((std::fabs(yAtLeft - left.top) < tolerance && std::fabs(yAtRight - right.top) < tolerance) ||
        (std::fabs(yAtLeft - left.bottom) < tolerance && std::fabs(yAtRight - right.bottom) < tolerance))
      return true;
  }
  return false;
}

}  // namespace

long CountCrossStrokes(RecPage* page, const LineRecord& a, const LineRecord& b) {
  const float m = page->meanInterline;
  const float top = std::min(a.top, b.top), bottom = std::max(a.bottom, b.bottom);
  const float left = std::min(a.left, b.left);
  long count = 0;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    const float width = line.x2 - line.x1;
    if (!IsFree(line) || !(width >= 0.2f * m && width <= 3 * m)) continue;
    if (line.y1 >= top && line.y1 <= bottom && std::fabs(line.x1 - left) < 0.5f * m) ++count;
  }
  return count;
}

LineRecord* FindPartnerStroke(RecPage* page, const LineRecord& stroke, float length) {
  const float m = page->meanInterline;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    LineRecord* q = LineAt(page->verticalLines, i);
    if (q == &stroke || !q->active) continue;
    if (!(std::fabs(Length(*q) - length) < 0.3f * m) || !(std::fabs(q->top - stroke.top) < 1.2f * m) ||
        !(std::fabs(q->left - stroke.left) < 2 * m))
      continue;
    if (CountCrossStrokes(page, *q, stroke) > 1 && !BeamedAtTheirEnds(page, *q, stroke)) return q;
  }
  return nullptr;
}

void ConvertPathsToModifiers(PDFDocument* document, RecPage* page) {
  const float m = page->meanInterline;
  if (!(m > 0)) return;
  if (!page->obliqueLines) CollectStrokesEarly(document, page);
  const long added =
      FindDoubleSharps(document, page, m) + FindSharpsAndNaturals(document, page, m) + FindTurnedFlats(document, page, m);
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  if (added > 0 && count > 1) std::qsort(*page->objects, count, sizeof(PDFObject), CompareObjectsByPosition);
}
