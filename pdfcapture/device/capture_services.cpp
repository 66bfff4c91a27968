// The headless capture services and the formatting front ends.
#include "pdfcapture/device/capture_services.h"

#include <cstdarg>
#include <cstdio>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

void HeadlessErrorLine(const char* kind, const char* module, long line, const char* text) {
  LogPrintf(2, "*** %s (%s,%ld) %s", kind, module, line, text);
}
void HeadlessLogError(const char* module, long line, const char* text) {
  HeadlessErrorLine("Error", module, line, text);
}
void HeadlessLogWarning(const char* module, long line, const char* text) {
  HeadlessErrorLine("Warning", module, line, text);
}
void HeadlessReportLetalError(const char* module, long line, const char* text) {
  HeadlessErrorLine("Letal Error", module, line, text);
}
bool HeadlessDebugSwitch(CaptureDebugSwitch) { return false; }
void HeadlessShowProgressPageCount(int16_t, long, long) {}
void HeadlessDrawProgressBar(long, long) {}
bool HeadlessCheckUserStop() { return false; }
const char* HeadlessGetInterfaceString(int16_t, int16_t) { return ""; }
int32_t HeadlessGetFolderId(CaptureFolder) { return 0; }
bool HeadlessSelectDataFileFolder(const char*, int32_t baseFolder) {
  return baseFolder == 0 || SetCurrentFolderID(baseFolder) == 0;
}
// Without the shell nothing may end the process: the caller reports.
bool HeadlessKeepRunningAfterLetalError() { return true; }
void HeadlessEndAfterLetalError() {}

void FormatInto(char* buffer, size_t size, const char* format, va_list arguments) {
  vsnprintf(buffer, size, format, arguments);
}

// Formats a capture message and hands it to one of the services' reports.
void FormatAndReport(void (*report)(const char*, long, const char*), const char* module, long line,
                     const char* format, va_list arguments) {
  char text[512];
  FormatInto(text, sizeof text, format, arguments);
  report(module, line, text);
}

}  // namespace

CaptureServices HeadlessCaptureServices() {
  CaptureServices services{};
  services.LogError = HeadlessLogError;
  services.LogWarning = HeadlessLogWarning;
  services.ReportLetalError = HeadlessReportLetalError;
  services.DebugSwitch = HeadlessDebugSwitch;
  services.ShowProgressPageCount = HeadlessShowProgressPageCount;
  services.DrawProgressBar = HeadlessDrawProgressBar;
  services.CheckUserStop = HeadlessCheckUserStop;
  services.GetInterfaceString = HeadlessGetInterfaceString;
  services.GetFolderId = HeadlessGetFolderId;
  services.SelectDataFileFolder = HeadlessSelectDataFileFolder;
  services.KeepRunningAfterLetalError = HeadlessKeepRunningAfterLetalError;
  services.EndAfterLetalError = HeadlessEndAfterLetalError;
  return services;
}

CaptureServices gCaptureServices = HeadlessCaptureServices();

void CaptureLogError(const char* module, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatAndReport(gCaptureServices.LogError, module, line, format, arguments);
  va_end(arguments);
}

void CaptureLogWarning(const char* module, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatAndReport(gCaptureServices.LogWarning, module, line, format, arguments);
  va_end(arguments);
}

void CaptureReportLetalError(const char* module, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatAndReport(gCaptureServices.ReportLetalError, module, line, format, arguments);
  va_end(arguments);
}

bool CaptureDebugSwitchOn(CaptureDebugSwitch which) { return gCaptureServices.DebugSwitch(which); }
