// Saving a MusicXML text as a MIDI or karaoke file: the file appears only
// when complete, a failure keeps an earlier file and leaves nothing behind.
#include "audio/export/score_saving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/audio_export/midi_file_reader.h"
#include "tests/audio_export/saved_files.h"
#include "tests/support/countdown_heap.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

namespace score_saving_test {

// The open dispatch reads MusicXML through the rows filled here.
[[maybe_unused]] static const bool kDispatchRows = (InstallScoreFileRows(), true);

// Saves a one-note MusicXML text through SavePartitionFile and judges the outcome by what is then
// in the folder. The fixture makes a scratch folder and one text handle, which the tests use for
// repeated saves into the same document. After a success the file must read back whole; after a
// failure an earlier file must keep its bytes and no extra name may appear. Failures come from an
// unknown kind, a bad folder, memory running out at many different points, and audio renders that
// cannot start.
const char kScore[] =
    "<?xml version='1.0'?><score-partwise version='3.0'><work><work-title>Piece</work-title></work>"
    "<part-list><score-part id='P1'><part-name>Flute</part-name></score-part></part-list><part id='P1'>"
    "<measure number='1'><attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type>"
    "</time></attributes><note><pitch><step>C</step><octave>4</octave></pitch><duration>3</duration></note>"
    "</measure></part></score-partwise>";

struct SaveFixture : ::testing::Test {
  TestInterface savedHooks;
  std::string folder;
  Handle text = nullptr;
  MusicDocument document{};

  void SetUp() override {
    savedHooks.ops.ShowAlert = [](const char*) {};
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/korvalin-save-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // The closing slash lets the tests form a path by simply adding a name.
    folder = std::string(name) + "/";
    text = NewHandle(static_cast<Size>(std::strlen(kScore)));
    std::memcpy(*text, kScore, std::strlen(kScore));
  }
  void TearDown() override {
    FreeMusicDocument(&document);
    DisposeHandle(text);
    // rmdir removes an empty folder only, so the files have to go first.
    for (const std::string& n : FolderNames(folder)) std::remove((folder + n).c_str());
    rmdir(folder.c_str());
  }
  // The kind follows from the extension argument, not from the name: "kept.mid" saved as "doc" is
  // refused.
  bool Save(const char* name, const char* extension) {
    return SavePartitionFile(&document, text, folder.c_str(), name, extension, -1, 0, false);
  }
};

TEST_F(SaveFixture, MidAndKarWriteCompleteFilesAndLeaveNoScore) {
  // The upper-case "KAR" checks that the case of the extension does not matter. Both saves go
  // through one document, so the second also shows that the first left it usable.
  for (const char* extension : {"mid", "KAR"}) {
    const std::string name = std::string("out.") + extension;
    ASSERT_TRUE(Save(name.c_str(), extension)) << extension;
    const MidiFile file = ReadMidiFile(FileBytes(folder + name));
    EXPECT_EQ(file.format, 1);
    // The count in the header has to agree with the tracks actually read.
    EXPECT_EQ(file.trackCount, static_cast<int>(file.tracks.size()));
    EXPECT_EQ(document.currentScore, nullptr) << "the engine lets the score go";
  }
  EXPECT_EQ(FolderNames(folder).size(), 2u) << "no temporary file is left";
}

// A folder-less name counts from the program's current folder, not the
// process's: the whole file lands there.
TEST_F(SaveFixture, RelativeNameIsWrittenInTheCurrentFolder) {
  char saved[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(saved, sizeof saved);
  ASSERT_EQ(SetCurrentDirectoryUtf8(folder.c_str()), 0);
  const bool ok = SavePartitionFile(&document, text, "", "relative.mid", "mid", -1, 0, false);
  // The folder is put back before the result is asserted, because a failed assertion leaves the
  // test at once and later tests would inherit the scratch folder.
  SetCurrentDirectoryUtf8(saved);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadMidiFile(FileBytes(folder + "relative.mid")).format, 1);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"relative.mid"});
}

TEST_F(SaveFixture, FailuresWriteNothingAndKeepAnEarlierFile) {
  std::ofstream(folder + "kept.mid") << "earlier";
  EXPECT_FALSE(Save("kept.mid", "doc")) << "a kind this save does not write";
  EXPECT_FALSE(SavePartitionFile(&document, text, (folder + "missing/").c_str(), "x.mid", "mid", -1, 0, false));
  // A path that goes through a plain file fails in another way than a missing folder. This file
  // also stays in the folder, which is why the counts below expect two names.
  std::ofstream(folder + "plain") << "a file, not a folder";
  EXPECT_FALSE(SavePartitionFile(&document, text, (folder + "plain/").c_str(), "x.mid", "mid", -1, 0, false));
  const std::vector<uint8_t> earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  int failed = 0;
  // Moves the point where memory runs out seven allocations further on each pass, until a save
  // gets through.
  for (int failAt = 0; failAt < 2000; failAt += 7) {
    bool ok = false;
    {
      // The inner braces end the failing heap before the checks, which need memory themselves to
      // read the file and list the folder.
      CountdownHeap heap(failAt);
      ok = Save("kept.mid", "mid");
    }
    const std::vector<uint8_t> bytes = FileBytes(folder + "kept.mid");
    if (ok) break;  // past the last allocation
    ++failed;
    ASSERT_EQ(bytes, earlier) << failAt;
    ASSERT_EQ(FolderNames(folder).size(), 2u) << failAt;
  }
  // Without this the test would also pass if the very first save succeeded and no failure had been
  // tried.
  EXPECT_GT(failed, 0);
  // The earlier text has 7 bytes, so a longer file proves the replacement. It also fails the test
  // if the loop ran out before any save succeeded.
  EXPECT_EQ(FileBytes(folder + "kept.mid").size() > earlier.size(), true) << "the last save replaced it";
  EXPECT_EQ(FolderNames(folder).size(), 2u);
}

// The alert lambda captures nothing, so it reaches the recorded texts through this function. The
// list outlives a test and has to be cleared before each use.
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

TEST_F(SaveFixture, AudioRenderFailuresReportAndKeepAnEarlierFile) {
  savedHooks.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
  std::ofstream(folder + "kept.wav") << "earlier";
  struct Case {
    const char* folder;
    const char* name;
    const char* extension;
    const char* message;
  };
  // The cases hold bare pointers into this string and into folder, so both must live, unchanged,
  // until the loop ends.
  const std::string missing = folder + "missing/";
  const Case cases[] = {
      // No sound base is loaded here: nothing can play the score.
      {folder.c_str(), "kept.wav", "wav", "Can't init the music."},
      {folder.c_str(), "kept.aif", "AIF", "Can't init the music."},
      {missing.c_str(), "x.wav", "wav", "Can't open file '"},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    EXPECT_FALSE(SavePartitionFile(&document, text, c.folder, c.name, c.extension, -1, 0, false)) << c.name;
    bool reported = false;
    // The message only has to begin the alert, since the open failure goes on with the path. Other
    // alerts may come before or after it.
    for (const std::string& a : Alerts()) reported = reported || a.find(c.message) == 0;
    EXPECT_TRUE(reported) << c.name << ": " << (Alerts().empty() ? "" : Alerts().front());
    EXPECT_EQ(document.currentScore, nullptr);
  }
  EXPECT_EQ(FileBytes(folder + "kept.wav"), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // Comparing the whole list also shows that the failed AIFF save created no kept.aif.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"kept.wav"}) << "no temporary file is left";
}

}  // namespace score_saving_test
