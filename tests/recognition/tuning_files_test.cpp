// Parameter files: the user's "ConfigUser.cfg" read at start-up and saved
// (or deleted) for the user, every keyed block of a file read in turn, bad
// values brought into range with a line in the log, and the file written
// whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "recognition/tuning_parameters.h"
#include "toolbox/core/settings.h"
#include "tuning_test_support.h"

namespace tuning_files_test {

// Runs the parameter file functions in a temporary settings folder that starts empty.
// ReadExpertParametersFile changes the array it is given, while LoadUserExpertParameters and
// SaveUserExpertParameters work on the live gExpertParameters and the user file. Loading puts the
// defaults back before it reads, and saving removes the file when nothing differs from the
// defaults beyond the tolerance. Results are checked through the values, the collected log lines
// and the names left in the folder.
class ParameterFiles : public TuningTest {
 protected:
  // The indexes whose live value differs from the default.
  std::vector<int> ChangedIndexes(const ExpertParameters& values) const {
    std::vector<int> changed;
    // The comparison is exact, with no tolerance, so a value that came back from a file slightly
    // off its default would be listed too.
    for (int i = 0; i < kExpertParameterCount; ++i)
      if (values[i] != kExpertParameterTable[i].defaultValue) changed.push_back(i);
    return changed;
  }
  void InstallUserFile(const char* fixture) {
    // The copy takes the name start-up looks for. Without an overwrite option copy_file throws if
    // the target exists, so a test can install only one file.
    std::filesystem::copy_file(TuningFixture(fixture), UserFile());
  }
};

TEST_F(ParameterFiles, UserFileWithOneChangedValueChangesExactlyThatParameter) {
  InstallUserFile("one_changed.cfg");
  gExpertParameters[MailleXLigne] = 3.f;  // start-up puts the defaults back first
  LoadUserExpertParameters();
  EXPECT_EQ(ChangedIndexes(gExpertParameters), std::vector<int>{InterligneMaximale});
  EXPECT_EQ(gExpertParameters[InterligneMaximale], 60.f);
  EXPECT_FALSE(AreRecognitionParamsDefault());
  EXPECT_EQ(Log(), "");
}

TEST_F(ParameterFiles, WithoutAUserFileTheDefaultsStay) {
  gExpertParameters[MailleXLigne] = 3.f;
  LoadUserExpertParameters();
  EXPECT_EQ(gExpertParameters, Defaults());
}

TEST_F(ParameterFiles, MissingFileChangesNothing) {
  ExpertParameters values = Defaults();
  values[TailleMinImage] = 1.f;
  ExpertParameters before = values;
  EXPECT_FALSE(ReadExpertParametersFile((folder_ + "absent.cfg").c_str(), &values));
  // A failed read leaves the caller's array as it was and does not fall back to the defaults,
  // unlike LoadUserExpertParameters.
  EXPECT_EQ(values, before);
}

TEST_F(ParameterFiles, EveryBlockIsReadTheLaterOneWinning) {
  ExpertParameters values = Defaults();
  ASSERT_TRUE(ReadExpertParametersFile(TuningFixture("two_blocks.cfg").c_str(), &values));
  EXPECT_EQ(values[InterligneMaximale], 120.f);
  EXPECT_EQ(values[MailleXLigne], 2.f);
  EXPECT_EQ(ChangedIndexes(values), (std::vector<int>{MailleXLigne, InterligneMaximale}));
}

struct ClampCase {
  ExpertParameterIndex index;
  float expected;
  const char* logged;
};

TEST_F(ParameterFiles, BadValuesAreClampedIntoTheirRangeAndLogged) {
  // Text that is not a number, nan included, gives the minimum and not the default: 'abc' turns
  // InterligneMaximale into 10, though its default is 80. A number outside the range goes to the
  // nearer end, so 5000 becomes 1000 for TailleMaxImage.
  const ClampCase cases[] = {
      {InterligneMaximale, 10.f, "the value 'abc' of InterligneMaximale is not a number; set to 10.000"},
      {MailleXLigne, 0.01f, "the value -5.000 of MailleXLigne is outside 0.01 to 4; set to 0.010"},
      {TailleMaxImage, 1000.f, "the value 5000 of TailleMaxImage is outside 0 to 1000; set to 1000.000"},
      {RatioPoliceMusicale, 0.f, "the value 'nan' of RatioPoliceMusicale is not a number; set to 0.000"},
      {HauteurMaxTige, 60.f, "the value 1e99 of HauteurMaxTige is outside 0.01 to 60; set to 60.000"},
      {TailleMinLigne, 0.1f, "the value 0.050 of TailleMinLigne is outside 0.1 to 10; set to 0.100"},
      {DistanceMaxVertParoles, 0.1f, "DistanceMaxVertParoles has no value; set to 0.100"},
  };
  ExpertParameters values = Defaults();
  const std::string file = TuningFixture("bad_values.cfg");
  ASSERT_TRUE(ReadExpertParametersFile(file.c_str(), &values));
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(kExpertParameterTable[c.index].key);
    EXPECT_EQ(values[c.index], c.expected);
    EXPECT_NE(Log().find(file + ": " + c.logged), std::string::npos) << Log();
  }
  // One line for each bad value and no more, so the good values of the file must pass without a
  // message.
  EXPECT_EQ(Lines().size(), std::size(cases));
  // The block whose last key had no value still ends there: the next block
  // is read as a block of its own.
  EXPECT_EQ(values[MailleYLigne], 1.f);
}

