// Test support for the rasteriser and the outline walkers: a small offscreen
// made the current port, its pixels read back, the capture's error lines
// recorded, and GlyphOutline streams written by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/quickdraw.h"

namespace glyph_raster_test {

// The graphics services with a known palette (image masks are copied
// through the grey table of coverage offscreens).
inline void PrepareRasterGraphics() { PrepareGraphics(); }

// An offscreen of one depth made current, 8-bit cleared to 0 (no ink),
// 24-bit to white; the previous port comes back at the end.
class TestPort {
 public:
  TestPort(int16_t width, int16_t height, int16_t depth) : width_(width), height_(height) {
    PrepareRasterGraphics();
    saved_ = GetPort();
    world_ = depth == 8 ? NewBitMapGWorld(width, height) : NewGWorldAtScaleOne(width, height, 24);
    if (!world_) return;
    Rect bounds;
    base_ = GetPortPixMapInfo(world_, &bounds, &rowBytes_, &depth_);
    for (int y = 0; y < height; ++y)
      std::memset(base_ + y * rowBytes_, depth == 8 ? 0 : 255, size_t(rowBytes_));
    SetPort(world_);
  }
  ~TestPort() {
    SetPort(saved_);
    DisposeGWorld(world_);
  }
  bool ok() const { return world_ && base_ && (depth_ == 8 || depth_ == 24); }
  GWorldPtr world() const { return world_; }
  int16_t width() const { return width_; }
  int16_t height() const { return height_; }
  uint8_t* At(int x, int y) const { return base_ + y * rowBytes_ + x * (depth_ == 8 ? 1 : 3); }
  // 8-bit coverage; for 24-bit ports, 255 minus the green byte.
  int Ink(int x, int y) const { return depth_ == 8 ? *At(x, y) : 255 - At(x, y)[1]; }
  int InkedCount() const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += Ink(x, y) != 0;
    return n;
  }
  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) pixels.push_back(uint8_t(Ink(x, y)));
    return pixels;
  }

 private:
  int16_t width_, height_;
  GrafPtr saved_ = nullptr;
  GWorldPtr world_ = nullptr;
  uint8_t* base_ = nullptr;
  int32_t rowBytes_ = 0;
  int16_t depth_ = 0;
};

// Records the capture's error lines while alive.
class ErrorLines {
 public:
  ErrorLines() {
    saved_ = gCaptureFolders;
    Lines().clear();
    DiagnosticHooks::OnError() = Record;
    DiagnosticHooks::OnLetal() = Record;
  }
  ~ErrorLines() { gCaptureFolders = saved_; }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Contains(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void Record(const char* module, long, const char* text) {
    Lines().push_back(std::string(module) + ": " + text);
  }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

// A GlyphOutline stream written item by item; values in glyph units.
class OutlineBytes {
 public:
  static constexpr int64_t kLengthOfData = INT64_MIN;
  OutlineBytes& Op(uint8_t opcode, std::initializer_list<float> values = {}) {
    bytes_.push_back(opcode);
    for (float v : values) Value(v);
    return *this;
  }
  OutlineBytes& Op(uint8_t opcode, const std::vector<float>& values) {
    bytes_.push_back(opcode);
    for (float v : values) Value(v);
    return *this;
  }
  OutlineBytes& Mode(uint8_t opcode, uint8_t mode) {
    bytes_.push_back(opcode);
    bytes_.push_back(mode);
    return *this;
  }
  OutlineBytes& Hints(uint8_t opcode, std::initializer_list<float> values) {
    bytes_.push_back(opcode);
    bytes_.push_back(uint8_t(values.size()));
    for (float v : values) Value(v);
    return *this;
  }
  OutlineBytes& Image(int32_t width, int32_t height, uint8_t polarity,
                      const std::vector<uint8_t>& data, int64_t length = kLengthOfData) {
    uint8_t head[13];
    StoreOutlineNativeInteger(head, width);
    StoreOutlineNativeInteger(head + 4, height);
    head[8] = polarity;
    StoreOutlineNativeInteger(head + 9,
                              int32_t(length == kLengthOfData ? int64_t(data.size()) : length));
    bytes_.push_back(GlyphOp::IMAGE);
    bytes_.insert(bytes_.end(), head, head + 13);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  OutlineBytes& Raw(uint8_t byte) {
    bytes_.push_back(byte);
    return *this;
  }
  OutlineBytes& End() { return Raw(GlyphOp::END); }
  // A closed rectangle path from the pen (relative moves, y up).
  OutlineBytes& Rectangle(float dx, float dy, float width, float height, bool clockwise = true) {
    Op(GlyphOp::RMOVETO, {dx, dy});
    if (clockwise) {
      Op(GlyphOp::RLINETO, {width, 0}).Op(GlyphOp::RLINETO, {0, height});
      Op(GlyphOp::RLINETO, {-width, 0});
    } else {
      Op(GlyphOp::RLINETO, {0, height}).Op(GlyphOp::RLINETO, {width, 0});
      Op(GlyphOp::RLINETO, {0, -height});
    }
    return *this;
  }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void Value(float v) {
    uint8_t b[4];
    StoreOutlineValue(b, OutlineValueFromFloat(v));
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace glyph_raster_test
