// Loading a sound base: the user's copy against the program's, the base
// folder's cache file, the remap file, the template types of a bank file,
// "PathBase.cfg", and damaged cache and remap files.
#include "tests/audio_instruments/sound_base_fixture.h"

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_base_map.h"

#include <random>

namespace sound_base_loading_test {

using namespace soundtest;

// Looks at the id alone and ignores the entry's state, so an entry that is only named and has no
// sample counts as present too.
bool Has(int16_t id) {
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i)
    if (SoundBaseEntries()[i].id == id) return true;
  return false;
}

// The lower-case row shows that letter case does not matter. Index 6 is both the table's answer
// for "GMKGHBASE.RSR" and the fallback, so a result of 6 alone does not prove that the name was
// recognised.
TEST(GMBankIndex, FollowsTheTableAndGivesSixToAnyOtherName) {
  const struct {
    const char* name;
    int16_t index;
  } cases[] = {{"GMKABASE.RSR", 0}, {"gmkbbase.rsr", 1}, {"GMKCBASE.RSR", 2}, {"GMKDBASE.RSR", 3},
               {"GMKEBASE.RSR", 4}, {"GMKFBASE.RSR", 5}, {"GMKGHBASE.RSR", 6}, {"Ambrel.sdb", 6}, {"", 6}};
  for (const auto& c : cases) EXPECT_EQ(GetGMBankIndex(c.name), c.index) << c.name;
}

// ---- The user's copy ----

