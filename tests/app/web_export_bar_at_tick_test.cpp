// The recognised bar a tick of the engine's score falls in: at a bar's
// start or inside it, through the map from engine bars to recognised bars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/webexport/recognised_web_export.h"
#include "audio/export/score_saving.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"
#include "pdfcapture/device/pdf_document.h"

namespace web_export_bar_at_tick_test {

TEST(WebExportBarAtTick, TicksToRecognisedBars) {
  InstallScoreFileRows();
  MusicDocument document{};
  const std::string score = std::string(KORVALIN_FIXTURES) + "/musicxml/Dichterliebe01.xml";
  ASSERT_TRUE(OpenPartitionFile(&document, score.c_str(), nullptr, "", 1, 0));
  ASSERT_NE(document.currentScore, nullptr);
  Partition s = document.currentScore;
  const int32_t bar2 = GetMesureStartTime(s, 1);
  const int32_t bar3 = GetMesureStartTime(s, 2);
  const int32_t bar4 = GetMesureStartTime(s, 3);
  const int32_t bar5 = GetMesureStartTime(s, 4);
  ASSERT_GT(bar2, 0);
  ASSERT_GT(bar3, bar2);

  // Recognised bar 1 is engine bar 0, recognised bar 2 engine bars 1 and 2
  // (a bar the engine split in two), recognised bar 3 engine bar 3; the
  // bars past the map are the engine's.
  PDFDocument pdf{};
  pdf.barMapCount = 3;
  pdf.barMap = NewHandle(4 * sizeof(int32_t));
  ASSERT_NE(pdf.barMap, nullptr);
  const int32_t map[4] = {0, 1, 3, 4};
  std::memcpy(*pdf.barMap, map, sizeof map);

  struct Case {
    const char* name;
    PDFDocument* window;
    int32_t tick;
    int32_t bar;
    int16_t atStart;
  };
  const Case cases[] = {
      {"first tick", nullptr, 0, 1, 1},
      {"start of engine bar 2", nullptr, bar2, 2, 1},
      {"inside engine bar 2", nullptr, bar2 + (bar3 - bar2) / 2, 2, 0},
      {"mapped: engine bar 2", &pdf, bar2, 2, 1},
      {"mapped: engine bar 3 is still bar 2", &pdf, bar3, 2, 1},
      {"mapped: engine bar 4", &pdf, bar4, 3, 1},
      {"past the map: engine bar 5", &pdf, bar5, 5, 1},
      {"mapped: inside engine bar 1", &pdf, bar2 / 2, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t bar = -1;
    EXPECT_EQ(BarAtTick(c.window, s, c.tick, &bar), c.atStart) << c.name;
    EXPECT_EQ(bar, c.bar) << c.name;
  }
  DisposeHandle(pdf.barMap);
  FreeMusicDocument(&document);
}

}  // namespace web_export_bar_at_tick_test
