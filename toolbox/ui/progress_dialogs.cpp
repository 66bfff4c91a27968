#include "toolbox/ui/progress_dialogs.h"

#include <cstring>
#include <string>

#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/ui/alerts.h"

uint8_t FolderBatchFlag = 0;

namespace {

bool NoOpen() { return false; }
void Nothing() {}
void NoNumber(int32_t) {}
void NoText(const char*) {}
bool NoCancel() { return false; }
bool NoWindow(int32_t, bool) { return false; }
void NoItemValue(int16_t, int32_t) {}
void NoItemText(int16_t, const char*) {}

constexpr ProgressDisplayOps kHeadless = {
    .OpenDialog = NoOpen,
    .CloseDialog = Nothing,
    .SetDialogMaximum = NoNumber,
    .SetDialogValue = NoNumber,
    .SetDialogText = NoText,
    .PollDialogCancel = NoCancel,
    .OpenWindow = NoWindow,
    .CloseWindow = Nothing,
    .SetWindowMaximum = NoNumber,
    .SetWindowValue = NoItemValue,
    .SetWindowText = NoItemText,
    .PollWindowCancel = NoCancel,
};
const ProgressDisplayOps* gDisplay = &kHeadless;

constexpr ProgressDialogState kClosed = {0, 0, 0, 0, 0, 1.0f, "", false, false, 0};
ProgressDialogState gState = kClosed;
bool (*gWindowCancelCallback)() = nullptr;

constexpr int16_t kWindowFirstBar = 4;
constexpr int16_t kWindowMessage = 5;
constexpr int16_t kWindowSecondBar = 6;

bool OwnerMatches(ProgressOwner owner) { return gState.owner == 0 || gState.owner == owner; }

int32_t BarMaximum() { return int32_t(float(gState.maximum) / gState.scale); }

// The bar's value: the value as passed over the scale, kept within the bar
// as its control keeps it.
int32_t BarValue(uint32_t value) {
  const int32_t scaled = int32_t(float(value) / gState.scale);
  const int32_t maximum = BarMaximum();
  return scaled < 0 ? 0 : scaled > maximum ? maximum : scaled;
}

// The kept message holds 255 bytes: a longer one is cut between two
// characters.
void KeepMessage(const char* message) {
  const size_t length = Utf8PrefixLength(message, std::strlen(message), sizeof gState.message - 1);
  std::memcpy(gState.message, message, length);
  gState.message[length] = 0;
}

bool DeadlinePassed() { return gState.deadline != 0 && int32_t(TickCount() - gState.deadline) >= 0; }

bool AskToStop() { return gApplicationActive && AskYesNoString(kProgressStopQuestion); }

}  // namespace

const ProgressDisplayOps* ProgressDisplay() { return gDisplay; }

const ProgressDisplayOps* SetProgressDisplay(const ProgressDisplayOps* ops) {
  const ProgressDisplayOps* previous = gDisplay;
  gDisplay = ops ? ops : &kHeadless;
  return previous;
}

const ProgressDialogState* ProgressState() { return &gState; }

void ResetProgressDialogs() {
  gState = kClosed;
  gWindowCancelCallback = nullptr;
  FolderBatchFlag = 0;
}

void BeginProgress(int16_t stage, int32_t maximum, ProgressOwner owner) {
  if (!OwnerMatches(owner)) return;
  gState.owner = owner;
  if (!gState.windowOpen) {
    // 0 means no deadline: a deadline falling on tick 0 moves one tick on.
    if (gState.nesting == 0) gState.deadline = (TickCount() + kProgressDialogDelay) | 1;
    SetProgressMax(maximum, owner);
  }
  ++gState.nesting;
  if (stage > 0) {
    const std::string text = InterfaceString(kProgressDialogStageList, stage);
    SetProgressText(text.c_str(), owner);
  }
}

void SetProgressMax(int32_t maximum, ProgressOwner owner) {
  if (OwnerMatches(owner)) {
    gState.maximum = maximum;
    gState.value = 0;
    // The product is formed in double and rounded once into the float, so
    // that 50000 gives 1.5625 and the bar exactly 32000.
    gState.scale = maximum > kProgressDialogBarMaximum ? float(double(maximum) * 3.125e-05) : 1.0f;
    if (gState.dialogOpen) gDisplay->SetDialogMaximum(BarMaximum());
  }
  if (gState.windowOpen) gDisplay->SetWindowMaximum(maximum);
}

