// The headless capture services.
#include "pdfcapture/device/capture_services.h"

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"

namespace {

int32_t HeadlessGetFolderId(CaptureFolder) { return 0; }
bool HeadlessSelectDataFileFolder(const char*, int32_t baseFolder) {
  return baseFolder == 0 || SetCurrentFolderID(baseFolder) == 0;
}

}  // namespace

CaptureServices HeadlessCaptureServices() {
  CaptureServices services{};
  services.GetFolderId = HeadlessGetFolderId;
  services.SelectDataFileFolder = HeadlessSelectDataFileFolder;
  return services;
}

CaptureServices gCaptureServices = HeadlessCaptureServices();
