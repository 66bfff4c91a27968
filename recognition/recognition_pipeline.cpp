/*
 * Takes a captured document through the recognition passes in a fixed order and, in a batch,
 * writes the export. RunRecognition prepares the paths and calls AnalyseDocument, which settles
 * staves, fonts and systems before RunPagePasses works page by page and BuildScore joins the pages
 * into parts and MusicXML. The passes hand their results on through the shared PDFDocument, so
 * their order matters. A 0 from a step that reports failure ends the chain and is passed up to the
 * caller. Each page's processed flag lets a repeated run skip finished pages, and
 * ClearPageProcessed makes a page eligible again.
 */
#include "recognition/recognition_pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "pdfcapture/device/recognition_stats.h"
#include "recognition/accidentals/accidentals.h"
#include "recognition/bars/bars.h"
#include "recognition/beams/beams.h"
#include "recognition/chords/chords.h"
#include "recognition/command_line.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/endings/endings.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/lyrics/lyrics.h"
#include "recognition/modifiers/modifiers.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/parts/part_assembly.h"
#include "recognition/parts/part_instruments.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/document_messages.h"
#include "recognition/repeats/repeats.h"
#include "recognition/result_export.h"
#include "recognition/settings/stored_settings.h"
#include "recognition/shapes/shapes.h"
#include "recognition/slurs/slurs.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/symbols/symbols.h"
#include "recognition/systems/systems.h"
#include "recognition/tablature/tablature.h"
#include "recognition/texts/texts.h"
#include "recognition/wordpass/wordpass.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/user_interface.h"

namespace {

// The memory error of a handle that was never allocated.
constexpr OSErr kPartListMissing = -111;

constexpr float kMaximumNoteSize = 70.0f;

long PageCount(PDFDocument* document) { return CountPageRecords(document->pages); }

// The files layer's folder current on entry, made current again on leaving.
class FolderKeeper {
 public:
  FolderKeeper() {
    // An empty saved_ records that the folder could not be read; the destructor relies on that
    // mark.
    if (!GetCurrentDirectoryUtf8(saved_, sizeof saved_) || !saved_[0])
      LogError("pdfrecognition", __LINE__, "PreservePath : Error");
  }
  ~FolderKeeper() {
    // With saved_ empty the test stops at its first half, so no folder change is tried and the
    // error alone is logged.
    if (!saved_[0] || SetCurrentDirectoryUtf8(saved_) != 0)
      LogError("pdfrecognition", __LINE__, "RestorePath : Error");
  }

 private:
  char saved_[kMaxLayerPath + 1] = "";
};

// The window's file name with the export kind's extension.
std::string ExportFileName(int32_t kind) {
  // Only the last dot and what follows it are cut: "suite.v2.pdf" becomes "suite.v2" plus a dot
  // and the new extension. A name without a dot is kept whole.
  std::string name = ProcessedFileName();
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + "." + ExportKindExtension(kind);
}

void ReportExportFailure(int32_t kind, const char* message) {
  char text[kExportMessageCapacity + 512];
  // An empty message is replaced by a general reason, and snprintf shortens a text that would not
  // fit the buffer.
  std::snprintf(text, sizeof text, "Korvalin: %s could not be exported as %s: %s",
                ProcessedFileName(), ExportKindExtension(kind),
                message[0] ? message : "the export failed");
  ShowMessage(text);
}

// The batch export of the result into the destination folder; 1 when it
// was written.
int16_t ExportToBatchDestination(PDFDocument* document) {
  // A relative destination counts from the current folder; the export is
  // given the absolute one.
  char destination[kMaxLayerPath + 2];
  {
    // The keeper lives just for this block, so the previous folder is current again before the
    // export starts, and also on the early return.
    FolderKeeper folder;
    // Entering the folder and reading it back is what turns a relative destination into an
    // absolute one. The size passed is one byte short of the buffer to leave room for the slash
    // that may be appended below.
    if (SetCurrentDirectoryUtf8(BatchDestinationFolder) != 0 ||
        !GetCurrentDirectoryUtf8(destination, sizeof destination - 1)) {
      char text[2048];
      std::snprintf(text, sizeof text, "Can't set destination path : '%s'", BatchDestinationFolder);
      ShowMessage(text);
      return 0;
    }
  }
  // The separator is added only when missing, so a root folder "/" does not become "//".
  const size_t length = std::strlen(destination);
  if (length == 0 || destination[length - 1] != '/') std::strcat(destination, "/");
  const std::string fileName = ExportFileName(BatchExportKind);
  char message[kExportMessageCapacity];
  const int16_t result =
      ExportBatchResult(document, destination, fileName.c_str(), BatchExportKind, message);
  if (!result) ReportExportFailure(BatchExportKind, message);
  return result;
}

void ComputeAverage(const MeasuredWidth& pair, float* average, bool capped) {
  // Without a positive count the average keeps its earlier value, which also avoids a division by
  // zero. Written as a negated comparison, the test turns away a NaN count too.
  if (!(pair.count > 0.0f)) return;
  float value = pair.sum / pair.count;
  // For a capped pair, a sum of 150 over a count of 2 gives 75 and is stored as 70; an uncapped
  // pair would store 75.
  if (capped && value > kMaximumNoteSize) value = kMaximumNoteSize;
  *average = value;
}

}  // namespace

