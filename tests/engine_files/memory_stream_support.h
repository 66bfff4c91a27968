// Points the engine stream at memory for a test: writes gather into a
// handle, reads come from a byte string.
#pragma once

#include <string>

#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"

namespace memory_stream {

inline Handle gTarget = nullptr;
inline std::string gInput;

inline void BeginWriting() {
  if (gTarget) DisposeHandle(gTarget);
  gTarget = NewHandle(0);
  gEngineStream.compression = 0;
  BeginMemoryStream(gTarget);
  gEngineStream.writeError = 0;
}

// Everything written since BeginWriting.
inline std::string Written() {
  std::string bytes(*gTarget, *gTarget + gEngineStream.memoryPosition);
  return bytes;
}

inline void BeginReading(const std::string& bytes) {
  gInput = bytes;
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = reinterpret_cast<uint8_t*>(gInput.data());
  s.memoryEnd = s.memoryBase + gInput.size();
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
}

// Bytes not read yet.
inline size_t Left() { return static_cast<size_t>(gEngineStream.memoryEnd - gEngineStream.memoryPointer); }

inline void End() {
  EngineStream& s = gEngineStream;
  if (s.memoryMode && s.memoryWriting) EndMemoryStream();
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  if (gTarget) DisposeHandle(gTarget);
  gTarget = nullptr;
  SelectStreamCallbacks();
}

// The bytes one writer gives, the stream ended after it.
template <typename Writer>
std::string BytesOf(Writer write) {
  BeginWriting();
  write();
  std::string bytes = Written();
  End();
  return bytes;
}

}  // namespace memory_stream
