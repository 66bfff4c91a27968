// The toolbox's compiled resource files: the program reads them, an
// independent reader (a small Python script written from the format's
// tables) agrees on every type, id, name and size, and the committed files
// match their sources.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "tests/toolbox_core/resource_test_support.h"

extern char** environ;

namespace restest {
namespace resource_compiled_files_test {

const std::string kRoot = std::string(KORVALIN_FIXTURES) + "/../../";
const std::string kCompiled = kRoot + "data/Wvemo/";

// Runs a program with its output captured; false when it cannot be started.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output, int* status) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end. Its standard error is left alone and
  // shows up with the test's own.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // The pointers borrow the strings in arguments, which must outlive the spawn, and the list has
  // to end in a null pointer.
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp looks the name up in PATH and returns the error number itself instead of setting
  // errno.
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end before reading. While it stayed open, the read loop would
  // wait for an end of file that could not come.
  close(pipeEnds[1]);
  if (error != 0) {
    close(pipeEnds[0]);
    return false;
  }
  char buffer[4096];
  ssize_t n;
  // The output is drained before waitpid: a child that fills the pipe blocks until someone reads,
  // so waiting first could hang both processes.
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    output->append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  waitpid(pid, status, 0);
  // Exit code 127 is how a spawn that fails late, in the child, is reported, so it counts as "not
  // started" too.
  return !(WIFEXITED(*status) && WEXITSTATUS(*status) == 127);
}

std::vector<std::string> CompiledFiles() {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(kCompiled)) {
    if (entry.path().extension() == ".rsr") names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Sorting keeps the reader's arguments and the expected text the
  // same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

class CompiledResources : public ResourceTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since it remembers the folder that TearDown goes back to
    // before this class moves into the compiled files.
    ResourceTest::SetUp();
    ASSERT_TRUE(SetLayerCurrentFolder(kCompiled));
  }

