// Without a display every file and folder dialog is cancelled.
#include "platform/dialog_replies_table.h"

namespace {

// Clears the reply even though it cancels, so a caller that reads it finds an empty path; reply
// must not be null.
PlatformDialogResult Cancel(const PlatformDialogRequest*, PlatformDialogReply* reply) {
  reply->path[0] = 0;
  reply->filterIndex = 0;
  reply->errorCode = 0;
  return PlatformDialogResult::kCancelled;
}

const PlatformDialogOps kHeadless = {Cancel};
const PlatformDialogOps* gDialogs = &kHeadless;

}  // namespace

const PlatformDialogOps* PlatformDialogs() { return gDialogs; }

const PlatformDialogOps* SetPlatformDialogs(const PlatformDialogOps* ops) {
  const PlatformDialogOps* previous = gDialogs;
  // Only the pointer is kept, so ops must outlive its installation.
  gDialogs = ops ? ops : &kHeadless;
  return previous;
}
