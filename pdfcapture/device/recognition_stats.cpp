// The usage counters: documents converted, documents converted from the
// demos folder, pages converted; read once per run from the user-settings
// folder.
#include <cstdio>

#include "pdfcapture/device/recognition_stats.h"
#include "toolbox/core/program_folders.h"

namespace {

constexpr const char kStatsFile[] = "Stats_v2.0.txt";
constexpr const char kOldStatsFile[] = "Stats.txt";

bool gStatsRead = false;
RecognitionStats gStats{0, 0, 0};

// Whether the current folder is the demos folder; the application's demos
// folder is not known to the capture, so no document counts as a demo.
bool CurrentFolderIsDemos() { return false; }

long NotNegative(long value) { return value < 0 ? 0 : value; }

}  // namespace

RecognitionStats ReadRecognitionStats() {
  if (gStatsRead) return gStats;
  gStatsRead = true;
  if (FILE* file = OpenInLogFolder(kStatsFile, "rb")) {
    long documents = 0, demos = 0, pages = 0;
    if (std::fscanf(file, "%ld %ld %ld", &documents, &demos, &pages) == 3)
      gStats = {NotNegative(documents), NotNegative(demos), NotNegative(pages)};
    std::fclose(file);
  } else if (FILE* old = OpenInLogFolder(kOldStatsFile, "rb")) {
    long documents = 0, pages = 0;
    if (std::fscanf(old, "%ld %ld", &documents, &pages) == 2) gStats = {NotNegative(documents), 0, NotNegative(pages)};
    std::fclose(old);
  }
  return gStats;
}

void WriteRecognitionStats(long pageCount) {
  ReadRecognitionStats();
  gStats.documents += 1;
  if (CurrentFolderIsDemos()) gStats.demoDocuments += 1;
  if (pageCount > 0) gStats.pages += pageCount;
  FILE* file = OpenInLogFolder(kStatsFile, "wb");
  if (!file) return;
  std::fprintf(file, "%ld %ld %ld", gStats.documents, gStats.demoDocuments, gStats.pages);
  std::fclose(file);
}
