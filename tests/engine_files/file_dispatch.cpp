// The open and save dispatch by file type, with readers that note what
// they were asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/file_dispatch.h"
#include "engine/files/native_file.h"
#include "engine/model/score_model.h"
#include "tests/engine_files/staff_record_support.h"

namespace file_dispatch {

using staff_records::Alerts;
using staff_records::StaffRecordTest;

// Each fake reader appends its name and a space, so a second reader called by mistake would show
// as "xml abc ". Tests clear it before the step they check, since it grows until cleared.
std::string gCalled;
// Stays -1 when the ABC reader is entered without a current score, which keeps that case apart
// from a score with no staves.
int gStavesBeforeABC = -1;
int32_t gStaffKind = kPorteeNormal;

// Makes MakeScore fail before it touches the document. FakeABC does not go through MakeScore and
// so ignores it.
bool gImportFails = false;

// Gives the document a score with one staff, and reports success only when both were made.
uint8_t MakeScore(MusicDocument* document) {
  if (gImportFails) return 0;
  Partition score = NewPartition(document);
  Portee staff = score ? AddPortee(score, gStaffKind, 1) : nullptr;
  return staff ? 1 : 0;
}
uint8_t FakeMusicXML(MusicDocument* document, Handle, uint8_t, uint8_t) {
  gCalled += "xml ";
  return MakeScore(document);
}
uint8_t FakeMXL(MusicDocument* document, const char*, uint8_t, uint8_t) {
  gCalled += "mxl ";
  return MakeScore(document);
}
// Makes no score of its own. It only counts the staves already there, so what it notes is what the
// dispatch prepared before calling it.
uint8_t FakeABC(MusicDocument* document, uint8_t) {
  gCalled += "abc ";
  gStavesBeforeABC = document->currentScore ? (*document->currentScore)->porteeCount : -1;
  return 1;
}

class FileDispatchTest : public StaffRecordTest {
 protected:
  // The document left by the base fixture is freed before it is overwritten, or what it owns would
  // be lost. The reader table is then emptied and given three fakes, so the other formats have no
  // reader whatever was installed before.
  void SetUp() override {
    StaffRecordTest::SetUp();
    FreeMusicDocument(&document_);
    document_ = MusicDocument{};
    saved_ = gScoreFileReaders;
    gScoreFileReaders = ScoreFileReaders{};
    gScoreFileReaders.ImportMusicXML = FakeMusicXML;
    gScoreFileReaders.ImportMXL = FakeMXL;
    gScoreFileReaders.ImportABC = FakeABC;
    gCalled.clear();
    gStaffKind = kPorteeNormal;
    gImportFails = false;
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char folder[] = "/tmp/korvalin-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // Exactly the four characters with no terminating zero: the length of the text is the size of
    // the handle.
    text_ = NewHandle(4);
    std::memcpy(*text_, "<x/>", 4);
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  // The reader table and the environment variable belong to the whole process, so both are put
  // back here, or later tests would see them.
  void TearDown() override {
    unsetenv("SOURCE_DATE_EPOCH");
    DisposeHandle(text_);
    gScoreFileReaders = saved_;
    std::string command = "rm -rf " + folder_;
    std::system(command.c_str());
    StaffRecordTest::TearDown();
  }

  std::string Path(const char* name) const { return folder_ + "/" + name; }
  void Touch(const char* name, const std::string& bytes = "data") const {
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // A file that cannot be opened gives "(none)", so it cannot pass for an empty one. The character
  // is held in an int because a stored byte 0xFF would otherwise look like EOF.
  std::string Contents(const char* name) const {
    std::string bytes;
    FILE* f = std::fopen(Path(name).c_str(), "rb");
    if (!f) return "(none)";
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(f);
    return bytes;
  }
  // ls -A also lists names that begin with a dot, so a hidden temporary file left by a save is
  // counted. An unreadable count gives -1.
  int FilesInFolder() const {
    int n = 0;
    std::string command = "ls -A " + folder_ + " | wc -l";
    FILE* p = popen(command.c_str(), "r");
    if (p && std::fscanf(p, "%d", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
  }

  std::string folder_;
  Handle text_ = nullptr;
  ScoreFileReaders saved_{};
};

TEST_F(FileDispatchTest, ReaderByExtension) {
  // With handle set, the text is passed along with the path; called is the whole expected content
  // of gCalled.
  struct Case {
    const char* name;
    bool handle;
    const char* called;
    bool opens;
  };
  // Text in memory goes to the MusicXML reader even under the name score.mid. Without it the
  // extension decides, in either letter case, and an unknown extension or a format with no reader
  // opens nothing and raises an alert.
  const Case cases[] = {
      {"score.xml", false, "xml ", true},   {"score.MusicXML", false, "xml ", true},
      {"noextension", true, "xml ", true},  {"score.mid", true, "xml ", true},
      {"X.MXL", false, "mxl ", true},       {"tune.abc", false, "abc ", true},
      {"noextension", false, "", false},    {"score.doc", false, "", false},
      {"song.mid", false, "", false},       {"module.s3m", false, "", false},
  };
  for (const Case& c : cases) {
    Touch(c.name);
    gCalled.clear();
    Alerts().clear();
    const uint8_t opened = OpenPartitionFile(&document_, Path(c.name).c_str(), c.handle ? text_ : nullptr, "", 0, 0);
    EXPECT_EQ(opened != 0, c.opens) << c.name;
    EXPECT_EQ(gCalled, c.called) << c.name;
    if (!c.opens) { EXPECT_FALSE(Alerts().empty()) << c.name; }
  }
}

// SetUp installs no MIDI reader, so the extension is recognised but cannot be served, and the last
// alert must say which format that was.
TEST_F(FileDispatchTest, MissingReaderNamesItsFormat) {
  Touch("song.mid");
  Alerts().clear();
  EXPECT_EQ(OpenPartitionFile(&document_, Path("song.mid").c_str(), nullptr, "", 0, 0), 0);
  ASSERT_FALSE(Alerts().empty());
  EXPECT_NE(Alerts().back().find("MIDI"), std::string::npos) << Alerts().back();
}

TEST_F(FileDispatchTest, CompressedMusicXMLGetsItsIdentifier) {
  Touch("X.MXL");
  ASSERT_EQ(OpenPartitionFile(&document_, Path("X.MXL").c_str(), nullptr, "", 0, 0), 1);
  // FakeMXL assigns no identifier itself, so the value has to be set around the call to the
  // reader.
  EXPECT_EQ(document_.file.uniqueId, 0x20584D4Cu);
}

TEST_F(FileDispatchTest, ABCStartsFromOneStaff) {
  Touch("tune.abc");
  ASSERT_EQ(OpenPartitionFile(&document_, Path("tune.abc").c_str(), nullptr, "", 0, 0), 1);
  // FakeABC adds no staff, so the one counted here was made before it ran.
  EXPECT_EQ(gStavesBeforeABC, 1);
}

TEST_F(FileDispatchTest, OpeningReplacesTheCurrentScore) {
  Touch("a.xml");
  ASSERT_EQ(OpenPartitionFile(&document_, Path("a.xml").c_str(), nullptr, "", 0, 0), 1);
  ASSERT_EQ(OpenPartitionFile(&document_, Path("a.xml").c_str(), nullptr, "", 0, 0), 1);
  EXPECT_EQ(document_.scoreCount, 1);
  // With neither path nor text the call still succeeds, and it leaves the document without a
  // current score.
  EXPECT_EQ(OpenPartitionFile(&document_, nullptr, nullptr, "", 0, 0), 1);
  EXPECT_EQ(document_.currentScore, nullptr);
}

TEST_F(FileDispatchTest, SavesANativeFileThatOpensAgain) {
  // The text is first opened through the fake MusicXML reader, and the one-staff score it makes is
  // what gets written. The score is closed again afterwards. The last argument is left out here,
  // which gives a coded file.
  ASSERT_TRUE(SavePartitionFile(&document_, text_, folder_.c_str(), "out.TLV", "TLV", -1, 0, false));
  EXPECT_EQ(document_.currentScore, nullptr);
  const std::string bytes = Contents("out.TLV");
  EXPECT_EQ(bytes.substr(0, 4), "NERZ");
  EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 1);  // coded
  // Only out.TLV may remain, with no temporary file beside it.
  EXPECT_EQ(FilesInFolder(), 1);
  gCalled.clear();
  ASSERT_EQ(OpenPartitionFile(&document_, Path("out.TLV").c_str(), nullptr, "", 0, 0), 1);
  // A native file is read without any of the import readers.
  EXPECT_EQ(gCalled, "");
  Partition score = document_.currentScore;
  ASSERT_NE(score, nullptr);
  EXPECT_EQ((*score)->porteeCount, 1);
  // The metronome's two instruments are stored with the score.
  EXPECT_GE(FindInstrumentByName(score, "Metronome Bell"), 0);
  EXPECT_GE(FindInstrumentByName(score, "Metronome Click"), 0);
  EXPECT_EQ((*score)->metronomeCreated, 1);
}

TEST_F(FileDispatchTest, UnknownSaveKindWritesNothing) {
  EXPECT_FALSE(SavePartitionFile(&document_, text_, folder_.c_str(), "out.doc", "doc", -1, 0, false));
  // The kind is refused before the text is imported, so no reader has run.
  EXPECT_EQ(gCalled, "");
  EXPECT_EQ(FilesInFolder(), 0);
}

// A save that fails leaves the earlier file whole and no temporary file.
TEST_F(FileDispatchTest, FailedSaveKeepsTheOldFile) {
  Touch("old.tlv", "earlier contents");
  // FakeMusicXML is still called but returns 0, so there is nothing to write over old.tlv.
  gImportFails = true;  // the text opens no score
  EXPECT_FALSE(SavePartitionFile(&document_, text_, folder_.c_str(), "old.tlv", "tlv", -1, 0, false));
  EXPECT_EQ(Contents("old.tlv"), "earlier contents");
  EXPECT_EQ(FilesInFolder(), 1);
}

// The folder is joined to the name; the process's folder stays.
TEST_F(FileDispatchTest, FolderIsJoinedNotEntered) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // The folder ends in a slash here and has none in the other saves; both must lead to a file
  // directly inside it. The final 0 asks for an uncoded file, seen below as a 0 in byte 16.
  ASSERT_TRUE(SavePartitionFile(&document_, text_, (folder_ + "/").c_str(), "a.tlv", "tlv", -1, 0, false, 0));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(static_cast<uint8_t>(Contents("a.tlv")[16]), 0);  // plain
}

}  // namespace file_dispatch