TEST_F(SoundBaseTest, AUserCopyOfEqualOrHigherVersionLoadsWithoutCopying) {
  // The program's copy is taken only when the user's version is lower: 0.9.0 against 1.0.0
  // refreshes, while an equal 1.0.0 or a higher 1.2.0 leaves the user's folder as it is.
  const struct {
    const char* user;
    const char* program;
    bool refreshed;
  } cases[] = {{"1.0.0", "1.0.0", false}, {"1.2.0", "1.0.0", false}, {"0.9.0", "1.0.0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " against " + c.program);
    // Both folders are emptied for each row. A Bank200.rsr copied by a refreshing row would
    // otherwise still be in the user's folder, and sound 200 would show up in a later row that
    // must not copy.
    std::filesystem::remove_all(Program("Ambrel.sdb"));
    std::filesystem::remove_all(User("Ambrel.sdb"));
    // The two copies hold different sounds, so the loaded map tells which.
    WriteSampledBase(Program("Ambrel.sdb"), c.program, {200});
    WriteSampledBase(User("Ambrel.sdb"), c.user, {300});
    // Both user files get the same age shift in every row, so the version strings are the only
    // input that differs between rows.
    Age(User("Ambrel.sdb/Ambrel.rsr"), -3600);
    Age(User("Ambrel.sdb/Bank300.rsr"), -3600);
    ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
    EXPECT_TRUE(Has(100));
    // Sound 200 is written only to the program's copy, so finding it in the map means that its
    // bank file was copied over and then read.
    EXPECT_EQ(Has(200), c.refreshed);
    EXPECT_TRUE(Has(300));  // copying adds files, it never removes any
    EXPECT_EQ(std::filesystem::exists(User("Ambrel.sdb/Bank200.rsr")), c.refreshed);
    // The information text carries the version of the copy that won: "Test sounds 1.2.0" in the
    // second row, and "Test sounds 1.0.0" in the third, where the program's text has replaced the
    // user's 0.9.0.
    EXPECT_EQ(std::string(gLoadedSoundBase.information), "Test sounds " + std::string(c.refreshed ? c.program : c.user));
  }
}

// Only the program folder is filled beforehand, so whatever is found in the user's folder
// afterwards was put there by the load, including the separate parameter file.
TEST_F(SoundBaseTest, AGeneralMidiBaseIsCopiedWithItsParametersAndConverted) {
  WriteBank(Program("GMKFBASE.RSR"), {Information("2.0.0"), Resource("Dgig", 0, DgigTemplate(-1, {1})),
                                       Resource("snd ", 1, StoredSample(60, Sine(262, 100)))});
  WriteBank(Program("GMParams.rsr"), {Information("2.0.0")});
  ASSERT_TRUE(LoadSoundBanks("GMKFBASE.RSR"));
  EXPECT_TRUE(Has(0));
  EXPECT_TRUE(std::filesystem::exists(User("GMParams.rsr")));
  // The converted copy carries the marker.
  const int16_t ref = OpenResFile(User("GMKFBASE.RSR").c_str());
  ASSERT_GT(ref, 0);
  // Get1Resource searches only the current resource file, so the copy has to be made current
  // first. Without this step the marker could be sought in some other open file.
  UseResFile(ref);
  EXPECT_NE(Get1Resource(FourCharCode("Done"), 128), nullptr);
}

TEST_F(SoundBaseTest, TheInstalledGeneralMidiBankLoadsFromTheProgramFolder) {
  WriteBank(Program("GMKGHBASE.RSR"), {Information("1.0.0"), Resource("Dgig", 7300, DgigTemplate(-1, {1})),
                                        Resource("snd ", 1, StoredSample(69, Sine(440, 100)))});
  PushPath();
  // The folder load takes a bare file name, so the program folder has to be current. PushPath and
  // PopPath bracket the change so that the rest of the test does not run from there.
  ASSERT_EQ(SetCurrentFolderID(gProgramFolders.zazevud), noErr);
  // This is an EXPECT and not an ASSERT, so that PopPath still runs when the load fails.
  EXPECT_TRUE(LoadSoundBankFolder("GMKGHBASE.RSR"));
  PopPath();
  EXPECT_TRUE(gLoadedSoundBase.loaded);
  EXPECT_TRUE(Has(7300));
  EXPECT_EQ(std::string(gLoadedSoundBase.information), "Test sounds 1.0.0");
  // Its cache folder is the user's, not the program's.
  EXPECT_EQ(std::string(gLoadedSoundBase.cacheFolder), folder_ + "usercache/");
  // Loading in place must leave the program folder as it was, so no Cache folder may appear beside
  // the bank.
  EXPECT_FALSE(std::filesystem::exists(Program("Cache")));
}

TEST_F(SoundBaseTest, ALanguageChangeFallsBackToTheInstalledBank) {
  WriteBank(Program("GMKGHBASE.RSR"), {Information("1.0.0"), Resource("Dgig", 7300, DgigTemplate(-1, {1})),
                                        Resource("snd ", 1, StoredSample(69, Sine(440, 100)))});
  // No "Ambrel.sdb" is written in either folder, so the selection can succeed only through the
  // General MIDI bank, and sound 7300 exists only there.
  EXPECT_TRUE(SelectSampledBase());
  EXPECT_TRUE(Has(7300));
}

TEST_F(SoundBaseTest, NoBaseAnywhereLoadsNothing) {
  // Both ways in are tried with empty folders: the load by name and the automatic selection. Each
  // has to report failure, and the loaded flag has to stay false after the first.
  EXPECT_FALSE(LoadSoundBanks("Ambrel.sdb"));
  EXPECT_FALSE(gLoadedSoundBase.loaded);
  EXPECT_FALSE(SelectSampledBase());
}

// ---- The bank-folder cache ----

std::string CachePath() {
  // The path is written into the caller's buffer and returned as a string. The tests ask for it
  // only after a load has succeeded.
  char path[2048];
  BankCachePath(path, sizeof path);
  return path;
}

TEST_F(SoundBaseTest, TheCacheIsWrittenThenUsedUntilABankFileGoes) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {200, 300});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  ASSERT_TRUE(std::filesystem::exists(User("Ambrel.sdb/Cache/Ambrel-FileCache.dat")));
  // Three files: the main Ambrel.rsr plus Bank200.rsr and Bank300.rsr.
  EXPECT_EQ(BankFileCount(), 3);

  // A name changed inside the cache shows that the next start reads it.
  Bytes cache = ReadBytes(CachePath());
  const std::string bankName = "Main sound";
  auto at = std::search(cache.begin(), cache.end(), bankName.begin(), bankName.end());
  ASSERT_NE(at, cache.end());
  // Six bytes are overwritten in place, turning "Main sound" into "Cachedound". The length stays
  // the same, so every count and offset in the cache still holds and the file remains acceptable.
  std::copy_n("Cached", 6, at);
  WriteBytes(CachePath(), cache);
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  ASSERT_TRUE(Has(100));
  EXPECT_EQ(std::string(Entry(100)->name).substr(0, 6), "Cached");

  // One bank file deleted: the cache is dropped and rebuilt from what is left,
  // the main bank file's sounds included.
  std::filesystem::remove(User("Ambrel.sdb/Bank300.rsr"));
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  EXPECT_TRUE(Has(100));
  EXPECT_TRUE(Has(200));
  EXPECT_FALSE(Has(300));
  // The original name is back, which shows that the entry was read again from the bank file and
  // not carried over from the altered cache.
  EXPECT_EQ(std::string(Entry(100)->name), "Main sound");
  EXPECT_EQ(BankFileCount(), 2);
  const Bytes rebuilt = ReadBytes(CachePath());
  ASSERT_GE(rebuilt.size(), 12u);
  // The count is four bytes at offsets 8 to 11 with the high byte first, so byte 11 holds the
  // whole value for small counts. The two are Ambrel.rsr and Bank200.rsr.
  EXPECT_EQ(rebuilt[11], 2);  // two bank-file entries
}

