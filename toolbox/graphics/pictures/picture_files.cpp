// Picture files (a 512-byte header, then the picture), the frame of any
// picture in machine order, and offscreens written out as PNG.
#include <cstdio>
#include <cstring>

#include "toolbox/core/files.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/pictures.h"

namespace {
// Loads a picture file into a new handle, reads a picture's frame without walking its opcodes, and
// writes an offscreen to an open file as PNG. ReadPICTFile hands over only pictures that
// GetPictInfo accepts, and the handle then belongs to the caller.
constexpr long kPictFileHeader = 512;
}  // namespace

PicHandle ReadPICTFile(const char* path) {
  if (!path) return nullptr;
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return nullptr;
  PicHandle pic = nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // A file of 512 bytes or less holds no picture; the upper limit keeps the size within a positive
  // 32-bit number.
  if (length > kPictFileHeader && length - kPictFileHeader <= 0x7FFFFFF0 &&
      std::fseek(file, kPictFileHeader, SEEK_SET) == 0) {
    size_t size = size_t(length - kPictFileHeader);
    EnterMemoryLock();
    pic = NewHandleClear(Size(size));
    LeaveMemoryLock();
    if (pic && std::fread(*pic, 1, size, file) != size) {
      DisposeHandle(pic);
      pic = nullptr;
    }
    PictInfo info;
    if (pic && GetPictInfo(pic, &info) != 0) {
      DisposeHandle(pic);
      pic = nullptr;
    }
  }
  std::fclose(file);
  return pic;
}

void GetPictFrame(PicHandle picture, Rect* frame) {
  if (!frame) return;
  *frame = Rect{0, 0, 0, 0};
  if (GetPictureLength(picture) < 14) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*picture);
  // These two bytes decide the byte order: 00 64 is 100 in a big-endian picture and 25600 in the
  // other kind.
  bool own = bytes[12] == 0xCA && bytes[13] == 0xFE;
  const uint8_t* f = bytes + kPicFrameOffset;
  auto word = [own](const uint8_t* at) {
    return own ? int16_t(at[0] | (at[1] << 8)) : int16_t((at[0] << 8) | at[1]);
  };
  frame->top = word(f);
  frame->left = word(f + 2);
  frame->bottom = word(f + 4);
  frame->right = word(f + 6);
}

bool WriteGWorldPNG(GWorldPtr world, FILE* file, const char* title, const char* author,
                    const char* description, const char* comment) {
  if (!world || !file) return false;
  Handle png = EncodePNGHandle(world, false, true, comment, title, author, description);
  if (!png) return false;
  size_t size = size_t(GetHandleSize(png));
  bool ok = std::fwrite(*png, 1, size, file) == size;
  // The encoded copy is freed whether or not the write succeeded; the file stays open for the
  // caller.
  DisposeHandle(png);
  return ok;
}
