// Staff detection of a page: line collection, staff-line candidates, runs
// of equally spaced candidates, and the retries for pages whose staves are
// drawn as glyphs, spaced widely or finely.
#include "recognition/staves/staff_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/lines/page_lines.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"

namespace {

constexpr int16_t kStaffDetectionPhase = 4;
// Candidates are at least this share of the page width long.
constexpr float kCandidateWidthShare = 0.02f;
// The ends of a staff's lines agree within this share of the page width.
constexpr float kEndToleranceShare = 0.125f;
constexpr float kFirstSmallestSpacing = 3.0f;
// The largest spacing of a retry: a twentieth of the page height.
constexpr float kRetryInterligneMaximale = 20.0f;
// A retry at half the joining tolerances below this mean spacing.
constexpr float kFineSpacing = 6.0f;
constexpr float kHalfTolerance = 0.5f;
constexpr float kAnyThickness = 9999.0f;
// A one-line staff's line is longer than this share of the mean staff width.
constexpr float kSingleLineWidthShare = 0.8f;
// A staff shorter than the page's staff lines holds a clef and a note at
// least: this many spacings (ledger lines stacked at one spacing are shorter).
constexpr float kShortStaffMinSpacings = 6.0f;
// A note head fitting a staff is this many spacings high.
constexpr float kHeadHeightMin = 0.6f, kHeadHeightMax = 1.6f;
// A clef fitting a staff is this many spacings high.
constexpr float kClefHeightMin = 2.5f, kClefHeightMax = 9.0f;
// Note heads beyond the note predicate.
constexpr int32_t kMoreNoteHeads[] = {87, 88, 119, 201, 221};

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

float Centre(const LineRecord& line) { return (line.top + line.bottom) / 2; }

int CompareLinesByTopThenLeft(const void* a, const void* b) {
  const LineRecord* x = static_cast<const LineRecord*>(a);
  const LineRecord* y = static_cast<const LineRecord*>(b);
  if (x->top != y->top) return x->top < y->top ? -1 : 1;
  if (x->left != y->left) return x->left < y->left ? -1 : 1;
  return 0;
}

int CompareStavesByTop(const void* a, const void* b) {
  const RecStaff* x = static_cast<const RecStaff*>(a);
  const RecStaff* y = static_cast<const RecStaff*>(b);
  if (x->top != y->top) return x->top < y->top ? -1 : 1;
  return 0;
}

long PageIndexOf(PDFDocument* document, RecPage* page) {
  return static_cast<long>(page - PageAt(document->pages, 0));
}

// Joins the line into the first candidate it continues, lies along or
// overlaps at one height; appends it otherwise.
void AddStaffLineCandidate(Handle* candidates, const LineRecord& n, float j, float v) {
  const long count = CountLineRecords(*candidates);
  for (long i = 0; i < count; ++i) {
    LineRecord* r = LineAt(*candidates, i);
    const bool sameTop = std::fabs(r->top - n.top) < v;
    if (sameTop && std::fabs(r->bottom - n.bottom) < v) {
      const bool continues = std::fabs(r->left - n.right) < j || std::fabs(n.left - r->right) < j;
      const bool along = n.left + v >= r->left && r->right > n.right - v;
      const bool endInside = (n.left > r->left && n.left < r->right) || (n.right > r->left && n.right < r->right);
      if (continues || (!along && endInside)) {
        r->left = std::fmin(r->left, n.left);
        r->right = std::fmax(r->right, n.right);
        return;
      }
      if (along) {
        r->bottom = std::fmax(r->bottom, n.bottom);
        return;
      }
    }
    if (sameTop && std::fabs(r->left - n.left) < v && std::fabs(r->right - n.right) < v) {
      r->bottom = std::fmax(r->bottom, n.bottom);
      return;
    }
  }
  LineRecord candidate{};
  candidate.pdfIndex = n.pdfIndex;
  candidate.lineId = n.lineId;
  candidate.active = 1;
  candidate.left = n.left;
  candidate.top = n.top;
  candidate.right = n.right;
  candidate.bottom = n.bottom;
  AppendRecord(candidates, &candidate, sizeof candidate);
}

float MeanInterline(Handle staves) {
  const long count = CountStaves(staves);
  if (count == 0) return 0;
  float sum = 0;
  for (long i = 0; i < count; ++i) sum += StaffAt(staves, i)->interline;
  return sum / static_cast<float>(count);
}

Handle BuildStavesWith(PDFDocument* document, RecPage* page, float interligneMaximale) {
  const long pageIndex = PageIndexOf(document, page);
  const long lineCount = CountLineRecords(page->horizontalLines);
  if (lineCount > 1) std::qsort(*page->horizontalLines, lineCount, sizeof(LineRecord), CompareLinesByTopThenLeft);
  Handle candidates = CollectStaffLineCandidates(document, page);
  candidates = MergeLineList(document, false, pageIndex, candidates, true, 1);
  KeepLongLines(candidates, page->pageWidth * Parameter(TailleMinHorizLignePortees));
  StaffSearch search{kFirstSmallestSpacing, page->pageHeight / interligneMaximale,
                     page->pageWidth * kEndToleranceShare};
  Handle staves = nullptr;
  float totalWidth = 0;
  for (long i = 0; i < CountLineRecords(candidates); ++i) {
    if (LineAt(candidates, i)->usedByStaff) continue;
    StaffRun run;
    if (!FindStaffFromLine(candidates, i, search, &run)) continue;
    const LineRecord& first = *LineAt(candidates, i);
    document->staffLineWidthSum.count += 1;
    document->staffLineWidthSum.sum += first.bottom - first.top;
    AppendStaff(&staves, candidates, run);
    DeactivateStaffPageLines(document, page, candidates, run);
    search.smallestSpacing = std::fmin(search.smallestSpacing, 0.8f * run.spacing);
    search.largestSpacing = std::fmax(search.largestSpacing, 2 * run.spacing);
    totalWidth += run.right - run.left;
    i = run.lastLine;
  }
  if (page->staffLineCandidates) DisposeHandleBudget(page->staffLineCandidates);
  page->staffLineCandidates = candidates;
  page->totalStaffWidth = totalWidth;
  SortStaves(staves);
  return staves;
}

void ReplaceStaves(RecPage* page, Handle staves) {
  FreeStaffList(page->staves);
  page->staves = staves;
}

// Lines of staff-lines glyphs, the page's lines again, and the staves again.
void RebuildWithStaffGlyphLines(PDFDocument* document, RecPage* page) {
  const long pageIndex = PageIndexOf(document, page);
  AddStaffGlyphLines(document, pageIndex, page->objects, &page->horizontalLines);
  page->horizontalLines = CollectPageLines(document, pageIndex, page->horizontalLines, page->objects, nullptr, -1,
                                           true, true, 1, nullptr);
  ReplaceStaves(page, BuildStaves(document, page));
}

bool IsNoteHead(int32_t code) {
  return IsNoteCode(code) ||
         std::find(std::begin(kMoreNoteHeads), std::end(kMoreNoteHeads), code) != std::end(kMoreNoteHeads);
}

// The symbol codes of a character object (its second code too).
void CharCodes(PDFDocument* document, const PDFObject* object, int32_t* code, int32_t* second) {
  const PDFCharData& ch = object->character;
  GlyphInfo info{};
  MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
  *code = info.symbolCode;
  *second = info.secondSymbolCode;
}

// The spacing of a page without staves: two thirds of a black note head's
// advance width.
float SpacingFromNoteHead(PDFDocument* document, RecPage* page) {
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind != PDF_CHAR || object->character.isSystemFont) continue;
    int32_t code, second;
    CharCodes(document, object, &code, &second);
    if (code == CORPS_NOIRE) return object->character.charWidth * 2 / 3;
  }
  return 0;
}