TEST_F(ParameterFiles, MutatedFilesAlwaysLeaveEveryValueInItsRange) {
  const std::string seeds[] = {ReadWholeFile(TuningFixture("defaults.cfg")),
                               ReadWholeFile(TuningFixture("bad_values.cfg"))};
  const char kBytes[] = " \t\n-+.0123456789eEnaxDebutConfigFin\x80\xff";
  // The fixed seed makes each run try the same 300 files, so a failing round can be repeated.
  std::mt19937 random(14);
  const std::string file = folder_ + "mutated.cfg";
  for (int round = 0; round < 300; ++round) {
    // Even rounds start from the file of defaults, odd rounds from the one with bad values.
    std::string text = seeds[round % 2];
    for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) {
      // The position may equal the size: an insertion there appends, while erasing and overwriting
      // are skipped.
      size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        // The - 1 keeps the closing zero of the array out of the choice.
        case 0: text.insert(at, 1, kBytes[random() % (sizeof kBytes - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + random() % 8); break;
        default: if (at < text.size()) text[at] = kBytes[random() % (sizeof kBytes - 1)]; break;
      }
    }
    WriteWholeFile(file, text);
    ExpertParameters values = Defaults();
    ASSERT_TRUE(ReadExpertParametersFile(file.c_str(), &values));
    for (int i = 0; i < kExpertParameterCount; ++i) {
      // A NaN would fail here too, since every ordered comparison with it is false.
      ASSERT_GE(values[i], kExpertParameterTable[i].minimum) << "round " << round << " " << text;
      ASSERT_LE(values[i], kExpertParameterTable[i].maximum) << "round " << round << " " << text;
    }
  }
}

TEST_F(ParameterFiles, KeyAtTheEndOfTheFileHasNoValue) {
  WriteWholeFile(folder_ + "cut.cfg", "DebutConfig\n\t HauteurMinTige");
  ExpertParameters values = Defaults();
  ASSERT_TRUE(ReadExpertParametersFile((folder_ + "cut.cfg").c_str(), &values));
  // The text ends right after the key, with no value and no FinConfig. The read still succeeds,
  // and the parameter is set and logged like any other key without a value.
  EXPECT_EQ(values[HauteurMinTige], 0.01f);
  EXPECT_NE(Log().find("HauteurMinTige has no value"), std::string::npos) << Log();
}

TEST_F(ParameterFiles, KeysOutsideABlockAreNotRead) {
  // No DebutConfig comes before the key, so its 60 is passed over and InterligneMaximale stays at
  // 80. The read itself still counts as a success.
  WriteWholeFile(folder_ + "loose.cfg", "InterligneMaximale 60.000\nFinConfig\n");
  ExpertParameters values = Defaults();
  ASSERT_TRUE(ReadExpertParametersFile((folder_ + "loose.cfg").c_str(), &values));
  EXPECT_EQ(values, Defaults());
}

TEST_F(ParameterFiles, WrittenFileHasEveryKeyWithThreeDecimalsInTheFileOrder) {
  ASSERT_TRUE(WriteExpertParametersFile((folder_ + "anonyme.cfg").c_str(), &gExpertParameters));
  // SetUp has put the defaults into the live values, so the output must match the fixture byte for
  // byte, key order and spacing included.
  EXPECT_EQ(ReadWholeFile(folder_ + "anonyme.cfg"), ReadWholeFile(TuningFixture("defaults.cfg")));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"anonyme.cfg"}) << "no temporary file is left";
}

