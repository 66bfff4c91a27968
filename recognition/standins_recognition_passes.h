// Passes of recognition that are not built yet, as the pipeline calls them.
// Each stand-in does nothing and logs at level 2 that it is not built.
#pragma once

#include <cstdint>

struct PDFDocument;
struct RecPage;
struct RecPart;

void ReadFontConfig(PDFDocument* document);
void ApplyDisabledObjects(PDFDocument* document);
void DetectChordDiagrams(PDFDocument* document, RecPage* page);
void ConvertPathsToModifiers(PDFDocument* document, RecPage* page);
void RunMainSymbolPass(PDFDocument* document, RecPage* page);
void AttachSymbolsToBars(PDFDocument* document, RecPage* page, int16_t pass);
void DetectGraceAndCueNotes(PDFDocument* document, RecPage* page);
void ApplyModifiersPass(PDFDocument* document, RecPage* page);
void ReadTablature(PDFDocument* document, RecPage* page);
void DetectEndings(PDFDocument* document, RecPage* page);
void WeighTupletDigits(PDFDocument* document);
void CollectSlurCandidates(PDFDocument* document);
void DetectBeamsAndTuplets(PDFDocument* document, RecPage* page);
void ExtendOctaveShifts(PDFDocument* document, RecPage* page);
void AttachSlurCandidates(PDFDocument* document, RecPage* page);
void AddEffectsFromLines(PDFDocument* document, RecPage* page);
void RunWordPass(PDFDocument* document);
// The key signature of the part's first bar, read again.
void RedetectFirstKeySignature(PDFDocument* document, RecPart* part);
void FindTitleTexts(PDFDocument* document, int32_t pageIndex);
void BuildLyricLines(PDFDocument* document);
void MarkLyricVerses(PDFDocument* document);
void ShareLyrics(PDFDocument* document);
void BuildTablatureNotes(PDFDocument* document);
void BuildSlurs(PDFDocument* document);
void BuildTies(PDFDocument* document);
void NormaliseLyricLines(PDFDocument* document);
// True when the bar order changed.
bool ResolveRepeatsAndEndings(PDFDocument* document);
// The MusicXML result into the document's musicXml; the writer's result.
int16_t BuildResultMusicXML(PDFDocument* document);
