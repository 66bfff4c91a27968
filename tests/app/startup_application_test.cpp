// The start-up pieces of the application: the build text, the sound base
// with its one alert, the open-documents handler and the event handlers
// that only the interactive run installs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/application_startup.h"
#include "audio/instruments/sound_base_loading.h"
#include "tests/audio_instruments/sound_base_fixture.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace startup_application_test {

// Checks start-up functions through their results and the process-wide variables they change. The
// build text is compared with fixed dates. The sound base tests write real bank files and then
// look at the loaded name, the flag and the recorded alerts. Open requests are built by hand as
// nested handles and go to both the reader and the event handler. Since flags and handler pointers
// outlive a test, their starting values are set before the call under test.
struct BuildCase {
  const char* date;
  const char* time;
  const char* text;
};

class BuildText : public testing::TestWithParam<BuildCase> {};

// The expected texts fit ((years since 2006 * 12 + month + 1) * 32 + day) * 24 + hour, with
// January as month 0. For Mar 9 2018 at 15 h that is (147 * 32 + 9) * 24 + 15 = 113127,
// hexadecimal 1B9E7.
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

// No date is passed in here, so only the form of the text can be checked, not its value.
TEST(BuildText, OfThisProgramIsUpperCaseHexadecimal) {
  char buffer[16];
  std::string text = GetBuildText(buffer);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
}

// ---- The sound base ----

// The user's copy of the sampled base first, then the general-MIDI bank
// installed with the program; one alert while neither ever loaded.
class SoundBaseStart : public soundtest::SoundBaseTest {
 protected:
  void SetUp() override {
    soundtest::SoundBaseTest::SetUp();
    savedServerMode_ = gLogSettings.serverMode;
    savedOpen_ = ErrorReportOpen;
    // A flag left at 1 by an earlier load would hide the alert these tests wait for.
    gSoundBaseLoaded = 0;
    ErrorReportOpen = 0;
    Alerts().clear();
    gLogSettings.serverMode = false;
    // The lambda captures nothing; it reaches the list through the static Alerts().
    ui_.ops.ShowErrorReport = [](const char* text) { Alerts().push_back(text); };
  }
  void TearDown() override {
    gLogSettings.serverMode = savedServerMode_;
    ErrorReportOpen = savedOpen_;
    gSoundBaseLoaded = 0;
    soundtest::SoundBaseTest::TearDown();
  }
  // One list serves the whole process, which is why SetUp empties it.
  static std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
  }
  void WriteInstalledBank() {
    using namespace soundtest;
    WriteBank(Program("GMKGHBASE.RSR"), {Information("1.0.0"), Resource("Dgig", 7300, DgigTemplate(-1, {1})),
                                         Resource("snd ", 1, StoredSample(69, Sine(440, 100)))});
  }
  TestInterface ui_;
  bool savedServerMode_ = false;
  uint8_t savedOpen_ = 0;
};

TEST_F(SoundBaseStart, TheUsersSampledBaseLoadsFirst) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {300});
  // Both banks exist, so the loaded name shows which one was preferred.
  WriteInstalledBank();
  EXPECT_TRUE(LoadSoundBase());
  EXPECT_STREQ(gLoadedSoundBase.name, "Ambrel.sdb");
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(gSoundBaseLoaded, 1);
}

