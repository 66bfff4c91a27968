// Horizontal and vertical lines of a page, reduced from its graphic objects
// and joined from their fragments.
#include "recognition/lines/page_lines.h"

#include <cmath>

#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/zones/page_zones.h"
#include "recognition/tuning_parameters.h"

namespace {

// A segment inside a compound path shorter than this in both directions is
// a point, not a line.
constexpr float kPointSegment = 0.5f;
// A line or path segment is level (or upright) when its ends differ by less.
constexpr float kLevelTolerance = 0.5f;
// Frames narrower than this may be vertical lines.
constexpr float kVerticalFrameWidth = 20.0f;
// Images at most this high (times the capture scale) are horizontal lines,
// at most this wide vertical ones.
constexpr float kImageLineHeight = 3.0f;
constexpr float kImageLineWidth = 10.0f;
// Rule 4 joins pieces of exactly one height only.
constexpr float kSameHeight = 0.1f;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Callers may hand in corners in any order (line ends, glyph bounds, image boxes), while the
// joining rules and the clipping compare left with left and top with top, so the edges are put in
// order first.
FloatRect Normalised(FloatRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Only the class matters, not which path it was: in AddLineRecord indices 0 and 7 may join each
// other, while -1, which the glyph collectors pass, never joins either of them.
bool FromPath(int32_t pathIndex) { return pathIndex >= 0; }

// Two upright lines at one x that overlap over part of their length, each
// reaching past an end of the other, are two stems drawn at one x (two
// voices' chords sharing a column), not pieces of one line. Pieces of one
// stem or bar line overlap by their caps (a line's width) and the joining
// tolerance, and some engravers add a short piece, less than a staff space
// long, overlapping the stem's end by a fraction of a space: more than half
// a space is two stems, and so is any overlap past the caps where each line
// reaches more than a space past the other (the stems of two voices stemmed
// the same way, the lower one ending just above the upper one's head).
bool StaggeredUprightLines(const LineRecord& r, const FloatRect& n, float f, float interline) {
  const float rWidth = r.right - r.left, nWidth = n.right - n.left;
  // Both rectangles must be taller than wide, so level lines never count as staggered and their
  // joining is unaffected.
  if (!(r.bottom - r.top > rWidth) || !(n.bottom - n.top > nWidth)) return false;
  const bool staggered =
      (n.top < r.top - f && n.bottom < r.bottom - f) || (r.top < n.top - f && r.bottom < n.bottom - f);
  const float overlap = std::fmin(r.bottom, n.bottom) - std::fmax(r.top, n.top);
  // The smaller of the distances between the two tops and between the two bottoms, so a large
  // reach means that both lines run well past each other.
  const float reach = std::fmin(std::fabs(n.top - r.top), std::fabs(n.bottom - r.bottom));
  // While the spacing is still 0, the last bracket holds for any real overlap, so an overlap past
  // the caps alone keeps two staggered lines apart.
  return staggered && overlap > std::fmax(rWidth, nWidth) + f && (overlap > interline / 2 || reach > interline);
}

// The first of the four joining rules that holds for record R and new
// rectangle N; false when none does.
bool JoinInto(LineRecord* r, const FloatRect& n, float e, float f, float interline) {
  // Serves rules 1 and 3, the two that grow a record in height. The stagger test is built in here
  // so that neither of them can fuse two stems.
  const bool sameExtent = std::fabs(r->left - n.left) < e && std::fabs(r->right - n.right) < e &&
                          !StaggeredUprightLines(*r, n, f, interline);
  // Rule 1: same left and right edges, and the y ranges touch or overlap. Only the height grows.
  if (sameExtent && r->top <= n.bottom && n.top <= r->bottom) {
    r->top = std::fmin(r->top, n.top);
    r->bottom = std::fmax(r->bottom, n.bottom);
    return true;
  }
  // Rule 2: same top and bottom, and the end of one piece meets the start of the other within e,
  // by a gap or by an overlap. With e = 2, a record 10..50 and a piece 51..90 become 10..90. The
  // first test takes a piece on the left, the second one on the right.
  if (std::fabs(r->top - n.top) < f && std::fabs(r->bottom - n.bottom) < f) {
    if (std::fabs(r->left - n.right) < e) {
      r->left = std::fmin(r->left, n.left);
      return true;
    }
    if (std::fabs(r->right - n.left) < e) {
      r->right = std::fmax(r->right, n.right);
      return true;
    }
  }
  // Rule 3: like rule 1, but across a gap. Each side is widened by f, so with f = 1 a piece
  // starting at 102 still joins a record ending at 100.
  if (sameExtent && n.top - f <= r->bottom + f && r->top - f <= n.bottom + f) {
    r->right = std::fmax(r->right, n.right);
    r->top = std::fmin(r->top, n.top);
    r->bottom = std::fmax(r->bottom, n.bottom);
    return true;
  }
  // Rule 4 accepts an overlap of any length along x, which rule 2 does not: 10..50 and 30..70
  // become 10..70. A gap of up to e + f is bridged too. In return, top and bottom must agree
  // almost exactly.
  if (r->left - f <= n.right + e && n.left - e <= r->right + f && std::fabs(r->top - n.top) < kSameHeight &&
      std::fabs(r->bottom - n.bottom) < kSameHeight) {
    r->left = std::fmin(r->left, n.left);
    r->right = std::fmax(r->right, n.right);
    return true;
  }
  return false;
}

float LineLength(const LineRecord& line, bool horizontal) {
  return horizontal ? line.right - line.left : line.bottom - line.top;
}

// The arguments of one CollectPageLines call, shared by the collectors of the object kinds.
// `lines` points to the caller's handle variable rather than holding the handle, because a
// collector may store a new handle there.
struct Collection {
  PDFDocument* document;
  long pageIndex;
  Handle* lines;
  PDFObject* parent;
  int32_t pathIndex;
  bool horizontal;
  float scale;
  const FloatRect* clipOverride;
  // The size of the union of the pages, filled in by GetUnionPageSize once the rest is set; OnPage
  // needs both values.
  float unionWidth;
  float unionHeight;
};

// The common way into the list for all collectors: order the edges, clip, then split by zones and
// join. Path index and scale are separate arguments because glyph strokes replace the collection's
// own values.
void Add(const Collection& c, const PDFObject* object, FloatRect rect, uint8_t fromChar, int32_t pathIndex,
         float scale) {
  const FloatRect& clip = c.clipOverride ? *c.clipOverride : object->clip;
  AddLineRecord(c.document, true, c.pageIndex, c.lines, object->pdfIndex, ClipRectToBox(Normalised(rect), clip),
                pathIndex, fromChar, scale);
}

void MarkUsed(const Collection& c, PDFObject* object, bool parentToo) {
  // The pointer to member picks the flag of the current direction, so one object can be marked by
  // the horizontal and the vertical pass independently.
  uint8_t PDFObject::*flag = c.horizontal ? &PDFObject::usedAsHorizontalLine : &PDFObject::usedAsVerticalLine;
  object->*flag = 1;
  if (parentToo && c.parent) c.parent->*flag = 1;
}

void CollectLine(const Collection& c, PDFObject* object) {
  const PDFLineData& l = object->line;
  // Applies only inside a compound path; at the top level even a very short segment goes on to the
  // direction tests.
  if (c.parent && std::fabs(l.x1 - l.x2) < kPointSegment && std::fabs(l.y1 - l.y2) < kPointSegment) return;
  const float w = l.lineWidth;
  // Any cap style other than 0 lengthens the line by half its width at both ends: a line from 10
  // to 50 of width 2 covers 9..51.
  const float cap = l.lineCap != 0 ? w / 2 : 0;
  FloatRect rect;
  if (c.horizontal) {
    // Written as a negated comparison, so coordinates that are not numbers are rejected as well.
    if (!(std::fabs(l.y1 - l.y2) < kLevelTolerance)) return;
    // The slope left within the tolerance is ignored: the rectangle is centred on the first end's
    // y. With y1 = 100 and width 2 it spans 99..101.
    rect = {std::fmin(l.x1, l.x2) - cap, l.y1 - w / 2, std::fmax(l.x1, l.x2) + cap, l.y1 + w / 2};
  } else {
    if (!(std::fabs(l.x1 - l.x2) < kLevelTolerance)) return;
    rect = {l.x1 - w / 2, std::fmin(l.y1, l.y2) - cap, l.x1 + w / 2, std::fmax(l.y1, l.y2) + cap};
  }
  Add(c, object, rect, 0, c.pathIndex, c.scale);
  // Of the object kinds handled here, only line segments are disabled once taken; the others are
  // just flagged as used.
  object->enabled = 0;
  MarkUsed(c, object, true);
}

// Looks through the page's top-level objects only, not through the elements inside a compound
// path. Touching one path box is enough, so the intersection itself is not asked for.
bool OverlapsPathObject(const RecPage* page, const FloatRect& box) {
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* other = ObjectAt(page->objects, i);
    if (other->kind == PDF_PATH && IntersectFloatRect(&box, &other->path.box, nullptr)) return true;
  }
  return false;
}

void CollectFrame(const Collection& c, PDFObject* object) {
  if (!IsFrameInked(object)) return;
  const PDFFrameData& f = object->frame;
  FloatRect box = Normalised({f.x1, f.y1, f.x2, f.y2});
  // In documents from this producer, a frame that meets the box of a path on the page is left out
  // in both directions.
  if (c.document->producerKind == kProducerMusicTime &&
      OverlapsPathObject(PageAt(c.document->pages, c.pageIndex), box))
    return;
  const float width = box.right - box.left;
  const float height = box.bottom - box.top;
  // The two tests do not exclude each other: a frame 15 wide and 5 high is more than twice as wide
  // as high and also narrower than 20, so both passes take it.
  if (c.horizontal ? !(width > 2 * height) : !(width < kVerticalFrameWidth)) return;
  // A stroked outline inks half its line width outside the frame. It is added after the shape
  // test, which therefore sees the bare geometry: a frame 100 by 0 with line width 2 passes as
  // horizontal and becomes 102 by 2.
  if (f.drawMode == STROKE) {
    const float grow = f.lineWidth / 2;
    box = {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
  }
  Add(c, object, box, 0, c.pathIndex, c.scale);
  MarkUsed(c, object, true);
}

// The two strokes of a repeat, final or double bar glyph: (left, top, right,
// bottom) pairs by symbol code.
bool BarGlyphStrokes(int32_t code, const FloatRect& b, float scale, FloatRect strokes[2]) {
  switch (code) {
    // Thick stroke on the left, one-unit stroke on the right, 3 units between them: a box 0..10
    // gives 0..6 and 9..10.
    case DEBUT_REPET:
    case DEBUT_MUSIQUE:
      strokes[0] = {b.left, b.top, b.right - 4, b.bottom};
      strokes[1] = {b.right - 1, b.top, b.right, b.bottom};
      return true;
    // The mirror image: a box 0..10 gives 0..1 and 4..10.
    case FIN_REPET:
    case FIN_MUSIQUE:
      strokes[0] = {b.left, b.top, b.left + 1, b.bottom};
      strokes[1] = {b.left + 4, b.top, b.right, b.bottom};
      return true;
    case BARLINE_DOUBLE:
      strokes[0] = {b.left, b.top, b.left + 1, b.bottom};
      strokes[1] = {b.right + scale, b.top, b.right + scale + 1, b.bottom};
      return true;
    default: return false;
  }
}

void CollectChar(const Collection& c, PDFObject* object) {
  const PDFCharData& ch = object->character;
  if (ch.isSystemFont) return;
  GlyphInfo info{};
  MapCodeToGlyphNumber(c.document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
  const int32_t code = info.symbolCode;
  FloatRect strokes[2];
  // The empty box only asks whether the code is one with two strokes; the strokes themselves are
  // computed again below from the real bounds. Such glyphs count in the vertical pass only.
  const bool twoStrokes = !c.horizontal && BarGlyphStrokes(code, {0, 0, 0, 0}, c.scale, strokes);
  if (code != BARRE_VERTICALE_GENERIQUE && !twoStrokes) return;
  FloatRect bounds;
  if (!GetCharBounds(c.document, static_cast<uint16_t>(ch.charCode), ch.unicode, ch.charX, ch.charY, ch.fontSize,
                     ch.fontIndex, nullptr, ch.textMatrix, &bounds))
    return;
  bounds = Normalised(bounds);
  const bool wide = bounds.right - bounds.left > bounds.bottom - bounds.top;
  if (code == BARRE_VERTICALE_GENERIQUE) {
    // The generic bar glyph can be turned by its text matrix, so its measured shape decides. Each
    // glyph is taken by just one of the two passes; a square one counts as upright.
    if (c.horizontal != wide) return;
    // Upright bar glyphs join with four times the usual tolerance. Path index -1 puts them in the
    // class of lines that do not come from a path, whatever the collection says.
    Add(c, object, bounds, 1, -1, c.horizontal ? c.scale : 4 * c.scale);
  } else {
    BarGlyphStrokes(code, bounds, c.scale, strokes);
    // These strokes keep the plain scale: those of a repeat or final bar are only 3 units apart,
    // and the wider tolerance above would join them more readily.
    for (const FloatRect& stroke : strokes) Add(c, object, stroke, 1, -1, c.scale);
  }
  MarkUsed(c, object, true);
}

void CollectPath(const Collection& c, PDFObject* object) {
  if (!IsPathObjectInked(object) || IsSlurPath(c.document, object)) return;
  const PDFPathData& p = object->path;
  // An index outside the path table leaves the record null. Both complexity tests are then passed
  // over and the elements are searched as for an ordinary path.
  const RecPath* record = p.pathIndex >= 0 && p.pathIndex < CountHandleRecords(c.document->paths, sizeof(RecPath))
                              ? PathRecordAt(c.document->paths, p.pathIndex)
                              : nullptr;
  // A simple path may be one line drawn as an outline, so the horizontal pass first tries to read
  // it as a whole. If that gives no level line, its elements are looked at one by one below.
  if (c.horizontal && record && record->complexity < kPathManyLines) {
    float x1, y1, x2, y2, t;
    const float tolerance = HighDefinitionFactor(c.document);
    if (ConvertPathToLine(object, tolerance, &x1, &y1, &x2, &y2, &t) && std::fabs(y1 - y2) < kLevelTolerance) {
      Add(c, object, {x1, y1 - t / 2, x2, y2 + t / 2}, 0, c.pathIndex, c.scale);
      object->usedAsHorizontalLine = 1;
      return;
    }
  }
  if (record && record->complexity >= kPathManyLines && !c.document->options.complexLines) return;
  // The path becomes the parent of its elements, so a line found among them marks the path as
  // used, and its clip replaces theirs. Merging is switched off for this inner call, leaving it to
  // the outermost call, which sees the whole list.
  const FloatRect clip = object->clip;
  *c.lines = CollectPageLines(c.document, c.pageIndex, *c.lines, p.elements, object, p.pathIndex, c.horizontal,
                              false, c.scale, &clip);
}

void CollectImage(const Collection& c, PDFObject* object) {
  const FloatRect box = Normalised(object->image.box);
  const float scale = c.document->captureScale;
  // The horizontal pass goes by height alone, without asking what the image was recognised as. At
  // a capture scale of 2, an image up to 6 units high is taken.
  if (c.horizontal) {
    if (!(box.bottom - box.top <= kImageLineHeight * scale)) return;
    Add(c, object, box, 0, c.pathIndex, c.scale);
    MarkUsed(c, object, true);
    return;
  }
  if (!(box.right - box.left <= kImageLineWidth * scale)) return;
  const long imageCount = CountHandleRecords(c.document->images, sizeof(RecImage));
  const int32_t index = object->image.imageIndex;
  if (index < 0 || index >= imageCount) return;
  // A narrow image counts as vertical only when it was recognised as a bar or one of the other
  // symbols below; any other code leaves it unmarked.
  const int32_t code = ImageRecordAt(c.document->images, index)->identification.symbolCode;
  if (code == BARRE_VERTICALE_GENERIQUE) {
    // Only a one-unit stroke at the image's left edge is kept, whatever the width of the image.
    Add(c, object, {box.left, box.top, box.left + 1, box.bottom}, 0, c.pathIndex, c.scale);
  } else if (code == DEBUT_REPET || code == FIN_MUSIQUE || code == Crochet_complet) {
    Add(c, object, box, 0, c.pathIndex, c.scale);
  } else if (code == BARLINE_DOUBLE) {
    FloatRect strokes[2];
    BarGlyphStrokes(code, box, c.scale, strokes);
    for (const FloatRect& stroke : strokes) Add(c, object, stroke, 1, c.pathIndex, c.scale);
  } else {
    return;
  }
  MarkUsed(c, object, code != BARLINE_DOUBLE);
}

// Tests the object's own x and y, not its box. An object positioned outside is skipped even if its
// ink reaches onto the page.
bool OnPage(const Collection& c, const PDFObject* object) {
  return object->x >= 0 && object->y >= 0 && object->x < c.unionWidth && object->y < c.unionHeight;
}

// The pieces of the rectangle after the page zones, each added on its own.
int AddZonePieces(PDFDocument* document, long pageIndex, Handle* lines, int32_t pdfIndex, const FloatRect& rect,
                  int32_t pathIndex, uint8_t fromChar, float scale) {
  // Each piece is added with splitting off, otherwise AddLineRecord would come straight back here.
  // The result is 1 as soon as one piece joined, which MergeLineList reads as a change.
  Handle pieces = SplitRectByZones(document, pageIndex, &rect);
  const long count = CountHandleRecords(pieces, sizeof(FloatRect));
  int joined = 0;
  for (long i = 0; i < count; ++i) {
    const FloatRect piece = reinterpret_cast<FloatRect*>(*pieces)[i];
    joined |= AddLineRecord(document, false, pageIndex, lines, pdfIndex, piece, pathIndex, fromChar, scale);
  }
  if (pieces) DisposeHandleBudget(pieces);
  return joined;
}

// Adds the records of a temporary list one by one to *lines with their own
// fields, then frees it.
void AddTemporaryLines(PDFDocument* document, long pageIndex, Handle temporary, Handle* lines) {
  // The records go through the joining rules again, now against what *lines already holds, with
  // the tolerances at scale 1. A record that joins there takes on the identity of the record it
  // joins.
  const long count = CountLineRecords(temporary);
  for (long i = 0; i < count; ++i) {
    const LineRecord line = *LineAt(temporary, i);
    AddLineRecord(document, true, pageIndex, lines, line.pdfIndex, {line.left, line.top, line.right, line.bottom},
                  line.pathIndex, line.fromChar, 1);
  }
  if (temporary) DisposeHandleBudget(temporary);
}

}  // namespace

float HighDefinitionFactor(const PDFDocument* document) { return document->options.highDefinition ? 2.0f : 1.0f; }

void GetUnionPageSize(const PDFDocument* document, float* width, float* height) {
  *width = 0;
  *height = 0;
  // Width and height are maximised separately, so the result may fit no single page: pages of 600
  // by 800 and 800 by 600 give 800 by 800.
  const long count = CountPageRecords(document->pages);
  for (long p = 0; p < count; ++p) {
    const RecPage* page = PageAt(document->pages, p);
    *width = std::fmax(*width, page->pageWidth);
    *height = std::fmax(*height, page->pageHeight);
  }
}

FloatRect ClipRectToBox(const FloatRect& a, const FloatRect& b) {
  // Rectangles that merely touch still meet and give one of zero width or height, so a line lying
  // exactly on the clip edge is kept.
  if (!(a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)) return {0, 0, 0, 0};
  return {std::fmax(a.left, b.left), std::fmax(a.top, b.top), std::fmin(a.right, b.right),
          std::fmin(a.bottom, b.bottom)};
}

Handle CollectPageLines(PDFDocument* document, long pageIndex, Handle lines, Handle objects,
                        PDFObject* parentObject, int32_t pathIndex, bool horizontal, bool mergeAtEnd,
                        float scale, const FloatRect* clipOverride) {
  if (!lines) lines = NewHandleBudget(0);
  // The collection points to the local `lines`. A handle replaced while collecting is therefore
  // seen here but not by the caller, who must go on with the returned one.
  Collection c{document, pageIndex, &lines, parentObject, pathIndex, horizontal, scale, clipOverride, 0, 0};
  GetUnionPageSize(document, &c.unionWidth, &c.unionHeight);
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(objects, i);
    if (!OnPage(c, object)) continue;
    switch (object->kind) {
      case PDF_LINE: CollectLine(c, object); break;
      case PDF_FRAME: CollectFrame(c, object); break;
      case PDF_CHAR: CollectChar(c, object); break;
      case PDF_PATH: CollectPath(c, object); break;
      case PDF_IMAGE: CollectImage(c, object); break;
      default: break;
    }
  }
  if (mergeAtEnd) lines = MergeLineList(document, true, pageIndex, lines, horizontal, scale);
  return lines;
}

int AddLineRecord(PDFDocument* document, bool splitByZones, long pageIndex, Handle* lines, int32_t pdfIndex,
                  FloatRect rect, int32_t pathIndex, uint8_t fromChar, float scale) {
  rect = Normalised(rect);
  // With zones present the work is handed over, and each piece comes back here with splitting off.
  if (splitByZones && document->zones && GetHandleSize(document->zones) > 0)
    return AddZonePieces(document, pageIndex, lines, pdfIndex, rect, pathIndex, fromChar, scale);
  const float factor = HighDefinitionFactor(document);
  // e is the tolerance along x and f the one along y. Both double in high definition.
  const float e = Parameter(MailleXLigne) * scale * factor;
  const float f = Parameter(MailleYLigne) * scale * factor;
  // The staff spacing, once the page's staves are known (0 before).
  const float interline = pageIndex >= 0 && pageIndex < CountPageRecords(document->pages)
                              ? PageAt(document->pages, pageIndex)->meanInterline
                              : 0;
  const long count = CountLineRecords(*lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* record = LineAt(*lines, i);
    if (FromPath(record->pathIndex) != FromPath(pathIndex)) continue;
    // The first record that fits wins and the search stops. A piece 10..20 between 0..10 and
    // 20..30 extends only the first to 0..20; it takes a later pass of MergeLineList to join
    // 20..30 to it. The record keeps its own pdfIndex, lineId and fromChar.
    if (JoinInto(record, rect, e, f, interline)) return 1;
  }
  LineRecord line{};
  line.pdfIndex = pdfIndex;
  // Every appended record takes a new number, also when MergeLineList re-adds it, so a lineId does
  // not survive a rebuild of the list.
  line.lineId = ++document->lineIdCounter;
  line.active = 1;
  line.left = rect.left;
  line.top = rect.top;
  line.right = rect.right;
  line.bottom = rect.bottom;
  line.pathIndex = pathIndex;
  line.fromChar = fromChar;
  AppendRecord(lines, &line, sizeof line);
  return 0;
}

Handle MergeLineList(PDFDocument* document, bool splitByZones, long pageIndex, Handle lines, bool horizontal,
                     float scale) {
  const float minimum = Parameter(TailleMinLigne) * HighDefinitionFactor(document);
  bool firstPass = true;
  for (;;) {
    Handle merged = NewHandleBudget(0);
    bool changed = false;
    const long count = CountLineRecords(lines);
    for (long i = 0; i < count; ++i) {
      const LineRecord line = *LineAt(lines, i);
      // The length is checked before the record is re-added, so a fragment that has found no
      // partner by now is dropped even if a neighbour in the list would accept it.
      if (LineLength(line, horizontal) < minimum) {
        changed = true;
        continue;
      }
      if (AddLineRecord(document, splitByZones && firstPass, pageIndex, &merged, line.pdfIndex,
                        {line.left, line.top, line.right, line.bottom}, line.pathIndex, line.fromChar, scale))
        changed = true;
    }
    // Zones split records in the first pass only. From then on a record yields at most one record,
    // so each pass that changes something shortens the list and the loop ends.
    firstPass = false;
    if (!changed) {
      if (merged) DisposeHandleBudget(merged);
      return lines;
    }
    if (lines) DisposeHandleBudget(lines);
    lines = merged;
  }
}

// Compacts the list in place and keeps its order. The write position never passes the read
// position, so no record is overwritten before it has been looked at.
void KeepLongLines(Handle lines, float minLength) {
  const long count = CountLineRecords(lines);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    const LineRecord line = *LineAt(lines, i);
    if (line.right - line.left < minLength) continue;
    *LineAt(lines, kept++) = line;
  }
  if (kept < count) SetHandleSizeBudget(lines, kept * static_cast<Size>(sizeof(LineRecord)));
}

