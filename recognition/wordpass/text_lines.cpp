// Text lines: the words of a page grouped by baseline, each line measured
// and judged (a line of chord names, a lyric line) and lyric lines given to
// the staff above them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/chords/chords.h"
#include "recognition/directions/directions.h"
#include "recognition/records/slur_records.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"
#include "recognition/wordpass/wordpass.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_utilities.h"

namespace {

// Groups a page's words into lines by baseline, counts what each line holds and judges it from the
// counts: chord line, lyric line or neither. AnalyseTextLines runs these steps and returns the
// lines, which the caller frees with DisposeTextLines; AssignLyricLines then gives lyric lines a
// staff and a number or takes the lyric flag away. A word's line is an index into the handle it
// was grouped into, so it means nothing with another set of lines.
constexpr int16_t kLoneDigitLine = 9999;
constexpr float kChordShare = 0.8f;

float Param(ExpertParameterIndex index) { return gExpertParameters[index]; }

// TrimBlanks shortens the text in place as a C string, so the size must be brought down to the new
// terminator; callers compare size() with 1 and with kMaxChordText.
std::string Trimmed(const char* text) {
  std::string s = text;
  TrimBlanks(s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool HoldsLetter(const std::string& text) {
  for (unsigned char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128) return true;
  return false;
}

bool IsNumberOrParentheses(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '(' || c == ')')) return false;
  return true;
}

// With chord names off a line of them is still no lyric line: its words
// stay words. Latin note names are then left out, as they are common
// syllables ("la", "mi", "do").
bool IsChordLike(PDFDocument* document, const std::string& text) {
  if (text.empty() || text.size() > kMaxChordText) return false;
  // A flat or sharp suffix printed apart from its root ("b5", "b9" raised
  // after "Fmi") belongs to the chord line, though it is no chord alone.
  if ((text[0] == 'b' || text[0] == '#') && IsChordSymbolText("C" + text, false, true)) return true;
  if (!document->options.chords) return IsChordSymbolText(text, false, false);
  Handle chords = ParseChordSymbol(text, nullptr);
  const bool found = CountHandleRecords(chords, sizeof(ChordSymbol)) > 0;
  if (chords) DisposeHandleBudget(chords);
  return found;
}

bool IsDynamicText(PDFDocument* document, const std::string& text) {
  return document->options.dynamics && CvtDynamicTextToCode(text.c_str()) != 0;
}

bool AppendLineText(TextLine* line, const std::string& text) {
  if (!line->text && !(line->text = NewHandleBudget(0))) return false;
  return text.empty() || PtrAndHandBudget(text.data(), line->text, static_cast<Size>(text.size())) == noErr;
}

bool InsideStaff(RecPage* page, float y) {
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    const RecStaff* staff = StaffAt(page->staves, s);
    if (y >= staff->top && y <= staff->bottom) return true;
  }
  return false;
}

// Page lines and dash words at the height of the text.
void CountLineRules(RecPage* page, Handle lines) {
  for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
    const LineRecord* rule = LineAt(page->horizontalLines, i);
    if (!rule->active) continue;
    // The loop has no break: a rule in the band of two lines counts for both. For PosY 500 and
    // size 12 the band runs from 488 to 506.
    for (long l = 0; l < CountTextLines(lines); ++l) {
      TextLine* line = TextLineAt(lines, l);
      if (line->PosY - line->size <= rule->top && rule->top <= line->PosY + 0.5f * line->size) ++line->NbTirets;
    }
  }
}

void CountHyphenWords(RecPage* page, Handle lines) {
  for (long i = 0; i < CountWords(page->words); ++i) {
    const RecWord* word = WordAt(page->words, i);
    if (word->category != kWordUntreated || word->line < 0 || word->line >= CountTextLines(lines)) continue;
    if (std::string(WordText(*word)) == "-") ++TextLineAt(lines, word->line)->NbTirets;
  }
}

bool HasSlurOrTie(const RecSymbol& note) { return CountSlurEnds(note.slurs) > 0; }

}  // namespace

