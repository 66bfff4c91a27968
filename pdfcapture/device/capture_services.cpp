// The application's folders as the capture knows them.
#include "pdfcapture/device/capture_services.h"

// Zeroed before any code runs, so an early lookup gets 0, not a stray id.
CaptureFolders gCaptureFolders = {};

int32_t CaptureFolderId(CaptureFolder which) {
  switch (which) {
    case kCaptureDataFolder: return gCaptureFolders.data;
    case kCaptureOcrDataFolder: return gCaptureFolders.ocrData;
    case kCaptureSettingsFolder: return gCaptureFolders.settings;
    case kCaptureGlyphesFolder: return gCaptureFolders.glyphes;
    case kCaptureOcrCorrectionFolder: return gCaptureFolders.ocrCorrection;
    case kCaptureTemporaryFolder: return gCaptureFolders.temporary;
    case kCaptureDebugFolder: return gCaptureFolders.debug;
  }
  // Reached only by a value outside the enum; a new folder needs its own case or it stays unknown.
  return 0;
}
