// Services of the application shell and the recognition that the capture
// calls. The capture sits below both, so it reaches them through this table;
// the application fills it at start, and until then (and in the capture's
// own tests and command-line runs without the shell) headless defaults
// serve: errors go to the log, every debug switch is off, progress calls do
// nothing. The output device and the recording both use it.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

struct DocumentWindow;
struct PDFDocument;

// Debug-menu switches that the capture reads; all off at start.
enum CaptureDebugSwitch : int {
  kDebugCaptureDump = 0,
  kDebugBlackTextOnly,
  kDebugPageBitmaps,
  kDebugImageBitmaps,
  kDebugPathTrace,
  kDebugPathBitmaps,
  kDebugMergeIdenticalPaths,
  kDebugFontFiles,
  kDebugType1Fonts,
  kDebugGlyphBitmaps,
  kDebugMode,
  kDebugOcrSamples,
  kDebugOcrConfusions,
  kDebugShowOcrBitmaps,
  kDebugGlyphBaseBitmaps,
  kDebugTextCheck,
  kDebugPageTextDump,  // each page's text lines and words to a file
  kCaptureDebugSwitchCount
};

// Folders of the application that identification reads and writes.
enum CaptureFolder : int {
  kCaptureDataFolder = 0,      // the program's Data folder
  kCaptureOcrDataFolder,       // the program's OCRData folder
  kCaptureSettingsFolder,      // the user's settings folder
  kCaptureGlyphesFolder,       // the user's "GlyphesData" folder
  kCaptureOcrCorrectionFolder, // the user's "OCRCorrection" folder
  kCaptureTemporaryFolder,
  kCaptureDebugFolder,         // only with the debug switch
};

struct CaptureServices {
  // Error lines of the recognition log: module stem, line, formatted text.
  void (*LogError)(const char* module, long line, const char* text);
  void (*LogWarning)(const char* module, long line, const char* text);
  void (*ReportLetalError)(const char* module, long line, const char* text);

  bool (*DebugSwitch)(CaptureDebugSwitch which);

  // Progress window.
  void (*ShowProgressPageCount)(int16_t phase, long n, long total);
  void (*DrawProgressBar)(long n, long total);
  // True when the user asked to stop.
  bool (*CheckUserStop)();

  // Entry of an interface string list, UTF-8; "" when missing.
  const char* (*GetInterfaceString)(int16_t list, int16_t entry);

  // Folder id of one of the application's folders; 0 while unknown.
  int32_t (*GetFolderId)(CaptureFolder which);
  // Makes current the folder holding the copy of a data file to use (an
  // update's newer copy wins over baseFolder); false when none was found.
  bool (*SelectDataFileFolder)(const char* name, int32_t baseFolder);
  // True when the program goes on after a fatal error; otherwise
  // EndAfterLetalError ends it (a non-zero exit: the work was not done).
  bool (*KeepRunningAfterLetalError)();
  void (*EndAfterLetalError)();
};

extern CaptureServices gCaptureServices;

// The headless table; restoring it undoes an application's install.
CaptureServices HeadlessCaptureServices();

// Formats and hands the text to the installed error lines.
void CaptureLogError(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CaptureLogWarning(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CaptureReportLetalError(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool CaptureDebugSwitchOn(CaptureDebugSwitch which);

// Makes one of the application's folders current for a scope and restores
// the previous folder after it; ok() is false when the folder is unknown.
class CaptureFolderScope {
 public:
  explicit CaptureFolderScope(CaptureFolder which) {
    PreservePath();
    ok_ = SetCurrentFolderID(gCaptureServices.GetFolderId(which)) == noErr;
  }
  ~CaptureFolderScope() { RestorePath(); }
  CaptureFolderScope(const CaptureFolderScope&) = delete;
  CaptureFolderScope& operator=(const CaptureFolderScope&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};