void DisposeTextLines(Handle lines) {
  if (!lines) return;
  for (long i = 0; i < CountTextLines(lines); ++i)
    if (TextLineAt(lines, i)->text) DisposeHandleBudget(TextLineAt(lines, i)->text);
  DisposeHandleBudget(lines);
}

void AddWordToTextLine(PDFDocument* document, Handle lines, int32_t baseline, RecWord* word) {
  const std::string text = Trimmed(WordText(*word));
  // A single digit joins no line and gets an index far beyond the usual count of lines, so that
  // range tests on the index pass it over; "12" goes on as usual.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
    word->line = kLoneDigitLine;
    return;
  }
  const bool chordLike = IsChordLike(document, text);
  const bool letter = HoldsLetter(text);
  const long count = CountTextLines(lines);
  for (long i = 0; i < count; ++i) {
    TextLine* line = TextLineAt(lines, i);
    // The tolerance grows with the word's size: at size 12 and a PrecisionLigneMot of 0.5,
    // baselines less than 6 apart match. PosY stays that of the line's first word, and the first
    // line that fits is taken, not the closest.
    if (!(std::fabs(static_cast<float>(line->PosY - baseline)) < word->size * Param(PrecisionLigneMot))) continue;
    word->line = static_cast<int16_t>(std::min<long>(i, INT16_MAX));
    ++line->NbMots;
    if (letter) ++line->NbLettres;
    AppendLineText(line, "|");
    // The order matters: a joining word is counted under the first heading that fits, so one that
    // reads as both dynamic and chord does not raise NbChord.
    if (IsNumberOrParentheses(text)) {
      ++line->NbNumbers;
    } else if (IsDynamicText(document, text) || IsTempoQualifier(text.c_str()) ||
               TempoWordValue(text.c_str()) > 0 || ExpressionTextKind(text.c_str()) != 0) {
      ++line->NbDynamics;
    } else if (chordLike) {
      AppendLineText(line, "*");
      ++line->NbChord;
    }
    AppendLineText(line, text);
    return;
  }
  TextLine line{};
  line.PosY = baseline;
  line.y = word->y;
  line.NbMots = 1;
  line.size = static_cast<int16_t>(std::clamp(word->size, -32767.0f, 32767.0f));
  line.staff = -1;
  line.NbChord = chordLike;
  line.NbLettres = letter;
  line.NbNumbers = IsNumberOrParentheses(text);
  line.NbDynamics = IsDynamicText(document, text);
  if (!AppendLineText(&line, chordLike ? "*" + text : text) ||
      !AppendRecord(&lines, &line, sizeof line)) {
    if (line.text) DisposeHandleBudget(line.text);
    word->line = -1;
    return;
  }
  word->line = static_cast<int16_t>(std::min<long>(count, INT16_MAX));
}

void BuildTextLines(PDFDocument* document, RecPage* page, Handle lines, int32_t category) {
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category != category) continue;
    // Converting a float that is no number or lies outside the int32_t range is undefined, so
    // non-finite heights become 0 and the rest are held within 1e9 either way.
    const float y = std::isfinite(word->y) ? std::clamp(word->y, -1e9f, 1e9f) : 0.0f;
    AddWordToTextLine(document, lines, static_cast<int32_t>(y), word);
  }
}

Handle AnalyseTextLines(PDFDocument* document, RecPage* page, int32_t category, uint8_t* someChords) {
  Handle lines = NewHandleBudget(0);
  if (!lines) return nullptr;
  BuildTextLines(document, page, lines, category);
  CountLineRules(page, lines);
  CountHyphenWords(page, lines);
  for (long i = 0; i < CountTextLines(lines); ++i) {
    TextLine* line = TextLineAt(lines, i);
    if (InsideStaff(page, line->y)) continue;
    if (line->NbChord > 0) {
      // Dynamics and numbers do not count against a chord line, and the product is cut to a whole
      // number: 4 other words need 3 chords (3.2), 2 need 1 (1.6).
      const int32_t needed = static_cast<int32_t>(
          static_cast<float>(line->NbMots - line->NbDynamics - line->NbNumbers) * kChordShare);
      if (line->NbChord >= needed) {
        line->chord = 1;
        continue;
      }
      if (someChords) *someChords = 1;
    }
    // The half is an integer division: a line of one word gives 0 < 0 and is no lyric line, one of
    // 3 words may hold no dynamic, one of 4 may hold one.
    if (line->NbNumbers != line->NbMots && line->NbDynamics < line->NbMots / 2) line->lyric = 1;
  }
  return lines;
}

