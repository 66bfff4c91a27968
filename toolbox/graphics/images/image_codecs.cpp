// Image formats the layer does not code itself, over libjpeg, libpng and
// libgif: offscreens encoded in memory by MIME type (JPEG, PNG), and PNG,
// JPEG, GIF and BMP data decoded into 24-bit offscreens with an alpha buffer.
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/graphics/images.h"
#include "toolbox/graphics/images/image_decoders.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// An offscreen's pixels and alpha as the encoders read them.
struct SourcePixels {
  const uint8_t* pixels;  // blue, green, red
  int32_t rowBytes;
  const uint8_t* alpha;  // null: none
  int32_t width, height;
};

bool GetSource(GWorldPtr world, SourcePixels* s) {
  if (!world) return false;
  Rect bounds;
  uint8_t *pixels = nullptr, *alpha = nullptr;
  GetGWorldBuffers(world, &bounds, &pixels, &s->rowBytes, nullptr, &alpha, nullptr, nullptr);
  s->pixels = pixels;
  s->alpha = alpha;
  s->width = int32_t(bounds.right) - bounds.left;
  s->height = int32_t(bounds.bottom) - bounds.top;
  return pixels && s->width > 0 && s->height > 0 && s->rowBytes >= s->width * 3;
}

Handle HandleFromBytes(const void* bytes, size_t size) {
  if (size > size_t(INT32_MAX)) return nullptr;
  Handle h = NewHandleGuarded(Size(size));
  if (h && size) std::memcpy(*h, bytes, size);
  return h;
}

// ---- JPEG ----

struct JPEGError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JPEGErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
}

void JPEGSilence(j_common_ptr, int) {}

