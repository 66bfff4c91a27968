// The singing voice's resources ("Orvanel.rsrc" and the language resource
// file it names) and the opening of its data files by name, names written
// in the score model's colon notation (":Classical:Gregorian.prv") among them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint16_t kMinSingingResourceVersion = 800;
constexpr int16_t kSingingStringList = 10004;

bool OpenSingingResources(bool quiet);
// Takes back one OpenSingingResources; the last closes both files.
void CloseSingingResources();
// String index (from 1) of the singing string list; "" when the resources
// cannot be opened. One buffer, which the next call overwrites.
const char* GetSingingString(int16_t index);
// How many OpenSingingResources are not yet taken back.
int16_t SingingResourcesOpenCount();

// Colon notation to a relative path; a name with a drive is kept.
void ConvertMacPath(const char* name, char* out, size_t size);
// The singing data folder's path, ending in '/' (the current folder while
// it is unknown).
std::string SingingDataFolderPath();
// A name beginning with ':' is relative to the current folder; any other is
// used as it is.
FILE* OpenVoiceDataFile(const char* name);
// The same from the singing data folder, with an fopen mode.
FILE* OpenVoiceDataFileMode(const char* name, const char* mode);
