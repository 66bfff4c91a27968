// Streams on resource files, opened through the layer's file calls.
#include "toolbox/core/resources/resource_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/clock_table.h"
#include "platform/files_posix.h"
#include "platform/process.h"
#include "toolbox/core/files.h"

namespace {

// Takes over the FILE: on success the stream owns it, and if memory runs out it is closed here, so
// callers have nothing to clean up.
ResourceStream* NewStream(FILE* file) {
  if (!file) return nullptr;
  auto* stream = new (std::nothrow) ResourceStream{fileno(file), 0, file, -1};
  if (!stream) std::fclose(file);
  return stream;
}

// A directory can be opened for reading too, so the type must be checked. Asking the open
// descriptor, not the path, tests the very file that was opened.
bool IsRegularFile(FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Writes to out only when the file exists and its full path fits with the closing zero.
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
  // Only '+' in the mode matters. Any other mode, "w" included, opens for reading, so this neither
  // creates nor empties a file.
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
  // Kept between calls so that two calls within the same millisecond still start from different
  // values.
  static uint32_t counter = 0;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  // Ten characters are added: six letters or digits and ".TMP". pathOut must have room for
  // kResPathSize + 32 bytes.
  if (base.size() + 10 >= kResPathSize + 32) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t mix = PlatformClock()->Milliseconds() * 0x9E3779B97F4A7C15ull ^
                   (uint64_t{PlatformProcessId()} << 20) ^ ++counter * 0xBF58476D1CE4E5B9ull;
    std::string name = base;
    // Takes the value apart in base 36, one character for each remainder.
    for (int i = 0; i < 6; ++i, mix /= 36) name += kLetters[mix % 36];
    name += ".TMP";
    // "x": created here or not at all, so no existing file or link is opened.
    FILE* file = OpenFileUtf8(name.c_str(), "wb+x");
    if (file) {
      std::strcpy(pathOut, name.c_str());
      return NewStream(file);
    }
    // A name already taken is worth another try; other errors would most likely come back with any
    // name.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Accepts null, so callers can pass on the result of a failed open.
void CloseStream(ResourceStream* stream) {
  if (!stream) return;
  std::fclose(stream->file);
  delete[] stream->window;
  delete stream;
}

namespace {

// Up to count bytes from the offset, fewer only at the file's end.
bool ReadFromFile(int fd, int64_t offset, uint8_t* buffer, size_t count, size_t* got) {
  *got = 0;
  // One pread may bring less than was asked, so it is repeated until the count is reached or the
  // file ends. It works from a given offset and does not move the descriptor's own position.
  while (*got < count) {
    ssize_t n = pread(fd, buffer + *got, count - *got, offset + static_cast<int64_t>(*got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the file's end
    *got += static_cast<size_t>(n);
  }
  return true;
}

// The window holds the bytes, or all of them up to the file's end.
bool WindowHolds(const ResourceStream* stream, int64_t position, size_t count) {
  // A negative start marks a window without valid content.
  if (stream->windowStart < 0 || position < stream->windowStart) return false;
  const uint64_t end = static_cast<uint64_t>(stream->windowStart) + stream->windowFilled;
  const uint64_t wanted = static_cast<uint64_t>(position) + count;
  // A window that was not filled completely ended at the file's end, so a read starting inside it
  // gets all there is, even if that is less than count.
  return wanted <= end || (stream->windowFilled < kReadWindowSize && static_cast<uint64_t>(position) <= end);
}

// A small read through the window, refilled around it when it does not hold
// the bytes; false when the window cannot be had or the file not read.
bool ReadThroughWindow(ResourceStream* stream, int64_t position, uint8_t* buffer, size_t count, size_t* got) {
  // One refill has to hold the whole read, so kWindowedReadLimit must not be larger than
  // kReadWindowSize.
  if (!WindowHolds(stream, position, count)) {
    if (!stream->window) stream->window = new (std::nothrow) uint8_t[kReadWindowSize];
    if (!stream->window) return false;
    // Reads walking backwards get the block that ends with them.
    int64_t start = position;
    // Going backwards, a read of 40 bytes at 10000 gets a window that ends at 10040, so the reads
    // before it are likely to be in it already. Near the start of the file the window begins at 0.
    if (stream->lastSmallRead > position)
      start = std::max<int64_t>(0, position + static_cast<int64_t>(count) - static_cast<int64_t>(kReadWindowSize));
    // Marked invalid during the refill, so that a failed read does not leave old bounds over new
    // bytes.
    stream->windowStart = -1;
    if (!ReadFromFile(stream->fd, start, stream->window, kReadWindowSize, &stream->windowFilled)) return false;
    stream->windowStart = start;
  }
  stream->lastSmallRead = position;
  const uint64_t end = static_cast<uint64_t>(stream->windowStart) + stream->windowFilled;
  const size_t offset = static_cast<size_t>(position - stream->windowStart);
  *got = static_cast<uint64_t>(position) >= end
             ? 0
             : std::min<size_t>(count, static_cast<size_t>(end - static_cast<uint64_t>(position)));
  if (*got) std::memcpy(buffer, stream->window + offset, *got);
  return true;
}

}  // namespace

// A negative position goes on from where the last read or write ended. Reaching the file's end is
// no error: the result is true and got is less than count.
bool ReadUpTo(int64_t position, void* buffer, size_t count, ResourceStream* stream, size_t* got) {
  *got = 0;
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  if (!ReadFromFile(stream->fd, stream->position, static_cast<uint8_t*>(buffer), count, got)) return false;
  stream->position += static_cast<int64_t>(*got);
  return true;
}

bool ReadUpToThroughWindow(int64_t position, void* buffer, size_t count, ResourceStream* stream, size_t* got) {
  *got = 0;
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // Large reads would gain nothing from the window. When the window fails, the same bytes are read
  // directly.
  if (count > kWindowedReadLimit || !ReadThroughWindow(stream, stream->position, bytes, count, got)) {
    if (!ReadFromFile(stream->fd, stream->position, bytes, count, got)) return false;
  }
  stream->position += static_cast<int64_t>(*got);
  return true;
}

// All or nothing for the result, though after a failure the buffer may hold part of the data.
bool ReadAt(int64_t position, void* buffer, size_t count, ResourceStream* stream) {
  size_t got = 0;
  return ReadUpTo(position, buffer, count, stream, &got) && got == count;
}

bool WriteAt(int64_t position, const void* buffer, size_t count, ResourceStream* stream) {
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  // The write may make the file longer, so GetFileLength has to ask again.
  stream->length = -1;
  stream->windowStart = -1;  // the window may hold what this replaces
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        pwrite(stream->fd, static_cast<const char*>(buffer) + done, count - done, stream->position);
    if (n < 0 && errno == EINTR) continue;
    // Part of the data may already be in the file at this point, with the position just after it.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    stream->position += n;
  }
  return true;
}

int64_t GetFileLength(ResourceStream* stream) {
  if (!stream) return -1;
  // The length is asked from the system once and kept until WriteAt clears it.
  if (stream->length >= 0) return stream->length;
  struct stat info;
  if (fstat(stream->fd, &info) != 0) return -1;
  stream->length = info.st_size;
  return stream->length;
}

void CloseResourceStream(OpenResourceFile* file) {
  if (file->stream) {
    CloseStream(file->stream);
    // Cleared so that a second close does nothing and ReopenResourceStream knows it must open the
    // file.
    file->stream = nullptr;
  }
}

bool ReopenResourceStream(OpenResourceFile* file, bool forWriting) {
  // A stream that is already open is used as it is, whatever forWriting says; a caller that must
  // write has to close a read-only one first.
  if (file->stream) return true;
  std::string path = std::string(file->folderPath) + file->fileName;
  file->stream = OpenResourceStreamAt(path.c_str(), forWriting ? "rb+" : "rb");
  return file->stream != nullptr;
}

// Shortens the extension to three characters: in "data.rsrc" the dot is at 4, so the zero goes to
// 8 and leaves "data.rsr". Shorter extensions and those starting with '#' stay whole. The out
// buffer needs up to 1023 bytes.
bool CutResourceFileName(const char* name, char* out) {
  size_t length = std::strlen(name);
  if (length > 1022) return false;
  std::memcpy(out, name, length + 1);
  for (size_t i = length; i-- > 0;) {
    char c = out[i];
    // Stops at the last separator, so a dot in a folder name is not taken for an extension.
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
  // Handed back before the file is opened, so the caller gets the shortened name even if the open
  // fails.
  if (nameOut) std::strcpy(nameOut, cut);
  return OpenResourceStreamAt(cut, mode);
}