TEST_F(SoundBaseTest, AChangeOfInterfaceLanguageInvalidatesTheCache) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {200});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  Bytes cache = ReadBytes(CachePath());
  // Byte 7 records the interface language the cache was written under: 1 for this first load, and
  // 0 once the language has changed and the cache is rebuilt.
  ASSERT_EQ(cache[7], 1);
  const std::string bankName = "Main sound";
  std::copy_n("Cached", 6, std::search(cache.begin(), cache.end(), bankName.begin(), bankName.end()));
  WriteBytes(CachePath(), cache);

  // Nothing but the language changes between the two loads. The altered name in the cache would
  // survive as "Cachedound" if the cache were still used.
  Language() = 0;
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  EXPECT_EQ(std::string(Entry(100)->name), "Main sound");
  EXPECT_EQ(ReadBytes(CachePath())[7], 0);
}

TEST_F(SoundBaseTest, ADamagedCacheIsDroppedAndRebuilt) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {200, 300});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  const Bytes good = ReadBytes(CachePath());
  // A 12-byte header is followed by three bank-file records of 270 bytes, so the count stands at
  // offset 12 + 810 = 822.
  const size_t sounds = 12 + 3 * 270;  // the count of sound entries
  // Each call starts from a fresh copy of the good cache, so damage does not add up from row to
  // row. The patch has to fit inside the file, since the copy does not extend it.
  auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // Offsets follow the layout: a bank name starts 2 bytes into its record, at 14. The sound count
  // takes 4 bytes, so the first sound starts at 826 with its bank-file index, low byte first, and
  // its state follows at 828. Index 9 is out of range because the list has only files 0 to 2.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut by one byte", Bytes(good.begin(), good.end() - 1)},
      {"another tag", patched(0, {0x70, 0x0A})},
      {"bank entries past the end", patched(8, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"a bank name without its end", patched(12 + 2, Bytes(256, 'x'))},
      {"a bank name with a folder", patched(12 + 2, {'.', '.', '/', 'x', 0})},
      {"a sound of bank file 9", patched(sounds + 4, {9, 0})},
      {"a sound in state 7", patched(sounds + 4 + 2, {7})},
      {"sound entries past the end", patched(sounds, {0x00, 0xFF, 0xFF, 0xFF})},
      {"a drum-set block of odd length", Bytes(good.begin(), good.end() - 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(CachePath(), c.bytes);
    ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
    EXPECT_TRUE(Has(100));
    EXPECT_TRUE(Has(200));
    EXPECT_TRUE(Has(300));
    EXPECT_EQ(BankFileCount(), 3);
    // The rebuilt cache must match the good one byte for byte. This also requires that writing the
    // cache gives the same bytes whenever the bank files are unchanged.
    EXPECT_EQ(ReadBytes(CachePath()), good);
  }
}

TEST_F(SoundBaseTest, RandomlyDamagedCachesNeverBreakTheLoad) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {200, 300});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  const Bytes good = ReadBytes(CachePath());
  // The fixed seed repeats the same damage on each run, so the round number printed by a failure
  // is enough to find the case again.
  std::mt19937 random(69);
  for (int round = 0; round < 150; ++round) {
    Bytes bytes = good;
    // One to four bytes are replaced. A random value may equal the old one, so a round can also
    // leave the cache intact.
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    // About one round in eight is also cut to a random shorter length, which can be 0.
    if (random() % 8 == 0) bytes.resize(random() % bytes.size());
    WriteBytes(CachePath(), bytes);
    // The bank files themselves stay whole, so the load must succeed either from the cache or by a
    // rebuild.
    ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb")) << round;
    // Whatever the cache said, every sound names a bank file of the list.
    for (int32_t i = 0; i < gSoundBaseMap.count; ++i)
      ASSERT_LT(SoundBaseEntries()[i].bankFileIndex, BankFileCount()) << round;
    // The result is ignored: damage that was accepted may have changed the id 200 itself, so the
    // call only has to come through without a crash.
    UseBankFileOfSound(200);
  }
}

