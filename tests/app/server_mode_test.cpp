// The server mode with a fake network side and an injected clock: when
// the next poll is due, what a job file or a job archive turns into, and
// hostile archives that must end refused or kept in the job folder.
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/preferences/preferences.h"
#include "app/server/server_mode.h"
#include "platform/clock_table.h"
#include "platform/process.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "tests/pdfcapture/micro_pdf.h"

namespace server_mode_test {

namespace fs = std::filesystem;

// What the fakes below share with the tests. It is replaced by a fresh value in SetUp, and again
// for each case where a test loops, so that no line, file or count is carried over.
struct FakeServer {
  std::deque<std::pair<std::string, std::string>> files;  // name, bytes
  int answer = 1;                                         // 1 serves the queue
  int fetches = 0;
  std::string folder;  // of the last fetch
  std::vector<std::string> published;
  std::vector<std::string> lines;
  int thumbnailWidth = 0, thumbnailHeight = 0;
  // Starts at -1, so that a 0 seen later shows the thumbnail call really wrote its count.
  long problems = -1;
  uint64_t millisecondsPerLine = 0;  // each log line lets this much time pass
} gServer;

// Stands in for the network. It gives back any answer other than 1 as it is; with 1 it writes the
// next queued file into the job folder, giving 0 when the queue is empty and -1 when the file
// cannot be written. The folder is noted first, so a test can check that it is gone even when no
// file was handed out.
int FakeFetch(const char* folder, char* fileName, size_t capacity) {
  ++gServer.fetches;
  gServer.folder = folder;
  if (gServer.answer != 1) return gServer.answer;
  if (gServer.files.empty()) return 0;
  const auto file = gServer.files.front();
  gServer.files.pop_front();
  std::snprintf(fileName, capacity, "%s", file.first.c_str());
  // No separator is added, so the folder has to arrive with its closing slash.
  const std::string path = std::string(folder) + file.first;
  return PlatformWriteNewFile(path.c_str(), file.second.data(), file.second.size()) ==
                 PlatformNewFile::kWritten
             ? 1
             : -1;
}

// Notes each result as "name|archive", with nothing after the bar for a plain PDF: "score.pdf|" or
// "second.pdf|job.zip". The thumbnail is made here, while the document is at hand, and the picture
// belongs to the caller, who disposes of it.
bool FakePublish(const char* fileName, const char* archive, const char*, PDFDocument* document) {
  if (GWorldPtr picture = FirstPageThumbnail(document, &gServer.problems)) {
    gServer.thumbnailWidth = picture->portBits.bounds.right - picture->portBits.bounds.left;
    gServer.thumbnailHeight = picture->portBits.bounds.bottom - picture->portBits.bounds.top;
    DisposeGWorld(picture);
  }
  gServer.published.push_back(std::string(fileName) + "|" + (archive ? fs::path(archive).filename().string() : ""));
  return true;
}

uint64_t gMilliseconds = 0;

void FakeLog(const char* line) {
  gServer.lines.push_back(line);
  // Apart from the tests themselves, only this moves the clock, so a conversion can be made to
  // last as long as a test wants without waiting.
  gMilliseconds += gServer.millisecondsPerLine;
}

uint64_t FakeMilliseconds() { return gMilliseconds; }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePdf() {
  return ReadWhole(fs::path(KORVALIN_FIXTURES) / "pdf" / "one-glyph-type1c.pdf");
}
// The first 400 bytes keep the start of the file but not the rest, so it looks like a PDF and
// fails to convert.
std::string DamagedPdf() { return FixturePdf().substr(0, 400); }

// Packs a run of zeros piece by piece from one 1 MiB buffer, so 64 MiB takes 64 rounds and never
// lies in memory whole.
std::string RawDeflate(size_t zeros) {
  z_stream stream{};
  // Negative window bits give bare deflate data without the zlib header and checksum, the form in
  // which a zip member is stored.
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> input(1 << 20, 0);
  std::string output;
  std::vector<unsigned char> buffer(1 << 16);
  size_t left = zeros;
  int flush = Z_NO_FLUSH;
  do {
    const size_t piece = std::min(left, input.size());
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(piece);
    // A full output buffer means deflate may hold more, so it is called again until it leaves
    // room; only then may the next piece be given.
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      output.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return output;
}

// Builds archives the way a hostile sender could, through minizip's writer.
struct Archive {
  zipFile zip;
  explicit Archive(const std::string& path) : zip(zipOpen64(path.c_str(), 0)) {}
  void Add(const char* name, const std::string& data) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION, 1);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  // A member whose stored (deflated) bytes and declared size are chosen.
  void AddRaw(const char* name, const std::string& deflated, uint64_t declaredSize, uLong crc) {
    zip_fileinfo info{};
    // The last two arguments ask for raw mode, in which minizip stores the bytes as they come, and
    // for zip64 sizes.
    zipOpenNewFileInZip2_64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 1, 1);
    zipWriteInFileInZip(zip, deflated.data(), static_cast<unsigned>(deflated.size()));
    // In raw mode the size and checksum written are the ones given here, which lets a member lie
    // about its contents.
    zipCloseFileInZipRaw64(zip, declaredSize, crc);
  }
  // Closing writes the zip's central directory, so the file is no readable archive until this has
  // run.
  ~Archive() { zipClose(zip, nullptr); }
};

