// A job's PDF, handed to the per-document driver: capture, recognition and,
// when the job exports, the export of the result into the destination.
#include "recognition/job_document.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "platform/clock_table.h"
#include "recognition/command_line.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/result_export.h"
#include "recognition/signal_files.h"
#include "recognition/window_hooks.h"

namespace {

const char* BaseOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Plays the result until it ends or the user or the controlling process
// stops it.
void PlayJobDocument(PDFDocument* document) {
  SignalPrintf("Korvalin is playing, press Space key to cancel\n");
  if (!gRecognitionWindowHooks.PlayDocument(document)) return;
  while (!StopKeyPressed() && gRecognitionWindowHooks.DocumentIsPlaying()) PlatformClock()->Sleep(16);
  gRecognitionWindowHooks.StopDocumentPlayback();
}

}  // namespace

int ConvertJobDocument(const char* pdfPath, JobSettings* settings, JobDocumentOutcome* outcome) {
  outcome->documentWithoutParts = false;
  BatchExportKind = settings->formatExportLotName;
  std::snprintf(BatchDestinationFolder, sizeof BatchDestinationFolder, "%s",
                settings->destinationFolder);
  const size_t length = std::strlen(BatchDestinationFolder);
  if (length > 0 && BatchDestinationFolder[length - 1] != '/') {
    if (length + 1 >= sizeof BatchDestinationFolder) {
      if (settings->exportSameFolder)
        SignalPrintf("Korvalin: Folder name too long: '%s'\n", BatchDestinationFolder);
      else
        SignalPrintf("Korvalin: Value too long for option -pathdest\n");
      return kJobDocumentFailed;
    }
    BatchDestinationFolder[length] = '/';
    BatchDestinationFolder[length + 1] = 0;
  }

  // The PDF is converted in a hidden record of its own, as a window would
  // hold it; without a window layer the driver keeps the document.
  const char* name = BaseOf(pdfPath);
  const std::string folder(pdfPath, static_cast<size_t>(name - pdfPath));
  ProcessRequest request;
  request.window = gRecognitionWindowHooks.NewJobDocumentWindow(folder.c_str(), name);
  request.settings = gRecognitionWindowHooks.CaptureSettingsNow();
  // Page images are exported from the bitmaps the capture keeps: in a BMP
  // batch the capture runs as outside the batch, so that it keeps them and
  // writes nothing, and the export writes every file through a temporary name.
  request.batchCapture = BatchExportActive && BatchExportKind != kExportBmp;
  DocumentWindow* window = request.window;
  PDFDocument* document = nullptr;
  int16_t result = ProcessPDFDocument(pdfPath, settings->firstPage, settings->lastPage, settings->password,
                                      request, &document);
  if (document) {
    outcome->documentWithoutParts = !DocumentHasParts(document);
    if (result == kProcessRecognised && CountPageRecords(document->pages) == 0) {
      SignalPrintf("Korvalin: %s has no pages to convert\n", name);
      result = kProcessFailed;
    }
  }
  if (document && result == kProcessRecognised && settings->play) PlayJobDocument(document);
  if (window) {
    gRecognitionWindowHooks.CloseJobDocumentWindow(window);
  } else if (document) {
    FreeRecognisedDocument(document);
    ForgetDriverDocument();
  }
  switch (result) {
    case kProcessPasswordMissing:
      SignalPrintf("Korvalin: %s is encrypted and the password is missing or wrong\n",
                   BaseOf(pdfPath));
      break;
    case kProcessDeviceNotReady:
      SignalPrintf("Korvalin: %s could not be captured (out of memory)\n", BaseOf(pdfPath));
      break;
    case kProcessFailed:
      SignalPrintf("Korvalin: %s was not converted\n", BaseOf(pdfPath));
      break;
    default:
      break;  // 4: the job says which file it could not open
  }
  return result;
}
