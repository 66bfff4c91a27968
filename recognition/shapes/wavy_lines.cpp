// Wavy lines drawn with paths: a trill's extension line and an arpeggio's
// wave come as a row of small half-waves, each a filled path of its own,
// every other one turned round and set a little aside. One by one the
// pieces pass for flats, flags or rectangles; the rows are set aside
// before the symbols are read.
#include <cmath>
#include <vector>

#include "recognition/shapes/shapes.h"

namespace {

struct Piece {
  PDFObject* object;
  FloatRect box;
  bool inRow;
};

float Along(const FloatRect& b, bool vertical) { return vertical ? (b.top + b.bottom) / 2 : (b.left + b.right) / 2; }
float Start(const FloatRect& b, bool vertical) { return vertical ? b.left : b.top; }
float End(const FloatRect& b, bool vertical) { return vertical ? b.right : b.bottom; }

bool SameSize(const FloatRect& a, const FloatRect& b, float m) {
  return std::fabs((a.right - a.left) - (b.right - b.left)) < 0.1f * m &&
         std::fabs((a.bottom - a.top) - (b.bottom - b.top)) < 0.1f * m;
}

// Whether b can follow a in a row: of its size, at its place across the
// axis, a wave's step further along it.
bool Follows(const FloatRect& a, const FloatRect& b, bool vertical, float m) {
  const float d = Along(b, vertical) - Along(a, vertical);
  return SameSize(b, a, m) && std::fabs(Start(b, vertical) - Start(a, vertical)) <= 0.1f * m && d >= 0.5f * m &&
         d <= 1.5f * m;
}

// The pieces of one kind that follow the first at one even step along the
// axis, of its size and at its place across the axis.
std::vector<size_t> RowFrom(const std::vector<Piece>& pieces, size_t first, bool vertical, float m) {
  std::vector<size_t> row{first};
  float step = 0;
  for (;;) {
    const FloatRect& last = pieces[row.back()].box;
    size_t next = pieces.size();
    for (size_t k = 0; k < pieces.size() && next == pieces.size(); ++k) {
      const FloatRect& b = pieces[k].box;
      const float d = Along(b, vertical) - Along(last, vertical);
      if (Follows(last, b, vertical, m) && (step == 0 || std::fabs(d - step) < 0.1f * m)) next = k;
    }
    if (next == pieces.size()) return row;
    if (step == 0) step = Along(pieces[next].box, vertical) - Along(last, vertical);
    row.push_back(next);
  }
}

// The whole row the piece is in, from its first piece on.
std::vector<size_t> RowThrough(const std::vector<Piece>& pieces, size_t piece, bool vertical, float m) {
  size_t first = piece;
  for (size_t walked = 0; walked < pieces.size(); ++walked) {
    const FloatRect& at = pieces[first].box;
    size_t before = pieces.size();
    for (size_t k = 0; k < pieces.size() && before == pieces.size(); ++k) {
      if (Follows(pieces[k].box, at, vertical, m)) before = k;
    }
    if (before == pieces.size()) break;
    first = before;
  }
  return RowFrom(pieces, first, vertical, m);
}

// The half-wave turned round between two pieces of a row: of their size,
// between them along the axis, overlapping them across it.
size_t TurnedPieceBetween(const std::vector<Piece>& pieces, const FloatRect& a, const FloatRect& b, bool vertical,
                          float m) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const FloatRect& c = pieces[k].box;
    if (&c == &a || &c == &b || !SameSize(c, a, m)) continue;
    if (!(Along(c, vertical) > Along(a, vertical) && Along(c, vertical) < Along(b, vertical))) continue;
    if (std::fabs(Start(c, vertical) - Start(a, vertical)) < 0.1f * m) continue;
    if (Start(c, vertical) < End(a, vertical) && Start(a, vertical) < End(c, vertical)) return k;
  }
  return pieces.size();
}

}  // namespace

long SetAsideWavyLines(RecPage* page) {
  const float m = page->meanInterline;
  if (!(m > 0)) return 0;
  std::vector<Piece> pieces;
  for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    const FloatRect& b = object->path.box;
    if (object->kind != PDF_PATH || !object->enabled) continue;
    if (b.right - b.left <= 0.8f * m && b.bottom - b.top <= 0.8f * m) pieces.push_back({object, b, false});
  }
  long setAside = 0;
  for (const bool vertical : {false, true}) {
    for (size_t first = 0; first < pieces.size(); ++first) {
      if (pieces[first].inRow) continue;
      const std::vector<size_t> row = RowThrough(pieces, first, vertical, m);
      // Three waves at least: a chord's heads or a tremolo's strokes stand
      // in a row too, but with nothing turned round between them.
      if (row.size() < 3) continue;
      size_t between = pieces.size();
      bool wave = true;
      for (size_t k = 0; k + 1 < row.size() && wave; ++k) {
        between = TurnedPieceBetween(pieces, pieces[row[k]].box, pieces[row[k + 1]].box, vertical, m);
        wave = between < pieces.size();
      }
      if (!wave) continue;
      const std::vector<size_t> turned = RowThrough(pieces, between, vertical, m);
      for (const std::vector<size_t>* part : {&row, &turned}) {
        for (size_t k : *part) {
          if (pieces[k].inRow) continue;
          pieces[k].inRow = true;
          pieces[k].object->enabled = 0;
          ++setAside;
        }
      }
    }
  }
  return setAside;
}