void AppendSingleLineStaff(RecPage* page, long candidate, float spacing) {
  LineRecord* line = LineAt(page->staffLineCandidates, candidate);
  StaffRun run{candidate, candidate, spacing, 1, {line->top}, line->left, line->right};
  line->active = 0;
  AppendStaff(&page->staves, page->staffLineCandidates, run);
}

// The code and box of a glyph of the music font: a character, or a path
// identified as one (abcm2ps draws its glyphs as paths). False for others.
bool MusicGlyphOf(PDFDocument* document, PDFObject* object, int32_t* code, FloatRect* box) {
  if (object->kind == PDF_PATH) {
    const int32_t index = object->path.pathIndex;
    if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) return false;
    const GlyphInfo& identification = PathRecordAt(document->paths, index)->identification;
    if (identification.fontIndex != MusicFontIndex()) return false;
    *code = identification.symbolCode;
    *box = object->path.box;
    return true;
  }
  if (object->kind != PDF_CHAR || object->character.isSystemFont) return false;
  const PDFCharData& ch = object->character;
  int32_t second;
  CharCodes(document, object, code, &second);
  float scale = ch.horizontalScale;
  return GetCharBounds(document, static_cast<uint16_t>(ch.charCode), ch.unicode, ch.charX, ch.charY, ch.fontSize,
                       ch.fontIndex, &scale, ch.textMatrix, box);
}

