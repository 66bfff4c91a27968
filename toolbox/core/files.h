// Files by UTF-8 path. Every path in the program is UTF-8; a relative path
// counts from the layer's current folder (kept here as a path, never as the
// process's working directory). A name is found by its exact spelling
// first, then by a case-insensitive match in its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"

enum : OSErr {
  fnfErr = -43,     // file or folder not found
  paramErr = -50,
  dirNFErr = -120,  // folder not found
};

// Longest absolute path the layer builds (bytes, terminator excluded).
constexpr size_t kMaxLayerPath = 4095;
// Longest path RenameFileUtf8 takes for either name.
constexpr size_t kMaxRenamePath = 511;

// Switches of the start-up code. Paths here are UTF-8 for the system too,
// so they only keep their meaning for callers that read them.
extern uint8_t Utf8Paths;     // on at start
extern uint8_t WideFileApi;   // off at start
extern uint8_t WideApiUsable; // on at start

// 100-nanosecond units since 1 January 1601, UTC.
using FileTime = uint64_t;

FILE* OpenFileUtf8(const char* path, const char* mode);
FILE* OpenFileUtf8Wide(const char* path, const char* mode);
bool FileExists(const char* path);
int RemoveFileUtf8(const char* path);
int RemoveFolderUtf8(const char* path);
int RenameFileUtf8(const char* oldPath, const char* newPath);
int MakeFolderUtf8(const char* path);
bool TruncateFileUtf8(const char* path, int64_t length);
bool GetFileTimeUtf8(const char* path, FileTime* lastWrite);
bool SetFileDosTime(const char* path, uint16_t fatDate, uint16_t fatTime);
bool CopyFileModTime(int16_t sourceFolder, const char* sourceName, int16_t targetFolder,
                     const char* targetName);
int32_t GetFileSizeUtf8(const char* path);
int SetCurrentDirectoryUtf8(const char* path);
char* GetCurrentDirectoryUtf8(char* buffer, size_t capacity);
bool CopyFileUtf8(const char* source, const char* target);
int DeleteFileByPath(const char* path);
int DeleteInverseColorTableFile();

// FAT date and time words to and from file times; false when the value has
// no such form (before 1980, after 2107, or an impossible date).
bool FileTimeToDosTime(FileTime time, uint16_t* fatDate, uint16_t* fatTime);
bool DosTimeToFileTime(uint16_t fatDate, uint16_t fatTime, FileTime* time);

// The absolute form of a path as the file calls use it: relative paths
// count from the current folder, "." and ".." are applied, and each
// component that is missing in its exact spelling takes the spelling of a
// case-insensitive match in its folder. A trailing '/' is kept. False (and
// an empty buffer) when the result does not fit.
bool ResolveLayerPath(const char* path, char* buffer, size_t capacity);

// Replaces the file at path (a layer path) with what write puts into a new
// file beside it, renamed over it only when every write succeeded: readers
// and other processes see the old file or the whole new one, never a torn
// one. The new file keeps the old one's permissions (a new file: mode from
// the umask), or is readable by its owner only when asked private. False,
// the old file untouched and no new file left, on any failure; new files a
// run left behind when it ended mid-write are removed first.
enum class ReplacedFileAccess { kKept, kPrivate };
bool ReplaceFileContents(const char* path, bool (*write)(FILE* file, void* context), void* context,
                         ReplacedFileAccess access = ReplacedFileAccess::kKept);
// Removes the unfinished replacements of the file at path (a system path)
// that an earlier run left behind: each file written through
// ReplaceFileContents calls it when the program starts using the file.
void RemoveStaleReplacements(const char* path);
