// Wavy lines drawn with paths: a trill's extension line and an arpeggio's
// wave come as a row of small half-waves, each a filled path of its own,
// every other one turned round and set a little aside. One by one the
// pieces pass for flats, flags or rectangles; the rows are set aside
// before the symbols are read.
#include <cmath>
#include <vector>

#include "recognition/shapes/shapes.h"
#include "toolbox/graphics/cell_grid.h"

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

// The pieces of a page filed by their place along and across one axis, so
// that the piece before or after another is found among its neighbours.
// The rows start from each piece in turn and share their pieces: what is
// learnt of one row is kept for the next start.
struct RowSearch {
  const std::vector<Piece>& pieces;
  bool vertical;
  float m;
  CellGrid grid;
  std::vector<int32_t> first;  // first piece of the row through each, -1 not yet known
};

RowSearch NewRowSearch(const std::vector<Piece>& pieces, bool vertical, float m) {
  RowSearch search{pieces, vertical, m, CellGrid{}, std::vector<int32_t>(pieces.size(), -1)};
  search.grid.cellSize = m;
  for (size_t k = 0; k < pieces.size(); ++k) {
    FileInGrid(&search.grid, Along(pieces[k].box, vertical), Start(pieces[k].box, vertical), static_cast<int32_t>(k));
  }
  return search;
}

// The first piece, in page order, of the neighbours of `at` that `accept`
// takes, or pieces.size(). The ranges are a cell wider than the tests ask.
template <typename Accept>
size_t FirstNear(const RowSearch& search, double alongLow, double alongHigh, double startLow, double startHigh,
                 Accept accept) {
  const double m = search.m;
  const int32_t found = FirstInGrid(search.grid, alongLow - m, alongHigh + m, startLow - m, startHigh + m,
                                    [&](int32_t k) { return accept(static_cast<size_t>(k)); });
  return found < 0 ? search.pieces.size() : static_cast<size_t>(found);
}

// The pieces of one kind that follow the first at one even step along the
// axis, of its size and at its place across the axis.
std::vector<size_t> RowFrom(const RowSearch& search, size_t first) {
  const std::vector<Piece>& pieces = search.pieces;
  const bool vertical = search.vertical;
  const float m = search.m;
  std::vector<size_t> row{first};
  float step = 0;
  for (;;) {
    const FloatRect& last = pieces[row.back()].box;
    const double along = Along(last, vertical), start = Start(last, vertical);
    const size_t next = FirstNear(search, along + 0.5 * m, along + 1.5 * m, start - 0.1 * m, start + 0.1 * m,
                                  [&](size_t k) {
                                    const FloatRect& b = pieces[k].box;
                                    const float d = Along(b, vertical) - Along(last, vertical);
                                    return Follows(last, b, vertical, m) && (step == 0 || std::fabs(d - step) < 0.1f * m);
                                  });
    if (next == pieces.size()) return row;
    if (step == 0) step = Along(pieces[next].box, vertical) - Along(last, vertical);
    row.push_back(next);
  }
}

// The piece a row could have before this one, or pieces.size().
size_t PieceBefore(const RowSearch& search, size_t piece) {
  const FloatRect& at = search.pieces[piece].box;
  const double along = Along(at, search.vertical), start = Start(at, search.vertical);
  const float m = search.m;
  return FirstNear(search, along - 1.5 * m, along - 0.5 * m, start - 0.1 * m, start + 0.1 * m,
                   [&](size_t k) { return Follows(search.pieces[k].box, at, search.vertical, m); });
}

// The first piece of the row the piece is in. Each step back goes a
// half-interline at least along the axis, so the walk ends.
size_t FirstOfRow(RowSearch* search, size_t piece) {
  std::vector<size_t> walked;
  size_t first = piece;
  while (search->first[first] < 0) {
    const size_t before = PieceBefore(*search, first);
    if (before == search->pieces.size()) break;
    walked.push_back(first);
    first = before;
  }
  if (search->first[first] >= 0) first = static_cast<size_t>(search->first[first]);
  search->first[first] = static_cast<int32_t>(first);
  for (size_t k : walked) search->first[k] = static_cast<int32_t>(first);
  return first;
}

// The whole row the piece is in, from its first piece on.
std::vector<size_t> RowThrough(RowSearch* search, size_t piece) { return RowFrom(*search, FirstOfRow(search, piece)); }

// The half-wave turned round between two pieces of a row: of their size,
// between them along the axis, overlapping them across it.
size_t TurnedPieceBetween(const RowSearch& search, size_t first, size_t second) {
  const std::vector<Piece>& pieces = search.pieces;
  const bool vertical = search.vertical;
  const float m = search.m;
  const FloatRect& a = pieces[first].box;
  const FloatRect& b = pieces[second].box;
  // A piece is no wider across the axis than 0.8 interline.
  return FirstNear(search, Along(a, vertical), Along(b, vertical), Start(a, vertical) - 0.8 * m, End(a, vertical),
                   [&](size_t k) {
                     const FloatRect& c = pieces[k].box;
                     if (k == first || k == second || !SameSize(c, a, m)) return false;
                     if (!(Along(c, vertical) > Along(a, vertical) && Along(c, vertical) < Along(b, vertical))) return false;
                     if (std::fabs(Start(c, vertical) - Start(a, vertical)) < 0.1f * m) return false;
                     return Start(c, vertical) < End(a, vertical) && Start(a, vertical) < End(c, vertical);
                   });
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
    RowSearch search = NewRowSearch(pieces, vertical, m);
    // Rows already weighed, by their first piece: a row starts the same
    // from each of its pieces, and what it sets aside stays aside.
    std::vector<bool> weighed(pieces.size(), false);
    for (size_t first = 0; first < pieces.size(); ++first) {
      if (pieces[first].inRow) continue;
      const size_t rowStart = FirstOfRow(&search, first);
      if (weighed[rowStart]) continue;
      weighed[rowStart] = true;
      const std::vector<size_t> row = RowFrom(search, rowStart);
      // Three waves at least: a chord's heads or a tremolo's strokes stand
      // in a row too, but with nothing turned round between them.
      if (row.size() < 3) continue;
      size_t between = pieces.size();
      bool wave = true;
      for (size_t k = 0; k + 1 < row.size() && wave; ++k) {
        between = TurnedPieceBetween(search, row[k], row[k + 1]);
        wave = between < pieces.size();
      }
      if (!wave) continue;
      const std::vector<size_t> turned = RowThrough(&search, between);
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
