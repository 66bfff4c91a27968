// The engine's single byte stream: one open file, or memory, read and
// written one character at a time through two replaceable routines, with
// an optional compressed section switched on and off in mid-stream. The
// engine's readers and writers call the routines and read and set this
// state directly.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"

struct EngineStream {
  FILE* file;              // the open file, or null
  uint8_t writing;         // opened with a mode beginning with 'w', or "r+"
  uint8_t memoryMode;
  uint8_t memoryWriting;   // 1: output into the target handle; 0: fixed buffer
  uint8_t compression;     // 0 or 1
  uint8_t writeError;      // set when a character could not be written
  uint8_t endOfInput;      // set by the decoder when a section has no bytes
  int (*ReadCar)();        // next character 0-255, or -1 at the end
  bool (*WriteCar)(int c); // true when the character was taken

  // Memory output: grows in steps of kMemoryStreamStep.
  Handle memoryTarget;
  Size memoryPosition;
  Size memoryCapacity;

  // Memory input (set up by the engine's readers), also the fixed buffer
  // of memory writing 0. memoryEnd is one past the last byte the memory
  // holds: reads there give -1 and writes fail, so a count taken from a
  // file can never walk off the buffer.
  uint8_t* memoryBase;
  uint8_t* memoryPointer;
  uint8_t* memoryEnd;
  Size memoryInputPosition;
};
extern EngineStream gEngineStream;

constexpr Size kMemoryStreamStep = 32768;

bool OpenEngineFile(const char* path, const char* mode);
int CloseEngineFile();
void SelectStreamCallbacks();
uint8_t SetStreamCompression(uint8_t on);
void BeginMemoryStream(Handle h);
Size EndMemoryStream();
void SeekStream(int32_t position);
void UnGetCar(int c);

// The coder of compressed sections lives with the engine's file formats,
// above this layer; it installs itself here. Until it does, a compressed
// section reads as empty and refuses every byte written to it.
// Table: call up to engine/files, which calls down into this one.
struct StreamCompressionHooks {
  // Reading: start (0, or 1 when the file has no byte left), next decoded
  // byte (-1 at the end), end (steps back over bytes read ahead).
  int (*StartRead)(EngineStream* stream);
  int (*ReadByte)(EngineStream* stream);
  void (*StopRead)(EngineStream* stream);
  // Writing: start, one byte (false when the file refused a byte), end
  // (writes the last code and the padding bits).
  void (*StartWrite)();
  bool (*WriteByte)(uint8_t byte, EngineStream* stream);
  void (*StopWrite)(EngineStream* stream);
};
extern StreamCompressionHooks gStreamCompression;
