// The program's folders, the key folders of "chemins.cfg", and the small
// file routines of the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace files_program_folders {

// Exercises file name extensions, whole-file reads and writes through handles, the table of
// program folders, and key folders loaded from a binary settings file. The tests work in a scratch
// folder made current, and compare folders by the ID the layer gives them rather than by path.
// Both the current folder and gProgramFolders are shared state, so a test that changes the table
// puts it back or leaves that to a helper. The key folder table is kept between lookups, so it has
// to be forgotten after the settings file or the settings folder changes.
int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

// Gets the ID by making the folder current for a moment, then going back by the remembered path.
// The change of folder is not checked, so path must name an existing folder.
int32_t IDOf(const std::string& path) {
  std::string remembered = CurrentFolderPath();
  SetCurrentDirectoryUtf8(path.c_str());
  int32_t id = CurrentID();
  SetCurrentDirectoryUtf8(remembered.c_str());
  return id;
}

// The last dot decides: "a.b.mid" becomes "a.b.xml", and a null extension takes the dot away too.
// Matching ignores case, and an empty extension matches "ends." but not "noext", which has no dot.
TEST(FileExtensions, ReplaceHasAndSplit) {
  struct Replace {
    const char* name;
    const char* extension;
    const char* result;
  } replaces[] = {
      {"score", "txt", "score.txt"}, {"score", nullptr, "score"},     {"a.b.mid", "xml", "a.b.xml"},
      {"a.b.mid", nullptr, "a.b"},   {"trailing.", "pdf", "trailing.pdf"},
  };
  for (const Replace& r : replaces) {
    char name[64];
    std::strcpy(name, r.name);
    ReplaceExtension(name, r.extension);
    EXPECT_STREQ(name, r.result) << r.name;
  }
  EXPECT_TRUE(HasExtension("Score.PDF", "pdf"));
  EXPECT_TRUE(HasExtension("a.pdf.Mid", "MID"));
  EXPECT_FALSE(HasExtension("a.pdf.mid", "pdf"));
  EXPECT_FALSE(HasExtension("noext", ""));
  EXPECT_TRUE(HasExtension("ends.", ""));

  char base[kFolderPathSize], extension[256];
  SplitExtension("dir/name.tar.gz", base, extension);
  EXPECT_STREQ(base, "dir/name.tar");
  EXPECT_STREQ(extension, "gz");
  SplitExtension("plain", base, extension);
  EXPECT_STREQ(base, "plain");
  EXPECT_STREQ(extension, "");
  // Either output may be null. Long parts are cut to fit: 400 characters of extension leave 255
  // plus the terminator, and a 900-character path leaves 780.
  std::string longExtension = "x." + std::string(400, 'e');
  SplitExtension(longExtension.c_str(), nullptr, extension);
  EXPECT_EQ(std::strlen(extension), 255u);
  std::string longPath(900, 'p');
  SplitExtension(longPath.c_str(), base, nullptr);
  EXPECT_EQ(std::strlen(base), 780u);
}