// True when a clef or a note head of the run's size sits on its staff: a
// head about one spacing high within the staff, a clef a few spacings high
// across its middle line. Stray rules, table lines and underlines carry none.
bool HasGlyphFittingStaff(PDFDocument* document, RecPage* page, const StaffRun& run) {
  const float s = run.spacing;
  const float top = run.lineY[0], bottom = run.lineY[run.lineCount - 1];
  const float middle = (top + bottom) / 2;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind != PDF_CHAR && object->kind != PDF_PATH) continue;
    const float x = object->kind == PDF_CHAR ? object->character.charX : object->path.box.left;
    if (x < run.left - s || x > run.right) continue;
    int32_t code;
    FloatRect box;
    if (!MusicGlyphOf(document, object, &code, &box)) continue;
    const bool head = IsNoteHead(code), clef = IsClefCode(code);
    if (!head && !clef) continue;
    const float height = (box.bottom - box.top) / s;
    const float centre = (box.top + box.bottom) / 2;
    if (head && height >= kHeadHeightMin && height <= kHeadHeightMax && centre > top - s / 2 &&
        centre < bottom + s / 2)
      return true;
    if (clef && height >= kClefHeightMin && height <= kClefHeightMax && box.top < middle && box.bottom > middle)
      return true;
  }
  return false;
}

// True when the line starts and ends where a staff does, clear of that
// staff's lines: a one-line staff of its system.
bool HasEndsOfAStaff(Handle staves, const LineRecord& line, float tolerance) {
  const long count = CountStaves(staves);
  for (long i = 0; i < count; ++i) {
    const RecStaff& staff = *StaffAt(staves, i);
    if (std::fabs(line.left - staff.left) < tolerance && std::fabs(line.right - staff.right) < tolerance &&
        (line.top > staff.bottom + staff.interline || line.bottom < staff.top - staff.interline))
      return true;
  }
  return false;
}

// True when the run lies on a staff already found (or within a spacing of it).
bool OverlapsStaff(Handle staves, const StaffRun& run) {
  const long count = CountStaves(staves);
  for (long i = 0; i < count; ++i) {
    const RecStaff& staff = *StaffAt(staves, i);
    if (run.left < staff.right && run.right > staff.left && run.lineY[0] <= staff.bottom + staff.interline &&
        run.lineY[run.lineCount - 1] >= staff.top - staff.interline)
      return true;
  }
  return false;
}

}  // namespace

void DetectAllStaves(PDFDocument* document) {
  SetProgressPhase(kStaffDetectionPhase);
  const long pageCount = CountPageRecords(document->pages);
  for (long i = 0; i < pageCount; ++i) {
    DrawProgressBar(i, pageCount);
    DeterminePortees(document, PageAt(document->pages, i));
  }
  DrawProgressBar(1, 1);
}

