#include "recognition/document_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/command_line.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/records/document_messages.h"
#include "recognition/settings/stored_settings.h"
#include "recognition/signal_files.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/systems/systems.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/quickdraw.h"

uint8_t captureStopped = 0;

namespace {

constexpr char kModule[] = "pdfdocumentdriver";


// The document being processed: folder and name, kept for the budget
// question, the tags and the export names, and the run's tag list folder.
std::string gProcessedFolder;
std::string gProcessedFileName;
std::string gDebugListFolder;
PDFDocument* gDriverDocument = nullptr;
std::string gLastTagList;

// The files layer's current folder, ending in '/'.
std::string CurrentFolder() {
  char buffer[kMaxLayerPath + 1];
  if (!GetCurrentDirectoryUtf8(buffer, sizeof buffer) || !buffer[0]) {
    LogError(kModule, __LINE__, "PBHGetVol : error# %d", -1);
    return std::string();
  }
  std::string folder(buffer);
  if (folder.back() != '/') folder += '/';
  return folder;
}

// A relative name counts from the files layer's current folder, never from
// the process's working folder.
std::string AbsolutePath(const char* fileName) {
  return fileName[0] == '/' ? std::string(fileName) : CurrentFolder() + fileName;
}

std::string LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(slash + 1) : std::string(path);
}

void FreeDocumentTable(Handle* table) {
  if (!*table) return;
  DisposeHandleBudget(*table);
  *table = nullptr;
}

// The recognition steps of a reprocessing: after a restructuring the pages
// are rebuilt from their objects and passed again, otherwise only the
// score is rebuilt.
void RecomputeDocument(PDFDocument* document) {
  document->createdTicks = TickCount();
  document->barMapCount = 0;
  FreeDocumentTable(&document->barMap);
  FreeDocumentTable(&document->playedMeasureList);
  if (document->restructurePending) {
    ResetObliqueLineStates(document);
    EnableAllObjects(document);
    ClearAllPageWordLists(document);
    DetectAllStaves(document);
    DetectSingleLineStaves(document);
    if (BuildStavesAndSystems(document) && RunPagePasses(document, false)) SetProgressPhase(16);
    document->restructurePending = 0;
  } else {
    BuildScore(document, false);
  }
}

// One attempt: open, capture, recognise. Sets rerun when the document is
// to be run again with its paths taken as symbols; *previous is the
// document the new one replaces, *made the new one (null when none).
int16_t RunAttempt(const char* fileName, int32_t firstPage, int32_t lastPage, const char* password,
                   const ProcessRequest& request, PDFDocument** previous, PDFDocument** made, bool* rerun) {
  *rerun = false;
  *made = nullptr;
  const std::string path = AbsolutePath(fileName);
  gProcessedFileName = LastComponent(path.c_str());
  gProcessedFolder = path.substr(0, path.size() - gProcessedFileName.size());

  const char* pass = password && password[0] ? password : nullptr;
  std::unique_ptr<AdaptedPDFDocument> pdf = OpenPDFDocument(path.c_str(), pass, pass);
  if (!pdf->ok) return pdf->errorCode == kPDFErrEncrypted ? kProcessPasswordMissing : kProcessNotOpened;

  CaptureRequest capture;
  capture.pdfName = fileName;
  capture.pdfPath = path.c_str();
  capture.window = request.window;
  capture.replaces = *previous;
  capture.settings = request.settings;
  capture.batchExport = request.batchCapture;

  UsePDFGlobalParams();
  int16_t result = kProcessRecognised;
  PDFDocument* document = nullptr;
  {
    DumpOutputDev device(pdf->library.get(), capture);
    document = currentDocument;
    // The device freed the replaced document, whether or not it made one.
    if (gDriverDocument == *previous) gDriverDocument = nullptr;
    *previous = nullptr;
    if (!device.isOk() || !document) {
      result = kProcessDeviceNotReady;
      document = nullptr;
    } else {
      if (request.window == nullptr) gDriverDocument = document;
      captureStopped = 0;
      budgetExhausted = 0;
      ArmAllocationBudget(request.budgetLimit, DocumentBudgetExceeded, document);

      // The stored options decide how the pages are captured.
      ReadDocumentSettings(document, request.window, path);
      if (document->options.highDefinition)
        ResetDocumentTables(document, 2 * document->captureScale);
      GrafPtr port = GetPort();
      ClearMissingFontNames();
      const int32_t last = std::min<int32_t>(lastPage, pdf->PageCount());
      // Pages that show no character have no musical font: their paths are
      // taken as symbols from the first capture, instead of after a capture
      // the font classification would throw away.
      if (document->producerKind != kProducerPathsAsSymbols && RecognitionClassifiesFonts() &&
          !PageRangeShowsText(pdf.get(), firstPage, last, PageDisplayAbortCheck, &captureStopped) &&
          !captureStopped) {
        LogPrintf(1, "**** No text in the document, its paths are read as musical symbols.");
        document->producerKind = kProducerPathsAsSymbols;
      }
      const double dpi = 72.0 * document->captureScale;
      DisplayPageRange(pdf.get(), &device, firstPage, last, dpi, dpi, PageDisplayAbortCheck,
                       &captureStopped);
      document->recognitionState = 0;
      DrawProgressBar(1, 1);

      int16_t recognised = 0;
      if (captureStopped) {
        result = kProcessFailed;
      } else {
        currentDocument = document;
        recognised = RunRecognition(document);
        if (recognised == 1) {
          GiveRecognitionAdvice(document);
        } else if (document->pathsAsSymbolsRerun) {
          LogPrintf(1,
                    "**** No musical font found, reprocessing document using merged paths as "
                    "musical symbols.");
          *rerun = true;
        } else {
          document->recognitionState = -1;
        }
      }
      SetPort(port);
      DisarmAllocationBudget();
      // Missing fonts are told to a user only: a job, a batch or a
      // window-less run has their names in the log already.
      if (request.window && !BatchExportActive && document->recognitionState == 0) ReportMissingFonts();
      if (document->recognitionState == -1) result = kProcessFailed;
    }
  }
  if (document) document->pdfDoc = nullptr;
  DrawProgressBar(1, 1);
  if (*rerun) *previous = document;
  *made = document;
  return result;
}

}  // namespace