void AddStaffGlyphLines(PDFDocument* document, long pageIndex, Handle objects, Handle* lines) {
  Handle temporary = nullptr;
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  const long imageCount = CountHandleRecords(document->images, sizeof(RecImage));
  for (long i = 0; i < count; ++i) {
    const PDFObject* object = ObjectAt(objects, i);
    if (object->kind == PDF_CHAR && !object->character.isSystemFont) {
      const PDFCharData& ch = object->character;
      GlyphInfo info{};
      MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
      FloatRect bounds;
      // Measured at the origin because only the glyph's width and height are used; the position
      // comes from charX and charY.
      if (info.symbolCode != kStaffLinesSymbolCode ||
          !GetCharBounds(document, static_cast<uint16_t>(ch.charCode), ch.unicode, 0, 0, ch.fontSize, ch.fontIndex,
                         nullptr, ch.textMatrix, &bounds))
        continue;
      const float w = std::fabs(bounds.right - bounds.left);
      // Five lines enclose four spaces, so a glyph 32 high gives a spacing of 8 and lines at
      // charY, charY - 8 and so on up to charY - 32.
      const float s = std::fabs(bounds.bottom - bounds.top) / 4;
      for (int h = 0; h <= 4; ++h) {
        const float y = ch.charY - h * s;
        AddLineRecord(document, true, pageIndex, &temporary, object->pdfIndex, {ch.charX, y, ch.charX + w, y + 1}, -1,
                      1, 1);
      }
    } else if (object->kind == PDF_IMAGE) {
      const int32_t index = object->image.imageIndex;
      if (index < 0 || index >= imageCount ||
          ImageRecordAt(document->images, index)->identification.symbolCode != kStaffLinesSymbolCode)
        continue;
      const FloatRect box = Normalised(object->image.box);
      const float w = box.right - box.left;
      const float s = (box.bottom - box.top) / 4;
      for (int h = 0; h <= 4; ++h) {
        // Counted upwards from the bottom edge: a box from 100 to 132 gives lines at 132, 124,
        // 116, 108 and 100.
        const float y = box.bottom - h * s;
        AddLineRecord(document, true, pageIndex, &temporary, object->pdfIndex, {box.left, y, box.left + w, y + 1},
                      -1, 0, 1);
      }
    }
  }
  AddTemporaryLines(document, pageIndex, temporary, lines);
}

