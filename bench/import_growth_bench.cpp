// How the MusicXML import grows with the size of a score: each generated
// shape (generated_scores.h) is imported at a quarter of its size and at its
// size, RUNS times each in this process into a new document, and the median
// seconds of both are printed with their ratio. An import that grows
// linearly takes about 4 times as long at the full size; the last lines give
// each shape's ratio and the largest. WORD keeps the rows whose name holds
// it; DIVISOR divides every size (to profile a slow row). --write FOLDER
// writes each row's scores there as files instead (SHAPE-SIZE.xml), to time
// a whole process that opens one; a half size is written beside the quarter
// and the full, since two points cannot tell a linear cost from a growing
// one.
//   import_growth_bench [RUNS [WORD [DIVISOR]]]
//   import_growth_bench --write FOLDER
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/generated_scores.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/fonts.h"

namespace {

struct Row {
  const char* file;
  const char* name;
  GeneratedShape shape;
  int quarter;
  int full;
};

// The measures row stops at the model's bar limit: 7999 against 2000.
constexpr Row kRows[] = {
    {"parts", "2,000 parts", GeneratedShape::kParts, 500, 2000},
    {"chord", "20,000 notes as a chord", GeneratedShape::kChord, 5000, 20000},
    {"run", "20,000 notes as a run", GeneratedShape::kRun, 5000, 20000},
    {"measures", "7,999 one-note measures", GeneratedShape::kMeasures, 2000, 7999},
};

// Median seconds of one import, or a negative value when it fails.
double MedianImport(const std::string& xml, int runs) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    MusicDocument document{};
    Handle source = NewHandle(static_cast<Size>(xml.size()));
    if (!source) return -1;
    std::memcpy(*source, xml.data(), xml.size());
    const auto start = std::chrono::steady_clock::now();
    const bool done = ImportMusicXML(&document, source, 0, 0);
    const auto end = std::chrono::steady_clock::now();
    DisposeHandle(source);
    FreeMusicDocument(&document);
    if (!done) return -1;
    seconds.push_back(std::chrono::duration<double>(end - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// Writes every row's quarter, half and full score into the folder; 0 when all are written.
int WriteScores(const char* folder) {
  for (const Row& row : kRows) {
    for (int n : {row.quarter, row.full / 2, row.full}) {
      const std::string path = std::string(folder) + "/" + row.file + "-" + std::to_string(n) + ".xml";
      const std::string xml = GeneratedScore(row.shape, n);
      std::FILE* out = std::fopen(path.c_str(), "wb");
      bool written = out && std::fwrite(xml.data(), 1, xml.size(), out) == xml.size();
      if (out && std::fclose(out) != 0) written = false;
      if (!written) {
        std::fprintf(stderr, "import_growth_bench: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--write") == 0) {
    if (argc != 3) {
      std::fprintf(stderr, "usage: import_growth_bench --write FOLDER\n");
      return 2;
    }
    return WriteScores(argv[2]);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* word = argc > 2 ? argv[2] : "";
  const int divisor = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  static const UserInterfaceOps kConsole = [] {
    UserInterfaceOps ops = HeadlessUserInterface();
    ops.ShowAlert = [](const char* text) { std::fprintf(stderr, "import_growth_bench: %s\n", text); };
    return ops;
  }();
  SetUserInterface(&kConsole);
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);

  std::vector<double> ratios;
  std::vector<const char*> names;
  std::printf("%-26s %10s %10s %10s %10s %7s\n", "input", "quarter", "seconds", "full", "seconds", "ratio");
  for (const Row& row : kRows) {
    if (!std::strstr(row.name, word)) continue;
    const int small = row.quarter / divisor, large = row.full / divisor;
    const double quarter = MedianImport(GeneratedScore(row.shape, small), runs);
    const double full = MedianImport(GeneratedScore(row.shape, large), runs);
    if (quarter <= 0 || full <= 0) {
      std::fprintf(stderr, "import_growth_bench: %s does not import\n", row.name);
      return 1;
    }
    ratios.push_back(full / quarter);
    names.push_back(row.name);
    std::printf("%-26s %10d %10.4f %10d %10.4f %7.2f\n", row.name, small, quarter, large, full, full / quarter);
    std::fflush(stdout);
  }
  if (ratios.empty()) return 2;
  for (size_t i = 0; i < ratios.size(); ++i) std::printf("ratio %s %.2f\n", names[i], ratios[i]);
  std::printf("largest ratio %.2f\n", *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
