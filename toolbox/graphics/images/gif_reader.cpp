// GIF data through libgif: the first image of the file, read from memory
// row by row (interlaced rows put back in order), its colours from the
// local or global colour table and its transparent colour from the
// graphics control block that precedes it. Later images of an animation
// are not read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "toolbox/core/log.h"
#include "toolbox/graphics/images/image_decoders.h"
#include "toolbox/graphics/offscreen.h"

namespace {

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  MemoryInput* input = static_cast<MemoryInput*>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = input->size - input->position;
  if (n > size_t(length)) n = size_t(length);
  std::memcpy(buffer, input->data + input->position, n);
  input->position += n;
  return int(n);
}

struct GIFCloser {
  GifFileType* gif;
  ~GIFCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

bool Fail(const char* why) {
  LogPrintf(1, "GIF image not read: %s", why);
  return false;
}

bool FailWith(int error) { return Fail(GifErrorString(error) ? GifErrorString(error) : "unknown error"); }

// Skips the records before the first image, keeping the transparent colour
// of the last graphics control block; false at the end of the file.
bool FindFirstImage(GifFileType* gif, int* transparentIndex) {
  *transparentIndex = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return FailWith(gif->Error);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) == GIF_ERROR) return FailWith(gif->Error);
        return true;
      case EXTENSION_RECORD_TYPE: {
        int code;
        GifByteType* block;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return FailWith(gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
          GraphicsControlBlock control;
          // A malformed block is ignored, as if it were absent.
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            *transparentIndex = control.TransparentColor;
        }
        while (block)
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return FailWith(gif->Error);
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return Fail("the file holds no image");
      default:
        return Fail("unknown record");
    }
  }
}

// The image's rows in the order the file stores them: all rows, or for an
// interlaced image every 8th from 0, every 8th from 4, every 4th from 2,
// then every 2nd from 1.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> order;
  order.reserve(size_t(height));
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

}  // namespace

GWorldPtr DecodeGIFData(const uint8_t* data, size_t size) {
  MemoryInput input{data, size, 0};
  int error = 0;
  GIFCloser file{DGifOpen(&input, ReadFromMemory, &error)};
  GifFileType* gif = file.gif;
  if (!gif) {
    FailWith(error);
    return nullptr;
  }
  int transparent;
  if (!FindFirstImage(gif, &transparent)) return nullptr;

  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colors || !colors->Colors || colors->ColorCount <= 0) {
    Fail("no colour table");
    return nullptr;
  }
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
    Fail("empty image");
    return nullptr;
  }
  // The logical screen, grown when the image is larger; the parts of the
  // image that lie past its edges are not drawn.
  const int64_t width = gif->SWidth > desc.Width ? gif->SWidth : desc.Width;
  const int64_t height = gif->SHeight > desc.Height ? gif->SHeight : desc.Height;
  if (width > 32767 || height > 32767) {
    Fail("image too large");
    return nullptr;
  }
  // An LZW code takes at least 3 bits and stands for at most 4096 pixels:
  // an image larger than what remains could give is refused before its
  // rows are allocated.
  const uint64_t pixelCount = uint64_t(desc.Width) * uint64_t(desc.Height);
  if (pixelCount > (uint64_t(size - input.position) * 8 / 3) * 4096) {
    Fail("image data too short for the image size");
    return nullptr;
  }

  std::vector<GifPixelType> indexes;
  try {
    indexes.resize(size_t(pixelCount));
  } catch (const std::bad_alloc&) {
    Fail("no memory for the image");
    return nullptr;
  }
  for (int32_t y : RowOrder(desc.Height, desc.Interlace))
    if (DGifGetLine(gif, &indexes[size_t(y) * size_t(desc.Width)], desc.Width) == GIF_ERROR) {
      FailWith(gif->Error);
      return nullptr;
    }

  uint8_t *pixels, *alpha;
  int32_t rowBytes;
  GWorldPtr world = NewDecodedWorld(uint32_t(width), uint32_t(height), &pixels, &rowBytes, &alpha);
  if (!world) {
    Fail("no memory for the image");
    return nullptr;
  }
  for (int64_t y = 0; y < height; ++y) std::memset(pixels + y * rowBytes, 0xFF, size_t(width) * 3);
  std::memset(alpha, 0, size_t(width) * size_t(height));
  const int32_t drawnWidth = int32_t(std::min<int64_t>(desc.Width, std::max<int64_t>(0, width - desc.Left)));
  const int32_t drawnHeight = int32_t(std::min<int64_t>(desc.Height, std::max<int64_t>(0, height - desc.Top)));
  for (int32_t y = 0; y < drawnHeight; ++y) {
    const GifPixelType* line = &indexes[size_t(y) * size_t(desc.Width)];
    uint8_t* row = pixels + (int64_t(desc.Top) + y) * rowBytes + int64_t(desc.Left) * 3;
    uint8_t* rowAlpha = alpha + (int64_t(desc.Top) + y) * width + desc.Left;
    for (int32_t x = 0; x < drawnWidth; ++x) {
      const int index = line[x];
      // Indexes past the colour table are left transparent like the others.
      if (index == transparent || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      row[3 * x] = c.Blue;
      row[3 * x + 1] = c.Green;
      row[3 * x + 2] = c.Red;
      rowAlpha[x] = 255;
    }
  }
  return world;
}