Handle AddLineGlyphLines(PDFDocument* document, long pageIndex, Handle lines, Handle objects) {
  Handle temporary = nullptr;
  const float tolerance = HighDefinitionFactor(document);
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(objects, i);
    if (object->kind != PDF_CHAR || object->character.isSystemFont) continue;
    const PDFCharData& ch = object->character;
    GlyphInfo info{};
    MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
    if (info.symbolCode != RECTANGLE_TIRET_GENERIQUE && info.symbolCode != BARRE_ACCROCHE) continue;
    float x1, y1, x2, y2, t;
    if (!MeasureGlyphAsBar(document, object, tolerance, &x1, &y1, &x2, &y2, &t, false)) continue;
    // A slight slope is accepted as long as the ends differ by less than about the bar's own
    // thickness.
    if (!(std::fabs(y1 - y2) < t + 0.01f)) continue;
    // A perfectly level bar would give a rectangle without height, so its thickness is used
    // instead. Otherwise the rectangle spans the two end heights.
    if (y1 == y2) y2 = y1 + t;
    const FloatRect rect = ClipRectToBox(Normalised({x1, y1, x2, y2}), object->clip);
    AddLineRecord(document, true, pageIndex, &temporary, object->pdfIndex, rect, -1, 1, 1);
    object->usedAsHorizontalLine = 1;
  }
  AddTemporaryLines(document, pageIndex, temporary, &lines);
  return lines;
}