void SetProgressValue(int32_t value, ProgressOwner owner) {
  if (!OwnerMatches(owner) || gState.nesting == 0) return;
  const uint32_t asPassed = uint32_t(value);
  gState.value = asPassed < uint32_t(gState.maximum) ? asPassed : uint32_t(gState.maximum);
  if (gState.dialogOpen) gDisplay->SetDialogValue(BarValue(asPassed));
}

void SetProgressText(const char* message, ProgressOwner owner) {
  if (!message) message = "";
  if (OwnerMatches(owner)) {
    KeepMessage(message);
    if (gState.dialogOpen) gDisplay->SetDialogText(gState.message);
  }
  if (gState.windowOpen) SetProgressWindowText(message, kWindowMessage);
}

void ShowProgressDialog() {
  if (gState.windowOpen) return;
  if (gState.nesting == 0) BeginProgress(0, 0, kNoProgressOwner);
  if (gState.deadline == 0) return;
  gState.deadline = 0;
  gState.dialogOpen = gDisplay->OpenDialog();
  if (!gState.dialogOpen) return;
  gDisplay->SetDialogMaximum(BarMaximum());
  gDisplay->SetDialogText(gState.message);
}

bool ProgressCancelled(uint32_t value) {
  if (gState.owner != 0) return false;
  bool cancel = false;
  if (gState.nesting > 0) {
    if (DeadlinePassed()) ShowProgressDialog();
    SetProgressValue(int32_t(value), kNoProgressOwner);
    cancel = ProgressDialogPollCancel();
  }
  // The window's Cancel has had its question already.
  if (ProgressWindowCancelled(int32_t(value))) return true;
  return cancel && AskToStop();
}

bool ProgressDialogPollCancel() { return gState.dialogOpen && gDisplay->PollDialogCancel(); }

void EndProgress(ProgressOwner owner) {
  if (!OwnerMatches(owner)) return;
  gState.owner = 0;
  if (gState.nesting <= 0) return;
  if (--gState.nesting > 0) return;
  gState.deadline = 0;
  if (gState.dialogOpen) gDisplay->CloseDialog();
  gState.dialogOpen = false;
}

void OpenProgressWindow(int32_t maximum, bool (*cancelCallback)()) {
  if (!gState.windowOpen) {
    gWindowCancelCallback = cancelCallback;
    gState.windowOpen = gDisplay->OpenWindow(maximum, gState.nesting > 0);
    if (gState.windowOpen) ShowProgressWindowStage(0);
  }
  ++gState.windowOpenCount;
}

void ShowProgressWindowStage(int16_t stage) {
  if (!gState.windowOpen) return;
  const std::string text = stage == 0 ? std::string() : std::string(InterfaceString(kProgressWindowStageList, stage));
  gDisplay->SetWindowText(kWindowMessage, text.c_str());
}

void SetProgressWindowText(const char* text, int16_t item) {
  if (!text) text = "";
  if (gState.windowOpen) {
    gDisplay->SetWindowText(item, text);
  } else {
    WriteProgramLog("%s\n", text);
  }
}

bool SetProgressWindowValue(int32_t value) {
  if (gState.windowOpen) gDisplay->SetWindowValue(kWindowFirstBar, value);
  return PollProgressWindow();
}

bool ProgressWindowCancelled(int32_t value) {
  bool stop = false;
  if (gState.windowOpen) {
    gDisplay->SetWindowValue(kWindowSecondBar, value);
    if (gWindowCancelCallback) stop = gWindowCancelCallback();
  }
  const bool cancelled = PollProgressWindow();
  return stop || cancelled;
}

bool PollProgressWindow() { return gState.windowOpen && gDisplay->PollWindowCancel() && AskToStop(); }

void CloseProgressWindow() {
  if (gState.windowOpenCount > 0) --gState.windowOpenCount;
  if (gState.windowOpenCount > 0) return;
  if (gState.windowOpen) gDisplay->CloseWindow();
  gState.windowOpen = false;
  gWindowCancelCallback = nullptr;
}
