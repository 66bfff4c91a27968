// The singing voice's start-up: the languages, the default voice and the
// lyrics language model, the switch that tells whether the singing data is
// installed, and the services the score files ask of the singing voice.
#pragma once

#include <cstdint>

// On when the singing data folder was found at start-up.
extern uint8_t SingingAvailable;

void InitSinging();
// Reads the named voice file into the default voice from the user's voice
// folder, else the program's; false, the default unchanged, when neither
// holds it.
bool LoadDefaultVoiceParamFile(const char* name);
// The fragment digest and the spectrum packing of the native files, and
// the predefined voices the model gives its staves.
void InstallVoiceFileServices();
