// Beams, tremolo strokes and tuplets: the oblique lines of a page matched
// to the stems of the notes in its bars. A beam halves the durations of
// the notes it joins and gives them a group; a tuplet number along it
// makes them a tuplet; strokes that reach a stem from one side only are
// tremolos or stubs, corrected after the page. The second-loop page pass
// hands the free lines to the hairpin, tuplet, tremolo, beam and slur code.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/system_records.h"
#include "recognition/records/word_records.h"

// A tuplet as its number reads: the actual and the normal count. Copied
// whole into the symbols it covers, whose own state then replaces the
// state slot.
struct TupletRecord {
  int32_t tupletState;  // 0 in the ratio itself
  int16_t actual;
  int16_t normal;
  uint8_t ratioWritten;  // the number was printed as "a:n"
  uint8_t applied;       // written into symbols
  uint8_t spare[2];
};

// ---- Tuplet numbers among the page's words ----

// Reads "a" or "a:n" (blanks around), each count 1 to 32767; the normal
// count a number without one implies. False when the text is no number.
bool ReadTupletNumber(Handle text, TupletRecord* tuplet);
// A number a tuplet is printed with: digits and a colon only, its first
// number 2 to 7 or 9 to 11.
bool IsTupletNumberText(Handle text);
// Of the untreated words whose size lies within the tuplet heights (in s)
// and whose middle lies within verticalFactor x s of the line through (x0,
// y0) of that slope and within horizontalFactor x s of x0, the one lying
// highest relative to the line; null when none. Words a bracket hook marks
// count only with anyWord; words a user correction made something else
// never. The ratio (when given) is cleared, then read from the word.
RecWord* FindTupletNumber(PDFDocument* document, RecPage* page, float x0, float y0, float slope,
                          float horizontalFactor, float verticalFactor, float s, TupletRecord* ratio,
                          bool anyWord);
// The search at the line's middle with the page's spacing; null while
// tuplets are off.
RecWord* FindTupletNumberOverBeam(PDFDocument* document, RecPage* page, const ObliqueLine& line,
                                  TupletRecord* ratio, float horizontalFactor, float verticalFactor);
// A bracket's number: at the line's end with the half that continues the
// bracket beyond it (joined), or over the middle of a line longer than 3 s
// (joined = the line itself). False when none.
bool FindTupletBracketNumber(PDFDocument* document, RecPage* page, ObliqueLine* line, ObliqueLine** joined,
                             RecWord** word, TupletRecord* ratio);
// The bracket (lines a and b) taken, and its ratio given to the notes and
// rests it covers on the staff its hook or number points to. True when
// notes received it.
bool AttachTupletToNotes(PDFDocument* document, RecPage* page, ObliqueLine* a, ObliqueLine* b, RecWord* word,
                         TupletRecord* ratio);
// In the bar of that index of every staff of the system, the notes of that
// beam within [left, right] (0.4 spacing more each side) get the ratio; the
// rests of a bar that had such notes get it with state 0.
void MarkBeamedTuplet(RecPage* page, const RecSystem* system, long barIndex, int32_t beamId, float left,
                      float right, const TupletRecord& ratio);
// True when an oblique line of the page lies near the box: its middle
// within the horizontal and its height within the vertical tuplet distance.
bool IsNearTupletLine(RecPage* page, const FloatRect& box, float s);
// Whether small digits are fingerings rather than tuplet numbers, once per
// document (cleared when fingerings are not read).
void WeighTupletDigits(PDFDocument* document);

// ---- Beams ----

void DetectBeams(PDFDocument* document, RecPage* page);
// True when some stem was matched.
bool ProcessBeamLine(PDFDocument* document, RecPage* page, ObliqueLine* line);

