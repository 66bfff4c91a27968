// Looking at what a port holds: pixels as 0xRRGGBB values, rows as text,
// and whole ports written as PPM (colour) or PBM (black and white) files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/graphics/quickdraw.h"

// 0xRRGGBB of the device pixel (x, y) of a 24-bit port counted from the
// bitmap's first byte, frame included (8-bit ports: the palette index); -1
// outside the bitmap or without pixels.
int32_t DevicePixel(GrafPtr port, int32_t x, int32_t y);

// One character per device pixel of row y, columns x0 .. x1 - 1: '#' for
// black, '.' for white, 'o' for anything else.
std::string DeviceRow(GrafPtr port, int32_t y, int32_t x0, int32_t x1);

// Binary PPM (P6) of the whole device bitmap; false when it cannot be written.
bool WritePortPPM(GrafPtr port, const std::string& path);
// Binary PBM (P4): a pixel is set when it is not white.
std::vector<uint8_t> PortToPBM(GrafPtr port);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);

// A fresh 24-bit offscreen, white, with a normal pen, made current.
GWorldPtr NewWhiteTestWorld(int16_t width, int16_t height);

// ---- Watching what a port records ----

struct RecordedOp {
  uint16_t opcode;
  std::vector<uint8_t> data;
};

// While alive, the port counts as recording and every opcode sent to the
// picture recorder is kept here instead (pen-moved marks left out).
class RecordingCapture {
 public:
  explicit RecordingCapture(GrafPtr port);
  ~RecordingCapture();
  const std::vector<RecordedOp>& ops() const { return ops_; }
  std::vector<uint16_t> opcodes() const;

 private:
  static void Capture(uint16_t opcode, const void* data, int32_t length);
  GrafPtr port_;
  PicHandle savedPicture_;
  Handle dummyPicture_;
  void (*savedHook_)(uint16_t, const void*, int32_t);
  std::vector<RecordedOp> ops_;
  static RecordingCapture* active_;
};
