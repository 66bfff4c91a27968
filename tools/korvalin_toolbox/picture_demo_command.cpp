// picture-demo OUT.pict: a recorded picture that holds every shape family
// (rectangles, rounded rectangles, ovals, arcs, polygons, regions, lines)
// and a line of Liberation Sans text, written as a picture file behind a
// 512-byte zero header.
#include <cstdio>
#include <cstring>

#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/picture_files.h"

namespace {

constexpr char kDemoText[] = "Korvalin pictures 1234";

void DrawDemo(int16_t font) {
  PenSize(3, 3);
  Rect r{20, 20, 80, 120};
  FrameRect(&r);
  r = Rect{20, 140, 80, 240};
  PaintRect(&r);
  r = Rect{100, 20, 160, 120};
  FrameRoundRect(&r, 24, 24);
  r = Rect{100, 140, 160, 240};
  PaintOval(&r);
  r = Rect{20, 260, 80, 380};
  FrameOval(&r);
  r = Rect{100, 260, 160, 320};
  PaintArc(&r, 0, 90);
  PolyHandle poly = OpenPoly();
  MoveTo(20, 240);
  LineTo(120, 240);
  LineTo(70, 180);
  LineTo(20, 240);
  ClosePoly();
  PaintPoly(poly);
  KillPoly(poly);
  RgnHandle rgn = NewRgn();
  r = Rect{180, 140, 240, 240};
  RectRgn(rgn, &r);
  PaintRgn(rgn);
  DisposeRgn(rgn);
  PenSize(2, 2);
  MoveTo(260, 180);
  LineTo(380, 240);
  MoveTo(260, 240);
  LineTo(380, 240);
  TextFont(font);
  TextSize(24);
  MoveTo(20, 285);
  DrawText(kDemoText, 0, int16_t(std::strlen(kDemoText)));
}

}  // namespace

int PictureDemoCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: korvalin-toolbox picture-demo OUT.pict\n");
    return 2;
  }
  PrepareGraphicsForPictures();
  bool saved = FontLookupNoDefault;
  FontLookupNoDefault = true;
  int32_t font = GetFontIdByName("Liberation Sans");
  FontLookupNoDefault = saved;
  if (font == -1) {
    std::fprintf(stderr, "korvalin-toolbox picture-demo: the font Liberation Sans is not installed\n");
    return 1;
  }
  Rect frame{0, 0, 300, 400};
  GWorldPtr world = NewGWorldAtScaleOne(400, 300, 24);
  if (!world) {
    std::fprintf(stderr, "korvalin-toolbox picture-demo: no memory for the drawing\n");
    return 1;
  }
  SetPort(world);
  // The picture's clip is its frame, not the port's unbounded one.
  ClipRect(&frame);
  PicHandle pic = OpenPicture(&frame);
  if (pic) {
    DrawDemo(int16_t(font));
    ClosePicture();
  }
  DisposeGWorld(world);
  bool written = pic && WriteFileAtomically(argv[0], 512, *pic, size_t(GetHandleSize(pic)));
  if (pic) DisposeHandle(pic);
  if (!written) {
    std::fprintf(stderr, "korvalin-toolbox picture-demo: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
