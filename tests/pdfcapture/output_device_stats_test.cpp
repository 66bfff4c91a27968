// The usage counters file, with the older two-counter file as a start.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "micro_pdf.h"
#include "pdfcapture/device/recognition_stats.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"

namespace output_device_stats_test {

// The counters are read once per run, so one test follows them through.
TEST(OutputDeviceStats, OlderFileStartsTheCountersAndTheNewFileIsWritten) {
  std::string folder = MakeTestFolder("korvalin-stats");
  ASSERT_FALSE(folder.empty());
  int32_t saved = gProgramFolders.userSettings;
  gProgramFolders.userSettings = FolderIDFromPath(folder.c_str());
  ASSERT_NE(gProgramFolders.userSettings, 0);
  ASSERT_TRUE(WriteBytes(folder + "Stats.txt", "12 340"));

  RecognitionStats stats = ReadRecognitionStats();
  EXPECT_EQ(stats.documents, 12);
  EXPECT_EQ(stats.demoDocuments, 0);
  EXPECT_EQ(stats.pages, 340);

  WriteRecognitionStats(5);
  std::ifstream in(folder + "Stats_v2.0.txt");
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "13 0 345");
  stats = ReadRecognitionStats();
  EXPECT_EQ(stats.documents, 13);
  EXPECT_EQ(stats.pages, 345);

  gProgramFolders.userSettings = saved;
  RemoveTestFolder(folder);
}

}  // namespace output_device_stats_test
