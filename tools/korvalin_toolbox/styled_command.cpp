// styled: a styled text string read from a file and shown style by style
// and run by run, or rewritten in normal form, so that the byte format
// can be checked from outside.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/appearance/styled_text.h"
#include "toolbox/appearance/styled_text_edit.h"
#include "toolbox/core/startup.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/offscreen.h"
#include "tools/korvalin_toolbox/commands.h"

namespace {

// Style headers are small; a bigger file is not a text of a score.
constexpr long kMaxFileBytes = 16L * 1024 * 1024;

int Usage() {
  std::fprintf(stderr, "usage: korvalin-toolbox styled dump FILE | styled normalize FILE OUT\n");
  return 2;
}

// The file's string: its bytes up to the first zero byte.
bool ReadString(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "korvalin-toolbox styled: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (long(text->size() + got) > kMaxFileBytes) {
      std::fprintf(stderr, "korvalin-toolbox styled: %s is larger than %ld bytes\n", path, kMaxFileBytes);
      ok = false;
      break;
    }
    text->append(buffer, got);
  }
  if (ok && std::ferror(file)) {
    std::fprintf(stderr, "korvalin-toolbox styled: cannot read %s\n", path);
    ok = false;
  }
  std::fclose(file);
  text->resize(std::strlen(text->c_str()));
  return ok;
}

// The record of a styled string; false with a message for a bad header.
bool ReadStyles(const char* path, const std::string& text, StyleRecord** record) {
  *record = nullptr;
  if (text.empty() || text[0] != 0x01) return true;
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  *record = CvtTextDataToStyleHandle(copy.data());
  if (*record) return true;
  std::fprintf(stderr, "korvalin-toolbox styled: %s: wrong style structure\n", path);
  return false;
}

void PrepareFonts() {
  LoadUnicodeApi();
  InitQuickDrawGlobals();
  InstallOffscreenServices();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
}

int Dump(const char* path) {
  std::string text;
  if (!ReadString(path, &text)) return 1;
  PrepareFonts();
  StyledTextAtPoints points;
  StyleRecord* record = nullptr;
  if (!ReadStyles(path, text, &record)) return 1;
  int32_t plain = GetStyledTextPlainLength(text.c_str());
  std::printf("styles %d runs %d plain %d\n", record ? int(record->nStyles) : 0, record ? int(record->nRuns) : 0,
              int(plain));
  for (int32_t i = 0; record && i < record->nStyles; ++i) {
    const StyleEntry& s = record->styles[i];
    const char* name = LookUpFontName(s.font);
    std::printf("style %d font %s face %d size %g color %u %u %u\n", int(i), name ? name : "?", int(s.face),
                double(s.size), unsigned(s.color.red), unsigned(s.color.green), unsigned(s.color.blue));
  }
  for (int32_t i = 0; record && i < record->nRuns; ++i)
    std::printf("run %d start %d style %d\n", int(i), int(record->runs[i].start), int(record->runs[i].styleIndex));
  DisposeStyleRecord(record);
  return 0;
}

int Normalize(const char* path, const char* out) {
  std::string text;
  if (!ReadString(path, &text)) return 1;
  PrepareFonts();
  GWorldPtr port = NewGWorld(16, 16, 24);
  if (!port) {
    std::fprintf(stderr, "korvalin-toolbox styled: no memory for the measuring port\n");
    return 1;
  }
  SetPort(port);
  int result = 1;
  StyleRecord* record = nullptr;
  if (ReadStyles(path, text, &record)) {
    DisposeStyleRecord(record);
    const TextStyle plain = {0, 0, 12, RGBColor{0, 0, 0}};
    std::string normal = NormalizeStyledText(text.c_str(), &plain);
    FILE* file = std::fopen(out, "wb");
    if (!file) {
      std::fprintf(stderr, "korvalin-toolbox styled: cannot create %s: %s\n", out, std::strerror(errno));
    } else {
      bool written = std::fwrite(normal.data(), 1, normal.size(), file) == normal.size();
      if (std::fclose(file) != 0) written = false;
      if (written)
        result = 0;
      else
        std::fprintf(stderr, "korvalin-toolbox styled: cannot write %s\n", out);
    }
  }
  SetPort(nullptr);
  DisposeGWorld(port);
  return result;
}

}  // namespace

int StyledCommand(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[0], "dump") == 0) return Dump(argv[1]);
  if (argc == 3 && std::strcmp(argv[0], "normalize") == 0) return Normalize(argv[1], argv[2]);
  return Usage();
}
