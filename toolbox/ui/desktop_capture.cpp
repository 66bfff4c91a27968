// The frame's client area as the user sees it, every window composed,
// written as a PNG file.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/core/file_beside.h"
#include "toolbox/ui/native_windows.h"

bool SaveDesktopPNG(const char* path, std::string* error) {
  int32_t width = 0, height = 0;
  uint32_t* pixels = nullptr;
  if (!CaptureDesktop(&width, &height, &pixels)) {
    *error = "there is no frame window to capture";
    return false;
  }
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    rgb[i * 3] = uint8_t(pixels[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(pixels[i]);
  }
  FreeCapturedDesktop(pixels);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  struct Bytes {
    const std::vector<uint8_t>* data;
    size_t size;
  } out{&bytes, size};
  auto writer = [](const char* where, void* data) {
    const Bytes* b = static_cast<const Bytes*>(data);
    FILE* file = std::fopen(where, "wb");
    if (!file) return false;
    const bool written = std::fwrite(b->data->data(), 1, b->size, file) == b->size;
    return std::fclose(file) == 0 && written;
  };
  if (!WriteFileBeside(path, writer, &out)) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}
