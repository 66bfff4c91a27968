// The three locks of the audio path, each re-entrant for the thread that
// holds it: the render lock (refills, bus allocation and every score change
// that could race with rendering: engine/model/render_lock.h), the streams
// lock (audio streams and digital-track rings) and the wave-device lock
// (open, start, stop, close).
#pragma once

#include "engine/model/render_lock.h"

void LockStreams();
void UnlockStreams();
void LockWaveOutput();
void UnlockWaveOutput();

// Holds the streams lock for a scope.
class StreamsLockGuard {
 public:
  StreamsLockGuard() { LockStreams(); }
  ~StreamsLockGuard() { UnlockStreams(); }
  StreamsLockGuard(const StreamsLockGuard&) = delete;
  StreamsLockGuard& operator=(const StreamsLockGuard&) = delete;
};
