// LZW-coded sections of the engine stream: codes of 9 to 12 bits, most
// significant bit first, new strings from code 256, the dictionary reset
// after every 3840 codes, no clear code and no end code.
#pragma once

#include <cstdint>

#include "toolbox/core/engine_stream.h"

int StartLZWRead(EngineStream* stream);
int LZWReadByte(EngineStream* stream);
void StopLZWRead(EngineStream* stream);

void StartLZWWrite();
bool LZWWriteByte(uint8_t byte, EngineStream* stream);  // false when the file refused a byte
void StopLZWWrite(EngineStream* stream);

// Makes the engine stream code and decode its compressed sections here.
void InstallLZWStreamHooks();
