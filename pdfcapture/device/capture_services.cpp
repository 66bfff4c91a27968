// The headless capture services.
#include "pdfcapture/device/capture_services.h"

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"

namespace {

PDFDocument* HeadlessGetWindowDocument(DocumentWindow*) { return nullptr; }
const char* HeadlessGetWindowName(DocumentWindow*) { return ""; }
void HeadlessAttachRecognisedDocument(DocumentWindow*, PDFDocument*) {}
void HeadlessSetDocumentWindowGeometry(DocumentWindow*) {}
void HeadlessSetWindowSingingPreference(DocumentWindow*, uint8_t) {}
void HeadlessForgetObjectUnderMouse(PDFDocument*) {}
bool HeadlessBatchExportActive() { return false; }
int32_t HeadlessGetFolderId(CaptureFolder) { return 0; }
bool HeadlessSelectDataFileFolder(const char*, int32_t baseFolder) {
  return baseFolder == 0 || SetCurrentFolderID(baseFolder) == 0;
}
void HeadlessDocumentService(PDFDocument*) {}
void HeadlessDisposeDocumentMessages(PDFDocument* document) {
  DisposeHandleAndClear(&document->messages);
}

}  // namespace

CaptureServices HeadlessCaptureServices() {
  CaptureServices services{};
  services.GetWindowDocument = HeadlessGetWindowDocument;
  services.GetWindowFolderName = HeadlessGetWindowName;
  services.GetWindowFileName = HeadlessGetWindowName;
  services.AttachRecognisedDocument = HeadlessAttachRecognisedDocument;
  services.SetDocumentWindowGeometry = HeadlessSetDocumentWindowGeometry;
  services.SetWindowSingingPreference = HeadlessSetWindowSingingPreference;
  services.ForgetObjectUnderMouse = HeadlessForgetObjectUnderMouse;
  services.BatchExportActive = HeadlessBatchExportActive;
  services.GetFolderId = HeadlessGetFolderId;
  services.SelectDataFileFolder = HeadlessSelectDataFileFolder;
  services.ClearCorrectionsUndo = HeadlessDocumentService;
  services.DisposeDocumentMessages = HeadlessDisposeDocumentMessages;
  return services;
}

CaptureServices gCaptureServices = HeadlessCaptureServices();
