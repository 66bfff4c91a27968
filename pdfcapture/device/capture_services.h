// Services of the application shell and the recognition that the capture
// calls. The capture sits below both, so it reaches them through this table;
// the application fills it at start, and until then (and in the capture's
// own tests and command-line runs without the shell) headless defaults
// serve. Error lines, debug switches, interface strings and progress are
// the toolbox's (log.h, debug_switches.h, resources.h, progress.h).
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

struct DocumentWindow;
struct PDFDocument;

// The capture's names of the debug switches (DebugSwitchOn); all off at start.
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
  // Folder id of one of the application's folders; 0 while unknown.
  int32_t (*GetFolderId)(CaptureFolder which);
  // Makes current the folder holding the copy of a data file to use (an
  // update's newer copy wins over baseFolder); false when none was found.
  bool (*SelectDataFileFolder)(const char* name, int32_t baseFolder);
};

extern CaptureServices gCaptureServices;

// The headless table; restoring it undoes an application's install.
CaptureServices HeadlessCaptureServices();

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