  // The program's view of a file, in the independent reader's line format.
  std::string ProgramListing(const std::string& name) {
    int16_t ref = OpenResFile(name.c_str());
    // This function returns a string, so a fatal ASSERT cannot be used here; a failed open is
    // noted and gives an empty listing.
    EXPECT_GT(ref, 0) << name;
    if (ref <= 0) return "";
    OpenResourceFile* file = FindOpenResourceFile(ref);
    std::vector<std::string> lines;
    for (int16_t t = 0; t < file->typeCount; ++t) {
      for (int16_t i = 1; i <= file->types[t].count; ++i) {
        // The lookup writes to the index it is given and leaves 0 on success, so a copy is passed.
        // Handing over i itself would restart the loop.
        int16_t index = i;
        ResourceEntry* entry = GetIndResourceInFile(file, file->types[t].type, &index);
        // The size printed below is the size of the handle, so the data must be in memory first.
        LoadResource(file, entry);
        char line[400];
        // The type is printed as eight hex digits and a missing name as "-". A TEXT resource 5 of
        // one byte named Hello gives "54455854 5 1 Hello".
        std::snprintf(line, sizeof line, "%08X %d %d %s", entry->type, entry->id,
                      static_cast<int>(GetHandleSize(entry->data)),
                      entry->name ? entry->name : "-");
        lines.push_back(line);
      }
    }
    CloseResFile(ref);
    // Indexed access does not follow the file's order, so the lines are sorted as text before the
    // comparison.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }
};

TEST_F(CompiledResources, TheToolboxFilesAreThere) {
  auto names = CompiledFiles();
  for (const char* needed : {"WInit.rsr", "WAdd.rsr", "WLang.rsr", "WLangUS.rsr"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
  }
}

TEST_F(CompiledResources, AnIndependentReaderAgreesWithTheProgram) {
  std::vector<std::string> command = {"python3", kRoot + "tests/fixtures/resources/read_rsr.py"};
  std::string expected;
  for (const auto& name : CompiledFiles()) {
    command.push_back(kCompiled + name);
    // A section is a "# path" line followed by that file's listing, added in the same order as the
    // paths on the command line.
    expected += "# " + kCompiled + name + "\n" + ProgramListing(name);
  }
  std::string output;
  int status = 0;
  // Only a reader that cannot start skips the test; one that starts and then fails is caught by
  // the assertion below.
  if (!RunProgram(command, &output, &status)) GTEST_SKIP() << "python3 is not available";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(output, expected);
  // 53545223 is "STR#" in hex. Finding list 2005 shows that the two texts do not agree merely by
  // both being empty.
  EXPECT_NE(output.find("53545223 2005 "), std::string::npos);
}

TEST_F(CompiledResources, TheCommittedFilesMatchTheirSources) {
  std::vector<std::string> command = {"python3", kRoot + "tools/rescomp/rescomp.py", "--check",
                                      "-o", kCompiled};
  std::vector<std::string> sources;
  for (auto& entry : std::filesystem::directory_iterator(kRoot + "data/resources")) {
    if (entry.path().extension() == ".txt") sources.push_back(entry.path().string());
  }
  // The sources are passed in sorted order, so the command does not depend on how the folder is
  // enumerated.
  std::sort(sources.begin(), sources.end());
  command.insert(command.end(), sources.begin(), sources.end());
  std::string output;
  int status = 0;
  if (!RunProgram(command, &output, &status)) GTEST_SKIP() << "python3 is not available";
  // The tool's exit status is the whole verdict; its captured output is not examined.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "regenerate with tools/rescomp/rescomp.py -o data/Wvemo data/resources/*.txt";
}

TEST_F(CompiledResources, WhatTheToolboxLooksUp) {
  // Lookups start at the current file and go on to older ones, so with WLang.rsr opened last the
  // resources of all three files can be found.
  ASSERT_GT(OpenResFile("WInit.rsr"), 0);
  ASSERT_GT(OpenResFile("WAdd.rsr"), 0);
  ASSERT_GT(OpenResFile("WLang.rsr"), 0);

  Handle palette = GetResource(FourCharCode("pltt"), -128);
  ASSERT_NE(palette, nullptr);
  // A 16-byte header and 256 entries of 16 bytes make 4112 bytes.
  ASSERT_EQ(GetHandleSize(palette), 16 + 256 * 16);
  Bytes p(*palette, *palette + GetHandleSize(palette));
  EXPECT_EQ(Get16(p, 0), 256u);
  // Entry i starts at 16 * (i + 1), past the header, with three big-endian 16-bit components.
  // Entry 255 starts at 4096, so its components end inside the 4112 bytes.
  auto colour = [&](int i) {
    return std::vector<uint32_t>{Get16(p, 16 * (i + 1)), Get16(p, 16 * (i + 1) + 2),
                                 Get16(p, 16 * (i + 1) + 4)};
  };
  EXPECT_EQ(colour(0), (std::vector<uint32_t>{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(colour(255), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(colour(215), (std::vector<uint32_t>{0xEEEE, 0, 0}));

  Handle cursor = GetResource(FourCharCode("CURS"), 0);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(GetHandleSize(cursor), 68);
  Handle layout = GetResource(FourCharCode("KCHR"), 0);
  ASSERT_NE(layout, nullptr);
  // A resource without data still gives a handle that is not null; presence and length are
  // separate checks.
  EXPECT_EQ(GetHandleSize(layout), 0);

  struct Case {
    int16_t list;
    int16_t index;
    const char* text;
  };
  // GetIndString gives an empty string both for an empty entry and for an index past the list, so
  // the 2005/4 case holds either way.
  for (Case c :
       {Case{2003, 1, "OK"}, Case{2003, 2, "Cancel"}, Case{2004, 1, "Yes"}, Case{2004, 2, "No"},
        Case{2005, 1, "OK"}, Case{2005, 4, ""}, Case{2006, 1, "OK"}, Case{2007, 1, "OK"}}) {
    char text[256];
    GetIndString(text, c.list, c.index);
    EXPECT_STREQ(text, c.text) << c.list << "/" << c.index;
  }
}

}  // namespace resource_compiled_files_test
}  // namespace restest

namespace restest {
namespace resource_compiled_files_test {

TEST_F(CompiledResources, TheLanguageFileFollowsTheFlag) {
  OpenLanguageResFile(0);
  // The number is kept to show below that a repeated flag leaves the same file open.
  int16_t first = gLanguageResFile;
  ASSERT_GT(first, 0);
  EXPECT_STREQ(FindOpenResourceFile(first)->fileName, "WLang.rsr");
  OpenLanguageResFile(0);
  EXPECT_EQ(gLanguageResFile, first) << "the same flag does nothing";
  OpenLanguageResFile(1);
  ASSERT_GT(gLanguageResFile, 0);
  int open = 0;
  // The chain holds every open file, so a length of one proves the switch closed WLang.rsr and did
  // not just open another beside it.
  for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next) ++open;
  EXPECT_EQ(open, 1) << "the previous language file is closed";
  EXPECT_STREQ(FindOpenResourceFile(gLanguageResFile)->fileName, "WLangUS.rsr");
  char text[256];
  GetIndString(text, 2004, 1);
  EXPECT_STREQ(text, "Yes");
  // These two globals outlive the test and the fixture does not reset them. A flag left at 1 would
  // turn a later call with 1 into a call that does nothing.
  CloseResFile(gLanguageResFile);
  gLanguageResFile = -1;
  gLanguageFlag = -1;
}

}  // namespace resource_compiled_files_test
}  // namespace restest