void DeterminePortees(PDFDocument* document, RecPage* page) {
  if (page->processed) return;
  const long pageIndex = PageIndexOf(document, page);
  FreeStaffList(page->staves);
  page->staves = nullptr;
  if (page->horizontalLines) DisposeHandleBudget(page->horizontalLines);
  page->horizontalLines =
      CollectPageLines(document, pageIndex, nullptr, page->objects, nullptr, -1, true, true, 1, nullptr);
  if (document->lineSourceMode == 1)
    AddStaffGlyphLines(document, pageIndex, page->objects, &page->horizontalLines);
  page->staves = BuildStaves(document, page);
  LogPrintf(2, "DeterminePortees  %ld", CountStaves(page->staves));
  if (CountStaves(page->staves) > 0) {
    if (document->options.complexLines && HasStaffLineGlyphs(document)) RebuildWithStaffGlyphLines(document, page);
  } else if (document->lineSourceMode == 0) {
    ReplaceStaves(page, nullptr);
    if (HasStaffLineGlyphs(document)) {
      document->lineSourceMode = 1;
      if (page->horizontalLines) SetHandleSizeBudget(page->horizontalLines, 0);
      RebuildWithStaffGlyphLines(document, page);
    } else {
      page->horizontalLines = AddLineGlyphLines(document, pageIndex, page->horizontalLines, page->objects);
      ReplaceStaves(page, BuildStaves(document, page));
      document->lineSourceMode = -1;
    }
  }
  // A page's height bounds the spacing of its staves, but a small page
  // (a card, a cropped example) keeps a full-size staff: a page that holds
  // as many lines as a staff and no staff is searched again with room for
  // wider spacings.
  if (CountStaves(page->staves) == 0 && CountLineRecords(page->horizontalLines) >= kMinStaffLines)
    ReplaceStaves(page, BuildStavesWith(document, page, kRetryInterligneMaximale));
  page->meanInterline = MeanInterline(page->staves);
  if (page->meanInterline < kFineSpacing && document->lineSourceMode == 0) {
    ReplaceStaves(page, nullptr);
    if (page->horizontalLines) DisposeHandleBudget(page->horizontalLines);
    page->horizontalLines = CollectPageLines(document, pageIndex, nullptr, page->objects, nullptr, -1, true, true,
                                             kHalfTolerance, nullptr);
    page->staves = BuildStaves(document, page);
    page->meanInterline = MeanInterline(page->staves);
  }
}

Handle CollectStaffLineCandidates(PDFDocument* document, RecPage* page) {
  const float factor = HighDefinitionFactor(document);
  const float minLength = page->pageWidth * kCandidateWidthShare;
  const float maxThickness = Parameter(EpaisseurMaximaleLignesPortee) * factor;
  const float j = Parameter(ImprecisionRaboutageLignesPortee) * factor;
  const float v = Parameter(ImprecisionVerticaleLignesPortee) * factor;
  Handle candidates = nullptr;
  const long count = CountLineRecords(page->horizontalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord line = *LineAt(page->horizontalLines, i);
    if (line.right - line.left >= minLength && line.bottom - line.top < maxThickness)
      AddStaffLineCandidate(&candidates, line, j, v);
  }
  return candidates;
}

Handle BuildStaves(PDFDocument* document, RecPage* page) {
  return BuildStavesWith(document, page, Parameter(InterligneMaximale));
}

bool FindStaffFromLine(Handle candidates, long first, const StaffSearch& search, StaffRun* run) {
  const long count = CountLineRecords(candidates);
  const LineRecord start = *LineAt(candidates, first);
  const float c0 = Centre(start);
  for (long k = first + 1; k < count; ++k) {
    const LineRecord& next = *LineAt(candidates, k);
    if (next.usedByStaff) continue;
    const float d = Centre(next) - c0;
    if (d >= search.largestSpacing) break;
    if (d < search.smallestSpacing) continue;
    const float heightTol = Parameter(ImprecisionInterlignePortees) * d;
    for (int n = kMaxStaffLines; n >= kMinStaffLines; --n) {
      long indexes[kMaxStaffLines];
      float left = 99999, right = -99999;
      if (!FollowStaffLines(candidates, first, n, d, search.endTolerance, heightTol, run->lineY, indexes, &left,
                            &right, true))
        continue;
      run->firstLine = first;
      run->lastLine = indexes[n - 1];
      run->spacing = d;
      run->lineCount = static_cast<int16_t>(n);
      run->left = left;
      run->right = right;
      return true;
    }
  }
  return false;
}

