// A whole file seen as read-only bytes. Large data files (the glyph base,
// the recognition filters) are mapped rather than copied: the pages come
// straight from the system's file cache, with nothing cleared or copied.
// A file that cannot be mapped (empty, a pipe, a refused mapping) is read
// into memory instead; the caller sees the same bytes either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class FileView {
 public:
  FileView() = default;
  ~FileView() { Close(); }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // The file from its first byte, whatever its stream position. False when
  // it cannot be read whole, or holds more than `limit` bytes; the view is
  // then empty.
  bool Open(FILE* file, uint64_t limit = UINT64_MAX);
  void Close();
  // The mapped pages wholly before byte `upTo` leave memory, for a reader
  // that has gone past them: read again, they come back from the file. A
  // file read into memory keeps its bytes.
  void LetGo(size_t upTo);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapped_ = nullptr;
  std::unique_ptr<uint8_t[]> copy_;
};