// RunPagePasses calls this once both page loops are over and before BuildScore, so the averages
// are in place when the score is built.
void ComputeMeasuredSizes(PDFDocument* d) {
  ComputeAverage(d->stemWidthSum, &d->stemWidth, false);
  ComputeAverage(d->beamWidthSum, &d->beamWidth, false);
  ComputeAverage(d->staffLineWidthSum, &d->staffLineWidth, false);
  ComputeAverage(d->lightBarlineWidthSum, &d->lightBarlineWidth, false);
  ComputeAverage(d->heavyBarlineWidthSum, &d->heavyBarlineWidth, false);
  ComputeAverage(d->ledgerLineWidthSum, &d->ledgerLineWidth, false);
  ComputeAverage(d->endingLineWidthSum, &d->endingLineWidth, false);
  ComputeAverage(d->wedgeLineWidthSum, &d->wedgeLineWidth, false);
  ComputeAverage(d->tupletBracketWidthSum, &d->tupletBracketWidth, false);
  ComputeAverage(d->graceNoteSizeSum, &d->graceNoteSize, true);
  ComputeAverage(d->cueNoteSizeSum, &d->cueNoteSize, true);
}

bool RecognitionClassifiesFonts() {
  return !BatchExportActive || (BatchExportKind != kExportSvgPages && BatchExportKind != kExportSvgAllPages);
}

void (*gKeepCapturedPages)(PDFDocument* document) = nullptr;

// The SVG shortcut comes before the recognitionState test, so such an export runs whatever that
// state is. Otherwise a nonzero state returns 0 with nothing done.
int16_t RunRecognition(PDFDocument* document) {
  // SVG pages come from the captured objects alone.
  if (!RecognitionClassifiesFonts()) return ExportToBatchDestination(document);
  int16_t result = 0;
  if (document->recognitionState == 0) {
    if (gKeepCapturedPages) gKeepCapturedPages(document);
    ReadFontConfig(document);
    SetProgressPhase(1);
    // A failure of either path step leaves the result at 0 and skips the analysis.
    if (MergeIdenticalPaths(document) && IdentifyPaths(document)) {
      result = AnalyseDocument(document, true, true);
      // Reprocessing follows only a successful analysis, and its outcome does not alter the result
      // returned here.
      if (result && document->restructurePending) ReprocessDocument(document);
    }
  }
  return result;
}

