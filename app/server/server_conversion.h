// One file of a server job, converted and sent back; shared by the job
// files and the members of a job archive.
#pragma once

#include <cstdint>

// Converts pages 1 to 50 of the PDF at path (absolute), logs the
// "Processing" line with fileName, and when it converted sends the score
// with archivePath (null for a plain job file). Returns the driver's result.
int16_t ConvertServerFile(const char* path, const char* fileName, const char* archivePath);

// A log line of the server mode: the program's trace and the sharing window.
void ServerLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
