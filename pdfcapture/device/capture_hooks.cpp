/*
 * Supplies default call-ups that do nothing or give a neutral answer, so the capture can run
 * without a window or the recognition. The global table starts with them, and the floors above put
 * their own functions in their place.
 */
#include "pdfcapture/device/capture_hooks.h"

#include "toolbox/core/folders.h"

namespace {

void HeadlessAttachRecognisedDocument(DocumentWindow*, PDFDocument*) {}
void HeadlessSetDocumentWindowGeometry(DocumentWindow*) {}
void HeadlessSetWindowSingingPreference(DocumentWindow*, uint8_t) {}
void HeadlessForgetObjectUnderMouse(PDFDocument*) {}
bool HeadlessIsOnStaff(const RecPage*, float, float) { return false; }
void HeadlessTagDocument(const char*, const char*) {}
// A base folder of 0 succeeds and leaves the current folder as it is.
bool HeadlessSelectDataFileFolder(const char*, int32_t baseFolder) {
  return baseFolder == 0 || SetCurrentFolderID(baseFolder) == 0;
}
const char* HeadlessDebugFolder(const char*) { return nullptr; }
void HeadlessDrawColourImage(PDFDocument*, const RecImage*, float, float, const double*) {}

}  // namespace

CaptureHooks HeadlessCaptureHooks() {
  // Starts zeroed, so a field added to the struct but not set below would be a null pointer.
  CaptureHooks hooks{};
  hooks.AttachRecognisedDocument = HeadlessAttachRecognisedDocument;
  hooks.SetDocumentWindowGeometry = HeadlessSetDocumentWindowGeometry;
  hooks.SetWindowSingingPreference = HeadlessSetWindowSingingPreference;
  hooks.ForgetObjectUnderMouse = HeadlessForgetObjectUnderMouse;
  hooks.IsOnStaff = HeadlessIsOnStaff;
  hooks.TagDocument = HeadlessTagDocument;
  hooks.SelectDataFileFolder = HeadlessSelectDataFileFolder;
  hooks.DebugFolder = HeadlessDebugFolder;
  hooks.DrawColourImage = HeadlessDrawColourImage;
  return hooks;
}

CaptureHooks gCaptureHooks = HeadlessCaptureHooks();
