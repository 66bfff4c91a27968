// What the fuzz targets reading through the engine stream share: messages
// that go nowhere, and the engine stream reading the input from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/files/byte_stream.h"
#include "engine/model/engine_messages.h"
#include "platform/platform.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace fuzz {

// An imported file: the whole input, read as the open dispatch reads it.
inline void BeginImportInput(const uint8_t* data, size_t size) {
  static const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
  SetPlatformAlert(&kSilent);
  fuzz::QuietInterface();
  MemFullAlerts = 0;
  gEngineMessagesSilenced = 1;
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(data);
  s.memoryEnd = s.memoryBase + size;
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
}

// A native file: the input after its first byte, which picks the file
// version from the target's own list.
template <size_t N>
inline void BeginEngineInput(const uint8_t* data, size_t size, const uint16_t (&versions)[N]) {
  static const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
  SetPlatformAlert(&kSilent);
  fuzz::QuietInterface();
  gEngineMessagesSilenced = 1;
  gReadFileVersion = versions[data[0] % N];
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(data + 1);
  s.memoryEnd = s.memoryBase + (size - 1);
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  ClearStreamReadEnd();
}

inline void EndEngineInput() {
  EngineStream& s = gEngineStream;
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  ClearStreamReadEnd();
  gReadFileVersion = kCurrentFileVersion;
}

}  // namespace fuzz
