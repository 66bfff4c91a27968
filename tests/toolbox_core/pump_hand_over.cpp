// The running instance takes a second start's hand-over: "Vemo_Message"
// with request 2 or 3 reads the "%08x.tmp" file of the preferences folder,
// posts an open or print request for the path in it and deletes the file;
// the application's handlers then get the request.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "tests/toolbox_core/files_test_support.h"
#include "tests/toolbox_core/pump_test_support.h"
#include "toolbox/core/startup.h"

namespace pump_hand_over {

// Follows a hand-over from the number in a message to the application's handler. WriteHandOver
// leaves a path in the numbered file, Send delivers the message naming it, and a high-level event
// carrying a DocumentRequest results. ProcessRequests passes such events to AEProcessEvent, which
// calls the open or print handler; the fixture installs Record for both, and it notes code, folder
// and name in gHandled. Later tests post requests directly to check refusals and a full queue. The
// fixture points the configuration and runtime folders into a scratch folder, away from the user's
// own.
struct Seen {
  uint32_t code;
  std::string folder;
  std::string name;
};
std::vector<Seen> gHandled;

// Takes the code from the request itself and the file from a copy of its descriptor, which this
// handler owns and must dispose. The folder is rebuilt from longFolderID; folderID has to be the
// same number cut to 16 bits.
OSErr Record(Handle request, void*, intptr_t) {
  const DocumentRequest* r = reinterpret_cast<const DocumentRequest*>(*request);
  Handle copy = nullptr;
  EXPECT_EQ(CopyDocumentDescriptor(request, nullptr, &copy), noErr);
  const DocumentSpec* spec = reinterpret_cast<const DocumentSpec*>(*copy);
  char folder[kFolderPathSize] = "";
  FolderPathFromID(spec->longFolderID, folder);
  EXPECT_EQ(spec->folderID, static_cast<int16_t>(spec->longFolderID));
  gHandled.push_back({r->code, folder, spec->name});
  DisposeHandleGuarded(copy);
  return noErr;
}

class HandOverPumpTest : public PumpTest {
 protected:
  void SetUp() override {
    PumpTest::SetUp();
    // The environment is changed before GetHandOverFolder is called, so that the folder it returns
    // can follow the scratch configuration.
    Save("XDG_CONFIG_HOME", scratch_ / "config");
    Save("XDG_RUNTIME_DIR", scratch_ / "run");
    // The XDG rules want the runtime folder open to its owner only, hence mode 0700.
    mkdir((scratch_ / "run").c_str(), 0700);
    scratch_.MakeFolder("scores");
    char folder[1024];
    ASSERT_TRUE(GetHandOverFolder(folder, sizeof folder));
    preferences_ = folder;
    gHandled.clear();
    gOpenDocumentsHandler = Record;
    gPrintDocumentsHandler = Record;
  }
  void TearDown() override {
    gOpenDocumentsHandler = nullptr;
    gPrintDocumentsHandler = nullptr;
    // Gives up a claim that a test left behind when a failed ASSERT made it return early.
    PlatformReleaseInstance();
    for (auto& [name, value] : saved_) {
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    PumpTest::TearDown();
  }
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // Whether the variable was set is kept apart from its text, so that TearDown can unset it
    // again instead of leaving it empty. The text is copied before setenv, which may invalidate
    // the pointer from getenv.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::string HandOverFile(uint32_t number) const {
    char name[32];
    // The number becomes eight hexadecimal digits: 0x1F gives "/0000001f.tmp".
    std::snprintf(name, sizeof name, "/%08x.tmp", number);
    return preferences_ + name;
  }
  void WriteHandOver(uint32_t number, const std::string& bytes) const {
    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before any message can refer to it.
    std::ofstream(HandOverFile(number), std::ios::binary) << bytes;
  }
  // Hands the high-level events to the application, as its main loop does.
  void ProcessRequests() {
    for (const EventRecord& e : TakeEvents()) {
      // Ordinary events taken along with the requests are dropped here.
      if (e.what == kHighLevelEvent) {
        EXPECT_EQ(AEProcessEvent(&e), noErr);
      }
    }
  }
  std::string Current() const {
    char path[kMaxLayerPath + 1];
    GetCurrentDirectoryUtf8(path, sizeof path);
    return path;
  }