// ---- Bank files and the remap file ----

TEST_F(SoundBaseTest, TheRemapLineOfAKitGivesEachOfItsSoundsAReplacement) {
  // With 125 notes to a kit, 20125 is kit 1 note 0, 20160 is kit 1 note 35, and 20033 is kit 0
  // note 33.
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {20125, 20160, 20033});
  // The first line sends kit 1 to kit 0 and the second remaps a single melodic sound. The negative
  // id, the line of words and the 600 digits must not stop the load or disturb the two good lines.
  WriteText(User("Ambrel.sdb/Ambrel.cfg"), "20125 20000\n100 7300\n-5 3\nnonsense\n" + std::string(600, '9') + "\n");
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  EXPECT_TRUE(gSoundBaseRemapApplied);
  EXPECT_EQ(Entry(20125)->replacement, 20000);
  // The note is kept and only the kit changes: 20160 - 20125 = 35, and 20000 + 35 = 20035.
  EXPECT_EQ(Entry(20160)->replacement, 20035);
  // Kit 0 is only the target of the remap line, so its own sounds keep -1, which means no
  // replacement.
  EXPECT_EQ(Entry(20033)->replacement, -1);
  EXPECT_EQ(Entry(100)->replacement, 7300);
  EXPECT_EQ(MapSoundId(20160), 20035);
}

TEST_F(SoundBaseTest, ABankFileUsesOnlyItsFirstTemplateType) {
  WriteBank(User("Ambrel.sdb/Ambrel.rsr"), {Information("1.0.0")});
  // The file holds one template of each of two types under different ids, so the map shows which
  // type was taken: 400 for "Dgit", 500 for "DGIT".
  WriteBank(User("Ambrel.sdb/Old.rsr"),
            {Resource("Dgit", 400, DgitTemplate({1, 2})), Resource("DGIT", 500, DGITTemplate({1})),
             Resource("snd ", 1, StoredSample(60, Sine(262, 50))), Resource("snd ", 2, StoredSample(72, Sine(523, 50))),
             Resource("Dset", 40, {'B', 'r', 'u', 's', 'h', 'e', 's', 0}), Resource("STRc", 400, {0})});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  ASSERT_TRUE(Has(400));
  EXPECT_FALSE(Has(500));
  EXPECT_EQ(Entry(400)->alias, 1);  // its first sample
  // The "STRc" resource is tied to the sound by its id, 400, the same as the template's.
  EXPECT_EQ(Entry(400)->hasStrc, 1);
  // The "Dset" resource gives a kit: its id, 40, is the kit number and its bytes are the name. The
  // set must be marked as not built in.
  bool brushes = false;
  for (int32_t i = 0; i < gDrumSets.count; ++i)
    brushes = brushes || (gDrumSets.sets[i].kit == 40 && std::string(gDrumSets.sets[i].name) == "Brushes" &&
                          gDrumSets.sets[i].noteList == 403 && !gDrumSets.sets[i].builtIn);
  EXPECT_TRUE(brushes);
}