// Each test gets its own folder, clock, network functions and server state, and TearDown puts the
// shared ones back.
struct ServerMode : testing::Test {
  fs::path root;
  PlatformClockOps clock{};
  const PlatformClockOps* previousClock = nullptr;
  ServerNetwork savedNetwork;
  Preferences savedPreferences;
  TestInterface savedHooks;
  std::string savedTmp;

  void SetUp() override {
    root = MakeTestFolder("korvalin-server");
    if (const char* tmp = std::getenv("TMPDIR")) savedTmp = tmp;
    // The job folders are made under TMPDIR, so this keeps them inside the test's folder, where
    // they are removed with it.
    setenv("TMPDIR", root.c_str(), 1);
    // The real table is copied and only its milliseconds are replaced. The copy is a member
    // because it has to outlive every use until TearDown puts the former clock back.
    clock = *PlatformClock();
    clock.Milliseconds = FakeMilliseconds;
    previousClock = SetPlatformClock(&clock);
    gMilliseconds = 1000000;
    savedNetwork = gServerNetwork;
    gServerNetwork.FetchServerJobFile = FakeFetch;
    gServerNetwork.PublishConvertedScore = FakePublish;
    gServerNetwork.BrandelLog = FakeLog;
    gServer = FakeServer{};
    // On, with no delay; as the next poll is left at 0 and the clock is well past it, the first
    // poll is due at once.
    gServerMode = {1, 0, 0, 0, 0};
    savedPreferences = gPreferences;
    // Set for every test, since one of them lowers it and TearDown does not restore it.
    gServerMemberLimit = 1500000000;
  }
  void TearDown() override {
    gServerMode = {0, 0, 0, 0, 0};
    gServerNetwork = savedNetwork;
    gPreferences = savedPreferences;
    SetPlatformClock(previousClock);
    // An empty text stands for a variable that was not set, so it is removed and not set to
    // nothing.
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
    RemoveTestFolder(root.string());
  }
  // The wait in ticks of a sixtieth of a second; 60 is one second.
  uint32_t WaitAfterPoll() {
    PollBrandelServer();
    return gServerMode.nextPoll - TickCount();
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : gServer.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The archive's bytes, written by the test in its own folder.
  std::string ArchiveBytes(const std::function<void(Archive&)>& fill) {
    const fs::path path = root / "made.zip";
    fs::remove(path);
    {
      // The inner scope destroys the archive, and so completes the file, before it is read back.
      Archive archive(path.string());
      fill(archive);
    }
    return ReadWhole(path);
  }
};

// A served file brings the next poll after one second plus the delay in seconds: a delay of 4
// gives 60 + 4 * 60 = 300 ticks. With no file the wait is a minute, and any answer other than 0 or
// 1 also turns the mode off.
TEST_F(ServerMode, TheNextPollFollowsWhatTheServerAnswered) {
  struct Case {
    int answer;
    bool file;
    int32_t delay;
    uint32_t wait;
    bool stillOn;
    const char* line;
  } cases[] = {
      {1, true, 0, 60, true, "Processing : 1 - job.pdf"},
      {1, true, 4, 300, true, "Processing : 1 - job.pdf"},
      {1, false, 0, 3600, true, "Brandel : No file to process"},
      {-1, false, 0, 3600, false, "Brandel : Server error."},
      {2, false, 0, 3600, false, "Brandel : Server error."},
  };
  for (const Case& c : cases) {
    gServer = FakeServer{};
    gServer.answer = c.answer;
    if (c.file) gServer.files.push_back({"job.pdf", DamagedPdf()});
    gServerMode = {1, c.delay, 0, 0, 0};
    EXPECT_EQ(WaitAfterPoll(), c.wait) << c.answer << " " << c.delay;
    EXPECT_EQ(gServerMode.on != 0, c.stillOn);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    // The job file went and its folder with it.
    EXPECT_FALSE(fs::exists(gServer.folder)) << gServer.folder;
  }
}

TEST_F(ServerMode, NothingHappensUntilThePollIsDue) {
  gServer.answer = 0;
  PollBrandelServer();
  ASSERT_EQ(gServer.fetches, 1);
  // 3600 ticks are 60,000 ms, which brings the clock exactly to the time of the next poll.
  gMilliseconds += 3600 * 50 / 3;  // exactly the wait: not beyond it yet
  PollBrandelServer();
  EXPECT_EQ(gServer.fetches, 1);
  // A tick lasts 16.67 ms, so 17 is the smallest whole number of milliseconds that passes the due
  // time.
  gMilliseconds += 17;
  PollBrandelServer();
  EXPECT_EQ(gServer.fetches, 2);
  gServerMode.on = 0;
  gMilliseconds += 1000000;
  PollBrandelServer();
  EXPECT_EQ(gServer.fetches, 2);
}

TEST_F(ServerMode, AConvertedPdfIsSentAndDeleted) {
  gServer.files.push_back({"score.pdf", FixturePdf()});
  PollBrandelServer();
  EXPECT_EQ(gServer.published, std::vector<std::string>{"score.pdf|"});
  EXPECT_EQ(gServerMode.jobNumber, 1);
  // The package's picture is the first page (200 x 300 points) at the
  // capture's scale of 2.
  EXPECT_EQ(gServer.thumbnailWidth, 400);
  EXPECT_EQ(gServer.thumbnailHeight, 600);
  EXPECT_EQ(gServer.problems, 0);
  EXPECT_FALSE(fs::exists(gServer.folder));
  // The job folder was private: made inside the user's temporary folder.
  EXPECT_EQ(gServer.folder.rfind(root.string(), 0), 0u);
}

// The text file is passed over, the damaged PDF is tried and logged, and the second PDF converts.
// The third would convert too, but the single published entry shows that one success ends the
// search.
TEST_F(ServerMode, AnArchiveSendsItsFirstPdfThatConvertsAndIsDeleted) {
  const std::string bytes = ArchiveBytes([](Archive& a) {
    a.Add("notes.txt", "text");
    a.Add("dir/M\xC3\xA9 lody.pdf", DamagedPdf());
    a.Add("second.pdf", FixturePdf());
    a.Add("third.pdf", FixturePdf());
  });
  gServer.files.push_back({"job.zip", bytes});
  PollBrandelServer();
  EXPECT_EQ(gServer.published, std::vector<std::string>{"second.pdf|job.zip"});
  EXPECT_TRUE(Logged("Processing : 1 - M___lody.pdf in zip"));
  EXPECT_TRUE(Logged("Processing : 1 - second.pdf in zip"));
  EXPECT_FALSE(fs::exists(gServer.folder));
}

TEST_F(ServerMode, AnArchiveLeavesItsLaterMembersAfterEightMinutes) {
  const std::string bytes = ArchiveBytes([](Archive& a) {
    a.Add("first.pdf", DamagedPdf());
    a.Add("second.pdf", FixturePdf());
  });
  gServer.files.push_back({"job.zip", bytes});
  // 28800 ticks are 480,000 ms. The clock jumps with each line logged, so the time is used up
  // before the second member is reached, and the archive stays in its folder unpublished.
  gServer.millisecondsPerLine = 28800 * 50 / 3;  // the first conversion takes 8 minutes
  PollBrandelServer();
  EXPECT_TRUE(gServer.published.empty());
  EXPECT_FALSE(Logged("second.pdf"));
  EXPECT_TRUE(fs::exists(fs::path(gServer.folder) / "job.zip"));
}

TEST_F(ServerMode, AnArchiveWithoutPdfStaysInItsFolder) {
  gServer.files.push_back({"job.zip", ArchiveBytes([](Archive& a) { a.Add("a.txt", "x"); })});
  PollBrandelServer();
  EXPECT_TRUE(gServer.published.empty());
  EXPECT_TRUE(fs::exists(fs::path(gServer.folder) / "job.zip"));
  // The archive is the only entry, so no unpacked member was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(gServer.folder), fs::directory_iterator{}), 1);
}

// big.pdf and bomb.pdf are skipped for the size they declare; 4294967296 is 2 to the 32nd, which a
// 32-bit size would turn into 0. liar.pdf declares only 1000 bytes, within the limit, so it is
// found out by its data and reported as damaged.
TEST_F(ServerMode, HostileArchivesAreRefusedOrKeptInTheJobFolder) {
  const std::string bomb = RawDeflate(64u << 20);
  struct Case {
    const char* what;
    std::function<void(Archive&)> fill;
    const char* line;
  } cases[] = {
      {"4 GB declared", [](Archive& a) { a.AddRaw("big.pdf", RawDeflate(1000), 4294967296ull, 0); },
       "big.pdf skipped"},
      {"path out of the folder",
       [](Archive& a) { a.Add("../../x.pdf", DamagedPdf()); }, "Processing : 1 - x.pdf in zip"},
      {"deflate bomb over the limit",
       [&](Archive& a) { a.AddRaw("bomb.pdf", bomb, 64u << 20, 0); }, "bomb.pdf skipped"},
      {"deflate bomb declaring little",
       [&](Archive& a) { a.AddRaw("liar.pdf", bomb, 1000, 0); }, "liar.pdf is damaged"},
      {"100,000 empty members",
       [](Archive& a) {
         for (int i = 0; i < 100000; ++i) a.Add(("m" + std::to_string(i) + ".pdf").c_str(), "");
       },
       "more than 1000 members"},
  };
  // Lowered to 1 MiB, so that 64 MiB of zeros is enough to pass it.
  gServerMemberLimit = 1 << 20;
  for (const Case& c : cases) {
    gServer = FakeServer{};
    gServer.files.push_back({"job.zip", ArchiveBytes(c.fill)});
    PollBrandelServer();
    // The poll just made has set a wait and the clock stands still, so without this the next case
    // would fetch nothing.
    gServerMode.nextPoll = 0;
    EXPECT_TRUE(gServer.published.empty()) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
    // Only the archive is left, in its own folder; nothing escaped it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(gServer.folder))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"job.zip"}) << c.what;
    EXPECT_FALSE(fs::exists(root / "x.pdf"));
    EXPECT_FALSE(fs::exists(fs::path(gServer.folder).parent_path() / "x.pdf"));
  }
}

// Slash, backslash and colon all end a folder part, and a name that ends in one gives an empty
// text. Replacement goes by bytes: the accented letter takes two in UTF-8 and the space one, hence
// three underscores. Parentheses, tilde and dots stay.
TEST(ServerMemberNames, KeepTheLastPartWithEveryOtherByteReplaced) {
  const struct {
    const char* member;
    const char* file;
  } cases[] = {
      {"dir/M\xC3\xA9 lody.pdf", "M___lody.pdf"},
      {"../../x.pdf", "x.pdf"},
      {"C:\\scores\\a (1).PDF", "a_(1).PDF"},
      {"disk:name~v2.pdf", "name~v2.pdf"},
      {"dir/", ""},
      {"a$(id);b.pdf", "a_(id)_b.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerMemberFileName(c.member), c.file) << c.member;
}

// Digits at the front count even when other text follows, so "12s" gives 12, and a number too long
// to hold gives the longest delay allowed.
TEST(ServerDelay, NegativeOrNonNumericCountsAsZero) {
  const struct {
    const char* text;
    int32_t delay;
  } cases[] = {{"5", 5}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}, {"12s", 12},
               {"99999999999999999999", kLongestServerDelay}};
  for (const auto& c : cases) EXPECT_EQ(ReadServerDelay(c.text), c.delay) << c.text;
}

std::vector<std::string> gTrace;
void RecordTrace(int, const char* text) { gTrace.push_back(text); }

TEST_F(ServerMode, TheStartNeedsAServerTokenOfTheSettings) {
  // SetUp leaves the mode on, so it is turned off first; otherwise a refused start could not be
  // told from a mode already running.
  gServerMode = {0, 0, 0, 0, 0};
  savedHooks.ops.LogWindowLine = RecordTrace;
  gLogSettings.verbosity = 0;
  char program[] = "korvalin", option[] = "-brandel", delay[] = "7";
  char* argv[] = {program, option, delay, nullptr};
  // With an empty token the start is refused and the mode stays off, though the arguments are in
  // order.
  gPreferences.brandelToken[0] = 0;
  EXPECT_FALSE(StartServerMode(3, argv));
  EXPECT_EQ(gServerMode.on, 0);

  std::snprintf(gPreferences.brandelToken, sizeof gPreferences.brandelToken, "secret");
  gTrace.clear();
  EXPECT_TRUE(StartServerMode(3, argv));
  EXPECT_EQ(gServerMode.on, 1);
  EXPECT_EQ(gServerMode.delay, 7);
  EXPECT_EQ(gLogSettings.verbosity, 2);
  ASSERT_FALSE(gTrace.empty());
  EXPECT_NE(gTrace.back().find("Brandel mode delay set to 7 (7)"), std::string::npos);
  gTrace.clear();
  // The count of 2 hides the delay that argv still holds. The delay falls from 7 to 0, so nothing
  // is kept from the start before.
  EXPECT_TRUE(StartServerMode(2, argv));
  EXPECT_EQ(gServerMode.delay, 0);
  ASSERT_FALSE(gTrace.empty());
  EXPECT_NE(gTrace.back().find("Brandel mode, no special delay"), std::string::npos);
}

}  // namespace server_mode_test
