#include "toolbox/ui/cancel_test.h"

#include <cstdint>

#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"
#include "toolbox/ui/windows/window_reference.h"

namespace {

constexpr int16_t kInCloseBox = 6;

// Key codes of the classic key map: bit (code & 7) of byte code >> 3.
constexpr uint8_t kEscapeKey = 0x35;
constexpr uint8_t kCommandKey = 0x37;
constexpr uint8_t kOptionKey = 0x3A;

bool KeyHeld(uint8_t code) {
  uint8_t keys[16];
  GetKeys(keys);
  return (keys[code >> 3] >> (code & 7)) & 1;
}

// The batch's time-out would answer the question by itself: it is asked
// as outside a batch.
bool AskToStop() {
  const uint8_t batch = FolderBatchFlag;
  FolderBatchFlag = 0;
  const bool stop = AskYesNoFormatConverted(kUserStopQuestion);
  FolderBatchFlag = batch;
  return stop;
}

}  // namespace

bool CheckUserStop() {
  if (!FolderBatchFlag && gApplicationActive && KeyHeld(kEscapeKey)) return AskToStop();
  PumpMessages(false);
  if (gMouseButtonState == 0) return false;
  WindowPtr window = nullptr;
  if (gWindowLayerHooks.FindWindow(gGlobalMouse, &window) == kInCloseBox &&
      WindowRefConHasTag(window, kScoreDocumentTag))
    return AskToStop();
  if (FolderBatchFlag && ProgressDialogPollCancel()) {
    LogPrintf(1, "Stopped by user.");
    return AskToStop();
  }
  return false;
}

bool IsCommandKeyDown() { return KeyHeld(kCommandKey); }

bool IsOptionKeyDown() { return KeyHeld(kOptionKey); }
