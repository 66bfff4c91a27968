// The recognition pipeline: the fixed order of the passes that turn a
// captured document into a recognised score, the points where the user can
// stop, the progress phases, and where a batch writes its export. Passes
// of parts of the program not built yet are stand-ins that do nothing and
// say so in the log at level 2.
#pragma once

#include <cstdint>

struct PDFDocument;

// 1 when the document was recognised (and, in a batch, exported).
int16_t RunRecognition(PDFDocument* document);
// Called by RunRecognition before the recognition takes the captured
// objects apart (staff lines and glyphs become staves and symbols): an
// export that shows the pages as printed keeps their picture here. Null
// when none is installed.
extern void (*gKeepCapturedPages)(PDFDocument* document);
// True when RunRecognition classifies the fonts, and so looks for a musical
// one; a batch of SVG pages takes the captured objects as they are.
bool RecognitionClassifiesFonts();
// 1 on success; 0 on failure, stop, or when no musical font was found (then
// with pathsAsSymbolsRerun set for the driver).
int16_t AnalyseDocument(PDFDocument* document, bool identifyGlyphs, bool firstRun);
int16_t RunPagePasses(PDFDocument* document, bool firstRun);
// The page (index -1: every page) is recognised again by the next
// RunPagePasses: its processed flag cleared, its messages and its systems
// as detected dropped. An index outside the pages does nothing.
void ClearPageProcessed(PDFDocument* document, long index);
void ClearAllPagesProcessed(PDFDocument* document);
// True when the recognised score holds at least one part; a part list
// never allocated gives false and the memory error -111.
bool DocumentHasParts(PDFDocument* document);
int16_t BuildScore(PDFDocument* document, bool firstRun);
// Mean of the pages' nonzero meanInterline values; 0 when none.
float DocumentMeanInterline(PDFDocument* document);

// The eleven measured averages from their count and sum pairs; a pair whose
// count is 0 keeps the average, grace and cue sizes are capped at 70.
void ComputeMeasuredSizes(PDFDocument* document);
