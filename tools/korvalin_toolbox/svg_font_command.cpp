// svg-font FONT.ttf OUT.svg: the SVG font document of one TrueType file, as
// the SVG writer caches it.
#include <cstdio>

#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/svg.h"
#include "tools/korvalin_toolbox/commands.h"

int SvgFontCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvalin-toolbox svg-font FONT.ttf OUT.svg\n");
    return 2;
  }
  Handle h = NewHandle(0);
  if (h == nullptr) {
    std::fprintf(stderr, "svg-font: out of memory\n");
    return 1;
  }
  int16_t result = TrueTypeToSVGFont(argv[0], h);
  if (result != 0) {
    std::fprintf(stderr, "svg-font: %s does not convert (%d)\n", argv[0], result);
    DisposeHandle(h);
    return 1;
  }
  FILE* out = OpenFileUtf8(argv[1], "wb");
  Size size = GetHandleSize(h);
  bool written = out != nullptr && (size <= 0 || std::fwrite(*h, 1, size_t(size), out) == size_t(size));
  if (out != nullptr && std::fclose(out) != 0) written = false;
  DisposeHandle(h);
  if (!written) {
    std::fprintf(stderr, "svg-font: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
