// Images and image masks of the output device. Sizes come from the PDF, so
// every buffer size is computed in size_t and checked against the
// allocation budget before anything is allocated.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <poppler/GfxState.h>
#include <poppler/Stream.h>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// Bytes of a one-bit image of that size; 0 when it is empty, too large for
// a handle, or beyond the budget.
size_t MaskByteSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  if (rowBytes > static_cast<size_t>(std::numeric_limits<Size>::max()) / static_cast<size_t>(height)) return 0;
  size_t total = rowBytes * static_cast<size_t>(height);
  return CaptureAllocationAllowed(total) ? total : 0;
}

size_t RgbByteSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  size_t limit = static_cast<size_t>(std::numeric_limits<Size>::max());
  size_t pixels = static_cast<size_t>(width);
  if (pixels > limit / 3 / static_cast<size_t>(height)) return 0;
  size_t total = pixels * static_cast<size_t>(height) * 3;
  return CaptureAllocationAllowed(total) ? total : 0;
}

struct BudgetBuffer {
  explicit BudgetBuffer(size_t size) : bytes(reinterpret_cast<uint8_t*>(NewPtrClearBudget(static_cast<Size>(size)))) {}
  ~BudgetBuffer() {
    if (bytes) DisposePtrBudget(bytes);
  }
  BudgetBuffer(const BudgetBuffer&) = delete;
  BudgetBuffer& operator=(const BudgetBuffer&) = delete;
  uint8_t* bytes;
};

// Reads the image's packed one-bit rows as the stream delivers them; a short
// stream leaves the rest of the buffer clear.
void ReadMaskBits(Stream* str, uint8_t* bits, size_t byteSize) {
  str->reset();
  for (size_t i = 0; i < byteSize; ++i) {
    int c = str->getChar();
    if (c == EOF) break;
    bits[i] = static_cast<uint8_t>(c);
  }
  str->close();
}

void ImageSizeRefused(int width, int height) {
  LogError("dumpoutputdev", __LINE__, "Image %d x %d too large, not recorded", width, height);
}

// The debug folder of images (path ending in '/'); null outside debug mode.
const char* DebugFolderPath() { return gCaptureHooks.DebugFolder("images"); }

// Reads a one-bit image of the stream and records it as a black-and-white
// image: a mask (isMask 1) or a plain one-bit image.
void RecordOneBitImage(GfxState* state, Stream* str, int width, int height, uint8_t isMask, uint8_t invert) {
  size_t byteSize = MaskByteSize(width, height);
  if (byteSize == 0) {
    ImageSizeRefused(width, height);
    return;
  }
  BudgetBuffer bits(byteSize);
  if (!bits.bytes) return;
  ReadMaskBits(str, bits.bytes, byteSize);
  RecordImage(width, height, 1, isMask, invert, bits.bytes, byteSize, state->getCTM());
}

}  // namespace

void DumpOutputDev::SaveJpegMask(Stream* str) {
  // Saving the encoded mask is a debugging aid: only with the image switch,
  // into the debug output, never beside the user's files.
  int number = jpegCounter_++;
  if (!DebugSwitchOn(kDebugImageBitmaps)) return;
  const char* folder = DebugFolderPath();
  if (!folder) return;
  char name[64];
  std::snprintf(name, sizeof(name), "Image-%03d.jpg", number);
  std::string path = std::string(folder) + name;
  FILE* file = OpenFileUtf8(path.c_str(), "wb");
  if (!file) {
    LogError("dumpoutputdev", __LINE__, "Couldn't open image file '%s'", path.c_str());
    return;
  }
  Stream* encoded = str->getNextStream();
  if (encoded) {
    encoded->reset();
    int c;
    while ((c = encoded->getChar()) != EOF) std::fputc(c, file);
    encoded->close();
  }
  std::fclose(file);
}

void DumpOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                  bool interpolate, bool inlineImg) {
  DumpPrintf("drawImageMask\n");
  if (str->getKind() == strDCT && !inlineImg) {
    SaveJpegMask(str);
    return;
  }
  RecordOneBitImage(state, str, width, height, 1, invert ? 1 : 0);
}

void DumpOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                              GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg) {
  int components = colorMap->getNumPixelComps();
  int bitsPerComponent = colorMap->getBits();
  DumpPrintf("drawImage\n");
  DumpPrintf("nbPixelComp %ld\n", static_cast<long>(components));
  DumpPrintf("bits %ld\n", static_cast<long>(bitsPerComponent));

  if (components == 1 && bitsPerComponent == 1) {
    unsigned char zero = 0;
    GfxGray grey;
    colorMap->getGray(&zero, &grey);
    uint8_t invert = ((static_cast<int64_t>(grey) * 255 + 0x8000) >> 16) != 0 ? 1 : 0;
    RecordOneBitImage(state, str, width, height, 0, invert);
    return;
  }

  size_t byteSize = RgbByteSize(width, height);
  if (byteSize == 0) {
    ImageSizeRefused(width, height);
    return;
  }
  BudgetBuffer rgb(byteSize);
  if (!rgb.bytes) return;
  ImageStream image(str, width, components, bitsPerComponent);
  image.reset();
  {
    uint8_t* out = rgb.bytes;
    for (int row = 0; row < height; ++row) {
      unsigned char* line = image.getLine();
      if (!line) break;
      for (int column = 0; column < width; ++column) {
        GfxRGB colour;
        colorMap->getRGB(line + static_cast<size_t>(column) * components, &colour);
        *out++ = colToByte(colour.r);
        *out++ = colToByte(colour.g);
        *out++ = colToByte(colour.b);
      }
    }
    image.close();
  }
  RecordImage(width, height, 0, 0, 0, rgb.bytes, byteSize, state->getCTM());
}

void DumpOutputDev::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                    GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                                    int maskHeight, bool maskInvert, bool maskInterpolate) {
  DumpPrintf("drawMaskedImage\n");
}
