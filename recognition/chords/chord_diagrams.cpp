// Fretboard chord diagrams: grids of 4 to 6 fret lines, found like little
// staves among the page's horizontal lines, crossed by 4 to 6 strings; or
// an empty grid drawn as one glyph. The dots, circles, digits and lines
// drawn on a grid are then given to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "toolbox/core/log.h"

namespace {

constexpr const char* kModule = "pdfchorddiagram";
constexpr int32_t POINTE = 46;
constexpr int32_t CORPS_LOSANGE_NOIRE = 226;
constexpr int32_t ROND_CREUX_GENERIQUE = 4097;
constexpr int32_t LOSANGE_CREUX_GENERIQUE = 4101;
constexpr int kGlyphGridLines = 5, kGlyphGridStrings = 6;
constexpr int kMaxBaseFret = 100;  // a fret number has at most two digits

bool IsDigitCode(int32_t code) { return code >= '0' && code <= '9'; }
bool IsDotCode(int32_t code) {
  return code == POINTE || code == CORPS_LOSANGE_NOIRE || code == ROND_CREUX_GENERIQUE ||
         code == LOSANGE_CREUX_GENERIQUE;
}

float Centre(const LineRecord& line) { return (line.top + line.bottom) / 2; }

bool Overlaps(const FloatRect& a, float left, float top, float right, float bottom) {
  return a.left <= right && left <= a.right && a.top <= bottom && top <= a.bottom;
}

int CompareByTopThenLeft(const void* a, const void* b) {
  const LineRecord& x = *static_cast<const LineRecord*>(a);
  const LineRecord& y = *static_cast<const LineRecord*>(b);
  if (x.top != y.top) return x.top < y.top ? -1 : 1;
  if (x.left != y.left) return x.left < y.left ? -1 : 1;
  return 0;
}

// The string whose x lies nearest, the first of equals; -1 without strings.
int NearestString(const ChordDiagram& diagram, float x) {
  int best = -1;
  float distance = 0;
  for (int s = 0; s < diagram.stringCount; ++s) {
    const float d = std::fabs(diagram.stringX[s] - x);
    if (best < 0 || d < distance) {
      best = s;
      distance = d;
    }
  }
  return best;
}

// The index of the first grid line below y; fretLineCount when none.
int16_t FretBelow(const ChordDiagram& diagram, float y) {
  for (int16_t f = 0; f < diagram.fretLineCount; ++f)
    if (diagram.fretLineY[f] > y) return f;
  return diagram.fretLineCount;
}

// Frets lie 0.3 to 1.1 interlines apart: LilyPond draws them 1.04 apart
// at its default size. Staff lines are no frets: they are inactive.
constexpr float kFretGapMin = 0.3f, kFretGapMax = 1.1f;

// Lines after `first` that, with it, make 6, 5 or 4 evenly spaced frets.
bool FindDiagramFrets(Handle lines, long first, float m, ChordDiagram* diagram, long* indexes) {
  const long count = CountLineRecords(lines);
  const float c0 = Centre(*LineAt(lines, first));
  for (long j = first + 1; j < count; ++j) {
    const LineRecord& next = *LineAt(lines, j);
    if (next.usedByStaff) continue;
    const float g = Centre(next) - c0;
    if (!(g < kFretGapMax * m)) break;
    if (!(g >= kFretGapMin * m)) continue;
    for (int n = kMaxDiagramLines; n >= 4; --n) {
      float left = 0, right = 0;
      if (!FollowStaffLines(lines, first, n, g, 0.5f * m, 0.1f * m, diagram->fretLineY, indexes, &left, &right,
                            false))
        continue;
      diagram->fretLineCount = static_cast<int16_t>(n);
      return true;
    }
  }
  return false;
}

// Vertical lines spanning the grid, left to right; a grid of fewer than 4
// gives its lines back.
bool FindDiagramStrings(Handle lines, float m, ChordDiagram* diagram) {
  long taken[kMaxDiagramLines];
  int found = 0;
  float x = diagram->left;
  const long count = CountLineRecords(lines);
  for (int k = 0; k < kMaxDiagramLines; ++k) {
    long pick = -1;
    for (long i = 0; i < count && pick < 0; ++i) {
      const LineRecord& line = *LineAt(lines, i);
      if (line.active && !line.usedByStaff && std::fabs(line.top - diagram->top) <= 2 * m &&
          std::fabs(line.bottom - diagram->bottom) <= 2 * m && std::fabs(line.left - x) <= 2 * m)
        pick = i;
    }
    if (pick < 0) break;
    LineAt(lines, pick)->usedByStaff = 1;
    taken[found++] = pick;
    x = LineAt(lines, pick)->right;
    if (x > diagram->right + 2 * m) break;
    diagram->stringX[diagram->stringCount++] = x;
  }
  if (diagram->stringCount >= 4) return true;
  // Three lines near a few short horizontal ones are no grid: they stay
  // free for the bar lines and stems they may be.
  for (int k = 0; k < found; ++k) LineAt(lines, taken[k])->usedByStaff = 0;
  return false;
}

// Thick lines over the grid are barres from the string nearest one end to
// the string nearest the other.
void FindDiagramBarres(Handle lines, float m, ChordDiagram* diagram) {
  const FloatRect box{diagram->left, diagram->top, diagram->right, diagram->bottom};
  for (long i = 0; i < CountLineRecords(lines); ++i) {
    LineRecord* line = LineAt(lines, i);
    if (!line->active || !(line->bottom - line->top >= 0.5f * m) ||
        !Overlaps(box, line->left, line->top, line->right, line->bottom))
      continue;
    const int first = NearestString(*diagram, std::clamp(line->left, box.left, box.right));
    const int last = NearestString(*diagram, std::clamp(line->right, box.left, box.right));
    if (first < 0 || last < 0) continue;
    const int16_t fret = FretBelow(*diagram, std::clamp(Centre(*line), box.top, box.bottom));
    PushDot(diagram, fret, static_cast<int16_t>(first), static_cast<int16_t>(last));
    line->active = 0;
  }
}

ChordDiagram EmptyDiagram(float left, float top, float right, float bottom) {
  ChordDiagram diagram;
  std::memset(&diagram, 0, sizeof diagram);
  diagram.left = left;
  diagram.top = top;
  diagram.right = right;
  diagram.bottom = bottom;
  return diagram;
}

// The grid a glyph draws: five frets and six strings evenly over its box.
ChordDiagram GlyphDiagram(const FloatRect& box) {
  ChordDiagram diagram = EmptyDiagram(box.left, box.top, box.right, box.bottom);
  diagram.fretLineCount = kGlyphGridLines;
  for (int f = 0; f < kGlyphGridLines; ++f)
    diagram.fretLineY[f] = box.top + (box.bottom - box.top) * static_cast<float>(f) / (kGlyphGridLines - 1);
  diagram.stringCount = kGlyphGridStrings;
  for (int s = 0; s < kGlyphGridStrings; ++s)
    diagram.stringX[s] = box.left + (box.right - box.left) * static_cast<float>(s) / (kGlyphGridStrings - 1);
  return diagram;
}

}  // namespace

