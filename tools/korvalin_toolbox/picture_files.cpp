// Picture files for the picture commands.
#include "tools/korvalin_toolbox/picture_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/graphics/fonts.h"

namespace {

// The picture of a bare picture file; null when it is not one.
PicHandle ReadBarePicture(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  PicHandle pic = nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long length = std::ftell(file);
    if (length >= 12 && length <= 0x7FFFFFF0 && std::fseek(file, 0, SEEK_SET) == 0) {
      pic = NewHandleClear(Size(length));
      if (pic && std::fread(*pic, 1, size_t(length), file) != size_t(length)) {
        DisposeHandle(pic);
        pic = nullptr;
      }
    }
  }
  std::fclose(file);
  PictInfo info;
  if (pic && GetPictInfo(pic, &info) != 0) {
    DisposeHandle(pic);
    pic = nullptr;
  }
  return pic;
}

bool WriteAll(int fd, const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, p, length);
    if (n <= 0) return false;
    p += n;
    length -= size_t(n);
  }
  return true;
}

}  // namespace

void PrepareGraphicsForPictures() {
  InitQuickDrawGlobals();
  InstallGraphicsServices();
  if (FontCount() == 0) BuildFontList(nullptr);
}

PicHandle ReadPictureArgument(const char* path) {
  PicHandle pic = ReadPICTFile(path);
  return pic ? pic : ReadBarePicture(path);
}

bool ParsePictureSize(const char* text, int* width, int* height) {
  char rest = 0;
  return std::sscanf(text, "%dx%d%c", width, height, &rest) == 2 && *width > 0 && *height > 0 &&
         *width <= 16384 && *height <= 16384;
}

bool WriteFileAtomically(const char* path, size_t header, const void* bytes, size_t length) {
  std::string pattern = std::string(path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  std::vector<char> zeros(header, 0);
  bool written = WriteAll(fd, zeros.data(), zeros.size()) && WriteAll(fd, bytes, length);
  if (close(fd) != 0) written = false;
  if (written && std::rename(name.data(), path) == 0) return true;
  unlink(name.data());
  return false;
}
