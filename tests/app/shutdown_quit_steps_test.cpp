// The quit steps: every document closed and the lists and preferences
// saved, a refused close that keeps the program running with nothing saved
// after it, and the quit event that ends the process with exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences/recent_files.h"
#include "app/shell/application_startup.h"
#include "app/shell/document_window.h"
#include "app/shell/shutdown.h"
#include "tests/app/preferences_test_support.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"

namespace shutdown_quit_steps_test {

class QuitSteps : public PreferencesTest {
 protected:
  void TearDown() override {
    SetDocumentBeingRecognised(nullptr);
    for (DocumentWindowFrame* w = FindFirstDocumentWindow(); w; w = FindFirstDocumentWindow())
      CloseDocumentWindow(GetDocumentOfWindow(w));
    PreferencesTest::TearDown();
  }
  // Numbered visible document windows; the last opened is in front.
  std::vector<DocumentWindow*> OpenDocuments(int count) {
    std::vector<DocumentWindow*> docs;
    for (int n = 1; n <= count; ++n) {
      DocumentWindow* doc = NewDocumentWindow(false);
      EXPECT_NE(doc, nullptr);
      SetDocumentWindowFile(doc, "/scores/", ("score" + std::to_string(n) + ".pdf").c_str());
      doc->window->visible = true;
      docs.push_back(doc);
    }
    return docs;
  }
  static int OpenCount() {
    int count = 0;
    for (DocumentWindowFrame* w = FindFirstDocumentWindow(); w; w = NextDocumentWindow(w)) ++count;
    return count;
  }
  bool Saved(const char* name) const { return std::filesystem::exists(home_.Settings() + name); }
  int AutoLoadEntries() const {
    const std::string text = ScratchHome::ReadFile(home_.Settings() + kAutoLoadName);
    int count = 0;
    for (size_t at = text.find("File "); at != std::string::npos; at = text.find("File ", at + 1)) ++count;
    return count;
  }
};

TEST_F(QuitSteps, CloseEveryDocumentAndSaveTheListsAndPreferences) {
  OpenDocuments(3);
  EXPECT_TRUE(PrepareToQuit());
  EXPECT_EQ(OpenCount(), 0);
  // The auto-load list is written before the closes: it names all three.
  EXPECT_EQ(AutoLoadEntries(), 3);
  EXPECT_TRUE(Saved(kRecentFilesName));
  EXPECT_TRUE(Saved(kPreferencesFileName));
}

// A document being recognised refuses to close: the quit stops there, the
// documents behind it stay open and nothing after the closes is saved.
TEST_F(QuitSteps, ARefusedCloseKeepsTheRestOpenAndSavesNothingAfterIt) {
  const std::vector<DocumentWindow*> docs = OpenDocuments(3);
  SetDocumentBeingRecognised(docs[1]);
  EXPECT_FALSE(PrepareToQuit());
  EXPECT_EQ(OpenCount(), 2);  // the front one closed, then the refusal
  EXPECT_EQ(AutoLoadEntries(), 3);
  EXPECT_FALSE(Saved(kRecentFilesName));
  EXPECT_FALSE(Saved(kPreferencesFileName));

  // The quit event takes the same steps and leaves the program running.
  EXPECT_EQ(HandleQuitEvent(nullptr, nullptr, 0), kQuitCancelled);
  EXPECT_EQ(OpenCount(), 2);
  EXPECT_EQ(AutoLoadEntries(), 2);
}

TEST_F(QuitSteps, CloseAllDocumentsWithoutWindowsAgrees) { EXPECT_TRUE(CloseAllDocuments()); }

TEST_F(QuitSteps, QuitEventSavesThenEndsTheProcessWithZero) {
  OpenDocuments(2);
  EXPECT_EXIT(
      {
        HandleQuitEvent(nullptr, nullptr, 0);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(QuitSteps, SystemCloseRequestGoesThroughTheQuitSteps) {
  const WindowLayerHooks savedLayer = gWindowLayerHooks;
  const DocumentHandler savedOpen = gOpenDocumentsHandler;
  const DocumentHandler savedPrint = gPrintDocumentsHandler;
  InstallApplicationHandlers(true);
  SetDocumentBeingRecognised(OpenDocuments(1)[0]);
  EXPECT_FALSE(gWindowLayerHooks.PrepareToQuit());
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(AutoLoadEntries(), 1);
  gWindowLayerHooks = savedLayer;
  gOpenDocumentsHandler = savedOpen;
  gPrintDocumentsHandler = savedPrint;
}

}  // namespace shutdown_quit_steps_test
