// The messages of a command-line job for the process that controls it.
#pragma once

// Stores the folder and the id that name the signal files.
void SetSignalFiles(const char* folder, const char* id);
// Formats one message (at most 16384 bytes) and sends it.
void SignalPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
