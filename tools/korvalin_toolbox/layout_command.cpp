// layout: a UTF-8 text file laid out by the extended TextEdit in an
// offscreen port, one line of output per laid-out line, so that wrapping
// can be checked without a display.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/core/startup.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/offscreen.h"
#include "tools/korvalin_toolbox/commands.h"

namespace {

constexpr long kDefaultWidth = 200;
// Line starts are 32-bit and a text view holds far less; a bigger file is
// refused rather than laid out for minutes.
constexpr long kMaxFileBytes = 16L * 1024 * 1024;

int Usage() {
  std::fprintf(stderr, "usage: korvalin-toolbox %s\n", kToolboxCommands[0].usage);
  return 2;
}

// The whole file, or false with a message.
bool ReadWholeFile(const char* path, std::vector<char>* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "korvalin-toolbox layout: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (long(bytes->size() + got) > kMaxFileBytes) {
      std::fprintf(stderr, "korvalin-toolbox layout: %s is larger than %ld bytes\n", path, kMaxFileBytes);
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  if (ok && std::ferror(file)) {
    std::fprintf(stderr, "korvalin-toolbox layout: cannot read %s\n", path);
    ok = false;
  }
  std::fclose(file);
  return ok;
}

// The width of what a line shows: the blanks a wrap leaves at its end and
// its CR or LF take no room.
int32_t VisibleWidth(ExtendedTEHandle te, int32_t line, int32_t start, int32_t end) {
  const auto* text = reinterpret_cast<const uint8_t*>(*(*te)->hText);
  while (end > start && text[end - 1] <= ' ') --end;
  return Extended_TETextWidth(te, line, start, end - start, true);
}

}  // namespace

int LayoutCommand(int argc, char** argv) {
  long width = kDefaultWidth;
  bool noWrap = false, noCharWrap = false;
  const char* path = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      width = std::strtol(argv[++i], &end, 10);
      if (errno || !end || *end || end == argv[i] || width < 1 || width > 32000) {
        std::fprintf(stderr, "korvalin-toolbox layout: the width must be a whole number from 1 to 32000\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--nowrap") == 0) {
      noWrap = true;
    } else if (std::strcmp(argv[i], "--nocharwrap") == 0) {
      noCharWrap = true;
    } else if (argv[i][0] == '-' || path) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return Usage();
  std::vector<char> bytes;
  if (!ReadWholeFile(path, &bytes)) return 1;

  LoadUnicodeApi();
  InitQuickDrawGlobals();
  InstallOffscreenServices();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  GWorldPtr port = NewGWorld(16, 16, 24);
  if (!port) {
    std::fprintf(stderr, "korvalin-toolbox layout: no memory for the measuring port\n");
    return 1;
  }
  SetPort(port);
  TextSize(12);
  Rect box{0, 0, 32000, int16_t(width)};
  ExtendedTEHandle te = Extended_TENew(&box, &box);
  if (!te) {
    std::fprintf(stderr, "korvalin-toolbox layout: no memory for the text record\n");
    DisposeGWorld(port);
    return 1;
  }
  (*te)->noWrap = noWrap ? 1 : 0;
  (*te)->noCharWrap = noCharWrap ? 1 : 0;
  Extended_TESetText(bytes.data(), int32_t(bytes.size()), te);
  if ((*te)->teLength != int32_t(bytes.size())) {
    std::fprintf(stderr, "korvalin-toolbox layout: no memory for the text\n");
    Extended_TEDispose(te);
    DisposeGWorld(port);
    return 1;
  }
  const int32_t lines = (*te)->nLines;
  std::printf("lines %d height %d\n", int(lines), int(Extended_TEGetHeight(0, lines, te)));
  for (int32_t i = 0; i < lines; ++i) {
    int32_t start = (*te)->lineStarts[i], end = (*te)->lineStarts[i + 1];
    std::printf("line %d start %d width %d\n", int(i), int(start), int(VisibleWidth(te, i, start, end)));
  }
  Extended_TEDispose(te);
  DisposeGWorld(port);
  return 0;
}
