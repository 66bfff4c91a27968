// What korvalin-engine's commands share: reading a whole input file,
// writing a sample as a WAV file without leaving half a file, reading
// numbers from the command line, and the engine's messages on the console.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/core/memory.h"

// False with a message when the file cannot be read or is larger than
// maxBytes.
bool ReadWholeFile(const char* path, long maxBytes, std::vector<uint8_t>* bytes);
// The MusicXML text of a score file, taken out of its container for
// ".mxl"; null with a message when it cannot be read or passes 256 MB.
Handle ReadMusicXMLScoreText(const char* path);
// Whether the name is that of a MusicXML file (".xml", ".musicxml", ".mxl").
bool IsMusicXMLPath(const char* path);
// Written beside the destination first, then renamed over it; false with a
// message.
bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes);
// A mono PCM WAV of 8, 16, 24 or 32 bits: its rate, depth and frames as
// the file holds them (little-endian, 8-bit unsigned).
struct MonoWave {
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<uint8_t> data;
};
// False with a message when the file is not such a WAV or is truncated.
bool ReadMonoWave(const char* path, MonoWave* wave);
// The frames as a mono PCM WAV; false with a message.
bool WriteMonoWave(const char* path, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& frames);
// A plain native-order sample as a mono PCM WAV at its own rate; false with
// a message.
bool WriteWave(const char* path, Handle sample);
// Interleaved 16-bit samples as a PCM WAV; false with a message.
bool WritePcmWave(const char* path, uint32_t rate, uint16_t channels, const int16_t* samples, size_t count);
// The program's start makes its own folder current: a file argument of a
// command that starts the program is taken from the folder the tool was
// started in, as an absolute path kept for the rest of the run.
const char* FromStartFolder(const char* path);
// A whole decimal, octal or hexadecimal number within [low, high].
bool ParseNumber(const char* text, long low, long high, long* value);
// The usage line of the named command on standard error; returns 2, the
// exit code of wrong arguments.
int Usage(const char* command);
// The engine's alerts and error reports go to standard error, not to a
// dialog.
void SendMessagesToConsole();