TEST_F(ParameterFiles, WrittenFileReadsBackAsUnchanged) {
  // Values with more decimals than the file keeps still read back equal
  // within the tolerance.
  for (int i = 0; i < kExpertParameterCount; ++i) {
    const ExpertParameterInfo& info = kExpertParameterTable[i];
    // Places each value about 12% into its range. MailleXLigne becomes 0.01 + 3.99 * 0.123456,
    // about 0.50259, which the file keeps as 0.503. Rounding to three decimals moves a value by
    // about 0.0005 at most, well under the tolerance.
    gExpertParameters[i] = info.minimum + (info.maximum - info.minimum) * 0.123456f;
  }
  const ExpertParameters written = gExpertParameters;
  const std::string file = folder_ + "round.cfg";
  ASSERT_TRUE(WriteExpertParametersFile(file.c_str(), &written));
  ExpertParameters read = Defaults();
  ASSERT_TRUE(ReadExpertParametersFile(file.c_str(), &read));
  // The difference text is taken from the live values, so what was read has to go there before it
  // can be compared with what was written.
  gExpertParameters = read;
  Handle text = WriteChangedExpertParameters(&written);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(GetHandleSize(text), 1) << *text;
  DisposeHandleGuarded(text);
  EXPECT_EQ(Log(), "");
}

TEST_F(ParameterFiles, WritingReplacesTheOldFileWhole) {
  const std::string file = folder_ + "mine.cfg";
  // The old content is long and uses a character the new text must not contain, so any part of it
  // left behind would be found.
  WriteWholeFile(file, std::string(20000, '#'));
  gExpertParameters[TailleMaxImage] = 500.f;
  ASSERT_TRUE(WriteExpertParametersFile(file.c_str(), &gExpertParameters));
  std::string text = ReadWholeFile(file);
  EXPECT_EQ(text.find('#'), std::string::npos);
  EXPECT_NE(text.find("\n\t TailleMaxImage 500.000 \n"), std::string::npos);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"mine.cfg"});
}

TEST_F(ParameterFiles, FileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  // The parent folder does not exist, so no file can be created at this path.
  const std::string file = folder_ + "no such folder/x.cfg";
  EXPECT_FALSE(WriteExpertParametersFile(file.c_str(), &gExpertParameters));
  EXPECT_NE(Log().find("Could not write the tuning parameters"), std::string::npos) << Log();
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(ParameterFiles, ReadingAndWritingLeaveTheSettingsStreamAsItWas) {
  Handle own = NewHandleGuarded(0);
  // Stands in for a settings stream already in use, with a handle of its own and a level of 2.
  // Both calls must put these back and write nothing into the handle, whose size stays 0.
  gCfgStream = {own, nullptr, 0, 2, 0};
  ASSERT_TRUE(WriteExpertParametersFile((folder_ + "a.cfg").c_str(), &gExpertParameters));
  ExpertParameters values = Defaults();
  ASSERT_TRUE(ReadExpertParametersFile(TuningFixture("two_blocks.cfg").c_str(), &values));
  EXPECT_EQ(gCfgStream.handle, own);
  EXPECT_EQ(gCfgStream.file, nullptr);
  EXPECT_EQ(gCfgStream.level, 2);
  EXPECT_EQ(GetHandleSize(own), 0);
  // Clears the global stream before the handle is disposed, so that it does not keep pointing at
  // freed memory for later tests.
  gCfgStream = {nullptr, nullptr, 0, 0, 0};
  DisposeHandleGuarded(own);
}

TEST_F(ParameterFiles, SavingChangedValuesWritesTheUserFileAndStartUpReadsItBack) {
  // 25.5 is exact both in binary and with three decimals, so it can be compared for equality after
  // the round trip.
  gExpertParameters[DistanceMaxHorizCarTempo] = 25.5f;
  ASSERT_TRUE(SaveUserExpertParameters());
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"ConfigUser.cfg"});
  SetDefaultExpertParameters(&gExpertParameters);
  LoadUserExpertParameters();
  EXPECT_EQ(ChangedIndexes(gExpertParameters), std::vector<int>{DistanceMaxHorizCarTempo});
  EXPECT_EQ(gExpertParameters[DistanceMaxHorizCarTempo], 25.5f);
}

TEST_F(ParameterFiles, SavingValuesThatAreAllTheDefaultsDeletesTheUserFile) {
  InstallUserFile("one_changed.cfg");
  LoadUserExpertParameters();
  // 80.004 is 0.004 from the default 80. It counts as unchanged although the floats differ, so
  // saving deletes the file and does not write a new one.
  gExpertParameters[InterligneMaximale] = 80.004f;  // back to the default, within the tolerance
  ASSERT_TRUE(SaveUserExpertParameters());
  EXPECT_TRUE(FolderNames().empty());
  // Nothing to delete is no failure either.
  EXPECT_TRUE(SaveUserExpertParameters());
}

TEST_F(ParameterFiles, WithoutASettingsFolderNothingIsSaved) {
  // A folder ID of 0 means there is no settings folder. The temporary folder itself still exists,
  // so the check below can show that nothing was put into it; TearDown restores the ID.
  gProgramFolders.userSettings = 0;
  gExpertParameters[InterligneMaximale] = 60.f;
  EXPECT_FALSE(SaveUserExpertParameters());
  EXPECT_TRUE(FolderNames().empty());
}

}  // namespace tuning_files_test
