// Bar-line styles read from the recorded strokes, made to agree across the
// staves of a system, and the document-wide ids of the staff bars.
#include <algorithm>

#include "recognition/bars/bars.h"

namespace {

StrokeRecord StrokesOfBar(const RecBar& bar) {
  StrokeRecord record;
  record.markCount = bar.markCount;
  std::copy(bar.marks, bar.marks + kMaxBarLineMarks, record.marks);
  record.marksRight = bar.marksRight;
  return record;
}

}  // namespace

// Walks the strokes from left to right and returns two styles: endStyle for the bar the line
// closes, startStyle for the bar it opens. Thin, thick, thin gives light-heavy and heavy-light;
// thin, thin gives light-light and a regular start.
BarLineStyles ClassifyBarLineMarks(const StrokeRecord& strokes) {
  const int count = std::clamp<int>(strokes.markCount, 0, kMaxBarLineMarks);
  const int32_t* m = strokes.marks;
  BarLineStyles styles{count > 0 && m[0] == kStrokeDashed ? kBarDashed : kBarRegular, kBarRegular};
  int p = 0;
  while (p < count) {
    const int before = p;
    const bool hasNext = p + 1 < count;
    if (m[p] == kStrokeThin) {
      if (!hasNext) break;
      if (m[p + 1] == kStrokeThin) {
        styles.endStyle = kBarLightLight;
        p += 2;
      } else if (m[p + 1] == kStrokeThick) {
        styles.endStyle = kBarLightHeavy;
        if (p + 2 < count && m[p + 2] == kStrokeThin) styles.startStyle = kBarHeavyLight;
        break;
      } else {
        p += 2;
      }
    } else if (m[p] == kStrokeThick) {
      // A thick stroke left over at the end overrides both styles: thin, thin, thick first reads
      // as light-light and ends as heavy on both sides.
      if (!hasNext) {
        styles.endStyle = styles.startStyle = kBarHeavy;
        p += 1;
      } else if (m[p + 1] == kStrokeThin) {
        styles.startStyle = kBarHeavyLight;
        break;
      } else if (m[p + 1] == kStrokeThick) {
        styles.endStyle = styles.startStyle = kBarHeavy;
        p += 2;
      } else {
        p += 2;
      }
    }
    if (p < count && m[p] == kStrokeDashed) ++p;
    // None of the branches above moves p past such a stroke, so the loop would never end without
    // this step.
    if (p == before) ++p;  // a stroke of no known kind
  }
  return styles;
}

// Styles the bars of each system's first staff. One bar's right line is the next bar's left line,
// so each record gives its own bar's endStyle and then the startStyle of the bar that follows; the
// first bar opens with the staff's opening strokes.
void ApplyBarLineStyles(PDFDocument*, RecPage* page) {
  const long systems = CountSystemRecords(page->systems);
  const long staffCount = CountStaves(page->staves);
  for (long k = 0; k < systems; ++k) {
    const RecSystem* system = SystemAt(page->systems, k);
    if (system->firstStaff < 0 || system->firstStaff >= staffCount) continue;
    RecStaff* staff = StaffAt(page->staves, system->firstStaff);
    const long count = CountBarRecords(staff->bars);
    if (count == 0) continue;
    BarLineStyles previous = ClassifyBarLineMarks(staff->openingMarks);
    RecBar* first = BarAt(staff->bars, 0);
    first->contentLeft = std::max(first->contentLeft, staff->openingMarks.marksRight);
    first->startLineRight = std::max(first->startLineRight, staff->openingMarks.marksRight);
    for (long i = 0; i < count; ++i) {
      RecBar* bar = BarAt(staff->bars, i);
      bar->startStyle = previous.startStyle;
      previous = ClassifyBarLineMarks(StrokesOfBar(*bar));
      bar->endStyle = previous.endStyle;
      // Strokes that end left of the bar's middle stand at its opening, so the content starts
      // after them: in a bar from 100 to 300, a marksRight of 108 moves contentLeft to at least
      // 108.
      if (bar->markCount > 0 && bar->marksRight < (bar->xLeft + bar->xRight) / 2) {
        bar->contentLeft = std::max(bar->contentLeft, bar->marksRight);
        bar->startLineRight = std::max(bar->startLineRight, bar->marksRight);
      }
    }
  }
}

// Pairs the staves' bars by their position j and spreads styles in two passes, the first
// collecting and the second writing. It reads styles already set, so ApplyBarLineStyles has to
// come first; run later, that would overwrite the first staff's shared styles.
void PropagateBarLineStyles(PDFDocument*, RecPage* page) {
  const long systems = CountSystemRecords(page->systems);
  const long staffCount = CountStaves(page->staves);
  for (long k = 0; k < systems; ++k) {
    const RecSystem* system = SystemAt(page->systems, k);
    if (system->firstStaff < 0 || system->lastStaff >= staffCount || system->firstStaff > system->lastStaff) continue;
    const long bars = CountBarRecords(StaffAt(page->staves, system->firstStaff)->bars);
    for (long j = 0; j < bars; ++j) {
      bool forward = false;
      int32_t end = -1;
      for (long s = system->firstStaff; s <= system->lastStaff; ++s) {
        Handle list = StaffAt(page->staves, s)->bars;
        if (j >= CountBarRecords(list)) continue;
        const RecBar* bar = BarAt(list, j);
        forward = forward || bar->startStyle == kBarForwardRepeat;
        // The lowest staff with such a style wins: light-heavy above and a backward repeat below
        // give the repeat to every staff that has a bar j.
        if (bar->endStyle == kBarLightHeavy || bar->endStyle == kBarBackwardRepeat) end = bar->endStyle;
      }
      // The strokes are read on the top staff from lines drawn through every
      // staff: a double bar there is every staff's.
      const bool lightLight = BarAt(StaffAt(page->staves, system->firstStaff)->bars, j)->endStyle == kBarLightLight;
      for (long s = system->firstStaff; s <= system->lastStaff; ++s) {
        Handle list = StaffAt(page->staves, s)->bars;
        if (j >= CountBarRecords(list)) continue;
        if (forward) BarAt(list, j)->startStyle = kBarForwardRepeat;
        if (end >= 0) BarAt(list, j)->endStyle = end;
        else if (lightLight && BarAt(list, j)->endStyle == kBarRegular) BarAt(list, j)->endStyle = kBarLightLight;
      }
    }
  }
}

// Numbers continue across pages from lastPdfIndex, which is raised before use: from 10, the next
// two bars get 11 and 12. A second run gives every bar a new id.
void AssignBarIds(PDFDocument* document) {
  const long pages = CountPageRecords(document->pages);
  for (long p = 0; p < pages; ++p) {
    Handle staves = PageAt(document->pages, p)->staves;
    const long staffCount = CountStaves(staves);
    for (long s = 0; s < staffCount; ++s) {
      Handle bars = StaffAt(staves, s)->bars;
      const long count = CountBarRecords(bars);
      for (long i = 0; i < count; ++i) BarAt(bars, i)->barUniqueId = ++document->lastPdfIndex;
    }
  }
}
