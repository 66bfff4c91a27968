// The start-up pieces of the application: the build text, the sound base
// with its one alert, the open-documents handler and the event handlers
// that only the interactive run installs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shell/application_startup.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace {

struct BuildCase {
  const char* date;
  const char* time;
  const char* text;
};

class BuildText : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildText, ComesFromTheDateAndTheHour) {
  char buffer[16];
  EXPECT_STREQ(BuildTextOf(GetParam().date, GetParam().time, buffer), GetParam().text);
}

// Minutes and seconds do not count; an unknown month counts as 12, so it
// follows December of the same year.
INSTANTIATE_TEST_SUITE_P(
    Dates, BuildText,
    testing::Values(BuildCase{"Mar  9 2018", "15:13:42", "1B9E7"},
                    BuildCase{"Mar  9 2018", "15:59:59", "1B9E7"},
                    BuildCase{"Jan  1 2006", "00:00:00", "318"},
                    BuildCase{"Dec 31 2018", "23:00:00", "1D6FF"},
                    BuildCase{"Xyz 31 2018", "23:00:00", "1D9FF"}));

TEST(BuildText, OfThisProgramIsUpperCaseHexadecimal) {
  char buffer[16];
  std::string text = GetBuildText(buffer);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
}

// ---- The sound base ----

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
OSErr gBanksResult = -43;
OSErr gFolderResult = -43;

struct SoundBaseFixture : testing::Test {
  StartupServices savedServices = gStartupServices;
  TestInterface savedHooks;
  uint8_t savedOpen = ErrorReportOpen;

  void SetUp() override {
    Calls().clear();
    gSoundBaseLoaded = 0;
    ErrorReportOpen = 0;
    gStartupServices.UnloadSoundBanks = [] { Calls().push_back("unload"); };
    gStartupServices.LoadSoundBanks = [](const char* name) {
      Calls().push_back(std::string("banks ") + name);
      return gBanksResult;
    };
    gStartupServices.LoadSoundBankFolder = [](const char* name) {
      Calls().push_back(std::string("folder ") + name);
      return gFolderResult;
    };
    savedHooks.ops.ShowErrorReport = [](const char* text) {
      Calls().push_back(std::string("alert ") + text);
    };
  }
  void TearDown() override {
    gStartupServices = savedServices;
    ErrorReportOpen = savedOpen;
    gSoundBaseLoaded = 0;
  }
  int Alerts() const {
    int count = 0;
    for (const std::string& call : Calls()) count += call.rfind("alert ", 0) == 0;
    return count;
  }
};

TEST_F(SoundBaseFixture, TheBankFileIsTriedFirstAfterUnloading) {
  gBanksResult = noErr;
  EXPECT_TRUE(LoadSoundBase());
  ASSERT_GE(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0], "unload");
  EXPECT_EQ(Calls()[1], "banks Ambrel.sdb");
  EXPECT_EQ(Alerts(), 0);
  EXPECT_EQ(gSoundBaseLoaded, 1);
}

TEST_F(SoundBaseFixture, BothMissingAlertUntilOneLoadSucceeded) {
  gBanksResult = -43;
  gFolderResult = -43;
  EXPECT_FALSE(LoadSoundBase());
  EXPECT_EQ(Alerts(), 1);
  EXPECT_EQ(Calls().back(), "alert Can't find soundbase");

  gBanksResult = noErr;
  EXPECT_TRUE(LoadSoundBase());
  gBanksResult = -43;
  Calls().clear();
  // The flag is never cleared: a later failure says nothing and keeps it.
  EXPECT_TRUE(LoadSoundBase());
  EXPECT_EQ(Alerts(), 0);
}

TEST_F(SoundBaseFixture, WithoutSoundThereIsNoAlert) {
  gStartupServices.LoadSoundBanks = nullptr;
  gStartupServices.LoadSoundBankFolder = nullptr;
  EXPECT_FALSE(LoadSoundBase());
  EXPECT_EQ(Alerts(), 0);
}

// ---- Open-documents requests ----

std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}

Handle NewRequest(const char* name) {
  Handle spec = NewHandleClear(sizeof(DocumentSpec));
  DocumentSpec* s = reinterpret_cast<DocumentSpec*>(*spec);
  std::snprintf(s->name, sizeof s->name, "%s", name);
  Handle request = NewHandleClear(sizeof(DocumentRequest));
  DocumentRequest* r = reinterpret_cast<DocumentRequest*>(*request);
  r->code = kAEOpenDocuments;
  r->spec = spec;
  return request;
}

void DisposeRequest(Handle request) {
  DisposeHandle(reinterpret_cast<DocumentRequest*>(*request)->spec);
  DisposeHandle(request);
}

struct OpenCase {
  const char* name;
  bool opened;
};

class OpenDocuments : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenDocuments, OpensOnlyPdfFiles) {
  StartupServices saved = gStartupServices;
  Opened().clear();
  gStartupServices.OpenDocument = [](const char* name, const char*, bool show) {
    EXPECT_TRUE(show);
    Opened().push_back(name);
  };
  Handle request = NewRequest(GetParam().name);
  EXPECT_EQ(HandleOpenDocumentsEvent(request, nullptr, 0), noErr);
  DisposeRequest(request);
  gStartupServices = saved;
  if (GetParam().opened) {
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], GetParam().name);
  } else {
    EXPECT_TRUE(Opened().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, OpenDocuments,
                         testing::Values(OpenCase{"score.PDF", true}, OpenCase{"score.pdf", true},
                                         OpenCase{"a.b.Pdf", true}, OpenCase{"notes.txt", false},
                                         OpenCase{"pdf", false}, OpenCase{"score.pdf.txt", false},
                                         OpenCase{"", false}));

TEST(OpenDocuments, AShortOrEmptyRequestIsIgnored) {
  StartupServices saved = gStartupServices;
  Opened().clear();
  gStartupServices.OpenDocument = [](const char* name, const char*, bool) {
    Opened().push_back(name);
  };
  EXPECT_EQ(HandleOpenDocumentsEvent(nullptr, nullptr, 0), noErr);
  Handle tiny = NewHandleClear(2);
  EXPECT_EQ(HandleOpenDocumentsEvent(tiny, nullptr, 0), noErr);
  DisposeHandle(tiny);
  Handle noSpec = NewHandleClear(sizeof(DocumentRequest));
  EXPECT_EQ(HandleOpenDocumentsEvent(noSpec, nullptr, 0), noErr);
  DisposeHandle(noSpec);
  gStartupServices = saved;
  EXPECT_TRUE(Opened().empty());
}

TEST(ApplicationHandlers, OnlyTheInteractiveRunInstallsThem) {
  DocumentHandler savedOpen = gOpenDocumentsHandler;
  DocumentHandler savedPrint = gPrintDocumentsHandler;
  gOpenDocumentsHandler = nullptr;
  gPrintDocumentsHandler = nullptr;
  InstallApplicationHandlers(false);
  EXPECT_EQ(gOpenDocumentsHandler, nullptr);
  EXPECT_EQ(gPrintDocumentsHandler, nullptr);
  InstallApplicationHandlers(true);
  EXPECT_EQ(gOpenDocumentsHandler, HandleOpenDocumentsEvent);
  ASSERT_NE(gPrintDocumentsHandler, nullptr);
  EXPECT_EQ(gPrintDocumentsHandler(nullptr, nullptr, 0), noErr);
  gOpenDocumentsHandler = savedOpen;
  gPrintDocumentsHandler = savedPrint;
}

}  // namespace
