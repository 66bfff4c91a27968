// The one way binary readers read bytes: fields of explicit byte order from
// a buffer the reader does not own, never past its end.
//
// One failure convention: a read that does not fit returns 0 (or null),
// reads nothing, leaves the position where it was and marks the reader
// failed; the mark stays, so a reader checks ok() once after a run of
// fields. Counts read from a file are checked with Fits() before anything
// is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* bytes, size_t size) : bytes_(size ? bytes : nullptr), size_(bytes ? size : 0) {}

  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  size_t size() const { return size_; }
  size_t position() const { return position_; }
  size_t remaining() const { return size_ - position_; }
  const uint8_t* data() const { return bytes_; }

  // Moves to an absolute offset (the end itself is allowed).
  bool Seek(uint64_t offset) {
    if (offset > size_) return Failed();
    position_ = static_cast<size_t>(offset);
    return true;
  }
  bool Skip(uint64_t count) { return count <= remaining() ? Seek(position_ + count) : Failed(); }

  // True when `count` records of `width` bytes remain from the position;
  // fails the reader otherwise. The product cannot overflow.
  bool Fits(uint64_t count, uint64_t width) {
    if (width != 0 && count > remaining() / width) return Failed();
    return true;
  }

  // `count` bytes from the position, which moves past them; null when they
  // do not fit.
  const uint8_t* Take(uint64_t count) {
    if (count > remaining()) {
      Failed();
      return nullptr;
    }
    const uint8_t* p = bytes_ + position_;
    position_ += static_cast<size_t>(count);
    return p;
  }

  // A reader over `length` bytes from `offset` of this one (positions
  // relative to that start); a failed, empty reader when they do not fit.
  ByteReader Part(uint64_t offset, uint64_t length) {
    if (offset > size_ || length > size_ - offset) {
      Failed();
      ByteReader none;
      none.ok_ = false;
      return none;
    }
    return ByteReader(bytes_ + offset, static_cast<size_t>(length));
  }

  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }

  // Big-endian (most significant byte first) fields.
  uint16_t U16BE() { return static_cast<uint16_t>(UBE(2)); }
  int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
  uint32_t U24BE() { return UBE(3); }
  uint32_t U32BE() { return UBE(4); }
  int32_t I32BE() { return static_cast<int32_t>(U32BE()); }
  // An unsigned field of 1 to 4 bytes, most significant first.
  uint32_t UBE(int width) {
    const uint8_t* p = width >= 1 && width <= 4 ? Take(static_cast<uint64_t>(width)) : nullptr;
    if (!p) {
      Failed();
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | p[i];
    return value;
  }

  // Little-endian (least significant byte first) fields.
  uint16_t U16LE() { return static_cast<uint16_t>(ULE(2)); }
  int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
  uint32_t U32LE() { return ULE(4); }
  int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
  uint32_t ULE(int width) {
    const uint8_t* p = width >= 1 && width <= 4 ? Take(static_cast<uint64_t>(width)) : nullptr;
    if (!p) {
      Failed();
      return 0;
    }
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
  }

  // Fields at an absolute offset, leaving the position alone.
  uint8_t U8At(uint64_t offset) { return At(offset, &ByteReader::U8); }
  uint16_t U16BEAt(uint64_t offset) { return At(offset, &ByteReader::U16BE); }
  int16_t I16BEAt(uint64_t offset) { return At(offset, &ByteReader::I16BE); }
  uint32_t U32BEAt(uint64_t offset) { return At(offset, &ByteReader::U32BE); }
  uint16_t U16LEAt(uint64_t offset) { return At(offset, &ByteReader::U16LE); }
  uint32_t U32LEAt(uint64_t offset) { return At(offset, &ByteReader::U32LE); }

 private:
  bool Failed() {
    ok_ = false;
    return false;
  }
  template <typename T>
  T At(uint64_t offset, T (ByteReader::*read)()) {
    const size_t saved = position_;
    T value = Seek(offset) ? (this->*read)() : T{0};
    position_ = saved;
    return value;
  }

  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  bool ok_ = true;
};