int16_t ProcessPDFDocument(const char* fileName, int32_t firstPage, int32_t lastPage, const char* password,
                           const ProcessRequest& request, PDFDocument** document) {
  gLastTagList.clear();
  gDebugListFolder = request.debugListFolder ? request.debugListFolder : "";
  if (request.window == nullptr && gDriverDocument) {
    FreeRecognisedDocument(gDriverDocument);
    gDriverDocument = nullptr;
  }
  PDFDocument* previous = request.replaces;
  PDFDocument* made = nullptr;
  bool rerun = false;
  int16_t result;
  // A second attempt runs only when the first asked for it, and the
  // pipeline asks only while the producer kind is not yet "paths as
  // symbols": there is never a third.
  int attempts = 0;
  gRecognitionWindowHooks.SetRecognisedWindow(request.window);
  // A fatal error met on the way (a filter that cannot be read) names the
  // document it stopped.
  SetLetalErrorFileName(AbsolutePath(fileName).c_str());
  do {
    result = RunAttempt(fileName, firstPage, lastPage, password, request, &previous, &made, &rerun);
  } while (rerun && ++attempts < 2);
  if (rerun) result = kProcessFailed;
  SetLetalErrorFileName(nullptr);
  gRecognitionWindowHooks.SetRecognisedWindow(nullptr);
  if (document) *document = made;
  return result;
}

void GiveRecognitionAdvice(PDFDocument* document) {
  auto advise = [](int16_t entry) {
    const char* text = InterfaceString(1000, entry);
    if (text && text[0]) ShowMessage(text);
  };
  const PrmCalcul& options = document->options;
  if (document->documentMeanInterline > 0 && document->documentMeanInterline < 6.0f &&
      CountReportedMessages(document) > 10 && !options.highDefinition)
    advise(42);
  if (document->headProblemCount > document->headCheckCount / 2 && !options.complexLines)
    advise(64);
  if (document->unplacedSymbolCount > 0 &&
      document->unplacedSymbolCount > document->ledgerPlacedCount) {
    if (HasStaffLineGlyphs(document) && !options.complexLines)
      advise(103);
    else if (options.ledgerLines == 1)
      advise(74);
  }
}

void ReprocessDocument(PDFDocument* document) {
  if (!document) return;
  if (!document->captureSettings.instantRecomputation) {
    const bool newMark = !document->reprocessPending;
    document->reprocessPending = 1;
    gRecognitionWindowHooks.ShowReprocessPending(document, newMark);
    return;
  }
  gRecognitionWindowHooks.BeginReprocess(document);
  RecomputeDocument(document);
  gRecognitionWindowHooks.EndReprocess(document);
}

void ReprocessIfPending(PDFDocument* document) {
  if (!document || !document->reprocessPending) return;
  gRecognitionWindowHooks.BeginReprocess(document);
  RecomputeDocument(document);
  gRecognitionWindowHooks.EndReprocess(document);
  document->reprocessPending = 0;
  gRecognitionWindowHooks.ShowReprocessPending(document, false);
}

PDFDocument* DriverDocument() { return gDriverDocument; }
void ForgetDriverDocument() { gDriverDocument = nullptr; }
const char* ProcessedFolder() { return gProcessedFolder.c_str(); }
const char* ProcessedFileName() { return gProcessedFileName.c_str(); }

bool PageDisplayAbortCheck(void* data) {
  uint8_t* flag = static_cast<uint8_t*>(data);
  if (*flag) return true;
  if (UserAskedToStop()) *flag = 1;
  return *flag != 0;
}

void DocumentBudgetExceeded(void*) {
  if (AskYesNo(4, gProcessedFolder.c_str(), gProcessedFileName.c_str())) {
    if (!OpenHelpPage("faq.htm"))
      ShowMessage("Korvalin: the help page \"faq.htm\" could not be opened");
  }
  budgetExhausted = 1;
  captureStopped = 1;
}

void TagClassifiedFont(const char* listName, const char* text) { TagDocument(true, listName, "%s", text); }

void TagDocument(bool always, const char* listName, const char* format, ...) {
  if (!DebugSwitchOn(kDebugMode) || !BatchExportActive || !currentDocument) return;
  if (!always && gLastTagList == listName) return;
  gLastTagList = listName;
  char tag[2048];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(tag, sizeof tag, format, arguments);
  va_end(arguments);
  LogPrintf(2, "Tagged :%s%s [%s]", gProcessedFolder.c_str(), gProcessedFileName.c_str(), tag);
  if (gDebugListFolder.empty()) return;
  std::string path = gDebugListFolder + listName;
  FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return;
  std::fprintf(file, "%s%s [%s]\n", gProcessedFolder.c_str(), gProcessedFileName.c_str(), tag);
  std::fclose(file);
}