  ScratchFolder scratch_;
  std::string preferences_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

struct Request {
  uint32_t request;
  uint32_t code;
};

class HandOverRequests : public HandOverPumpTest, public ::testing::WithParamInterface<Request> {};

TEST_P(HandOverRequests, ReadTheFilePostTheRequestAndDeleteTheFile) {
  const std::string before = Current();
  // The file holds the path and an ending zero, which the reader needs to accept it. The space in
  // the name shows that the path is not cut at blanks.
  WriteHandOver(0x1F, scratch_ / "scores/song one.pdf" + std::string(1, '\0'));
  Send(VemoMessageNumber(), GetParam().request, 0x1F);
  EXPECT_FALSE(std::filesystem::exists(HandOverFile(0x1F)));
  EXPECT_EQ(Current(), before);
  ProcessRequests();
  ASSERT_EQ(gHandled.size(), 1u);
  EXPECT_EQ(gHandled[0].code, GetParam().code);
  EXPECT_EQ(gHandled[0].name, "song one.pdf");
  EXPECT_EQ(gHandled[0].folder, scratch_ / "scores/");
}

INSTANTIATE_TEST_SUITE_P(OpenAndPrint, HandOverRequests,
                         ::testing::Values(Request{kVemoOpen, kAEOpenDocuments},
                                           Request{kVemoPrint, kAEPrintDocuments}));

TEST_F(HandOverPumpTest, AMissingFilePostsNothingAndKeepsTheFolder) {
  const std::string before = Current();
  Send(VemoMessageNumber(), kVemoOpen, 5);
  EXPECT_EQ(Current(), before);
  ProcessRequests();
  EXPECT_TRUE(gHandled.empty());
}

TEST_F(HandOverPumpTest, AFileWithoutItsEndWithinTheLimitPostsNothing) {
  // This is 5001 characters with no ending zero. The file is refused but still deleted, so it does
  // not stay behind in the preferences folder.
  WriteHandOver(2, "/" + std::string(5000, 'x'));
  Send(VemoMessageNumber(), kVemoOpen, 2);
  ProcessRequests();
  EXPECT_TRUE(gHandled.empty());
  EXPECT_FALSE(std::filesystem::exists(HandOverFile(2)));
}

TEST_F(HandOverPumpTest, AnUnknownRequestIsReported) {
  Send(VemoMessageNumber(), 9, 0);
  EXPECT_EQ(LayerRecorder::alerts, std::vector<std::string>{"Mauvais message Vemo"});
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(HandOverPumpTest, ActivationPostsNothing) {
  Send(VemoMessageNumber(), kVemoActivate, 0);
  EXPECT_TRUE(LayerRecorder::alerts.empty());
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(HandOverPumpTest, ASecondStartReachesThePumpOfTheFirst) {
  const std::string savedName = gApplicationName;
  // The process number in the name keeps this claim apart from another test run or a running
  // program.
  SetApplicationName(("Korvalin Pump " + std::to_string(getpid())).c_str());
  // The claim has to come before the sending, since PlatformSendToInstance finds the receiver by
  // this name.
  ASSERT_EQ(PlatformClaimInstance(gApplicationName), PlatformInstanceClaim::kFirst);
  char savedStartup[kStartupFolderCapacity];
  std::snprintf(savedStartup, sizeof savedStartup, "%s", gStartupFolder);
  // The command line below names its file without a folder, so the startup folder is pointed at an
  // existing one.
  std::snprintf(gStartupFolder, sizeof gStartupFolder, "%s", (scratch_ / "scores").c_str());
  const bool sent = HandOverCommandLine("/p \"part two.pdf\"", [](uint32_t request, uint32_t n) {
    return PlatformSendToInstance(gApplicationName, request, n);
  });
  std::snprintf(gStartupFolder, sizeof gStartupFolder, "%s", savedStartup);
  ProcessRequests();  // the pump inside GetNextEvent takes the message
  PlatformReleaseInstance();
  SetApplicationName(savedName.c_str());
  // The result is checked only after the folder, the claim and the name have been put back,
  // because a failed ASSERT leaves the test at once.
  ASSERT_TRUE(sent);
  ASSERT_EQ(gHandled.size(), 1u);
  EXPECT_EQ(gHandled[0].code, kAEPrintDocuments);
  EXPECT_EQ(gHandled[0].name, "part two.pdf");
  EXPECT_FALSE(std::filesystem::exists(HandOverFile(0)));
}

// ---- Document requests ----

TEST_F(HandOverPumpTest, ARequestWithoutHandlerIsNotHandled) {
  gOpenDocumentsHandler = nullptr;
  ASSERT_TRUE(PostDocumentRequest((scratch_ / "scores/a.pdf").c_str(), kAEOpenDocuments));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(highLevelEventMask, &record));
  EXPECT_EQ(AEProcessEvent(&record), errAEEventNotHandled);
}

TEST_F(HandOverPumpTest, AnEventWithoutARequestIsRefused) {
  EventRecord record = {};
  // All other fields are zero, so the event carries no request. It is refused without an alert,
  // unlike a request whose code is unknown.
  record.what = kHighLevelEvent;
  EXPECT_EQ(AEProcessEvent(&record), errAENotAppleEvent);
  EXPECT_TRUE(LayerRecorder::alerts.empty());
}

TEST_F(HandOverPumpTest, AnUnknownRequestCodeIsReportedAndDisposed) {
  // Posting does not judge the code; AEProcessEvent is the one that refuses it and raises the
  // alert.
  ASSERT_TRUE(PostDocumentRequest((scratch_ / "scores/a.pdf").c_str(), 0x15620009));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(highLevelEventMask, &record));
  EXPECT_EQ(AEProcessEvent(&record), errAENotAppleEvent);
  EXPECT_EQ(LayerRecorder::alerts, std::vector<std::string>{"AEProcessEvent: mauvais descripteur"});
  EXPECT_TRUE(gHandled.empty());
}

TEST_F(HandOverPumpTest, ARequestForAFileInAMissingFolderIsNotPosted) {
  EXPECT_FALSE(PostDocumentRequest((scratch_ / "nowhere/a.pdf").c_str(), kAEOpenDocuments));
  // The folder exists here, but the path ends at the slash and names no file.
  EXPECT_FALSE(PostDocumentRequest((scratch_ / "scores/").c_str(), kAEOpenDocuments));
  EXPECT_TRUE(TakeEvents().empty());
}

// A full queue makes room by dropping its oldest ordinary event; document
// requests are never dropped (their handles would leak and the files never
// open): when the queue holds nothing else, the new request is refused and
// freed. The sanitizer build sees any handle left behind.
struct FullQueueCase {
  const char* title;
  int requestsFirst;   // document requests queued before the ordinary events
  int ordinaryEvents;  // mouse-downs queued after them
  bool posted;         // the last request is queued
  size_t handled;      // requests that reach the handler
  size_t ordinaryLeft;
};

class FullQueue : public HandOverPumpTest, public testing::WithParamInterface<FullQueueCase> {};

TEST_P(FullQueue, KeepsEveryQueuedDocumentRequest) {
  const FullQueueCase& c = GetParam();
  // The file a.pdf is never created: posting needs an existing folder and a name, not an existing
  // file.
  const std::string path = scratch_ / "scores/a.pdf";
  // The requests go in first and are therefore the oldest entries, the ones that dropping purely
  // by age would lose.
  for (int i = 0; i < c.requestsFirst; ++i) ASSERT_TRUE(PostDocumentRequest(path.c_str(), kAEOpenDocuments));
  for (int i = 0; i < c.ordinaryEvents; ++i) ASSERT_EQ(PostEvent(mouseDown, 100 + i), noErr);
  EXPECT_EQ(PostDocumentRequest(path.c_str(), kAEOpenDocuments), c.posted);
  size_t ordinary = 0;
  for (const EventRecord& e : TakeEvents()) {
    if (e.what == kHighLevelEvent) {
      EXPECT_EQ(AEProcessEvent(&e), noErr);
    } else if (e.what == mouseDown) {
      ++ordinary;
    }
  }
  EXPECT_EQ(gHandled.size(), c.handled);
  EXPECT_EQ(ordinary, c.ordinaryLeft);
}

// The queue holds 20 events. With 20 mouse-downs, the new request pushes out one and leaves 19.
// With one request and 19 mouse-downs, the request is the oldest entry but is passed over, so 18
// mouse-downs are left and two requests are handled. With 20 requests nothing may be dropped, so
// the new one is refused and 20 are handled.
INSTANTIATE_TEST_SUITE_P(
    Requests, FullQueue,
    testing::Values(FullQueueCase{"OrdinaryEventsMakeRoom", 0, 20, true, 1, 19},
                    FullQueueCase{"TheOldestRequestOutlivesNewerEvents", 1, 19, true, 2, 18},
                    FullQueueCase{"OnlyRequestsRefuseTheNewOne", 20, 0, false, 20, 0}),
    [](const testing::TestParamInfo<FullQueueCase>& info) { return info.param.title; });

TEST_F(HandOverPumpTest, ANameWithoutFolderCountsFromTheCurrentFolder) {
  SetCurrentDirectoryUtf8((scratch_ / "scores").c_str());
  ASSERT_TRUE(PostDocumentRequest("loose.pdf", kAEOpenDocuments));
  ProcessRequests();
  ASSERT_EQ(gHandled.size(), 1u);
  EXPECT_EQ(gHandled[0].folder, scratch_ / "scores/");
}

}  // namespace pump_hand_over
