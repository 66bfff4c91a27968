#include "pdfcapture/device/capture_hooks.h"

namespace {

void HeadlessAttachRecognisedDocument(DocumentWindow*, PDFDocument*) {}
void HeadlessSetDocumentWindowGeometry(DocumentWindow*) {}
void HeadlessSetWindowSingingPreference(DocumentWindow*, uint8_t) {}
void HeadlessForgetObjectUnderMouse(PDFDocument*) {}
bool HeadlessIsOnStaff(const RecPage*, float, float) { return false; }
void HeadlessTagDocument(const char*, const char*) {}

}  // namespace

CaptureHooks HeadlessCaptureHooks() {
  CaptureHooks hooks{};
  hooks.AttachRecognisedDocument = HeadlessAttachRecognisedDocument;
  hooks.SetDocumentWindowGeometry = HeadlessSetDocumentWindowGeometry;
  hooks.SetWindowSingingPreference = HeadlessSetWindowSingingPreference;
  hooks.ForgetObjectUnderMouse = HeadlessForgetObjectUnderMouse;
  hooks.IsOnStaff = HeadlessIsOnStaff;
  hooks.TagDocument = HeadlessTagDocument;
  return hooks;
}

CaptureHooks gCaptureHooks = HeadlessCaptureHooks();