enum BeamPosition : int { kBeamNoMatch = 0, kBeamBegin = 1, kBeamContinue = 2, kBeamEnd = 3 };
// Where the line meets the note's stem (a interline): no match, or the
// stem at its left end, its middle or its right end. `tremolo` tells that
// the line reached the stem only within the tremolo tolerance. May extend
// the stem's length to a line just beyond its end.
int MatchBeamToStem(RecSymbol* note, const ObliqueLine& line, float a, bool beamBelow, bool* tremolo);
// The stem's own side first, then the other.
int MatchBeamToStemAnyDirection(RecSymbol* note, const ObliqueLine& line, float a, bool* tremolo);

// The end of the stem away from its head, where its beams are.
float FarEnd(const NoteArea& stem);
// The room a note's box keeps past its own stem: a stem stands on the
// head's edge, so a box reaching beyond it (a head drawn as a path, boxed
// with room around it) is wider than the head by that much on each side.
// 0 for a head without a stem.
float HeadBoxMargin(const RecSymbol& note);
// Every note of the bar in group oldId joins group newId.
void RenameBeamGroup(RecBar* bar, int32_t oldId, int32_t newId);
// Each note of a tuplet of that sum and actual count must be a plain binary
// value; a zero sum or count is not correct (and logged).
bool IsDureeTupletCorrecte(int64_t sum, int64_t actual);
// The x range of the beam that a tuplet number covers.
void TupletSpan(RecPage* page, const RecWord& number, const ObliqueLine& line, float* left, float* right);
// The thinnest line read as a beam there (none with thin beams allowed): a
// share of the page's spacing, or of the spacing of the staff at the
// line's height when that staff is smaller, as a cue staff or a reduced
// instrument's staff beside full ones draws thinner beams.
float MinimumBeamThickness(const PDFDocument* document, RecPage* page, const ObliqueLine& line);

// The height of an oblique line's axis at x.
inline float LineYAt(const ObliqueLine& line, float x) { return line.y1 + (x - line.x1) * line.slope; }
// Whether the line, at the stem's x, runs into the stem between its two
// ends, or within margin past either.
inline bool LineMeetsStem(const ObliqueLine& line, const NoteArea& stem, float margin) {
  const float y = LineYAt(line, stem.stemX);
  return stem.stemTop - margin <= y && y <= stem.stemBottom + margin;
}
// Stems on a beam that carry no head, after a chord on the same beam (a
// guitar's strokes, printed without heads): each becomes a copy of that
// chord at its own x, on its own stem.
void AddHeadlessChords(PDFDocument* document, RecPage* page);
// The vertical distance from the point to the nearest free line thick
// enough for a beam whose x range holds it; 10000 when none.
float DistanceToNearestBeam(RecPage* page, float x, float y);
// Notes that open lines reached get their durations back (doubled per
// line); those without a complete beam leave their group.
void ApplyOpenLineCounts(RecPage* page);

// ---- The second-loop page pass ----

// Thin lines (every free line with thin beams allowed) go to the hairpins.
bool ReachesHairpinStep(const PDFDocument* document, RecPage* page, const ObliqueLine& line);
void DetectBeamsAndTuplets(PDFDocument* document, RecPage* page);
// A short stroke rising to the right across a note's stem (or above a note
// without one): one more tremolo stroke, or the slash of a grace note.
// True when the line was taken.
bool DetectTremoloStroke(RecPage* page, ObliqueLine* line, float spacing);
// A stroke as thick as a beam between two neighbouring notes of a bar,
// clear of both stems (or between two heads without one): a tremolo
// between them, where each sounds half the value it shows. True when the
// line was taken.
bool DetectTwoNoteTremolo(RecPage* page, ObliqueLine* line, float spacing);
// A beam that joins the stems of two open heads, and no other, is a
// tremolo between them as well.
void MarkBeamedOpenHeadTremolos(RecPage* page);
// An open head alone on a stem of a beam that joins black heads is two
// voices' heads merged: a half of another voice, whose stem is hidden or
// drawn elsewhere, and the beam's note, of the beam's value.
void SplitOpenHeadsOnBeams(RecPage* page);
