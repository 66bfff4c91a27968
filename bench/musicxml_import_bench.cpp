// Imports one MusicXML or MXL file RUNS times in this process, each time
// into a new document, and prints the median seconds of one import (for an
// MXL file the unpacking included), as musicxml_import.sh compares it.
//   musicxml_import_bench FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/fonts.h"

namespace {

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
}

Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: musicxml_import_bench FILE [RUNS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  static const UserInterfaceOps kConsole = [] {
    UserInterfaceOps ops = HeadlessUserInterface();
    ops.ShowAlert = [](const char* text) { std::fprintf(stderr, "musicxml_import_bench: %s\n", text); };
    return ops;
  }();
  SetUserInterface(&kConsole);
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  const bool packed = EndsWith(path, ".mxl");
  std::string bytes;
  if (!packed) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "musicxml_import_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    MusicDocument document{};
    Handle source = packed ? nullptr : HandleOf(bytes);
    const auto start = std::chrono::steady_clock::now();
    if (packed) source = OpenMXLContainer(path.c_str());
    const bool done = source && ImportMusicXML(&document, source, 0, 0);
    const auto end = std::chrono::steady_clock::now();
    if (source) DisposeHandle(source);
    FreeMusicDocument(&document);
    if (!done) {
      std::fprintf(stderr, "musicxml_import_bench: %s does not import\n", path.c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(end - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f\n", seconds[seconds.size() / 2]);
  return 0;
}
