#include "tools/korvalin_toolbox/hand_theme.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

constexpr const char* kHandSetup =
    "# A theme drawn by hand in the Mac look.\n"
    "VERSION english 1.0\n"
    "COMMENT english Drawn by hand\n"
    "DRAWBYHAND 1\n"
    "ALLOWUNDERMOUSE 1\n";

constexpr int16_t kSide = 16;
constexpr int kImageTypes = 4, kActivities = 4;

struct Colour {
  uint8_t red, green, blue;
};
// Close when modified, close, minimise, zoom.
constexpr Colour kTypeColours[kImageTypes] = {{0xB0, 0x2A, 0x25}, {0xE0, 0x44, 0x3E}, {0xDE, 0xA1, 0x23}, {0x1A, 0xAB, 0x29}};
constexpr Colour kInactive = {0xC8, 0xC8, 0xC8};

uint8_t Scale(uint8_t c, float f) { return uint8_t(std::clamp(float(c) * f, 0.0f, 255.0f)); }

// A round button: the activity's colour, darker when pressed, with a dark
// centre under the mouse and when modified.
GWorldPtr DrawWidget(int type, int activity) {
  const Rect r = {0, 0, kSide, kSide};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
  int32_t rowBytes = 0, alphaRowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, &alpha, &alphaRowBytes, nullptr);
  if (!pixels || !alpha) return world;
  Colour c = activity == 0 ? kInactive : kTypeColours[type];
  if (activity == 3) c = Colour{Scale(c.red, 0.7f), Scale(c.green, 0.7f), Scale(c.blue, 0.7f)};
  const bool centre = activity == 2 || type == 0;
  const float middle = (kSide - 1) / 2.0f, radius = kSide / 2.0f - 1;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float d = std::hypot(float(x) - middle, float(y) - middle);
      const float cover = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
      const float shade = centre && d < 2.5f ? 0.45f : 1.0f - 0.15f * d / radius;
      uint8_t* p = pixels + y * rowBytes + x * 3;
      p[0] = Scale(c.blue, shade);
      p[1] = Scale(c.green, shade);
      p[2] = Scale(c.red, shade);
      alpha[y * alphaRowBytes + x] = uint8_t(cover * 255);
    }
  }
  return world;
}

bool WriteWidget(const std::string& path, int type, int activity) {
  GWorldPtr world = DrawWidget(type, activity);
  if (!world) return false;
  Handle png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
  DisposeGWorld(world);
  if (!png) return false;
  const bool ok = WriteHandleToFile(path.c_str(), png);
  DisposeHandle(png);
  return ok;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

int GenerateHandTheme(const char* folder) {
  const std::string dir = folder;
  if (Exists(dir + "/Setup.txt")) {
    std::fprintf(stderr, "theme gen: %s/Setup.txt exists; give a new or empty folder\n", folder);
    return 1;
  }
  if (!Exists(dir) && mkdir(folder, 0755) != 0) {
    std::fprintf(stderr, "theme gen: the folder %s cannot be made\n", folder);
    return 1;
  }
  for (int type = 0; type < kImageTypes; ++type) {
    for (int activity = 0; activity < kActivities; ++activity) {
      char name[64];
      std::snprintf(name, sizeof name, "BTNx62-type%d-active%d.png", type, activity);
      if (!WriteWidget(dir + '/' + name, type, activity)) {
        std::fprintf(stderr, "theme gen: %s/%s cannot be written\n", folder, name);
        return 1;
      }
      std::printf("%s %dx%d\n", name, kSide, kSide);
    }
  }
  FILE* setup = std::fopen((dir + "/Setup.txt").c_str(), "w");
  const bool written = setup && std::fputs(kHandSetup, setup) >= 0;
  if ((setup && std::fclose(setup) != 0) || !written) {
    std::fprintf(stderr, "theme gen: the theme cannot be written into %s\n", folder);
    return 1;
  }
  return 0;
}
