/*
 * One recursive mutex serves the whole process and is made on first use.
 */
#include "engine/model/render_lock.h"

#include <mutex>

namespace {

std::recursive_mutex& RenderMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void LockRender() { RenderMutex().lock(); }
void UnlockRender() { RenderMutex().unlock(); }
