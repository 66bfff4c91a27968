// The file services the resource manager uses: positioned reads and writes
// on a file opened through the layer's file calls, so that relative names
// count from the layer's one current folder and are found the layer's way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/resources.h"

struct ResourceStream {
  int fd;            // the file's descriptor, for positioned reads and writes
  int64_t position;
  FILE* file;        // owns the descriptor
  // The file's length as last asked, -1 until then; a write through the
  // stream forgets it. Checking many resources against it asks once.
  int64_t length;
  // Small reads through the window are served from one block of the file
  // read ahead of them (behind them when they walk backwards): a bank
  // file's records, read a few dozen bytes each, then cost a system call
  // per block, not each.
  uint8_t* window = nullptr;  // kReadWindowSize bytes once a small read needs it
  int64_t windowStart = -1;   // -1: the window holds nothing
  size_t windowFilled = 0;    // bytes of the file held; fewer than the size at its end
  int64_t lastSmallRead = -1;
};

// The window's size, and the largest read it serves.
constexpr size_t kReadWindowSize = 32768;
constexpr size_t kWindowedReadLimit = 8192;

// ---- Streams ----
// Modes "r", "rb" (read), "rb+" (read and write). A relative path counts from
// the layer's current folder; a name missing in its exact spelling is found
// by a case-insensitive match in its folder (ResolveLayerPath).
ResourceStream* OpenResourceStreamAt(const char* path, const char* mode);
// A new file in the folder (never an existing name, never through a link);
// its path goes to pathOut (kResPathSize + 32 bytes).
ResourceStream* CreateTemporaryStream(const char* folder, char* pathOut);
// The absolute path of an existing file, spelt as on disk; false when there
// is no such file.
bool ResolveResourcePath(const char* path, char* out, size_t capacity);
void CloseStream(ResourceStream* stream);
// Position below 0: stay. True only when every byte was moved.
bool ReadAt(int64_t position, void* buffer, size_t count, ResourceStream* stream);
// Up to count bytes from the position, fewer only at the file's end; *got
// receives how many. False on a read error.
bool ReadUpTo(int64_t position, void* buffer, size_t count, ResourceStream* stream, size_t* got);
// The same, a read of at most kWindowedReadLimit bytes served from the
// stream's window: for walks over many records of a file no one changes
// meanwhile (the window is not read again until a read leaves it).
bool ReadUpToThroughWindow(int64_t position, void* buffer, size_t count, ResourceStream* stream, size_t* got);
bool WriteAt(int64_t position, const void* buffer, size_t count, ResourceStream* stream);
// -1 for no stream. Asked of the system once while the stream is open and
// not written.
int64_t GetFileLength(ResourceStream* stream);

void CloseResourceStream(OpenResourceFile* file);
bool ReopenResourceStream(OpenResourceFile* file, bool forWriting);

// ---- Helpers shared by reading and writing ----
OpenResourceFile* FindOpenResourceFile(int16_t refNum);
// The file name with an extension of more than three letters cut to three
// ("x.rsrc" -> "x.rsr"); false for a name longer than 1022 characters.
bool CutResourceFileName(const char* name, char* out);
ResourceStream* OpenInCurrentFolder(const char* name, const char* mode, char* nameOut);
