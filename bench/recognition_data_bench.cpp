// Times the reading of the recognition data that most conversions load:
// the trained filter files and the learned glyph base, a number of times.
//   recognition_data_bench [-n REPEATS] [-b GLYPHBASE] FILTER...
// Prints the processor time (the machine may be shared) of all rounds and
// per round, per file, and of its first round alone: in a fresh process
// that one, like a conversion, pays for every fresh page the records take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/glyph_base.h"

namespace {

double Seconds(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

void Report(const char* name, double seconds, int repeats) {
  std::printf("%-40s %8.3f s, %7.2f ms a round\n", name, seconds, 1000 * seconds / repeats);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 20;
  const char* base = nullptr;
  std::vector<const char*> filters;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
      repeats = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "-b") && i + 1 < argc) {
      base = argv[++i];
    } else {
      filters.push_back(argv[i]);
    }
  }
  if (repeats < 1 || (filters.empty() && !base)) {
    std::fprintf(stderr, "usage: recognition_data_bench [-n REPEATS] [-b GLYPHBASE] FILTER...\n");
    return 2;
  }
  for (const char* name : filters) {
    const std::clock_t start = std::clock();
    double first = 0;
    for (int round = 0; round < repeats; ++round) {
      OCRFilter* filter = LoadOCRFilter(name);
      if (!filter) {
        std::fprintf(stderr, "%s: cannot be read\n", name);
        return 1;
      }
      if (round == 0) first = Seconds(start);
      FreeOCRFilter(filter);
    }
    Report(name, Seconds(start), repeats);
    std::printf("%-40s %8.3f s, first round\n", "", first);
  }
  if (base) {
    const std::clock_t start = std::clock();
    for (int round = 0; round < repeats; ++round) {
      FILE* file = std::fopen(base, "rb");
      if (!file) {
        std::fprintf(stderr, "%s: cannot be opened\n", base);
        return 1;
      }
      ReadGlyphBaseFrom(file);
      std::fclose(file);
      ForgetGlyphBase();
    }
    Report(base, Seconds(start), repeats);
  }
  return 0;
}
