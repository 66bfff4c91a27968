// outline IN.txt OUT.png [--svg OUT.svg]: an outline of cubic segments, one
// a line (anchor, incoming control, outgoing control: six numbers in
// pixels), filled black on a white page reaching its right and bottom
// edges. The outline is recorded into a picture and the page is that
// picture played with its outlines, and converted to SVG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/outline_comments.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/svg.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/picture_files.h"

namespace {

constexpr size_t kMaxSegments = 100000;
constexpr float kMaxCoordinate = 16384.0f;

void Usage() { std::fprintf(stderr, "usage: korvalin-toolbox outline IN.txt OUT.png [--svg OUT.svg]\n"); }

// False with a message for a line that is not six finite numbers within
// the page, or too many lines.
bool ReadOutline(const char* path, std::vector<BezierPoint>* outline) {
  FILE* in = std::fopen(path, "r");
  if (!in) {
    std::fprintf(stderr, "korvalin-toolbox outline: cannot read %s\n", path);
    return false;
  }
  char line[512];
  int number = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, in)) {
    ++number;
    float v[6];
    char* at = line;
    int read = 0;
    for (; read < 6; ++read) {
      char* end = nullptr;
      v[read] = std::strtof(at, &end);
      if (end == at || !std::isfinite(v[read]) || std::fabs(v[read]) > kMaxCoordinate) break;
      at = end;
    }
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
    if (read == 0 && *at == '\0') continue;  // a blank line
    if (read < 6 || *at != '\0') {
      std::fprintf(stderr, "korvalin-toolbox outline: %s:%d: six numbers up to %g expected\n", path, number,
                   double(kMaxCoordinate));
      ok = false;
    } else if (outline->size() >= kMaxSegments) {
      std::fprintf(stderr, "korvalin-toolbox outline: %s: more than %zu segments\n", path, kMaxSegments);
      ok = false;
    } else {
      outline->push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    }
  }
  std::fclose(in);
  if (ok && outline->size() < 2) {
    std::fprintf(stderr, "korvalin-toolbox outline: %s: fewer than two segments\n", path);
    ok = false;
  }
  return ok;
}

}  // namespace

int OutlineCommand(int argc, char** argv) {
  const char* svgPath = nullptr;
  if (argc == 4 && std::strcmp(argv[2], "--svg") == 0) {
    svgPath = argv[3];
  } else if (argc != 2) {
    Usage();
    return 2;
  }
  std::vector<BezierPoint> outline;
  if (!ReadOutline(argv[0], &outline)) return 1;
  float right = 1, bottom = 1;
  for (const BezierPoint& s : outline)
    for (float x : {s.x, s.inX, s.outX}) right = std::fmax(right, x);
  for (const BezierPoint& s : outline)
    for (float y : {s.y, s.inY, s.outY}) bottom = std::fmax(bottom, y);
  const auto width = int16_t(std::ceil(right)), height = int16_t(std::ceil(bottom));

  PrepareGraphicsForPictures();
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  if (!world) {
    std::fprintf(stderr, "korvalin-toolbox outline: no memory for %d x %d\n", width, height);
    return 1;
  }
  SetPort(world);
  Rect page{0, 0, height, width};
  PicHandle pic = OpenPicture(&page);
  ForeColor(blackColor);
  DrawAntialiasedPath(outline.data(), int32_t(outline.size()), kOutlineFill, 1, 0, 0, 4.0f, 0.0f, true);
  ClosePicture();
  if (!pic) {
    std::fprintf(stderr, "korvalin-toolbox outline: the outline could not be recorded\n");
    DisposeGWorld(world);
    return 1;
  }
  BackColor(whiteColor);
  ForeColor(blackColor);
  EraseRect(&page);
  DrawPictureWithOutlines(pic, &page);
  FILE* out = std::fopen(argv[1], "wb");
  bool written = out && WriteGWorldPNG(world, out, nullptr, nullptr, nullptr, nullptr);
  if (out && std::fclose(out) != 0) written = false;
  DisposeGWorld(world);
  if (!written) {
    std::fprintf(stderr, "korvalin-toolbox outline: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    DisposeHandle(pic);
    return 1;
  }
  if (svgPath) {
    Handle output = NewHandleGuarded(0);
    BeginSVGOutput(output);
    ConvertPictureToSVG(pic, float(width), float(height));
    SVGPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "version=\"1.1\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">",
              int(width), int(height), int(width), int(height));
    SVGPrependLineToDefs();
    WriteSVGFontDefs();
    written = output != nullptr && *output != nullptr &&
              WriteFileAtomically(svgPath, 0, *output, size_t(GetHandleSize(output)));
    if (output) DisposeHandleGuarded(output);
    if (!written) {
      std::fprintf(stderr, "korvalin-toolbox outline: cannot write %s\n", svgPath);
      DisposeHandle(pic);
      return 1;
    }
  }
  DisposeHandle(pic);
  return 0;
}
