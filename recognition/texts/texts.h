// What the words of a page become once lyrics and chord names are taken:
// multi-bar rest counts, fingerings, clef octave marks, framed texts, staff
// and group names, bar numbers, parentheses of notes, directions, and free
// texts joined into paragraphs from which the page credits are chosen.
// Also the queries other parts ask about words, the page text dump and the
// karaoke lyrics text file.
#pragma once

#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/text_line_records.h"
#include "recognition/records/word_records.h"

// ---- Word order ----

// Sort comparators: -1, 0 or 1 (1 when a comes after b). Positions within
// 2 of each other count as equal, so they are no strict order: sort with
// SortWords only.
int CompareWordsByLine(const RecWord& a, const RecWord& b);
int CompareWordsByColumn(const RecWord& a, const RecWord& b);
// A stable merge sort of the word list; false (the list unchanged) when
// memory ran out.
bool SortWords(Handle words, int (*compare)(const RecWord&, const RecWord&));

// ---- Word interpretation ----

void ClassifyPageWords(PDFDocument* document, RecPage* page);
// The chain of recognisers; true when one claimed the word. The box is the
// word's x, y - size, right, y.
bool ClassifyWord(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box);
// Documents drawn without a music font print their time signatures as
// text: a number word inside a bar becomes one of its numbers.
bool RecogniseTimeSignatureDigit(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box);
bool RecogniseMultiRestCount(RecPage* page, RecWord* word, const FloatRect& box);
bool RecogniseFingering(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box);
bool RecogniseClefOctave(RecPage* page, RecWord* word);
bool RecogniseFramedText(PDFDocument* document, RecPage* page, RecWord* word);
bool AttachStaffName(RecPage* page, RecWord* word, bool staffAtBaseline);
bool AttachGroupName(RecPage* page, RecWord* word);
void MoveStaffNamesToGroups(PDFDocument* document, RecPage* page);
// The bar a number above (below) the staff names; null when none.
RecBar* FindBarNumberAbove(RecStaff* staff, const RecWord& word);
RecBar* FindBarNumberBelow(RecStaff* staff, const RecWord& word);
bool RecogniseBarNumber(RecPage* page, RecWord* word, bool set);
bool RecogniseParentheses(RecPage* page, RecWord* word, const FloatRect& box);
// Every untreated word becomes a words direction of the staff it stands
// over, or a free text.
void WordsToDirectionsOrFreeTexts(RecPage* page);

// ---- Free-text paragraphs and page credits ----

void BuildFreeTextParagraphs(PDFDocument* document);
// Mode 1 joins side by side, mode 0 one under the other.
void JoinPageFreeTexts(PDFDocument* document, RecPage* page, int mode);
bool JoinFreeText(PDFDocument* document, long pageIndex, Handle kept, RecFreeText* text, int mode);
// 1 when text follows kept on its right, -1 when it precedes it, else 0.
int16_t FindHorizontalNeighbour(PDFDocument* document, long pageIndex, const RecFreeText& kept,
                                const RecFreeText& text);
bool SeparatedByVerticalLine(PDFDocument* document, long pageIndex, const RecFreeText& a, const RecFreeText& b);
bool SeparatedByHorizontalLine(PDFDocument* document, long pageIndex, const RecFreeText& a, const RecFreeText& b);
void AlignFreeTextLines(RecFreeText* text);
long CountStyleRuns(const RecFreeText& text);
void AddStyleRun(RecFreeText* text, const RecFreeText& joined);
void PrependStyleRuns(RecFreeText* text, const RecFreeText& joined);
void ShiftStyleRuns(RecFreeText* text, long position);
// Fills the document's empty credit slots from the page's free texts.
void FindPageCredits(PDFDocument* document, int32_t pageIndex);
void ApplyCreditCorrections(PDFDocument* document);
// Frees the three credit slots.
void ClearCreditSlots(PDFDocument* document);
// Kind 1: the longer of the two texts above the staves that span the
// page's middle; the candidate when best is null.
RecFreeText* BetterCreditCandidate(RecPage* page, float stavesTop, RecFreeText* candidate, int kind,
                                   RecFreeText* best);

// ---- Queries ----

// Pages in order, words in list order: the first word with that id.
RecWord* FindDocumentWordById(PDFDocument* document, int32_t id);
// The first word of the page whose box holds the point.
RecWord* FindWordAtPoint(PDFDocument* document, long pageIndex, float x, float y, FloatRect* boxOut);
// Every word overlapping the rectangle gets selected = flag; the flag when
// one was touched, else 0.
uint8_t SelectWordsInRect(PDFDocument* document, long pageIndex, const FloatRect& rect, uint8_t flag);
void ClearWordSelection(PDFDocument* document);
void RemoveSelectedWordCorrections(PDFDocument* document);
bool SelectedWordHasCorrection(PDFDocument* document);

// ---- Page text dump and karaoke text ----


// The dump label of a word category: "Non traite" for 0, else entry n of
// string list 133.
std::string WordCategoryLabel(int32_t category);
// The page's text lines (TextLine, may be null) and words written to
// "<file> page <n>.txt" in the words debug folder, only while the page text
// dump switch is on. False when nothing was written.
bool DumpPageWords(PDFDocument* document, RecPage* page, Handle lines);
// Formats the dump without writing it.
std::string FormatPageWords(PDFDocument* document, RecPage* page, Handle lines);

// The karaoke window's text of one part.
struct KaraokeText {
  int32_t length;
  Handle text;
};
struct KaraokeTextEntry {
  int32_t partIndex;
  KaraokeText* edit;
};
// "<document> <part label> (<part + 1>-<entries>).txt"; separators become
// '-'. Empty for a null entry list.
std::string MakeLyricsTextFileName(PDFDocument* document, Handle entries, long index, bool withExtension);
// The entry's text after a UTF-8 byte-order mark, into the path with the
// extension "txt"; false when it could not be written.
bool WriteLyricsText(Handle entries, long index, const char* path);
