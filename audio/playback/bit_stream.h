// A bit stream over replaceable byte routines: bits are taken from and put
// into bytes most significant first, the bytes coming from a handle, a
// memory block or any caller's source.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct BitStream;

// Table: varies by kind (where the bytes come from and go to).
struct BitStreamRoutines {
  int (*getByte)(BitStream* stream);  // negative at the end
  bool (*putByte)(int byte, BitStream* stream);  // true to go on
  void (*readBlock)(void* buffer, int32_t count, BitStream* stream);
  bool (*writeBlock)(const void* buffer, int32_t count, BitStream* stream);  // true to go on
  void (*seek)(BitStream* stream, int32_t position);
  int32_t (*size)(BitStream* stream);
  void (*close)(BitStream* stream);  // may be null
};

struct BitStream {
  void* target;        // handle, memory block or caller's record
  int32_t position;    // byte position
  int32_t size;        // size of a memory block
  uint8_t writeMode;
  uint8_t bitMask;     // next bit; 0 when reading needs a new byte
  uint8_t currentByte;
  uint8_t error;       // a byte was asked for past the end
  BitStreamRoutines routines;
};

// Over a growing handle: writing grows it, closing cuts it to the position.
extern const BitStreamRoutines kHandleBitStream;
// Over a memory block of `size` bytes: nothing is read or written past it.
extern const BitStreamRoutines kMemoryBitStream;

// None when memory is short. Resets the bits and seeks to `start`.
BitStream* NewBitStream(void* target, int32_t size, const BitStreamRoutines& routines, int32_t start,
                        uint8_t writeMode);
// Closes (when the routines can) and frees the stream.
void DisposeBitStream(BitStream* stream);

void ResetBits(BitStream* stream);
// The next n bits (0 to 32), the first one most significant.
uint32_t ReadBits(BitStream* stream, int n);
// Puts the low n bits of value, the most significant first; false when a
// byte was refused.
bool WriteBits(BitStream* stream, uint32_t value, int n);
// Puts a partly filled byte, its free bits zero.
bool FlushBits(BitStream* stream);

int32_t GetBitStreamMemorySize(BitStream* stream);

// 1, 2, 4 ... 2^31.
uint32_t PowerOfTwo(int n);
