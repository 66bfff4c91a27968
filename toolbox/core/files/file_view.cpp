#include "toolbox/core/file_view.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "toolbox/core/block_pages.h"

namespace {

// Reads what a stream holds from its start (a pipe from where it stands),
// for files the system will not map; false on a read error or past the limit.
bool ReadStream(FILE* file, uint64_t limit, std::unique_ptr<uint8_t[]>* out, size_t* size) {
  if (std::fseek(file, 0, SEEK_SET) != 0 && errno != ESPIPE) return false;
  size_t capacity = 0, used = 0;
  std::unique_ptr<uint8_t[]> buffer;
  for (;;) {
    if (used == capacity) {
      const size_t grown = capacity ? capacity * 2 : 65536;
      std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[grown]);
      if (!bigger) return false;
      if (used) std::copy(buffer.get(), buffer.get() + used, bigger.get());
      buffer = std::move(bigger);
      capacity = grown;
    }
    const size_t got = std::fread(buffer.get() + used, 1, capacity - used, file);
    used += got;
    if (used > limit) return false;
    if (got == 0) break;
  }
  if (std::ferror(file)) return false;
  *out = std::move(buffer);
  *size = used;
  return true;
}

}  // namespace

bool FileView::Open(FILE* file, uint64_t limit) {
  Close();
  if (!file) return false;
  std::fflush(file);
  const int fd = fileno(file);
  struct stat facts {};
  if (fd >= 0 && fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
    const uint64_t length = static_cast<uint64_t>(facts.st_size);
    if (length > limit || length > SIZE_MAX) return false;
    // Populated at once: one call brings every page in, instead of one
    // fault per page as the reader walks the file.
    void* mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      mapped_ = mapped;
      data_ = static_cast<const uint8_t*>(mapped);
      size_ = static_cast<size_t>(length);
      return true;
    }
  }
  size_t size = 0;
  if (!ReadStream(file, limit, &copy_, &size)) {
    Close();
    return false;
  }
  data_ = copy_.get();
  size_ = size;
  return true;
}

void FileView::LetGo(size_t upTo) {
  if (mapped_) ReleasePages(mapped_, std::min(upTo, size_));
}

void FileView::Close() {
  if (mapped_) munmap(mapped_, size_);
  mapped_ = nullptr;
  copy_.reset();
  data_ = nullptr;
  size_ = 0;
}
