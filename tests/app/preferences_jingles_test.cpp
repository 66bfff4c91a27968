// The jingle list and the annotation drawing mode.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/preferences/annotation_drawing_mode.h"
#include "app/preferences/jingles.h"
#include "tests/app/preferences_test_support.h"
#include "tests/support/test_interface.h"

namespace preferences_jingles_test {

// Scans score files from a scratch install folder into the global gJingles list, plays entries by
// index and reads what was logged; a separate test swaps the annotation drawing routines.
// RecordLog puts a hook in ui_ that gathers the accepted log lines in Logged. The list is global,
// so TearDown frees it before the base fixture is torn down.
class Jingles : public PreferencesTest {
 protected:
  void TearDown() override {
    FreeJingleList();
    PreferencesTest::TearDown();
  }
  // The log lines of the jingles.
  static std::string& Logged() {
    // The hook's lambda captures nothing and so cannot reach the fixture; a static string can be
    // reached from both. It outlives a test, hence the clear in RecordLog.
    static std::string logged;
    return logged;
  }
  void RecordLog() {
    Logged().clear();
    ui_.ops.LogWindowLine = [](int level, const char* line) {
      std::string text;
      if (LogLineText(level, line, &text)) Logged() += text;
    };
  }
  TestInterface ui_;
};

TEST_F(Jingles, SeventyScoresListTheFirstSixtyFour) {
  std::string folder = home_.Install() + "/Jingles/";
  for (int i = 0; i < 70; ++i) ScratchHome::WriteFile(folder + "j" + std::to_string(i) + ".tlv", "x");
  ScratchHome::WriteFile(folder + "notes.txt", "x");
  ScanJingles();
  std::set<std::string> names;
  for (Handle slot : gJingles) {
    ASSERT_NE(slot, nullptr);
    names.insert(*slot);
  }
  EXPECT_EQ(names.size(), 64u);
  // With position 0, rfind looks at the start of the name only, so a listed notes.txt would fail
  // here.
  for (const std::string& name : names) EXPECT_EQ(name.rfind("j", 0), 0u) << name;  // no extension
  // TearDown frees once more, so freeing a list that is already empty must work.
  FreeJingleList();
  for (Handle slot : gJingles) EXPECT_EQ(slot, nullptr);
}

TEST_F(Jingles, AJingleThatCannotPlayIsLogged) {
  ScratchHome::WriteFile(home_.Install() + "/Jingles/fanfare.tlv", "not a score");
  ScanJingles();
  // Hooked after the scan, so that only lines from playing are compared.
  RecordLog();
  EXPECT_NE(PlayJingle(0), noErr);
  EXPECT_EQ(Logged(), "Can't play fanfare.tlv");
}

TEST_F(Jingles, IndexesOutsideTheListDoNothing) {
  // One jingle that cannot play: only its own index tries it.
  ScratchHome::WriteFile(home_.Install() + "/Jingles/fanfare.tlv", "not a score");
  ScanJingles();
  RecordLog();
  // 1 and 63 are slots within the list but empty, while the others lie outside it; both kinds
  // return noErr and log nothing.
  for (int index : {-1, 1, 63, 64, 1000}) EXPECT_EQ(PlayJingle(index), noErr) << index;
  EXPECT_EQ(Logged(), "");
}

// ---- The drawing mode ----

void ScreenBegin() {}
// The empty routines only serve to tell by address which table is in use.
void SvgBegin() {}

TEST(AnnotationDrawingMode, SvgIsBorrowedAndTheSavedRecordBringsTheScreenBack) {
  static AnnotationDrawingOps screen = {};
  static AnnotationDrawingOps svg = {};
  screen.Begin = ScreenBegin;
  svg.Begin = SvgBegin;
  const AnnotationDrawingOps* savedScreen = gScreenDrawingOps;
  const AnnotationDrawingOps* savedSvg = gSvgDrawingOps;
  gScreenDrawingOps = &screen;
  gSvgDrawingOps = &svg;

  SetAnnotationDrawingMode(kDrawScreenQuick);
  EXPECT_EQ(gAnnotationDrawing.mode, kDrawScreenQuick);
  // A copy by value keeps the mode and the routines together, so assigning it back undoes the
  // borrowing in one step.
  AnnotationDrawingBackEnd saved = gAnnotationDrawing;
  SetAnnotationDrawingMode(kDrawSvg);
  // SVG replaces the routines but leaves the mode as it was, so the mode alone does not tell which
  // routines are active.
  EXPECT_EQ(gAnnotationDrawing.mode, kDrawScreenQuick);
  EXPECT_EQ(gAnnotationDrawing.ops.Begin, SvgBegin);
  gAnnotationDrawing = saved;
  EXPECT_EQ(gAnnotationDrawing.ops.Begin, ScreenBegin);

  SetAnnotationDrawingMode(kDrawCore);  // keeps the routines
  EXPECT_EQ(gAnnotationDrawing.mode, kDrawCore);
  EXPECT_EQ(gAnnotationDrawing.ops.Begin, ScreenBegin);

  SetAnnotationDrawingMode(kDrawScreen);
  gScreenDrawingOps = savedScreen;
  gSvgDrawingOps = savedSvg;
}

}  // namespace preferences_jingles_test
