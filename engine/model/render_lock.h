// The lock under which the audio thread reads a score (tempo map, level
// ramps) and under which the model swaps in the tables it rebuilt. The
// same thread may take it again while it holds it.
#pragma once

void LockRender();
void UnlockRender();

// Holds the render lock for a scope.
class RenderLockGuard {
 public:
  RenderLockGuard() { LockRender(); }
  ~RenderLockGuard() { UnlockRender(); }
  RenderLockGuard(const RenderLockGuard&) = delete;
  RenderLockGuard& operator=(const RenderLockGuard&) = delete;
};