long CountChordDiagrams(Handle diagrams) { return CountHandleRecords(diagrams, sizeof(ChordDiagram)); }

void DetectChordDiagrams(PDFDocument* document, RecPage* page) {
  const float m = page->meanInterline;
  Handle lines = page->horizontalLines;
  const long count = CountLineRecords(lines);
  if (!(m > 0) || count < 4) return;
  // Lines added after staff detection sorted them come at the end.
  std::qsort(*lines, static_cast<size_t>(count), sizeof(LineRecord), CompareByTopThenLeft);
  for (long i = 0; i < count; ++i) {
    const LineRecord first = *LineAt(lines, i);
    if (!first.active) continue;
    ChordDiagram diagram = EmptyDiagram(first.left, first.top, first.right, first.bottom);
    long indexes[kMaxDiagramLines];
    if (!FindDiagramFrets(lines, i, m, &diagram, indexes)) continue;
    diagram.bottom = LineAt(lines, indexes[diagram.fretLineCount - 1])->bottom;
    if (!FindDiagramStrings(page->verticalLines, m, &diagram)) continue;
    for (int f = 0; f < diagram.fretLineCount; ++f) LineAt(lines, indexes[f])->active = 0;
    FindDiagramBarres(lines, m, &diagram);
    AppendRecord(&page->chordDiagrams, &diagram, sizeof diagram);
  }
}