TEST_F(SoundBaseTest, OnlyTheSoundsFileIsOpenedOnDemandAndClosedAfterPlaying) {
  WriteSampledBase(User("Ambrel.sdb"), "1.0.0", {200, 300});
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  ASSERT_TRUE(UseBankFileOfSound(300));
  // The pointer is kept across the close and the reopening below, so a bank-file entry must not
  // move while the base stays loaded.
  const BankFileEntry* bank = GetBankFileEntry(Entry(300)->bankFileIndex);
  ASSERT_GT(bank->refNum, 0);
  // Asking for a sound's file also makes it current, which is why this lookup finds the template
  // without a UseResFile call.
  EXPECT_NE(Get1Resource(FourCharCode("Dgig"), 300), nullptr);
  EXPECT_FALSE(UseBankFileOfSound(999));
  CloseSoundBankFiles();
  // A refNum of -1 marks a closed file. The entry itself stays, which is what allows the
  // reopening.
  EXPECT_EQ(bank->refNum, -1);
  ASSERT_TRUE(UseBankFileOfSound(300));  // reopened on demand
  EXPECT_GT(bank->refNum, 0);
}

TEST_F(SoundBaseTest, TemplateFieldsGiveEachSoundItsAliasAndTemplateFlag) {
  Bytes overridden = DgigTemplate(-1, {1}, 0, 1);
  // The alias is the first field, high byte first, so the two bytes 00 09 give 9. The sample
  // counts 64 and 65 stand on either side of the limit: only the larger one sets the flag.
  const struct {
    int16_t id;
    Bytes bytes;
    int16_t alias;
    uint8_t templateFlag;
  } cases[] = {
      {500, DgigTemplate(7, {1}), 7, 0},
      {501, overridden, -1, 1},                                 // the filter override byte
      {502, DgigTemplate(-1, std::vector<int16_t>(65, 1)), -1, 1},  // more than 64 samples
      {503, DgigTemplate(-1, std::vector<int16_t>(64, 1)), -1, 0},
      {504, Bytes{0x00, 0x09}, 9, 0},                           // a short template: the rest reads 0
  };
  std::vector<BankResource> bank = {Resource("snd ", 1, StoredSample(60, Sine(262, 50)))};
  for (const auto& c : cases) bank.push_back(Resource("Dgig", c.id, c.bytes));
  // With 200 letters and no ending zero, the reader has to stop by itself. The name is expected to
  // be cut at 128 characters.
  const std::string longName(200, 'k');  // no end within the kit name's room
  bank.push_back(Resource("Dset", 41, Bytes(longName.begin(), longName.end())));
  WriteBank(User("Ambrel.sdb/Ambrel.rsr"), {Information("1.0.0")});
  WriteBank(User("Ambrel.sdb/Flags.rsr"), bank);
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  for (const auto& c : cases) {
    ASSERT_TRUE(Has(c.id)) << c.id;
    EXPECT_EQ(Entry(c.id)->alias, c.alias) << c.id;
    EXPECT_EQ(Entry(c.id)->templateFlag, c.templateFlag) << c.id;
  }
  bool kit = false;
  for (int32_t i = 0; i < gDrumSets.count; ++i)
    kit = kit || (gDrumSets.sets[i].kit == 41 && std::string(gDrumSets.sets[i].name) == longName.substr(0, 128));
  EXPECT_TRUE(kit);
}

// ---- The user's sound folder ----

TEST_F(SoundBaseTest, PathBaseNamesTheUserSoundFolderWhenItExists) {
  std::filesystem::create_directories(folder_ + "elsewhere");
  // An existing folder is taken with the line end removed and a slash added. A missing folder, an
  // empty file and an overlong line all fall back to the folder in the settings.
  const struct {
    std::string text;
    std::string folder;
  } cases[] = {{folder_ + "elsewhere\n", folder_ + "elsewhere/"},
               {folder_ + "missing\n", folder_ + "settings/ZAZevud/"},
               {"", folder_ + "settings/ZAZevud/"},
               {std::string(600, 'a'), folder_ + "settings/ZAZevud/"}};
  for (const auto& c : cases) {
    // The file has to be in place before InitCheminDigitUser, which reads it and sets
    // gUserSoundFolder again on each call.
    WriteText(folder_ + "settings/PathBase.cfg", c.text);
    InitCheminDigitUser();
    EXPECT_EQ(std::string(gUserSoundFolder), c.folder) << c.text.substr(0, 40);
  }
}

}  // namespace sound_base_loading_test