long FindNextStaffLine(Handle candidates, long from, float targetY, float left, float right, float maxThickness,
                       float endTol, float heightTol) {
  const long count = CountLineRecords(candidates);
  long found = -1;
  for (long i = std::max(from, 0L); i < count; ++i) {
    const LineRecord& line = *LineAt(candidates, i);
    if (!(line.top < targetY + endTol)) break;
    if (line.usedByStaff || !(line.bottom - line.top < maxThickness)) continue;
    if (std::fabs(Centre(line) - targetY) < heightTol && std::fabs(line.left - left) < endTol &&
        std::fabs(line.right - right) < endTol)
      found = i;
  }
  return found;
}

bool FollowStaffLines(Handle candidates, long first, int count, float spacing, float endTol, float heightTol,
                      float* centres, long* indexes, float* left, float* right, bool markUsed) {
  LineRecord* start = LineAt(candidates, first);
  float y = Centre(*start);
  centres[0] = y;
  indexes[0] = first;
  float extentLeft = 99999, extentRight = -99999;
  for (int step = 1; step < count; ++step) {
    const long found = FindNextStaffLine(candidates, first + step, y + spacing, start->left, start->right,
                                         kAnyThickness, endTol, heightTol);
    if (found < 0) return false;
    const LineRecord& line = *LineAt(candidates, found);
    y = Centre(line);
    centres[step] = y;
    indexes[step] = found;
    extentLeft = std::fmin(extentLeft, line.left);
    extentRight = std::fmax(extentRight, line.right);
  }
  *left = std::fmin(*left, extentLeft);
  *right = std::fmax(*right, extentRight);
  if (markUsed)
    for (int step = 0; step < count; ++step) LineAt(candidates, indexes[step])->usedByStaff = 1;
  return true;
}

bool AppendStaff(Handle* staves, Handle candidates, const StaffRun& run) {
  RecStaff staff{};
  staff.staffIndex = static_cast<int32_t>(CountStaves(*staves));
  staff.forcedPart = -1;
  staff.left = run.left;
  staff.right = run.right;
  staff.top = LineAt(candidates, run.firstLine)->top;
  staff.bottom = LineAt(candidates, run.lastLine)->top;
  staff.interline = run.spacing;
  staff.lineCount = run.lineCount;
  for (int i = 0; i < run.lineCount && i < kMaxStaffLines; ++i) staff.lineY[i] = run.lineY[i];
  return AppendRecord(staves, &staff, sizeof staff);
}

void DeactivateStaffPageLines(PDFDocument* document, RecPage* page, Handle candidates, const StaffRun& run) {
  const LineRecord& first = *LineAt(candidates, run.firstLine);
  const float j = Parameter(ImprecisionRaboutageLignesPortee) * HighDefinitionFactor(document);
  const float low = first.top - run.spacing / 4;
  const float high = first.top + run.lineCount * run.spacing + run.spacing / 4;
  const long count = CountLineRecords(page->horizontalLines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(page->horizontalLines, i);
    if (line->top >= low && line->top <= high && std::fabs(line->left - first.left) < j &&
        std::fabs(line->right - first.right) < j)
      line->active = 0;
  }
}

void DetectSingleLineStaves(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long i = 0; i < pageCount; ++i) {
    FindSingleLineStaves(document, PageAt(document->pages, i));
    FindShortStaves(document, PageAt(document->pages, i));
  }
}

