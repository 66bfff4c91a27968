// picture-svg IN OUT.svg [WxH]: a picture file (512-byte header) or a bare
// picture converted to an SVG document of one page, of the frame's size or
// of the size given.
#include <cstdio>

#include "toolbox/graphics/svg.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/picture_files.h"

int PictureSvgCommand(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: korvalin-toolbox picture-svg IN OUT.svg [WxH]\n");
    return 2;
  }
  int width = 0, height = 0;
  if (argc == 3 && !ParsePictureSize(argv[2], &width, &height)) {
    std::fprintf(stderr, "korvalin-toolbox picture-svg: bad size \"%s\" (WxH)\n", argv[2]);
    return 2;
  }
  PrepareGraphicsForPictures();
  PicHandle pic = ReadPictureArgument(argv[0]);
  if (!pic) {
    std::fprintf(stderr, "korvalin-toolbox picture-svg: %s: not a readable picture\n", argv[0]);
    return 1;
  }
  if (argc == 2) {
    Rect frame;
    GetPictFrame(pic, &frame);
    width = int32_t(frame.right) - frame.left;
    height = int32_t(frame.bottom) - frame.top;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "korvalin-toolbox picture-svg: %s: frame of %d x %d\n", argv[0], width, height);
    DisposeHandle(pic);
    return 1;
  }
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  ConvertPictureToSVG(pic, float(width), float(height));
  DisposeHandle(pic);
  RectF strip = GetSVGPageStrip();
  SVGPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "version=\"1.1\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">",
            int(strip.right), int(strip.bottom), int(strip.right), int(strip.bottom));
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  bool written = output != nullptr && *output != nullptr &&
                 WriteFileAtomically(argv[1], 0, *output, size_t(GetHandleSize(output)));
  if (output) DisposeHandleGuarded(output);
  if (!written) {
    std::fprintf(stderr, "korvalin-toolbox picture-svg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
