// The file services the resource manager uses: a stream over a POSIX file
// descriptor and the layer's logical current folder. They stand in for the
// layer's file and folder calls and are the one place to switch to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/resources.h"

struct ResourceStream {
  int fd;
  int64_t position;
};

// ---- Folders ----
// The current folder as an absolute path ending in '/'.
const char* ResourceCurrentFolder();
// False, with nothing changed, when the path is no existing folder.
bool SetResourceCurrentFolder(const char* path);
bool ResourceProgramPath(char* buffer, size_t capacity);

// ---- Streams ----
// Modes "r", "rb" (read), "rb+" (read and write). A relative path counts from
// the current folder; a name missing in its exact spelling is looked up
// case-insensitively in its folder.
ResourceStream* OpenResourceStreamAt(const char* path, const char* mode);
// A new private file in the folder (mode 0600, never an existing name); its
// path goes to pathOut (kResPathSize + 32 bytes).
ResourceStream* CreateTemporaryStream(const char* folder, char* pathOut);
// The path with its last component spelt as on disk (exact match first,
// then a case-insensitive one); false when there is no such file.
bool ResolveResourcePath(const char* path, char* out, size_t capacity);
void CloseStream(ResourceStream* stream);
// Position below 0: stay. True only when every byte was moved.
bool ReadAt(int64_t position, void* buffer, size_t count, ResourceStream* stream);
bool WriteAt(int64_t position, const void* buffer, size_t count, ResourceStream* stream);
int64_t GetFileLength(ResourceStream* stream);  // -1 for no stream

void CloseResourceStream(OpenResourceFile* file);
bool ReopenResourceStream(OpenResourceFile* file, bool forWriting);

// ---- Helpers shared by reading and writing ----
OpenResourceFile* FindOpenResourceFile(int16_t refNum);
ResourceTypeItem* FindResourceType(OpenResourceFile* file, ResType type);
// The file name with an extension of more than three letters cut to three
// ("x.rsrc" -> "x.rsr"); false for a name longer than 1022 characters.
bool CutResourceFileName(const char* name, char* out);
ResourceStream* OpenInCurrentFolder(const char* name, const char* mode, char* nameOut);