TEST_F(SoundBaseStart, WithoutItTheInstalledGeneralMidiBankLoads) {
  WriteInstalledBank();
  EXPECT_TRUE(LoadSoundBase());
  EXPECT_STREQ(gLoadedSoundBase.name, "GMKGHBASE.RSR");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(SoundBaseStart, BothMissingAlertUntilOneLoadSucceeded) {
  EXPECT_FALSE(LoadSoundBase());
  // Comparing the whole list also proves that one failed load gives a single alert, although two
  // banks are missing.
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Can't find soundbase"});

  WriteInstalledBank();
  EXPECT_TRUE(LoadSoundBase());
  // With the bank gone again there is nothing left to load, so the true result below can only come
  // from the flag.
  std::filesystem::remove(Program("GMKGHBASE.RSR"));
  // The first alert is still in the list and would spoil the last check.
  Alerts().clear();
  // The flag is never cleared: a later failure says nothing and keeps it.
  EXPECT_TRUE(LoadSoundBase());
  EXPECT_TRUE(Alerts().empty());
}

// ---- Open-documents requests ----

Handle NewRequest(const char* name) {
  // The request owns a second handle with the file's name; the caller frees both through
  // DisposeRequest.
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
  // The inner handle goes first, because it can only be reached through the request.
  DisposeHandle(reinterpret_cast<DocumentRequest*>(*request)->spec);
  DisposeHandle(request);
}

struct OpenCase {
  const char* name;
  bool opened;
};

class OpenDocuments : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenDocuments, OpensOnlyPdfFiles) {
  Handle request = NewRequest(GetParam().name);
  DocumentSpec spec{};
  EXPECT_EQ(ReadOpenDocumentsRequest(request, &spec), GetParam().opened);
  if (GetParam().opened) {
    EXPECT_STREQ(spec.name, GetParam().name);
  }
  // The handler answers noErr for refused names too, so its result does not tell whether a file
  // was accepted.
  EXPECT_EQ(HandleOpenDocumentsEvent(request, nullptr, 0), noErr);
  DisposeRequest(request);
}

// Only the last extension counts, in either case: "a.b.Pdf" passes, while "score.pdf.txt" and a
// bare "pdf" without a dot do not.
INSTANTIATE_TEST_SUITE_P(Names, OpenDocuments,
                         testing::Values(OpenCase{"score.PDF", true}, OpenCase{"score.pdf", true},
                                         OpenCase{"a.b.Pdf", true}, OpenCase{"notes.txt", false},
                                         OpenCase{"pdf", false}, OpenCase{"score.pdf.txt", false},
                                         OpenCase{"", false}));

TEST(OpenDocuments, AShortOrEmptyRequestIsIgnored) {
  DocumentSpec spec{};
  EXPECT_FALSE(ReadOpenDocumentsRequest(nullptr, &spec));
  EXPECT_EQ(HandleOpenDocumentsEvent(nullptr, nullptr, 0), noErr);
  // Two bytes cannot hold a DocumentRequest, so its fields must not be read.
  Handle tiny = NewHandleClear(2);
  EXPECT_FALSE(ReadOpenDocumentsRequest(tiny, &spec));
  EXPECT_EQ(HandleOpenDocumentsEvent(tiny, nullptr, 0), noErr);
  DisposeHandle(tiny);
  // Full size but zero-filled: the spec handle inside is null.
  Handle noSpec = NewHandleClear(sizeof(DocumentRequest));
  EXPECT_FALSE(ReadOpenDocumentsRequest(noSpec, &spec));
  EXPECT_EQ(HandleOpenDocumentsEvent(noSpec, nullptr, 0), noErr);
  DisposeHandle(noSpec);
}

TEST(ApplicationHandlers, OnlyTheInteractiveRunInstallsThem) {
  DocumentHandler savedOpen = gOpenDocumentsHandler;
  DocumentHandler savedPrint = gPrintDocumentsHandler;
  // Cleared first, so that a handler found later must come from the call just made.
  gOpenDocumentsHandler = nullptr;
  gPrintDocumentsHandler = nullptr;
  InstallApplicationHandlers(false);
  EXPECT_EQ(gOpenDocumentsHandler, nullptr);
  EXPECT_EQ(gPrintDocumentsHandler, nullptr);
  InstallApplicationHandlers(true);
  EXPECT_EQ(gOpenDocumentsHandler, HandleOpenDocumentsEvent);
  // Stops the test on null, since the next line calls through the pointer.
  ASSERT_NE(gPrintDocumentsHandler, nullptr);
  EXPECT_EQ(gPrintDocumentsHandler(nullptr, nullptr, 0), noErr);
  gOpenDocumentsHandler = savedOpen;
  gPrintDocumentsHandler = savedPrint;
}

}  // namespace startup_application_test
