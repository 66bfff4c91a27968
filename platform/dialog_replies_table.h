// Who answers the file and folder dialogs. A display back-end shows the
// system's dialog; tests install a provider that answers from a script.
// The headless default cancels every dialog: nothing waits for a person
// who is not there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_system_table.h"

enum class PlatformDialogKind { kOpenFile, kSaveFile, kChooseFolder };

struct PlatformDialogRequest {
  PlatformDialogKind kind;
  PlatformWindow owner;
  const char* title;             // UTF-8, may be empty
  const char* initialDirectory;  // absolute path, may be empty
  // Open dialogs: the filter pairs and the pair shown first (from 1; 0 is
  // the first pair too).
  int32_t filterCount;
  const char* const* filterDescriptions;
  const char* const* filterPatterns;
  int32_t filterIndex;
  // Save dialogs: the name proposed in the name field (may be empty).
  const char* proposedName;
  // Where the dialog goes, in device pixels of the screen; -1 when the
  // system places it.
  int32_t x;
  int32_t y;
};

enum class PlatformDialogResult {
  kConfirmed,  // path holds the chosen file (or folder)
  kCancelled,
  kFailed,     // errorCode holds the system's extended error
};

// The dialog's extended error for a name the system refuses.
constexpr uint32_t kDialogInvalidFileName = 0x3002;
// The dialog's extended error for a name longer than its buffer.
constexpr uint32_t kDialogBufferTooSmall = 0x3003;

struct PlatformDialogReply {
  char path[4096];       // absolute, UTF-8
  int32_t filterIndex;   // open dialogs: the pair chosen (from 1)
  uint32_t errorCode;
};

struct PlatformDialogOps {
  PlatformDialogResult (*Run)(const PlatformDialogRequest* request, PlatformDialogReply* reply);
};

const PlatformDialogOps* PlatformDialogs();
// Install another table; null puts the default back. Returns the previous one.
const PlatformDialogOps* SetPlatformDialogs(const PlatformDialogOps* ops);
