// Passes of recognition that are not built yet: each does nothing and says
// so in the log at level 2, so a run shows which steps it went through.
// The pipeline's order of calls stays as it will be with the real passes.
#include "recognition/standins_recognition_passes.h"

#include "pdfcapture/capture.h"
#include "toolbox/core/log.h"

namespace {
void NotBuilt(const char* pass) { LogPrintf(2, "%s: not built yet, skipped", pass); }
}  // namespace

void ReadFontConfig(PDFDocument*) { NotBuilt("ReadFontConfig"); }

void ReadTablature(PDFDocument*, RecPage*) { NotBuilt("ReadTablature"); }
void CollectSlurCandidates(PDFDocument*) { NotBuilt("CollectSlurCandidates"); }
void AttachSlurCandidates(PDFDocument*, RecPage*) { NotBuilt("AttachSlurCandidates"); }
void RunWordPass(PDFDocument*) { NotBuilt("RunWordPass"); }
void FindTitleTexts(PDFDocument*, int32_t) { NotBuilt("FindTitleTexts"); }
void BuildLyricLines(PDFDocument*) { NotBuilt("BuildLyricLines"); }
void MarkLyricVerses(PDFDocument*) { NotBuilt("MarkLyricVerses"); }
void ShareLyrics(PDFDocument*) { NotBuilt("ShareLyrics"); }
void BuildTablatureNotes(PDFDocument*) { NotBuilt("BuildTablatureNotes"); }
void BuildSlurs(PDFDocument*) { NotBuilt("BuildSlurs"); }
void BuildTies(PDFDocument*) { NotBuilt("BuildTies"); }
void NormaliseLyricLines(PDFDocument*) { NotBuilt("NormaliseLyricLines"); }
bool ResolveRepeatsAndEndings(PDFDocument*) {
  NotBuilt("ResolveRepeatsAndEndings");
  return false;
}

void AddCharObjectToWords(PDFDocument*, RecPage*, PDFObject*) {}
bool AddCharToWord(PDFDocument*, RecPage*, float, float, float, float, char16_t, int32_t, float) { return false; }
bool AddCharToWord(PDFDocument*, RecPage*, int32_t, float, float, float, float, int32_t, int32_t, float, float) {
  return false;
}
long FindWordNear(PDFDocument*, Handle, float, float, int16_t, int16_t, float, float, float, float, float) { return -1; }