bool AddChordDiagramGlyph(RecPage* page, int32_t code, const FloatRect& box) {
  if (code == EMPTY_CHORD_DIAGRAM || code == EMPTY_CHORD_DIAGRAM_SILLET) {
    // A glyph may be offered twice (as a path, then as a placed symbol):
    // its grid is made once.
    for (long i = 0; i < CountChordDiagrams(page->chordDiagrams); ++i) {
      const ChordDiagram& d = *ChordDiagramAt(page->chordDiagrams, i);
      if (d.left == box.left && d.top == box.top && d.right == box.right && d.bottom == box.bottom) return false;
    }
    const ChordDiagram diagram = GlyphDiagram(box);
    AppendRecord(&page->chordDiagrams, &diagram, sizeof diagram);
    return false;
  }
  const float grow = page->meanInterline / 4;
  for (long i = 0; i < CountChordDiagrams(page->chordDiagrams); ++i) {
    ChordDiagram* diagram = ChordDiagramAt(page->chordDiagrams, i);
    if (Overlaps(box, diagram->left - grow, diagram->top - grow, diagram->right + grow, diagram->bottom + grow))
      return AddGlyphToDiagram(diagram, code, box);
  }
  return false;
}

bool AddGlyphToDiagram(ChordDiagram* diagram, int32_t code, const FloatRect& box) {
  if (!IsDotCode(code) && !IsDigitCode(code)) return false;
  const int s = NearestString(*diagram, (box.left + box.right) / 2);
  const int16_t f = FretBelow(*diagram, (box.top + box.bottom) / 2);
  if (IsDotCode(code)) {
    if (s < 0) return false;
    PushDot(diagram, f, static_cast<int16_t>(s), static_cast<int16_t>(s));
    return true;
  }
  const bool withinWidth = box.left >= diagram->left && box.left <= diagram->right;
  if (withinWidth && box.top >= diagram->top && box.top <= diagram->bottom) {
    if (s < 0) return false;
    PushDot(diagram, f, static_cast<int16_t>(s), static_cast<int16_t>(s));
    diagram->fingerCodes[s] = static_cast<int16_t>(code);
    return true;
  }
  if (!withinWidth) {
    const int value = diagram->baseFret * 10 + CvtTimeSigDigitCode(code);
    if (value >= kMaxBaseFret) return false;
    diagram->baseFret = static_cast<int16_t>(value);
    return true;
  }
  if (box.top < diagram->top && s >= 0) {
    diagram->fingerCodes[s] = static_cast<int16_t>(code);
    return true;
  }
  return false;
}

bool JoinDiagramDots(RecPage* page, const FloatRect& line) {
  const float m = page->meanInterline;
  for (long i = 0; i < CountChordDiagrams(page->chordDiagrams); ++i) {
    ChordDiagram* diagram = ChordDiagramAt(page->chordDiagrams, i);
    if (!Overlaps(line, diagram->left - m, diagram->top - m, diagram->right + m, diagram->bottom + m)) continue;
    const int from = NearestString(*diagram, line.left);
    const int to = NearestString(*diagram, line.right);
    if (from < 0 || to < 0 || from == to) return true;
    const int a = FindDotOnString(*diagram, from);
    const int b = FindDotOnString(*diagram, to);
    if (a < 0 || b < 0 || diagram->dots[a].fret != diagram->dots[b].fret) return true;
    diagram->dots[a].lastString = static_cast<int16_t>(to);
    RemoveDot(diagram, b);
    return true;
  }
  return false;
}

bool PushDot(ChordDiagram* diagram, int16_t fret, int16_t firstString, int16_t lastString) {
  if (diagram->dotCount >= kMaxDiagramDots) {
    LogWarning(kModule, __LINE__, "Finger overflow in chord diagram");
    return false;
  }
  diagram->dots[diagram->dotCount++] = {fret, firstString, lastString};
  return true;
}

int FindDotOnString(const ChordDiagram& diagram, int string) {
  for (int i = 0; i < diagram.dotCount; ++i)
    if (diagram.dots[i].firstString == string) return i;
  return -1;
}

void RemoveDot(ChordDiagram* diagram, int index) {
  if (index < 0 || index >= diagram->dotCount) return;
  for (int i = index; i + 1 < diagram->dotCount; ++i) diagram->dots[i] = diagram->dots[i + 1];
  --diagram->dotCount;
}

long FindChordDiagramOnPage(RecPage* page, float x, float y) {
  const float reach = 5 * page->meanInterline;
  for (long i = 0; i < CountChordDiagrams(page->chordDiagrams); ++i) {
    const ChordDiagram& d = *ChordDiagramAt(page->chordDiagrams, i);
    if (x >= d.left && x <= d.right && (std::fabs(d.top - y) < reach || std::fabs(d.bottom - y) < reach)) return i;
  }
  return -1;
}

long FindChordDiagramAt(PDFDocument* document, long pageIndex, float x, float y) {
  if (pageIndex < 0 || pageIndex >= CountPageRecords(document->pages)) return -1;
  return FindChordDiagramOnPage(PageAt(document->pages, pageIndex), x, y);
}
