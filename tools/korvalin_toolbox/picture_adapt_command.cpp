// picture-adapt IN OUT.pict INDEX: the picture rewritten in the standard
// palette's colour INDEX (0 keeps its colours), written as a picture file
// behind a 512-byte zero header.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "toolbox/graphics/pictures.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/picture_files.h"

int PictureAdaptCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvalin-toolbox picture-adapt IN OUT.pict INDEX\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  long index = std::strtol(argv[2], &end, 10);
  if (errno != 0 || end == argv[2] || *end != 0 || index < -32768 || index > 32767) {
    std::fprintf(stderr, "korvalin-toolbox picture-adapt: bad colour index \"%s\"\n", argv[2]);
    return 2;
  }
  PrepareGraphicsForPictures();
  PicHandle pic = ReadPictureArgument(argv[0]);
  if (!pic) {
    std::fprintf(stderr, "korvalin-toolbox picture-adapt: %s: not a readable picture\n", argv[0]);
    return 1;
  }
  PicHandle adapted = AdaptePicture(pic, int16_t(index));
  DisposeHandle(pic);
  if (!adapted) {
    std::fprintf(stderr, "korvalin-toolbox picture-adapt: %s: the picture cannot be rewritten\n", argv[0]);
    return 1;
  }
  bool written = WriteFileAtomically(argv[1], 512, *adapted, size_t(GetHandleSize(adapted)));
  DisposeHandle(adapted);
  if (!written) {
    std::fprintf(stderr, "korvalin-toolbox picture-adapt: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