// With identifyGlyphs false the font and image steps are skipped and the run relies on what the
// document already holds; staves and systems are still built anew.
int16_t AnalyseDocument(PDFDocument* document, bool identifyGlyphs, bool firstRun) {
  SetProgressPhase(4);
  DetectAllStaves(document);
  if (identifyGlyphs) {
    bool musicalFontFound = false;
    if (!ClassifyDocumentFonts(document, &musicalFontFound)) return 0;
    // Finding no musical font switches the document to reading paths as symbols and gives up this
    // run, so that the driver can start another. On that next run producerKind already has the new
    // value, the branch is not taken again and the analysis goes on. A rerun flag that is already
    // nonzero is kept.
    if (!musicalFontFound && document->producerKind != kProducerPathsAsSymbols) {
      document->producerKind = kProducerPathsAsSymbols;
      if (!document->pathsAsSymbolsRerun) document->pathsAsSymbolsRerun = 1;
      return 0;
    }
    IdentifyDocumentImages(document);
  }
  DetectSingleLineStaves(document);
  if (!BuildStavesAndSystems(document)) return 0;
  if (!RunPagePasses(document, firstRun)) return 0;
  SetProgressPhase(16);
  return 1;
}

void ClearPageProcessed(PDFDocument* document, long index) {
  const long pageCount = PageCount(document);
  // The value -1 must be handled before the range test, which would otherwise reject it like other
  // negative indexes.
  if (index == -1) {
    for (long i = 0; i < pageCount; ++i) ClearPageProcessed(document, i);
    return;
  }
  if (index < 0 || index >= pageCount) return;
  RecPage* page = PageAt(document->pages, index);
  page->processed = 0;
  // Messages are matched by the page's own pageIndex field, not by its place in the list.
  RemovePageMessages(document, page->pageIndex);
  // The pointer is cleared right after the list is freed, so that no later pass can reach freed
  // systems.
  FreeSystemList(page->systemsAsDetected);
  page->systemsAsDetected = nullptr;
}

void ClearAllPagesProcessed(PDFDocument* document) { ClearPageProcessed(document, -1); }

// A null document is treated like a missing part list. A list that exists but is empty also gives
// false, without this function setting the memory error.
bool DocumentHasParts(PDFDocument* document) {
  if (!document || !document->parts) {
    gMemErr = kPartListMissing;
    return false;
  }
  return GetHandleSize(document->parts) > 0;
}

// Two loops over the pages enclose steps that work on the whole document. A stop request is
// honoured between pages, and pages already processed are skipped in both loops, while the steps
// outside the loops run every time.
int16_t RunPagePasses(PDFDocument* document, bool firstRun) {
  SetProgressPhase(7);
  ApplyDisabledObjects(document);
  const long pageCount = PageCount(document);
  for (long i = 0; i < pageCount; ++i) {
    if (UserAskedToStop()) return 0;
    RecPage* page = PageAt(document->pages, i);
    if (page->processed) continue;
    const long objectCount = CountHandleRecords(page->objects, sizeof(PDFObject));
    // The objects are sorted in place before the page's detection passes read them. The count test
    // also keeps an empty list from being dereferenced.
    if (objectCount > 1)
      std::qsort(*page->objects, objectCount, sizeof(PDFObject), CompareObjectsByPosition);
    DrawProgressBar(i, pageCount);
    DetectChordDiagrams(document, page);
    // This is the kind AnalyseDocument sets when no musical font was found; the conversion has to
    // come before symbol detection.
    if (document->producerKind == kProducerPathsAsSymbols) {
      SetAsideWavyLines(page);
      ConvertPathsToModifiers(document, page);
    }
    DetectSymbolsOnPage(document, page);
    DetectBarLines(document, page);
    // Kind 3 messages recorded for this page so far, those of the passes just above included, are
    // dropped; other kinds stay.
    RemoveDocumentMessages(document, page->pageIndex, 3);
    MoveRestsAcrossGaps(page);
    AttachSymbolsToBars(document, page, 1);
    AttachSymbolsToBars(document, page, 0);
    LogPageSymbols(document, page);
    DetectGraceAndCueNotes(document, page);
    // Lines left from an earlier run are reused, since ClearPageProcessed does not discard them.
    if (!page->obliqueLines) BuildObliqueLines(document, page);
    AddHeadlessChords(document, page);
    ApplyBarLineStyles(document, page);
    ApplyModifiersPass(document, page);
    ReadTablature(document, page);
    DetectEndings(document, page);
    PropagateBarLineStyles(document, page);
  }
  // From here to the second loop the steps take the whole document, so they wait until the first
  // loop has gone through all pages. The slur candidates collected here are attached page by page
  // below.
  AssignBarIds(document);
  DrawProgressBar(pageCount, pageCount);
  WeighTupletDigits(document);
  CollectSlurCandidates(document);
  for (long i = 0; i < pageCount; ++i) {
    ShowProgressPageCount(9, i + 1, pageCount);
    if (UserAskedToStop()) return 0;
    DrawProgressBar(i, pageCount);
    RecPage* page = PageAt(document->pages, i);
    if (page->processed) continue;
    DetectBeamsAndTuplets(document, page);
    SettleSharedHeadDots(page);
    DetectPartGroups(document, page);
    ExtendOctaveShifts(document, page);
    AttachSlurCandidates(document, page);
    AddEffectsFromLines(document, page);
    // The flag is set only at the end of the second loop. A page interrupted before this point
    // therefore goes through both loops again on the next run.
    page->processed = 1;
  }
  DrawProgressBar(pageCount, pageCount);
  ComputeMeasuredSizes(document);
  if (!BuildScore(document, firstRun)) return 0;
  DrawProgressBar(pageCount, pageCount);
  // The batch export needs the finished score. If it fails the run returns 0, although the pages
  // stay marked as processed.
  if (BatchExportActive && !ExportToBatchDestination(document)) return 0;
  // A glyph base is written only if it changed, and not at all when the score or the export
  // failed.
  if (GlyphBaseChanged()) WriteGlyphBase();
  return 1;
}

