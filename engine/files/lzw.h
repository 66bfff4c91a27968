// LZW-coded sections of the engine stream: codes of 9 to 12 bits, most
// significant bit first, new strings from code 256, the dictionary reset
// after every 3840 codes, no clear code and no end code.
#pragma once

#include <cstdint>

#include "toolbox/core/engine_stream.h"

int StartLZWRead(EngineStream* stream);
int LZWReadByte(EngineStream* stream);
void StopLZWRead(EngineStream* stream);
// True when the section being read (or last read) ended on something no
// encoder writes: a first code that is not a byte, a code above the next
// free one, a code cut off by the end of the file, or padding bits that
// are not zero. Such a section was cut short or damaged.
bool LZWSectionDamaged();

void StartLZWWrite();
bool LZWWriteByte(uint8_t byte, EngineStream* stream);  // false when the file refused a byte
void StopLZWWrite(EngineStream* stream);

// Makes the engine stream code and decode its compressed sections here.
void InstallLZWStreamHooks();
