// Ending brackets: a thin vertical hook whose top starts a horizontal line
// above a staff, with the ending numbers written under the line, and often
// a closing hook hanging from its right end.
#include <cmath>
#include <string_view>

#include "recognition/bars/bars.h"
#include "recognition/endings/endings.h"
#include "recognition/records/system_records.h"
#include "recognition/records/word_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"

namespace {

constexpr int32_t kCorrectionWordMeaning = 15;
constexpr uint32_t kHighestEnding = 32;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The user marked the word as something other than an ending number.
bool CorrectedAway(PDFDocument* document, const RecWord& word) {
  const CorrectionRecord* correction = FindCorrection(document->corrections, word.id, kCorrectionWordMeaning);
  return correction && correction->value != kWordEndingNumber;
}

// The long horizontal line starting at the hook's top.
LineRecord* FindEndingLine(Handle lines, const LineRecord& hook, float tolerance, float minimumLength) {
  for (LineRecord* line = FindNextLineStartingNear(lines, nullptr, hook.top, hook.left, tolerance, tolerance); line;
       line = FindNextLineStartingNear(lines, line, hook.top, hook.left, tolerance, tolerance)) {
    if (line->right - line->left >= minimumLength) return line;
  }
  return nullptr;
}

}  // namespace

uint32_t EndingNumberMask(std::u16string_view text) {
  uint32_t mask = 0;
  size_t i = 0;
  while (i < text.size()) {
    uint64_t number = 0;
    const size_t start = i;
    // Capped so that a long run of digits cannot overflow.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
      if (number <= kHighestEnding) number = number * 10 + static_cast<uint64_t>(text[i] - u'0');
    if (i == start) break;
    if (number >= 1 && number <= kHighestEnding) mask |= 1u << (number - 1);
    if (i < text.size() && text[i] != u'.') break;
    ++i;
  }
  return mask;
}

uint32_t ReadEndingNumbers(PDFDocument* document, RecPage* page, float left, float lineY, float right,
                           float bottom, float meanInterline) {
  (void)left;
  uint32_t mask = 0;
  const float minimumSize = Parameter(HauteurMinimaleNombreEnding) * meanInterline;
  const long count = CountWords(page->words);
  for (long w = 0; w < count; ++w) {
    RecWord* word = WordAt(page->words, w);
    if (!(word->size >= minimumSize) || !(word->y > lineY) || !(word->box.top > lineY - meanInterline) ||
        !(word->box.top < bottom) || !(word->right > right) || !(word->x < right + 3 * meanInterline))
      continue;
    if (CorrectedAway(document, *word)) continue;
    const uint32_t numbers = EndingNumberMask(WordUnits(*word));
    if (numbers == 0) continue;
    mask |= numbers;
    word->category = kWordEndingNumber;
    word->relativeSize = word->size / meanInterline;
  }
  return mask;
}

void DetectEndings(PDFDocument* document, RecPage* page) {
  const float m = GetPageMeanInterline(page);
  if (!(m > 0)) return;
  const float tolerance = Parameter(ImprecisionRaboutageLignesEnding) * m;
  const float maximumWidth = Parameter(EpaisseurMaxLigneEnding) * m;
  const float minimumHeight = Parameter(HauteurMinLigneEnding) * m;
  const float minimumLength = Parameter(LongueurMinLigneEnding) * m;
  const float staffDistance = Parameter(DistanceMaximaleNuancePortee);
  const long verticalCount = CountLineRecords(page->verticalLines);
  for (long h = 0; h < verticalCount; ++h) {
    LineRecord* hook = LineAt(page->verticalLines, h);
    if (hook->active != 1 || !(hook->right - hook->left < maximumWidth) ||
        !(hook->bottom - hook->top > minimumHeight))
      continue;
    LineRecord* line = FindEndingLine(page->horizontalLines, *hook, tolerance, minimumLength);
    if (!line) continue;
    // A line also starting at the hook's bottom makes a box, not a hook.
    if (FindNextLineStartingNear(page->horizontalLines, nullptr, hook->bottom, hook->left, tolerance, tolerance))
      continue;
    RecStaff* staff = FindFirstStaffBelowY(page, hook->top);
    if (!staff) continue;
    const float centre = (staff->top + staff->bottom) / 2;
    const float i = staff->interline;
    if (line->top < centre - 2 * staffDistance * i || line->top > centre + staffDistance * i) continue;
    RecBar* first = FindBarAtX(staff->bars, false, hook->left + 2 * m);
    if (!first || !(first->yTop > hook->top) || !(first->contentLeft + 4 * first->interline > hook->left)) continue;
    const uint32_t mask = ReadEndingNumbers(document, page, hook->left, line->top, hook->right, hook->bottom, m);
    if (mask == 0) continue;
    first->endingAtStart = {1, static_cast<int32_t>(mask)};
    line->ending = 1;
    line->active = 0;
    hook->active = 0;
    // The measured widths are the strokes' thicknesses: they become the
    // line width the MusicXML result gives its endings.
    document->endingLineWidthSum.count += 2;
    document->endingLineWidthSum.sum += (line->bottom - line->top) + (hook->right - hook->left);
    LineRecord* closing =
        FindNextLineStartingNear(page->verticalLines, nullptr, line->top, line->right, tolerance, tolerance);
    // Without a closing hook the ending is discontinued where its line
    // stops, unless the line runs on to the staff's end: then it goes on
    // in the next system, and where it ends is not known here.
    if (!closing && !(line->right < staff->right - m)) continue;
    RecBar* last = FindBarAtX(staff->bars, false, line->right - 3 * m);
    if (last) last->endingAtEnd = {closing ? 2 : 3, static_cast<int32_t>(mask)};
    if (closing) closing->active = 0;
  }
}
