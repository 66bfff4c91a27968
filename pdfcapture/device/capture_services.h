// The capture's debug switches and the application's folders it reads and
// writes. The application fills the folder ids when it sets its folders up;
// until then (and in the capture's own tests and command-line runs without
// the shell) every id is 0, unknown. Error lines, debug switches, interface
// strings and progress are the toolbox's (log.h, debug_switches.h,
// resources.h, progress.h); the call-ups are in capture_hooks.h.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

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

// Folder ids of those folders (0 while unknown), one field per CaptureFolder.
struct CaptureFolders {
  int32_t data;
  int32_t ocrData;
  int32_t settings;
  int32_t glyphes;
  int32_t ocrCorrection;
  int32_t temporary;
  int32_t debug;
};
extern CaptureFolders gCaptureFolders;

// The id of one of the application's folders; 0 while unknown.
int32_t CaptureFolderId(CaptureFolder which);

// Makes one of the application's folders current for a scope and restores
// the previous folder after it; ok() is false when the folder is unknown.
class CaptureFolderScope {
 public:
  explicit CaptureFolderScope(CaptureFolder which) {
    PreservePath();
    ok_ = SetCurrentFolderID(CaptureFolderId(which)) == noErr;
  }
  ~CaptureFolderScope() { RestorePath(); }
  CaptureFolderScope(const CaptureFolderScope&) = delete;
  CaptureFolderScope& operator=(const CaptureFolderScope&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};
