#include "audio/playback/render_lock.h"

#include <mutex>

namespace {

// Made on first use, as the first refill or score change may come from
// any thread.
std::recursive_mutex& RenderMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void LockRender() { RenderMutex().lock(); }
void UnlockRender() { RenderMutex().unlock(); }