TEST(WholeFiles, HandleRoundTrip) {
  ScratchFolder scratch;
  // The length is given explicitly because the leading zero byte would otherwise end the string at
  // once.
  std::string bytes("\0\1\2\xff rest", 9);
  Handle h = NewHandleGuarded(static_cast<Size>(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  EXPECT_TRUE(WriteHandleToFile("out.bin", h));
  DisposeHandleGuarded(h);
  EXPECT_EQ(scratch.Read("out.bin"), bytes);

  Handle back = ReadFileToHandle("OUT.BIN");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(*back, static_cast<size_t>(GetHandleSize(back))), bytes);
  DisposeHandleGuarded(back);

  // An empty file gives a real handle of size 0, which the caller still disposes of; null is kept
  // for a file that cannot be read.
  scratch.Write("empty", "");
  Handle empty = ReadFileToHandle("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandleGuarded(empty);
  EXPECT_EQ(ReadFileToHandle("missing"), nullptr);
  EXPECT_FALSE(WriteHandleToFile("missing/out.bin", nullptr));
}

TEST(ProgramFolders, MissingFoldersFallBackAsEachRuleSays) {
  ScratchFolder scratch;
  for (const char* f : {"Data", "Engraver", "TlvSynth/Guitars", "Orvanel/Voices"}) scratch.MakeFolder(f);
  ProgramFolders savedFolders = gProgramFolders;
  // Cleared so that values from an earlier run cannot pass for results; languages, for one, must
  // still be 0 after the call.
  gProgramFolders = {};

  int32_t root = CurrentID();
  CreateProgramFolders();
  const ProgramFolders& f = gProgramFolders;
  EXPECT_EQ(f.dataRoot, root);
  EXPECT_EQ(f.data, IDOf(scratch / "Data"));
  EXPECT_EQ(f.fonts, root);  // missing: the data root
  EXPECT_EQ(f.staves, root);
  EXPECT_EQ(f.engraver, IDOf(scratch / "Engraver"));
  EXPECT_EQ(f.icons, f.engraver);  // missing: whatever was current
  EXPECT_EQ(f.tlvSynth, IDOf(scratch / "TlvSynth"));
  EXPECT_EQ(f.guitars, IDOf(scratch / "TlvSynth/Guitars"));
  EXPECT_EQ(f.voices, IDOf(scratch / "Orvanel/Voices"));
  EXPECT_EQ(f.languages, 0);  // missing: not recorded
  EXPECT_EQ(f.voicesVolume, 1562);
  EXPECT_EQ(CurrentID(), root);

  SetVoicesFolderCurrent();
  EXPECT_EQ(CurrentID(), f.voices);
  char path[kFolderPathSize];
  // The application folder is still the scratch root while the voices folder is current, and
  // asking for its path does not move the current folder.
  EXPECT_EQ(std::string(GetAppFolderPath(path)), scratch.path() + "/");
  EXPECT_EQ(CurrentID(), f.voices);

  gProgramFolders = savedFolders;
}

TEST(ProgramFolders, EnterOrCreateSubFolder) {
  ScratchFolder scratch;
  int32_t root = CurrentID();
  int32_t count = FolderCount();
  EXPECT_EQ(EnterOrCreateSubFolder("made"), noErr);
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "made"));
  EXPECT_EQ(FolderCount(), count + 1);
  // A second call accepts the existing folder. It finds "made" beside the first one because the
  // call leaves the current folder where it was, as the last check confirms.
  EXPECT_EQ(EnterOrCreateSubFolder("made"), noErr);
  scratch.Write("file", "");
  EXPECT_NE(EnterOrCreateSubFolder("file"), noErr);
  EXPECT_EQ(CurrentID(), root);
}

TEST(ProgramFolders, OpenInLogFolderKeepsTheCurrentFolder) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.MakeFolder("settings");
  int32_t root = CurrentID();
  // Set after the sink is built, since its constructor zeroes this field; its destructor restores
  // the earlier value.
  gProgramFolders.userSettings = IDOf(scratch / "settings");
  FILE* file = OpenInLogFolder("note.txt", "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(scratch.Exists("settings/note.txt"));
  EXPECT_EQ(CurrentID(), root);
}

// One entry of "chemins.cfg": little-endian key, volume, folder ID, path.
std::string Entry(const char (&key)[5], int16_t volume, const std::string& path) {
  // 522 bytes: key 4, volume 2, folder ID 4, path 512. The key is stored backwards, so "MIDI" lies
  // in the file as "IDIM". A shorter path is padded with zeros, while one of 512 bytes or more
  // fills the field with no terminator.
  std::string entry(522, '\0');
  for (int i = 0; i < 4; ++i) entry[static_cast<size_t>(i)] = key[3 - i];
  entry[4] = static_cast<char>(volume & 0xFF);
  entry[5] = static_cast<char>((volume >> 8) & 0xFF);
  entry[6] = 0x7F;  // a folder ID the reader ignores
  std::memcpy(&entry[10], path.data(), std::min<size_t>(path.size(), 512));
  return entry;
}

// The header is 6 bytes, low byte first: 0x15620001 is written 01 00 62 15, then the count. The
// count is independent of the entries passed, so a test can make the two disagree.
std::string Chemins(uint16_t count, const std::string& entries, uint32_t magic = 0x15620001) {
  std::string file;
  for (int i = 0; i < 4; ++i) file += static_cast<char>((magic >> (8 * i)) & 0xFF);
  file += static_cast<char>(count & 0xFF);
  file += static_cast<char>(count >> 8);
  return file + entries;
}

class KeyFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.MakeFolder("settings");
    scratch.MakeFolder("midi");
    scratch.MakeFolder("paro");
    saved = gProgramFolders.userSettings;
    gProgramFolders.userSettings = IDOf(scratch / "settings");
    // Drops what an earlier lookup loaded; the file is read at the first lookup after this, so a
    // test can still write it after SetUp.
    ForgetKeyFolders();
  }
  void TearDown() override {
    gProgramFolders.userSettings = saved;
    ForgetKeyFolders();
  }
  void Key(const char (&key)[5], int16_t* volume, int32_t* id) { GetKeyFolder(FourCharCode(key), volume, id); }
  ScratchFolder scratch;
  int32_t saved;
};

TEST_F(KeyFolders, FileSeedsTheTableButNotTheFixedKeys) {
  scratch.Write("settings/chemins.cfg",
                Chemins(3, Entry("MIDI", 7, scratch / "midi") + Entry("PARO", 7, scratch / "paro") +
                               Entry("GONE", 9, scratch / "no-such-folder")));
  int16_t volume;
  int32_t id;
  int32_t here = CurrentID();
  Key("MIDI", &volume, &id);
  EXPECT_EQ(volume, 7);
  EXPECT_EQ(id, IDOf(scratch / "midi"));
  // PARO is a fixed key, so its entry is not recorded. Its path is entered all the same, which is
  // why GONE below ends up with the paro folder.
  Key("PARO", &volume, &id);
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(id, 0);
  Key("GONE", &volume, &id);  // the folder current at that point: the previous entry's
  EXPECT_EQ(volume, 9);
  EXPECT_EQ(id, IDOf(scratch / "paro"));
  // CURE gives the folder current before the lookups began, not paro, the last one entered while
  // loading.
  Key("CURE", &volume, &id);
  EXPECT_EQ(volume, 1562);
  EXPECT_EQ(id, here);
  Key("JUKE", &volume, &id);
  EXPECT_EQ(volume, 1562);
  EXPECT_EQ(id, 0);
  Key("ABCD", &volume, &id);
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(CurrentID(), here);
}

TEST_F(KeyFolders, BadOrShortFilesLeaveOnlyWhatTheyHold) {
  struct Case {
    std::string file;
    int32_t expectMidi;  // 1: the midi folder, 0: none
  } cases[] = {
      {Chemins(1, Entry("MIDI", 1, scratch / "midi"), 0x15620002), 0},
      {Chemins(40000, Entry("MIDI", 1, scratch / "midi")), 1},
      {Chemins(2, Entry("MIDI", 1, scratch / "midi").substr(0, 100)), 0},
      {"\x01\x00", 0},
      {Chemins(1, Entry("MIDI", 1, scratch / "midi" + std::string(600, '/'))), 1},
  };
  // A wrong magic rejects the whole file. A count of 40000, too big for a signed 16-bit value,
  // still yields the one entry present, and an entry cut to 100 bytes is dropped. The path with
  // 600 added slashes fills its field without a terminator and still leads to midi.
  for (const Case& c : cases) {
    scratch.Write("settings/chemins.cfg", c.file);
    // Without this the table loaded for the previous case would answer the lookup.
    ForgetKeyFolders();
    int16_t volume;
    int32_t id;
    Key("MIDI", &volume, &id);
    EXPECT_EQ(id, c.expectMidi ? IDOf(scratch / "midi") : 0) << c.file.size();
  }
}

TEST_F(KeyFolders, CurrentFolderIsRecordedAndMadeCurrentAgain) {
  int16_t volume;
  int32_t id;
  int32_t here = CurrentID();
  SetCurrentFolderPath(0, "midi");
  int32_t midi = CurrentID();
  SetKeyFolderToCurrent(FourCharCode("MUSJ"));
  // Moves away first, so that the later return to midi can only come from the recorded key.
  SetCurrentFolderID(here);
  Key("MUSJ", &volume, &id);
  EXPECT_EQ(volume, 1562);
  EXPECT_EQ(id, midi);
  MakeKeyFolderCurrent(FourCharCode("MUSJ"));
  EXPECT_EQ(CurrentID(), midi);
  EXPECT_EQ(gDialogInitialFolder, midi);
  // PARO has no folder here: the current folder stays, but the dialogs' initial folder is reset to
  // 0 instead of keeping midi.
  MakeKeyFolderCurrent(FourCharCode("PARO"));
  EXPECT_EQ(CurrentID(), midi);
  EXPECT_EQ(gDialogInitialFolder, 0);
}

}  // namespace files_program_folders
