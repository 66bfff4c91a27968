// The toolbox initialisation, run in a child process as a program runs it:
// it succeeds in a fresh program folder and a fresh user folder, finds the
// toolbox folder through the INI file's setting, and ends with a failure
// status and a clear message when the toolbox's files are missing. Also the
// keyboard layout it loads.
#include <filesystem>

#include "platform/folders_posix.h"
#include "platform/process.h"
#include "tests/toolbox_core/init_test_support.h"
#include "tests/toolbox_core/resource_test_support.h"
#include "toolbox/core/events.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/window_layer.h"

namespace inittest {
namespace init_toolbox_test {

const std::string kCompiled = std::string(KORVALIN_FIXTURES) + "/../../data/Wvemo/";
constexpr char kHomeVariable[] = "KORVALIN_INIT_TEST_HOME";

// The program file the layer sees; empty: the real one.
std::string gFakeProgram;
PlatformFolderOps gFakeFolders;
const PlatformFolderOps* gRealFolders = nullptr;

bool FakeStandardFolder(PlatformStandardFolder which, char* buffer, size_t capacity) {
  if (which == PlatformStandardFolder::ProgramFile && !gFakeProgram.empty()) {
    if (gFakeProgram.size() >= capacity) return false;
    std::strcpy(buffer, gFakeProgram.c_str());
    return true;
  }
  return gRealFolders->StandardFolder(which, buffer, capacity);
}

void CopyToolboxFiles(const std::string& folder, std::initializer_list<const char*> names) {
  std::filesystem::create_directories(folder);
  for (const char* name : names)
    std::filesystem::copy_file(kCompiled + name, folder + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
}

// The child process re-runs the test from its start, so the user folder is
// handed to it through the environment and every file made before the
// initialisation is made again, the same, in the child.
class ToolboxInit : public FreshUserFolder {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreshUserFolder::SetUp();
    if (const char* shared = std::getenv(kHomeVariable)) {
      std::filesystem::remove_all(home_);
      home_ = shared;
      setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    } else {
      setenv(kHomeVariable, home_.c_str(), 1);
    }
  }
  void TearDown() override {
    unsetenv(kHomeVariable);
    FreshUserFolder::TearDown();
  }

  // A program file in a folder of its own, with no toolbox files beside it.
  void UseProgramFolderWithoutToolbox() {
    std::filesystem::create_directories(home_ + "/prog");
    gFakeProgram = home_ + "/prog/korvalin";
    gRealFolders = PlatformFolders();
    gFakeFolders = *gRealFolders;
    gFakeFolders.StandardFolder = FakeStandardFolder;
    SetPlatformFolders(&gFakeFolders);
  }

  // In the child: alerts on standard error, as a user sees them.
  static void RunInit() {
    SetPlatformAlert(nullptr);
    InitToolbox(1);
  }

  static void GiveCommandLine(std::string document) {
    char* argv[] = {const_cast<char*>("korvalin"), &document[0], nullptr};
    SetStartupCommandLine(2, argv);
  }

  // A high-level event's message is the request handle.
  static unsigned RequestCode(const EventRecord& event) {
    Handle request = reinterpret_cast<Handle>(event.message);
    if (!request || !*request) return 0;
    return reinterpret_cast<const DocumentRequest*>(*request)->code;
  }

  static std::string ToolboxFolder() {
    char folder[kResPathSize] = "";
    CloseStream(OpenAppResourceFile("WInit.rsr", "r", 2, folder, nullptr));
    return folder;
  }
};

TEST_F(ToolboxInit, SucceedsInAFreshProgramAndUserFolder) {
  EXPECT_EXIT(
      {
        RunInit();
        std::fprintf(stderr, "count=%d frame=%d language=%d layout=%d speed=%d cursor=%d\n",
                     gToolboxInitCount, gFrameWindow != 0, gLanguageResFile > 0,
                     gKeyboardLayout != nullptr, gProcessorSpeed > 0, 1);
        std::fprintf(stderr, "toolbox=%s\n", ToolboxFolder().c_str());
        PlatformExit(0);
      },
      ::testing::ExitedWithCode(0),
      "count=1 frame=1 language=1 layout=1 speed=1 cursor=1\ntoolbox=/.*/Wvemo/\n");
  // What the run left in the user's INI file, including its normal end.
  EXPECT_EQ(Get("Korvalin Test", "NbExec"), "1 (executions de l'application)");
  EXPECT_EQ(Get("Korvalin Test", "Crash"), "0 (Derniere execution complete)");
  EXPECT_EQ(Get("Korvalin Test", "Aire"), "0 0 1024 768 0");
  EXPECT_EQ(Get("Fontes", "Brisola"), "F5FF");
}

TEST_F(ToolboxInit, TheCommandLineBecomesADocumentRequest) {
  WriteText(home_ + "/docs/score.pdf", "%PDF");
  EXPECT_EXIT(
      {
        GiveCommandLine(home_ + "/docs/score.pdf");
        RunInit();
        EventRecord event;
        bool queued = EventAvail(highLevelEventMask, &event);
        std::fprintf(stderr, "queued=%d request=%x left=%d\n", queued, RequestCode(event),
                     GetStartupCommandLine()[0] != 0);
        PlatformExit(0);
      },
      ::testing::ExitedWithCode(0), "queued=1 request=15620001 left=0\n");
}

TEST_F(ToolboxInit, ARunThatDoesNotEndNormallyIsCountedNextTime) {
  EXPECT_EXIT(
      {
        RunInit();
        std::_Exit(3);  // no exit routines: as a crash leaves things
      },
      ::testing::ExitedWithCode(3), "");
  // Each check reads what the run before it left, as the next run does.
  ForgetIniFile();
  EXPECT_EQ(Get("Korvalin Test", "Crash"), "1 (Derniere execution incomplete)");
  EXPECT_EXIT(
      {
        RunInit();
        PlatformExit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ForgetIniFile();
  EXPECT_EQ(GetIniInt("NbExec"), 2);
  EXPECT_EQ(GetIniInt("NbCrash"), 1);
  EXPECT_EQ(GetIniInt("Crash"), 0);
}

TEST_F(ToolboxInit, FindsTheToolboxFolderNamedInTheIniFile) {
  const std::string base = home_ + "/opt";
  CopyToolboxFiles(base + "/direct", {"WInit.rsr", "WAdd.rsr", "WLang.rsr", "WLangUS.rsr"});
  CopyToolboxFiles(base + "/parent/Wvemo", {"WInit.rsr", "WAdd.rsr", "WLang.rsr", "WLangUS.rsr"});
  CopyToolboxFiles(base + "/by-korvalin", {"WInit.rsr", "WAdd.rsr", "WLang.rsr", "WLangUS.rsr"});
  const std::pair<std::string, std::string> cases[] = {
      {base + "/direct", base + "/direct/"},
      {base + "/parent", base + "/parent/Wvemo/"},
      {base + "/by-$", base + "/by-korvalin/"},  // '$' stands for the program's name
  };
  for (const auto& c : cases) {
    WriteIni("[Chemin]\nWVEMO=" + c.first + "\n");
    EXPECT_EXIT(
        {
          unsetenv("WVEMO");
          UseProgramFolderWithoutToolbox();
          RunInit();
          std::fprintf(stderr, "toolbox=%s\n", ToolboxFolder().c_str());
          PlatformExit(0);
        },
        ::testing::ExitedWithCode(0), "toolbox=" + c.second + "\n")
        << c.first;
  }
}

TEST_F(ToolboxInit, AMissingToolboxFolderEndsTheProgramWithAFailure) {
  WriteIni("[Chemin]\nWVEMO=" + home_ + "/nowhere\n");
  EXPECT_EXIT(
      {
        unsetenv("WVEMO");
        UseProgramFolderWithoutToolbox();
        RunInit();
      },
      ::testing::ExitedWithCode(1),
      "Impossible de trouver le repertoire contenant les fichiers du systeme W-VEMO sur :\r\n" +
          home_ + "/prog/\r\n" + home_ + "/nowhere/Wvemo/\r\n.*" +
          "If all seems correct, reinstall the software\n");
}

TEST_F(ToolboxInit, AMissingInitialisationFileEndsTheProgramWithAFailure) {
  std::filesystem::create_directories(home_ + "/empty");
  EXPECT_EXIT(
      {
        setenv("WVEMO", (home_ + "/empty").c_str(), 1);
        UseProgramFolderWithoutToolbox();
        RunInit();
      },
      ::testing::ExitedWithCode(1), "Le fichier 'Winit.rsr' est introuvable.");
}

TEST_F(ToolboxInit, AMissingStandardPaletteEndsTheProgramWithAFailure) {
  CopyToolboxFiles(home_ + "/partial", {"WInit.rsr", "WLang.rsr"});
  EXPECT_EXIT(
      {
        setenv("WVEMO", (home_ + "/partial").c_str(), 1);
        UseProgramFolderWithoutToolbox();
        RunInit();
      },
      ::testing::ExitedWithCode(1), "VEMO resources are not up to date. Missing standard palette.");
}

class KeyboardLayout : public restest::ResourceTest {};

TEST_F(KeyboardLayout, TheLayoutIsDetachedFromItsFile) {
  Write("Layouts.rsr", restest::BuildResourceFile({{"KCHR", 0, "U.S.", "layout bytes"}}));
  int16_t ref = OpenResFile("Layouts.rsr");
  ASSERT_GT(ref, 0);
  gKeyboardLayoutID = 0;
  ASSERT_TRUE(LoadKeyboardLayout());
  ASSERT_NE(gKeyboardLayout, nullptr);
  EXPECT_EQ(restest::HandleText(gKeyboardLayout), "layout bytes");
  EXPECT_EQ(GetResourceEntry(gKeyboardLayout), nullptr) << "the map no longer holds it";
  CloseResFile(ref);
  EXPECT_EQ(restest::HandleText(gKeyboardLayout), "layout bytes") << "it outlives its file";

  Write("Other.rsr", restest::BuildResourceFile({{"TEXT", 1, nullptr, "x"}}));
  ref = OpenResFile("Other.rsr");
  Handle kept = gKeyboardLayout;
  gKeyboardLayoutID = 5;
  EXPECT_FALSE(LoadKeyboardLayout());
  EXPECT_EQ(gKeyboardLayout, kept) << "a missing layout keeps the current one";
  CloseResFile(ref);
  gKeyboardLayoutID = 0;
}

}  // namespace init_toolbox_test
}  // namespace inittest
