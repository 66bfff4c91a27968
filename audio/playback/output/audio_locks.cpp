/*
 * Keeps two independent recursive mutexes behind plain calls: a thread may lock again what it
 * holds, but must unlock once for every lock.
 */
#include "audio/playback/output/audio_locks.h"

#include <mutex>

namespace {

// Created on first use, like the render lock.
std::recursive_mutex& StreamsMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::recursive_mutex& WaveOutputMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void LockStreams() { StreamsMutex().lock(); }
void UnlockStreams() { StreamsMutex().unlock(); }
void LockWaveOutput() { WaveOutputMutex().lock(); }
void UnlockWaveOutput() { WaveOutputMutex().unlock(); }