// Counts onsets as a measure of how many syllables the staff could carry, a slurred or tied one as
// half. The first note of a bar counts whole even so, as previous starts anew there: a first note,
// then slurred, slurred, plain give 1 + 0.5 + 0.5 + 1 = 3.
float CountStaffNotes(RecPage* page, long staffIndex) {
  if (staffIndex < 0 || staffIndex >= CountStaves(page->staves)) return 0;
  Handle bars = StaffAt(page->staves, staffIndex)->bars;
  float count = 0;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    const RecSymbol* previous = nullptr;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote || note->isGrace || note->isCue) continue;
      // The notes of a chord share their x: one onset.
      if (!previous)
        count += 1;
      else if (note->xPage > previous->xPage)
        count += HasSlurOrTie(*note) ? 0.5f : 1.0f;
      previous = note;
    }
  }
  return count;
}

// Takes the lines in order, keeping the staff last served (current), its running line number and
// the lower edge of the last line. While lowerLimit is -1 a line must be near the staff; once a
// second line has set it, being close under the last one is enough, so a third verse may lie
// farther down than DistanceMaxParolePortee allows.
void AssignLyricLines(PDFDocument* document, RecPage* page, Handle lines) {
  const long staffCount = CountStaves(page->staves);
  long current = -1, lastAssigned = 0;
  int16_t counter = 0;
  float lowerLimit = -1;
  for (long l = 0; l < CountTextLines(lines); ++l) {
    TextLine* line = TextLineAt(lines, l);
    if (!line->lyric) continue;
    bool decided = false;
    for (long s = 0; s < staffCount && !decided; ++s) {
      const RecStaff* staff = StaffAt(page->staves, s);
      const float sp = staff->interline, bottom = staff->bottom, y = line->y;
      if (!(y > bottom + sp)) continue;
      const bool nearStaff = y < bottom + sp * Param(DistanceMaxParolePortee);
      const bool underLast = y - lowerLimit < static_cast<float>(line->size) * Param(DistanceMaxVertParoles);
      if (lowerLimit == -1) {
        if (!nearStaff) continue;
      } else if (s > lastAssigned) {
        if (!nearStaff && !underLast) continue;
      } else if (!underLast) {
        continue;
      }
      if (s + 1 < staffCount && y > StaffAt(page->staves, s + 1)->top) continue;
      decided = true;
      const float letters = static_cast<float>(line->NbTirets + line->NbLettres);
      // Words with letters and dashes stand for syllables: 24 notes over 8 of them is 3 notes
      // each, and a line with more than RatioNotesParoles is no lyric line. The test on letters
      // keeps the division from a zero.
      const bool fewNotes = letters > 0 && CountStaffNotes(page, s) / letters <= Param(RatioNotesParoles);
      if (!document->options.lyrics || !fewNotes) {
        // The rejected line leaves current, counter and lowerLimit alone, so the next line is
        // judged as if this one were not there.
        line->lyric = 0;
        break;
      }
      line->staff = static_cast<int16_t>(s);
      if (s == current) {
        if (counter < INT16_MAX) ++counter;
        lowerLimit = std::trunc(y + line->size);
      } else {
        counter = 0;
        lowerLimit = -1;
        current = s;
      }
      line->lineNumber = counter;
      document->largestLyricLine = std::max(document->largestLyricLine, counter);
      lastAssigned = s;
    }
    if (!decided) line->lyric = 0;
  }
}
