// Test support: pictures written opcode by opcode in any of the three
// variants (version 1, big-endian version 2, the layer's own little-endian
// variant), for the readers of pictures.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/pictures.h"

namespace pictbuild {

enum class Variant { kVersion1, kVersion2, kOwn };

struct PictBuilder {
  Variant variant;
  std::vector<uint8_t> bytes;

  // The header; with a source rectangle the version 2 forms get the
  // extended header of 72 dpi.
  PictBuilder(Variant v, Rect frame, const Rect* source = nullptr) : variant(v) {
    Word(0);
    RectOperand(frame);
    if (v == Variant::kVersion1) {
      Raw({0x11, 0x01});
      return;
    }
    Raw({0x00, 0x11});
    Raw(v == Variant::kOwn ? std::vector<uint8_t>{0xCA, 0xFE} : std::vector<uint8_t>{0x02, 0xFF});
    Raw({0x0C, 0x00});
    if (source != nullptr) {
      Word(int16_t(0xFFFE));
      Word(0);
      Long(72 << 16);
      Long(72 << 16);
      RectOperand(*source);
      Long(0);
    } else {
      for (int k = 0; k < 6; ++k) Long(k == 0 ? -1 : 0);
    }
  }

  bool little() const { return variant == Variant::kOwn; }
  void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Byte(uint8_t b) { bytes.push_back(b); }
  void Word(int32_t w) {
    uint8_t hi = uint8_t(uint32_t(w) >> 8), lo = uint8_t(w);
    Raw(little() ? std::vector<uint8_t>{lo, hi} : std::vector<uint8_t>{hi, lo});
  }
  void Long(int32_t l) {
    if (little()) {
      Word(l);
      Word(int32_t(uint32_t(l) >> 16));
    } else {
      Word(int32_t(uint32_t(l) >> 16));
      Word(l);
    }
  }
  void PointOperand(int16_t v, int16_t h) {
    Word(v);
    Word(h);
  }
  void RectOperand(const Rect& r) {
    Word(r.top);
    Word(r.left);
    Word(r.bottom);
    Word(r.right);
  }
  void Text(const char* text) {
    Byte(uint8_t(std::strlen(text)));
    Raw(std::vector<uint8_t>(text, text + std::strlen(text)));
  }
  // Opcodes are big-endian words at even offsets, or bytes in version 1.
  void Op(uint16_t op) {
    if (variant == Variant::kVersion1) {
      Byte(uint8_t(op));
      return;
    }
    if (bytes.size() & 1) Byte(0);
    Raw({uint8_t(op >> 8), uint8_t(op)});
  }
  void LongComment(int16_t kind, const std::vector<uint8_t>& data) {
    Op(opLongComment);
    Word(kind);
    Word(int32_t(data.size()));
    Raw(data);
  }
  // OpEndPic and the size word.
  std::vector<uint8_t> Finish() {
    Op(opEndPic);
    std::vector<uint8_t> out = bytes;
    uint16_t size = uint16_t(out.size());
    out[0] = little() ? uint8_t(size) : uint8_t(size >> 8);
    out[1] = little() ? uint8_t(size >> 8) : uint8_t(size);
    return out;
  }
};

inline PicHandle ToHandle(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandleGuarded(Size(bytes.size()));
  if (h != nullptr && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

inline std::vector<uint8_t> FromHandle(Handle h) {
  if (h == nullptr || *h == nullptr) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

}  // namespace pictbuild
