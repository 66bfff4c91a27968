// What a long batch asks of the person at the screen: the progress dialog,
// the cancel test and a line of text (a password). The dialogs themselves
// come with the window layer; until then, and in tests, the headless
// defaults show nothing, never stop and cancel every question, since
// nobody is there to answer.
#pragma once

#include <cstdint>

struct UserInteraction {
  // Dialog 1009: asks for a line of at most maximumLength characters; true
  // on OK with the text in text (maximumLength + 1 bytes).
  bool (*AskTextDialog)(const char* prompt, char* text, int16_t maximumLength);
  // True when the user asked to stop the running long operation.
  bool (*UserAskedToStop)();
  // The progress dialog 6300: opened, its maximum, its text, its bar, closed.
  void (*BeginProgress)();
  void (*SetProgressMax)(long maximum);
  void (*SetProgressText)(const char* text);
  void (*SetProgressValue)(long value);
  void (*EndProgress)();
};
extern UserInteraction gUserInteraction;
UserInteraction HeadlessUserInteraction();

// The cancel test polled between files: true, after "Stopped by user." in
// the log, when the user asked to stop.
bool CheckUserStop();
