// The messages of a command-line job for the process that controls it: a
// message file that the job writes and the controller reads and deletes,
// and a command file that the controller writes and the job reads and
// deletes, both named after the temporary folder and the job's signal id.
// Without a signal id no controller listens: messages go to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSignalFolderCapacity = 514;  // 512 and the separator and NUL
constexpr size_t kSignalFileIdCapacity = 512;
constexpr size_t kSignalMessageCapacity = 16384;
constexpr size_t kCommandTextCapacity = 256;  // 255 bytes and the NUL
// How long a message waits for the previous one to be consumed, and for its
// own file to come into place.
constexpr uint32_t kSignalWriteTimeout = 2000;
constexpr uint32_t kCommandDeleteTimeout = 1000;

// Stores the folder (a separator is added when it has none) and the id,
// then deletes a message file of that name left over from an earlier run.
// An id that holds a folder separator, or a folder or id too long for its
// setting, is refused: false, and the signal files are off.
bool SetSignalFiles(const char* folder, const char* id);
// True while a signal id is set: messages go to the message file.
bool SignalFilesOn();

// Formats one message (at most 16384 bytes) and sends it: to the message
// file, in code page 437 with line feeds for carriage returns, when a
// signal id is set; else to standard error.
void SignalPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text as the next message file: waits for the previous message
// to be consumed, writes a temporary file and renames it into place. 1 when
// the message file was written, 0 when it gave up.
int WriteSignalFile(const char* text, size_t length);

// Reads the command file into buffer (kCommandTextCapacity bytes, ended with
// a NUL) and deletes it; returns the bytes read, 0 without a command file.
// With no buffer, returns the command file's size without reading it.
int32_t ReadCommandFile(char* buffer);

// The names of the two files for the current folder and id.
void MessageFilePath(char* buffer, size_t capacity);
void CommandFilePath(char* buffer, size_t capacity);