// Colour depth 32 keeps nothing more in a JPEG: the format has no alpha.
Handle EncodeJPEG(const SourcePixels& s, int32_t quality) {
  jpeg_compress_struct info{};
  JPEGError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JPEGErrorExit;
  // Held in memory (their addresses go to libjpeg), so valid after a jump.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return nullptr;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(s.width);
  info.image_height = JDIMENSION(s.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 0 ? 0 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(s.pixels + int64_t(info.next_scanline) * s.rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Handle h = HandleFromBytes(buffer, size);
  std::free(buffer);
  return h;
}

// ---- PNG ----

Handle EncodePNG(const SourcePixels& s, int32_t /*quality*/) {
  const bool alpha = s.alpha != nullptr;
  const int32_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> rows;
  try {
    rows.resize(size_t(s.width) * channels * size_t(s.height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      const uint8_t* p = s.pixels + int64_t(y) * s.rowBytes + int64_t(x) * 3;
      uint8_t* q = &rows[(size_t(y) * s.width + x) * channels];
      std::memcpy(q, p, 3);
      if (alpha) q[3] = s.alpha[int64_t(y) * s.width + x];
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(s.width);
  image.height = png_uint_32(s.height);
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  if (size > png_alloc_size_t(INT32_MAX)) return nullptr;
  Handle h = NewHandleGuarded(Size(size));
  if (!h) return nullptr;
  if (!png_image_write_to_memory(&image, *h, &size, 0, rows.data(), 0, nullptr)) {
    png_image_free(&image);
    DisposeHandleGuarded(h);
    return nullptr;
  }
  SetHandleSizeGuarded(h, Size(size));
  return h;
}

GWorldPtr DecodePNGData(const uint8_t* data, size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  image.format = PNG_FORMAT_BGRA;
  uint8_t *pixels, *alpha;
  int32_t rowBytes;
  GWorldPtr world = NewDecodedWorld(image.width, image.height, &pixels, &rowBytes, &alpha);
  std::vector<uint8_t> bgra;
  bool ok = world != nullptr;
  if (ok) {
    try {
      bgra.resize(size_t(image.width) * image.height * 4);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // Transparent pixels are composed over nothing: their colour is kept.
  ok = ok && png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr);
  png_image_free(&image);
  if (!ok) {
    DisposeGWorld(world);
    return nullptr;
  }
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &bgra[(size_t(y) * image.width + x) * 4];
      std::memcpy(pixels + int64_t(y) * rowBytes + int64_t(x) * 3, p, 3);
      alpha[size_t(y) * image.width + x] = p[3];
    }
  return world;
}

GWorldPtr DecodeJPEGData(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info{};
  JPEGError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JPEGErrorExit;
  error.manager.emit_message = JPEGSilence;
  GWorldPtr volatile world = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    DisposeGWorld(world);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  uint8_t *pixels, *alpha;
  int32_t rowBytes;
  world = NewDecodedWorld(info.image_width, info.image_height, &pixels, &rowBytes, &alpha);
  if (!world) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || info.output_width != info.image_width) {
    jpeg_destroy_decompress(&info);
    DisposeGWorld(world);
    return nullptr;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + int64_t(info.output_scanline) * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::memset(alpha, 255, size_t(info.image_width) * info.image_height);
  return world;
}

// BMP through the layer's own reader, drawn into an opaque offscreen.
GWorldPtr DecodeBMPData(Handle h) {
  Rect r;
  if (!GetBMPSize(h, &r)) return nullptr;
  uint8_t *pixels, *alpha;
  int32_t rowBytes;
  GWorldPtr world =
      NewDecodedWorld(uint32_t(r.right), uint32_t(r.bottom), &pixels, &rowBytes, &alpha);
  if (!world) return nullptr;
  GrafPtr previous = GetPort();
  SetPort(world);
  char text[kBMPTextSize];
  bool ok = ReadBMP(h, &r, text);
  SetPort(previous);
  if (!ok) {
    DisposeGWorld(world);
    return nullptr;
  }
  std::memset(alpha, 255, size_t(r.right) * size_t(r.bottom));
  return world;
}

// Table: varies by kind (the image format asked for).
struct ImageEncoder {
  const char* mimeType;
  Handle (*encode)(const SourcePixels& s, int32_t quality);
};
constexpr ImageEncoder kImageEncoders[] = {
    {"image/jpeg", EncodeJPEG},
    {"image/png", EncodePNG},
};

const ImageEncoder* FindImageEncoder(const std::string& mimeType) {
  for (const ImageEncoder& encoder : kImageEncoders)
    if (mimeType == encoder.mimeType) return &encoder;
  return nullptr;
}

}  // namespace

GWorldPtr NewDecodedWorld(uint32_t width, uint32_t height, uint8_t** pixels, int32_t* rowBytes,
                          uint8_t** alpha) {
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
  if (uint64_t(width) * height * 4 > uint64_t(INT32_MAX)) return nullptr;
  Rect r{0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = NewAlphaGWorld(&r);
  *pixels = *alpha = nullptr;
  if (world) GetGWorldBuffers(world, nullptr, pixels, rowBytes, nullptr, alpha, nullptr, nullptr);
  if (!*pixels || !*alpha || *rowBytes < int32_t(width) * 3) {
    DisposeGWorld(world);
    return nullptr;
  }
  return world;
}

Handle EncodeGWorldImage(const char* type, GWorldPtr world, int16_t qualityStep) {
  if (!type) return nullptr;
  std::string mimeType =
      std::strcmp(type, "jpg") == 0 ? "image/jpeg" : std::string("image/") + type;
  const ImageEncoder* encoder = FindImageEncoder(mimeType);
  SourcePixels source{};
  if (!encoder || !GetSource(world, &source)) return nullptr;
  return encoder->encode(source, int32_t(qualityStep) * 50);
}

bool WriteGWorldImage(const char* type, GWorldPtr world, FILE* file) {
  if (!file) return false;
  Handle h = EncodeGWorldImage(type, world, 2);
  if (!h) return false;
  EnterMemoryLock();
  Size n = GetHandleSize(h);
  LeaveMemoryLock();
  bool ok = std::fwrite(*h, 1, size_t(n), file) == size_t(n);
  DisposeHandleGuarded(h);
  return ok;
}

GWorldPtr NewGWorldFromImageData(Handle h) {
  EnterMemoryLock();
  Size n = h ? GetHandleSize(h) : 0;
  LeaveMemoryLock();
  if (n < 4) return nullptr;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*h);
  if (n >= 8 && png_sig_cmp(data, 0, 8) == 0) return DecodePNGData(data, size_t(n));
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJPEGData(data, size_t(n));
  if (data[0] == 'B' && data[1] == 'M') return DecodeBMPData(h);
  if (std::memcmp(data, "GIF", 3) == 0) return DecodeGIFData(data, size_t(n));
  return nullptr;
}
