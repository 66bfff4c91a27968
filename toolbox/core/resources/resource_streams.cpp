// Streams on resource files, opened through the layer's file calls.
#include "toolbox/core/resources/resource_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/clock_table.h"
#include "platform/files_posix.h"
#include "platform/process.h"
#include "toolbox/core/files.h"

namespace {

ResourceStream* NewStream(FILE* file) {
  if (!file) return nullptr;
  auto* stream = new (std::nothrow) ResourceStream{fileno(file), 0, file, -1};
  if (!stream) std::fclose(file);
  return stream;
}

bool IsRegularFile(FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool ResolveResourcePath(const char* path, char* out, size_t capacity) {
  char full[kMaxLayerPath + 1];
  if (!path || !path[0] || !ResolveLayerPath(path, full, sizeof full)) return false;
  PlatformFileInfo info;
  if (PlatformFiles()->Stat(full, &info) != 0) return false;
  size_t length = std::strlen(full);
  if (length >= capacity) return false;
  std::memcpy(out, full, length + 1);
  return true;
}

ResourceStream* OpenResourceStreamAt(const char* path, const char* mode) {
  // Positioned reads and writes bypass the stream's buffer: never "a".
  const bool update = std::strchr(mode, '+') != nullptr;
  FILE* file = OpenFileUtf8(path, update ? "rb+" : "rb");
  if (!file) return nullptr;
  if (!IsRegularFile(file)) {
    std::fclose(file);
    return nullptr;
  }
  return NewStream(file);
}

ResourceStream* CreateTemporaryStream(const char* folder, char* pathOut) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint32_t counter = 0;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  if (base.size() + 10 >= kResPathSize + 32) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t mix = PlatformClock()->Milliseconds() * 0x9E3779B97F4A7C15ull ^
                   (uint64_t{PlatformProcessId()} << 20) ^ ++counter * 0xBF58476D1CE4E5B9ull;
    std::string name = base;
    for (int i = 0; i < 6; ++i, mix /= 36) name += kLetters[mix % 36];
    name += ".TMP";
    // "x": created here or not at all, so no existing file or link is opened.
    FILE* file = OpenFileUtf8(name.c_str(), "wb+x");
    if (file) {
      std::strcpy(pathOut, name.c_str());
      return NewStream(file);
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void CloseStream(ResourceStream* stream) {
  if (!stream) return;
  std::fclose(stream->file);
  delete stream;
}

bool ReadUpTo(int64_t position, void* buffer, size_t count, ResourceStream* stream, size_t* got) {
  *got = 0;
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  while (*got < count) {
    ssize_t n = pread(stream->fd, static_cast<char*>(buffer) + *got, count - *got, stream->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the file's end
    *got += static_cast<size_t>(n);
    stream->position += n;
  }
  return true;
}

bool ReadAt(int64_t position, void* buffer, size_t count, ResourceStream* stream) {
  size_t got = 0;
  return ReadUpTo(position, buffer, count, stream, &got) && got == count;
}

bool WriteAt(int64_t position, const void* buffer, size_t count, ResourceStream* stream) {
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  stream->length = -1;
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        pwrite(stream->fd, static_cast<const char*>(buffer) + done, count - done, stream->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    stream->position += n;
  }
  return true;
}

int64_t GetFileLength(ResourceStream* stream) {
  if (!stream) return -1;
  if (stream->length >= 0) return stream->length;
  struct stat info;
  if (fstat(stream->fd, &info) != 0) return -1;
  stream->length = info.st_size;
  return stream->length;
}

void CloseResourceStream(OpenResourceFile* file) {
  if (file->stream) {
    CloseStream(file->stream);
    file->stream = nullptr;
  }
}

bool ReopenResourceStream(OpenResourceFile* file, bool forWriting) {
  if (file->stream) return true;
  std::string path = std::string(file->folderPath) + file->fileName;
  file->stream = OpenResourceStreamAt(path.c_str(), forWriting ? "rb+" : "rb");
  return file->stream != nullptr;
}

bool CutResourceFileName(const char* name, char* out) {
  size_t length = std::strlen(name);
  if (length > 1022) return false;
  std::memcpy(out, name, length + 1);
  for (size_t i = length; i-- > 0;) {
    char c = out[i];
    if (c == ':' || c == '/' || c == '\\') break;
    if (c == '.') {
      if (out[i + 1] != '#' && i + 4 < length) out[i + 4] = 0;
      break;
    }
  }
  return true;
}

ResourceStream* OpenInCurrentFolder(const char* name, const char* mode, char* nameOut) {
  char cut[kResPathSize];
  if (!CutResourceFileName(name, cut)) return nullptr;
  if (nameOut) std::strcpy(nameOut, cut);
  return OpenResourceStreamAt(cut, mode);
}
