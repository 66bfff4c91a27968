// Looking at what a port holds: pixels as 0xRRGGBB values, rows as text,
// whole ports as PPM files, and the PNG images the golden tests keep.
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
// Written to a temporary file beside `path`, then renamed over it.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);

// ---- PNG images ----

// Black and white: 1-bit grey, a pixel is black when the port's pixel is
// not white. Grey: 8-bit, the palette index of an 8-bit port, the mean of
// the components of a 24-bit one. RGB: 8 bits a component.
enum class PngFormat : uint8_t { kBlackWhite, kGrey, kRGB };

// Samples row by row, one byte each (grey: 1 a pixel, black and white
// given as 0 or 255; RGB: red, green, blue).
struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  PngFormat format = PngFormat::kGrey;
  std::vector<uint8_t> samples;
};
bool operator==(const PngImage& a, const PngImage& b);

// The whole device bitmap, frame included; empty (0 x 0) without pixels.
PngImage PortImage(GrafPtr port, PngFormat format);
// Unfiltered rows in one zlib stream; empty when the image is inconsistent.
std::vector<uint8_t> EncodePNG(const PngImage& image);
// Reads the three formats above (any row filter, no interlacing). Every
// chunk length and CRC is checked; on failure *error says what is wrong.
bool DecodePNG(const std::vector<uint8_t>& file, PngImage* image, std::string* error);
bool ReadPNGFile(const std::string& path, PngImage* image, std::string* error);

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