int16_t BuildScore(PDFDocument* document, bool firstRun) {
  ClearCreditSlots(document);
  RecogniseWords(document);
  if (!BuildParts(document)) return 0;
  // With scoreFirstPage 3 the credits are looked for on page 3 and then on page 0; with 0 the test
  // prevents page 0 from being searched twice.
  if (document->scoreFirstPage > 0) FindPageCredits(document, document->scoreFirstPage);
  FindPageCredits(document, 0);
  PruneLyricLines(document);
  MarkLyricLineBreaks(document);
  ShareLyrics(document);
  DropBarNumberOctaveMarks(document);
  BuildTablatureNotes(document);
  BuildSlurs(document);
  BuildTies(document);
  AssignInstrumentsFromPartNames(document);
  ApplyStoredInstruments(document);
  // A score without parts is not a failure: the function still returns 1. The question to the user
  // is put on the first run only, so a repeated analysis does not ask again.
  if (DocumentHasParts(document)) {
    WriteRecognitionStats(PageCount(document));
    SetProgressPhase(15);
    RenumberLyricLines(document);
    if (!BuildResultMusicXML(document)) return 0;
    // Repeats are resolved on a result that already exists. When that reports a nonzero value, the
    // measure list is discarded and the MusicXML built a second time before the bars are numbered.
    if (ResolveRepeatsAndEndings(document)) {
      DisposeHandleAndClear(&document->measureListSource);
      if (!BuildResultMusicXML(document)) return 0;
    }
    NumberBars(document);
  } else if (firstRun) {
    // Nobody to ask in a batch: the question is put, the help page is not
    // opened.
    if (AskYesNo(4, ProcessedFolder(), ProcessedFileName()) && !BatchExportActive)
      OpenHelpPage("faq.htm");
  }
  const long messages = CountDocumentMessages(document->messages);
  // A trace for -v: each message went to the log as it was recorded.
  LogPrintf(2, "%s", messages ? "Recognition messages were recorded" : "No recognition message");
  return 1;
}

float DocumentMeanInterline(PDFDocument* document) {
  const long pageCount = PageCount(document);
  float sum = 0;
  long count = 0;
  for (long i = 0; i < pageCount; ++i) {
    const float value = PageAt(document->pages, i)->meanInterline;
    // Pages with no value are left out of the divisor as well: 5, 0 and 7 give 12 / 2 = 6, not 4.
    // Each remaining page weighs the same, however many staves it has.
    if (value != 0) {
      sum += value;
      ++count;
    }
  }
  return count ? sum / static_cast<float>(count) : 0.0f;
}
