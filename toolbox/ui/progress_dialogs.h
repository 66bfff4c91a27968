// The progress dialog 6300 of long operations and the progress window 6301
// of the web-score export and the audio rendering.
//
// Dialog 6300 is driven by a nesting count and an owner: the folder batch
// holds it as 'pdfm' for its whole run, so that the operations it starts
// (owner none) neither change nor close it. It opens one second after the
// outermost BeginProgress, at the first ProgressCancelled after that;
// quick operations never show it. A Cancel asks question 94 before the
// work stops. Window 6301 has two bars and an open count of its own; while
// it is closed its texts go to the program log.
//
// What is drawn goes through ProgressDisplayOps: the headless display opens
// nothing, so every text of window 6301 reaches the log and nothing is
// ever cancelled; the dialog layer installs the one on screen.
#pragma once

#include <cstdint>

// The owner of dialog 6300: none, or a client's four-character tag.
enum ProgressOwner : uint32_t {
  kNoProgressOwner = 0,
  kFolderBatchProgressOwner = 0x7064666D,  // 'pdfm'
};

// The stage texts of the dialog and of the window.
constexpr int16_t kProgressDialogStageList = 1061;
constexpr int16_t kProgressWindowStageList = 6201;
// The question asked after a Cancel.
constexpr int16_t kProgressStopQuestion = 94;
// The bar's control is 16-bit: a larger maximum is scaled.
constexpr int32_t kProgressDialogBarMaximum = 32000;
constexpr uint32_t kProgressDialogDelay = 60;

// Table: back-end (the dialogs on screen, installed by the dialog layer).
struct ProgressDisplayOps {
  // Dialog 6300, centred and modal; false when it cannot be opened.
  bool (*OpenDialog)();
  void (*CloseDialog)();
  // Item 2, the bar: its maximum and value; item 3, the message (UTF-8).
  void (*SetDialogMaximum)(int32_t maximum);
  void (*SetDialogValue)(int32_t value);
  void (*SetDialogText)(const char* text);
  // Runs a step of the dialog for each queued mouse-down or key-down; true
  // when Cancel (item 1) was hit.
  bool (*PollDialogCancel)();
  // Window 6301 with its first bar's maximum, moved down when dialog 6300
  // is in use; false when it cannot be opened.
  bool (*OpenWindow)(int32_t maximum, bool belowDialog);
  void (*CloseWindow)();
  // Item 6's maximum; the value of bar item 4 or 6; the text of an item.
  void (*SetWindowMaximum)(int32_t maximum);
  void (*SetWindowValue)(int16_t item, int32_t value);
  void (*SetWindowText)(int16_t item, const char* text);
  bool (*PollWindowCancel)();
};
const ProgressDisplayOps* ProgressDisplay();
// Installs another display (kept by pointer); null puts the headless one
// back. Returns the previous one.
const ProgressDisplayOps* SetProgressDisplay(const ProgressDisplayOps* ops);

// Set while a folder batch runs: the batch owns dialog 6300, and the cancel
// test polls its Cancel button instead of the Escape key.
extern uint8_t FolderBatchFlag;

// ---- Dialog 6300 ----
void BeginProgress(int16_t stage, int32_t maximum, ProgressOwner owner);
void SetProgressMax(int32_t maximum, ProgressOwner owner);
void SetProgressValue(int32_t value, ProgressOwner owner);
void SetProgressText(const char* message, ProgressOwner owner);
void ShowProgressDialog();
// True when the user hit Cancel and confirmed the stop question.
bool ProgressCancelled(uint32_t value);
bool ProgressDialogPollCancel();
void EndProgress(ProgressOwner owner);

// ---- Window 6301 ----
// cancelCallback: the writer's routine that reports its progress (with
// SetProgressWindowValue) and answers true to stop; may be null.
void OpenProgressWindow(int32_t maximum, bool (*cancelCallback)());
// The stage text n of 'STR#' 6201 on the message line (0: empty).
void ShowProgressWindowStage(int16_t stage);
void SetProgressWindowText(const char* text, int16_t item);
bool SetProgressWindowValue(int32_t value);
bool ProgressWindowCancelled(int32_t value);
bool PollProgressWindow();
void CloseProgressWindow();

// What the state holds, for the tests and the dialog layer.
struct ProgressDialogState {
  uint32_t owner;
  int16_t nesting;
  uint32_t deadline;  // ticks; 0 none
  int32_t maximum;
  uint32_t value;
  float scale;
  char message[256];
  bool dialogOpen;
  bool windowOpen;
  int16_t windowOpenCount;
};
const ProgressDialogState* ProgressState();
// Back to the start of a run, nothing open (tests).
void ResetProgressDialogs();