void FindShortStaves(PDFDocument* document, RecPage* page) {
  if (page->processed) return;
  const long pageIndex = PageIndexOf(document, page);
  const float minLength = page->pageWidth * Parameter(TailleMinHorizLignePortees);
  Handle candidates = CollectStaffLineCandidates(document, page);
  candidates = MergeLineList(document, false, pageIndex, candidates, true, 1);
  long shortCount = 0;
  for (long i = 0; i < CountLineRecords(candidates); ++i) {
    const LineRecord line = *LineAt(candidates, i);
    if (line.right - line.left < minLength) *LineAt(candidates, shortCount++) = line;
  }
  if (candidates) SetHandleSizeBudget(candidates, shortCount * static_cast<Size>(sizeof(LineRecord)));
  // Equally long lines: their ends agree within the joining tolerance.
  const StaffSearch search{kFirstSmallestSpacing, page->pageHeight / Parameter(InterligneMaximale),
                           Parameter(ImprecisionRaboutageLignesPortee) * HighDefinitionFactor(document)};
  bool found = false;
  for (long i = 0; i < shortCount; ++i) {
    if (LineAt(candidates, i)->usedByStaff) continue;
    StaffRun run;
    if (!FindStaffFromLine(candidates, i, search, &run)) continue;
    if (run.right - run.left < kShortStaffMinSpacings * run.spacing || OverlapsStaff(page->staves, run) ||
        !HasGlyphFittingStaff(document, page, run))
      continue;
    const LineRecord& first = *LineAt(candidates, i);
    document->staffLineWidthSum.count += 1;
    document->staffLineWidthSum.sum += first.bottom - first.top;
    AppendStaff(&page->staves, candidates, run);
    DeactivateStaffPageLines(document, page, candidates, run);
    found = true;
  }
  if (found) {
    page->meanInterline = MeanInterline(page->staves);
    // The staves' lines join the page's candidates, as the long staves' do;
    // a line as long as one of them, note heads on it, is a one-line staff
    // of their system (a rhythm or percussion staff).
    for (long i = 0; i < shortCount; ++i) {
      const LineRecord line = *LineAt(candidates, i);
      if (!line.usedByStaff &&
          (!HasEndsOfAStaff(page->staves, line, search.endTolerance) ||
           !HasGlyphNearLine(document, page, page->meanInterline, {line.left, line.top, line.right, line.bottom},
                             true, false)))
        continue;
      AppendRecord(&page->staffLineCandidates, &line, sizeof line);
      if (!line.usedByStaff)
        AppendSingleLineStaff(page, CountLineRecords(page->staffLineCandidates) - 1, page->meanInterline);
    }
    SortStaves(page->staves);
  }
  if (candidates) DisposeHandleBudget(candidates);
}

void FindSingleLineStaves(PDFDocument* document, RecPage* page) {
  const long candidateCount = CountLineRecords(page->staffLineCandidates);
  if (CountStaves(page->staves) == 0) {
    const float spacing = SpacingFromNoteHead(document, page);
    page->meanInterline = spacing;
    if (spacing > 0) {
      for (long i = 0; i < candidateCount; ++i) {
        const LineRecord line = *LineAt(page->staffLineCandidates, i);
        if (line.usedByStaff ||
            !HasGlyphNearLine(document, page, 2 * spacing, {line.left, line.top, line.right, line.bottom}, false,
                              true))
          continue;
        page->hasBarlineStaves = 1;
        AppendSingleLineStaff(page, i, spacing);
      }
    }
  } else if (page->totalStaffWidth > 0) {
    const float meanWidth = page->totalStaffWidth / static_cast<float>(CountStaves(page->staves));
    for (long i = 0; i < candidateCount; ++i) {
      const LineRecord line = *LineAt(page->staffLineCandidates, i);
      if (line.usedByStaff || !(line.right - line.left > kSingleLineWidthShare * meanWidth) ||
          !HasGlyphNearLine(document, page, page->meanInterline, {line.left, line.top, line.right, line.bottom},
                            true, false))
        continue;
      AppendSingleLineStaff(page, i, page->meanInterline);
    }
  }
  SortStaves(page->staves);
}

bool HasGlyphNearLine(PDFDocument* document, RecPage* page, float margin, const FloatRect& line, bool notes,
                      bool doubleBar) {
  const FloatRect area{line.left - margin, line.top - margin, line.right + margin, line.bottom + margin};
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind != PDF_CHAR || object->character.isSystemFont) continue;
    const float x = object->character.charX, y = object->character.charY;
    if (!(x >= area.left && x <= area.right && y >= area.top && y <= area.bottom)) continue;
    int32_t code, second;
    CharCodes(document, object, &code, &second);
    if (notes && IsNoteHead(code)) return true;
    if (doubleBar && (code == BARLINE_DOUBLE || second == BARLINE_DOUBLE)) return true;
  }
  return false;
}

void SortStaves(Handle staves) {
  const long count = CountStaves(staves);
  if (count > 1) std::qsort(*staves, count, sizeof(RecStaff), CompareStavesByTop);
  for (long i = 0; i < count; ++i) StaffAt(staves, i)->staffIndex = static_cast<int32_t>(i);
}
