// picture IN OUT.png [WxH]: a picture file (with its 512-byte header) or a
// bare picture played into a white offscreen of its frame's size, or of
// the size given, and written as PNG.
#include <cstdio>
#include <cstring>

#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/picture_files.h"

namespace {

void Usage() { std::fprintf(stderr, "usage: korvalin-toolbox picture IN OUT.png [WxH]\n"); }

}  // namespace

int PictureCommand(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    Usage();
    return 2;
  }
  int width = 0, height = 0;
  if (argc == 3) {
    if (!ParsePictureSize(argv[2], &width, &height)) {
      std::fprintf(stderr, "korvalin-toolbox picture: bad size \"%s\" (WxH)\n", argv[2]);
      return 2;
    }
  }
  PrepareGraphicsForPictures();
  PicHandle pic = ReadPictureArgument(argv[0]);
  if (!pic) {
    std::fprintf(stderr, "korvalin-toolbox picture: %s: not a readable picture\n", argv[0]);
    return 1;
  }
  Rect frame;
  GetPictFrame(pic, &frame);
  if (argc == 2) {
    width = int32_t(frame.right) - frame.left;
    height = int32_t(frame.bottom) - frame.top;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "korvalin-toolbox picture: %s: frame of %d x %d\n", argv[0], width, height);
    DisposeHandle(pic);
    return 1;
  }
  GWorldPtr world = NewGWorldAtScaleOne(int16_t(width), int16_t(height), 24);
  if (!world) {
    std::fprintf(stderr, "korvalin-toolbox picture: no memory for %d x %d\n", width, height);
    DisposeHandle(pic);
    return 1;
  }
  SetPort(world);
  BackColor(whiteColor);
  Rect all{0, 0, int16_t(height), int16_t(width)};
  EraseRect(&all);
  DrawPicture(pic, &all);
  DisposeHandle(pic);
  FILE* out = std::fopen(argv[1], "wb");
  bool written = out && WriteGWorldPNG(world, out, nullptr, nullptr, nullptr, nullptr);
  if (out && std::fclose(out) != 0) written = false;
  DisposeGWorld(world);
  if (!written) {
    std::fprintf(stderr, "korvalin-toolbox picture: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
