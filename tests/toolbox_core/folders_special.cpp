// Special folders by type, whole folder paths, free space, and handing
// documents to the desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/folders_posix.h"
#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/startup.h"

namespace folders_special {

// Points the user's folders into the scratch folder.
class Environment {
 public:
  // Only the pointer to the variable's name is kept, so the name must outlive the object; the
  // tests pass literals.
  Environment(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // The old value is copied before setenv, which may change or free the text that getenv
    // returned.
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that was unset is removed again and not set to an empty text, since programs can
  // tell the two apart. Objects declared after the scratch folder are destroyed first, so the
  // variable no longer points there when the folder's own destructor runs.
  ~Environment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

std::string PathOf(int32_t id) {
  char path[kFolderPathSize];
  FolderPathFromID(id, path);
  return path;
}

TEST(SpecialFolders, PreferencesAreCreatedUnderTheConfigFolder) {
  ScratchFolder scratch;
  scratch.MakeFolder("config");
  Environment config("XDG_CONFIG_HOME", scratch / "config");
  std::string before = CurrentFolderPath();
  // The odd start value shows that the call really writes 0.
  int16_t volume = 99;
  int32_t id = 0;
  // Asking without creation has to come first, while the folder is still missing.
  EXPECT_EQ(FindFolder(FourCharCode("pref"), false, &volume, &id), fnfErr);
  EXPECT_EQ(FindFolder(FourCharCode("pref"), true, &volume, &id), noErr);
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(PathOf(id), scratch.path() + "/config/VEMOPREF/");
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "config/VEMOPREF"));
  // Finding and creating the folder must not change the current one.
  EXPECT_EQ(CurrentFolderPath(), before);
}

TEST(SpecialFolders, RedirectNeedsAtLeastTwoCharacters) {
  ScratchFolder scratch;
  scratch.MakeFolder("config/VEMOPREF");
  scratch.MakeFolder("elsewhere");
  Environment config("XDG_CONFIG_HOME", scratch / "config");
  int16_t volume;
  int32_t id;
  // Without its line end this text has one character, too short for a redirect, so the folder
  // itself is used.
  scratch.Write("config/VEMOPREF/Redirect.txt", "x\n");
  ASSERT_EQ(FindFolder(FourCharCode("pref"), false, &volume, &id), noErr);
  EXPECT_EQ(PathOf(id), scratch.path() + "/config/VEMOPREF/");
  // Only the first line counts, and its carriage return is not part of the path.
  scratch.Write("config/VEMOPREF/Redirect.txt", scratch / "elsewhere" + "\r\nignored");
  ASSERT_EQ(FindFolder(FourCharCode("pref"), false, &volume, &id), noErr);
  EXPECT_EQ(PathOf(id), scratch.path() + "/elsewhere/");
}

TEST(SpecialFolders, TemporaryFolderIsPrivateToTheUser) {
  ScratchFolder scratch;
  Environment temporary("TMPDIR", scratch.path());
  int16_t volume;
  int32_t id;
  ASSERT_EQ(FindFolder(FourCharCode("temp"), false, &volume, &id), noErr);
  std::string path = PathOf(id);
  EXPECT_EQ(path, scratch.path() + "/korvalin-" + std::to_string(getuid()) + "/");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  // The mask 0777 drops the file type bits, and 0700 leaves access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SpecialFolders, PlantedTemporaryLinkIsRefused) {
  ScratchFolder scratch;
  scratch.MakeFolder("base");
  scratch.MakeFolder("home");
  scratch.MakeFolder("victim");
  // The link has the very name that the temporary folder would get and leads to another folder.
  std::filesystem::create_directory_symlink(scratch / "victim",
                                            scratch / ("base/korvalin-" + std::to_string(getuid())));
  Environment temporary("TMPDIR", scratch / "base");
  // The replacement folder is made under HOME, so HOME must point into the scratch folder as well,
  // or the test would write to the user's real one.
  Environment home("HOME", scratch / "home");
  int16_t volume;
  int32_t id;
  ASSERT_EQ(FindFolder(FourCharCode("temp"), false, &volume, &id), noErr);
  EXPECT_EQ(PathOf(id), scratch.path() + "/home/TEMP/");
}

TEST(SpecialFolders, DocumentsAreHomeOrTheProgramFolderWhenPortable) {
  ScratchFolder scratch;
  Environment home("HOME", scratch.path());
  int16_t volume;
  int32_t id;
  gPortableMode = 0;
  ASSERT_EQ(FindFolder(FourCharCode("docs"), false, &volume, &id), noErr);
  EXPECT_EQ(PathOf(id), scratch.path() + "/");
  gPortableMode = 1;
  ASSERT_EQ(FindFolder(FourCharCode("docs"), false, &volume, &id), noErr);
  // On Linux /proc/self/exe is a link to the running program. parent_path gives no closing slash,
  // so one is added to match the layer's form.
  std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(PathOf(id), program);
  // The flag is global and would otherwise carry over into later tests.
  gPortableMode = 0;
}

TEST(SpecialFolders, UnknownTypeLeavesTheOutputs) {
  // Creation is allowed in this call, yet an unknown type must be refused before either output is
  // written.
  int16_t volume = 7;
  int32_t id = 8;
  EXPECT_EQ(FindFolder(FourCharCode("zzzz"), true, &volume, &id), paramErr);
  EXPECT_EQ(volume, 7);
  EXPECT_EQ(id, 8);
}

TEST(SpecialFolders, MissingFolderWithoutCreationIsNotFound) {
  ScratchFolder scratch;
  Environment home("HOME", scratch / "nohome");
  int16_t volume;
  int32_t id;
  EXPECT_EQ(FindFolder(FourCharCode("desk"), false, &volume, &id), fnfErr);
  // A lookup without creation may not leave a folder behind as a side effect.
  EXPECT_FALSE(scratch.Exists("nohome"));
}

TEST(FolderPaths, CreateFolderPathMakesWhatIsMissing) {
  ScratchFolder scratch;
  std::string before = CurrentFolderPath();
  EXPECT_TRUE(CreateFolderPath("p/q/r"));
  // Folders that already exist count as success, so callers may repeat the call.
  EXPECT_TRUE(CreateFolderPath("p/q/r"));
  EXPECT_TRUE(CreateFolderPath((scratch / "abs/one/").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "p/q/r"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "abs/one"));
  // A plain file in the middle of the path cannot hold a folder, so the call has to fail.
  scratch.Write("p/file", "");
  EXPECT_FALSE(CreateFolderPath("p/file/s"));
  EXPECT_EQ(CurrentFolderPath(), before);
}

TEST(FolderPaths, PrefsSubfolderIsAppendedWithSeparators) {
  // The name is appended in place, so the buffer needs room for it. A missing separator is added
  // and an existing one is not doubled.
  char path[kFolderPathSize] = "/home/u/.config";
  AppendPrefsSubfolder(path);
  EXPECT_STREQ(path, "/home/u/.config/VEMOPREF/");
  char slashed[kFolderPathSize] = "/x/";
  AppendPrefsSubfolder(slashed);
  EXPECT_STREQ(slashed, "/x/VEMOPREF/");
}

// Records the programs started instead of starting them.
struct FakeDesktop {
  // The table starts as a copy of the current one, so calls that are not replaced here still reach
  // the real system.
  FakeDesktop() : ops(*PlatformFolders()) {
    ops.Spawn = Spawn;
    // A lambda without captures can be stored as a plain function pointer; that is why the value
    // comes from a static member.
    ops.FreeBytes = [](const char*) { return freeBytes; };
    // The layer is handed the address of this object's own table, so the object must stay in place
    // until its destructor puts the previous table back.
    previous = SetPlatformFolders(&ops);
    // The list and the flag are static and would otherwise keep what an earlier test left in them.
    started().clear();
    refuse = false;
  }
  ~FakeDesktop() { SetPlatformFolders(previous); }
  static bool Spawn(const char* const* argv) {
    if (refuse) return false;
    std::vector<std::string> args;
    // The argument list ends with a null pointer. The texts are copied so that the record does not
    // depend on the caller's array.
    for (; *argv; ++argv) args.emplace_back(*argv);
    started().push_back(args);
    return true;
  }
  // A local static is created on first use, so no definition outside the struct is needed.
  static std::vector<std::vector<std::string>>& started() {
    static std::vector<std::vector<std::string>> all;
    return all;
  }
  static inline bool refuse = false;
  static inline int64_t freeBytes = 0;
  PlatformFolderOps ops;
  const PlatformFolderOps* previous;
};

TEST(DesktopOpener, DocumentsGoAsOneArgumentWithTheirFullPath) {
  ScratchFolder scratch;
  FakeDesktop desktop;
  // Spaces, quotes and a semicolon would split or change a shell command. The name must arrive
  // whole as a single argument, with the folder put in front.
  const char* awkward = "my score; rm -rf ~ \"quoted\".pdf";
  EXPECT_EQ(ShellOpenFile(awkward), 0);
  EXPECT_EQ(ShellPrintFile("doc.pdf", "pdf", 1), 0);
  EXPECT_TRUE(ShowInFileBrowser("."));
  EXPECT_TRUE(SelectInFileBrowser(scratch.path().c_str(), "item.txt"));
  // This has to be an ASSERT, because the lines below index the four records.
  ASSERT_EQ(FakeDesktop::started().size(), 4u);
  EXPECT_EQ(FakeDesktop::started()[0], (std::vector<std::string>{"xdg-open", scratch / awkward}));
  EXPECT_EQ(FakeDesktop::started()[1], (std::vector<std::string>{"lp", scratch / "doc.pdf"}));
  EXPECT_EQ(FakeDesktop::started()[2], (std::vector<std::string>{"xdg-open", scratch.path()}));
  // The item name is not passed on: the file browser only gets the folder.
  EXPECT_EQ(FakeDesktop::started()[3], (std::vector<std::string>{"xdg-open", scratch.path()}));
}

TEST(DesktopOpener, NothingStartedGivesFailure) {
  ScratchFolder scratch;
  FakeDesktop desktop;
  FakeDesktop::refuse = true;
  // With the start refused, the document calls give 1 and the browser call gives false.
  EXPECT_EQ(ShellOpenFileAs("x.pdf", "pdf"), 1);
  EXPECT_EQ(ShellPrintFile("x.pdf", "pdf", 0), 1);
  EXPECT_FALSE(ShowInFileBrowser("x"));
  char program[256] = "stale";
  EXPECT_EQ(FindExecutableForExtension("pdf", program), fnfErr);
  // The failed search also clears the old text, so a caller cannot run a stale program name.
  EXPECT_STREQ(program, "");
}

TEST(FreeSpace, WholeMegabytesRoundDown) {
  FakeDesktop desktop;
  struct Case {
    int64_t bytes;
    int32_t megabytes;
  } cases[] = {{1048575, 0}, {1048576, 1}, {-1, 0}, {int64_t(1) << 60, INT32_MAX}};
  for (const Case& c : cases) {
    FakeDesktop::freeBytes = c.bytes;
    EXPECT_EQ(GetFreeDiskSpace(), c.megabytes) << c.bytes;
  }
}

}  // namespace folders_special
