// A job's PDF: opened through the adapter and captured page by page into a
// recognised document. Recognition and export come with the per-document
// driver; until then only "-format NONE" (capture alone) can succeed, and
// any other format says it is not available rather than report success.
#include "recognition/job_document.h"

#include <algorithm>
#include <memory>

#include "pdfcapture/capture_services.h"
#include "pdfcapture/dump_output_dev.h"
#include "pdfcapture/pdf_adapter.h"
#include "pdfcapture/pdf_document.h"
#include "recognition/command_line.h"
#include "recognition/signal_files.h"

uint8_t captureStopped = 0;

namespace {

// The page display polls this: a stop once asked for stays asked for.
bool PageDisplayAbortCheck(void* data) {
  uint8_t* flag = static_cast<uint8_t*>(data);
  if (*flag) return true;
  if (gCaptureServices.CheckUserStop()) *flag = 1;
  return *flag != 0;
}

int CapturePages(const char* pdfPath, const JobSettings& settings, JobDocumentOutcome* outcome) {
  const char* password = settings.password[0] ? settings.password : nullptr;
  std::unique_ptr<AdaptedPDFDocument> pdf = OpenPDFDocument(pdfPath, password, password);
  if (!pdf->ok) return pdf->errorCode == kPDFErrEncrypted ? kJobDocumentPasswordMissing : kJobDocumentNotOpened;

  CreatePDFGlobalParams();
  int result = kJobDocumentDone;
  {
    DumpOutputDev device(nullptr, pdf->library.get(), pdfPath);
    PDFDocument* document = currentDocument;
    if (!device.isOk() || !document) {
      result = kJobDocumentDeviceNotReady;
    } else {
      captureStopped = 0;
      budgetExhausted = 0;
      if (document->options.highDefinition) ResetDocumentTables(document, 2 * document->captureScale);
      const int lastPage = std::min<int>(settings.lastPage, pdf->PageCount());
      const double dpi = 72.0 * document->captureScale;
      DisplayPageRange(pdf.get(), &device, settings.firstPage, lastPage, dpi, dpi, PageDisplayAbortCheck,
                       &captureStopped);
      document->recognitionState = 0;
      if (captureStopped) result = kJobDocumentFailed;
      outcome->documentWithoutParts = CountHandleRecords(document->parts, 1) == 0;
    }
  }
  DeletePDFGlobalParams();
  if (currentDocument) {
    currentDocument->pdfDoc = nullptr;
    FreeRecognisedDocument(currentDocument);
  }
  return result;
}

}  // namespace

int ConvertJobDocument(const char* pdfPath, JobSettings* settings, JobDocumentOutcome* outcome) {
  outcome->documentWithoutParts = false;
  const int result = CapturePages(pdfPath, *settings, outcome);
  if (result != kJobDocumentDone || settings->formatExportLotName == kExportNone) return result;
  SignalPrintf("Korvalin: recognition and export are not available yet (%s)\n", pdfPath);
  return kJobDocumentFailed;
}
