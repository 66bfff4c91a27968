// The option scan of a command-line job: every option consumes a following
// argument that does not begin with '-', names compare without case, and
// the scan stops only for help and for an unknown format.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recognition/command_line.h"
#include "recognition/signal_files.h"
#include "toolbox/core/files.h"
#include "toolbox/core/startup.h"

namespace job_options_test {

// Each test hands a made-up command line to Scan, which runs the real option scan on fresh
// defaults and returns everything it left behind: the result, both sets of settings and the text
// written to stderr. Most expectations are rows of a table, each with a check function for the
// settings it concerns. The tests after the table cover text capacities, the start-up folder and
// the defaults. The last two groups use the same idea of rows for recognising PDF arguments and
// for deciding whether a job needs the sound base.
struct ScanOutcome {
  OptionScanResult result;
  JobSettings settings;
  // The scan writes the recognition options here through settings.options; since Scan clears that
  // pointer before returning, tests must read them from this member.
  PrmCalcul options;
  std::string output;
};

// Puts a program path and "-c" before the given arguments, so a case lists only what follows them.
// The pointers are not copied into strings, so the texts must live until the call returns.
ScanOutcome Scan(std::vector<const char*> arguments) {
  std::vector<const char*> argv = {"/opt/korvalin/korvalin", "-c"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ScanOutcome outcome;
  // The defaults come first, so an option that the scan never reaches shows its default value in
  // the outcome.
  SetDefaultRecognitionOptions(&outcome.options);
  InitJobSettings(&outcome.settings, &outcome.options, "/tmp/job/", "/start");
  // Capturing starts just before the scan and ends just after it, so the output holds the messages
  // of the scan and nothing from the set-up.
  testing::internal::CaptureStderr();
  outcome.result = ScanJobOptions(static_cast<int>(argv.size()), const_cast<char**>(argv.data()),
                                  &outcome.settings);
  outcome.output = testing::internal::GetCapturedStderr();
  SetSignalFiles("", "");  // "-signal" would send the next test's messages to files
  outcome.settings.options = nullptr;  // points at the scan's copy, gone now
  return outcome;
}

struct ScanCase {
  // Also becomes the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* title;
  std::vector<const char*> arguments;
  OptionScanResult result;
  // Compared with the whole of stderr; an empty text means that the scan must print nothing.
  std::string output;
  // Must always be set, because calling an empty std::function throws; a case with nothing more to
  // check passes an empty lambda.
  std::function<void(const ScanOutcome&)> check;
};

// GoogleTest finds this by the argument's type and prints the title in place of the raw bytes of
// the struct.
void PrintTo(const ScanCase& scanCase, std::ostream* out) { *out << scanCase.title; }

class JobOptionScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(JobOptionScanTest, SetsWhatTheOptionsSay) {
  ScanOutcome outcome = Scan(GetParam().arguments);
  EXPECT_EQ(outcome.result, GetParam().result);
  EXPECT_EQ(outcome.output, GetParam().output);
  // Runs even when the expectations above failed, so one run shows a wrong result and wrong
  // settings together.
  GetParam().check(outcome);
}

const auto kDone = OptionScanResult::kDone;

// Rows with "-chords 0" at the end use it as a probe: chords is 1 by default, so 0 proves that the
// scan got that far and 1 that it stopped earlier. In the first row "-play" swallows "a.pdf" as
// its value and still sets play to 1, whereas "-tuplets" with nothing after it becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Options, JobOptionScanTest,
    ::testing::Values(
        ScanCase{"PlayConsumesThePdfArgument", {"-play", "a.pdf"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.settings.play, 1); }},
        ScanCase{"SwitchWithoutValueBecomesZero", {"a.pdf", "-tuplets"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.tuplets, 0); }},
        ScanCase{"ChordNamesAreReadByDefault", {"a.pdf"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.chords, 1); }},
        ScanCase{"SwitchTakesItsValue", {"-chords", "0", "a.pdf"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.chords, 0); }},
        ScanCase{"NamesCompareWithoutCase", {"-MultiVoices", "0", "-FORMAT", "mxl"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.options.multiVoices, 0);
                   // The format's name is compared without case as well: here it is "mxl", and
                   // other rows write theirs in capitals.
                   EXPECT_EQ(o.settings.formatExportLotName, kExportCompressedMusicXML);
                 }},
        ScanCase{"VerbosityAloneIsTwo", {"-v", "-lyrics", "0"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.verbosity, 2);
                   // "-lyrics" begins with '-', so "-v" does not take it as a value, and the
                   // option is read in its own right.
                   EXPECT_EQ(o.options.lyrics, 0);
                 }},
        ScanCase{"VerbosityReadsLevelsAndLanguages", {"-v", "0", "FR", "x.pdf"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.verbosity, 0);
                   // A level and a language may both follow "-v", and "x.pdf" after them is left
                   // alone.
                   EXPECT_EQ(o.settings.interfaceLanguage, kLanguageFrench);
                 }},
        ScanCase{"VerbosityLanguageThenLevel", {"-v", "NL", "1", "-chords", "0"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.verbosity, 1);
                   EXPECT_EQ(o.settings.interfaceLanguage, kLanguageDutch);
                   // With the language first the level is still found, and the scan goes on at the
                   // right argument after both.
                   EXPECT_EQ(o.options.chords, 0);
                 }},
        // "3" is no level: verbosity 2, and "3" is scanned as an ordinary argument.
        ScanCase{"VerbosityLeavesAnOtherWordToTheScan", {"-v", "3", "-chords", "0"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.verbosity, 2);
                   // "3" is no language either, so the language keeps the value that means no
                   // change.
                   EXPECT_EQ(o.settings.interfaceLanguage, kLanguageUnchanged);
                   EXPECT_EQ(o.options.chords, 0);
                 }},
        ScanCase{"VerbosityWithAnEmptyValue", {"-v", "", "2"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.settings.verbosity, 2); }},
        ScanCase{"UnknownOptionIsReportedAndTheScanGoesOn", {"-bogus", "1", "-chords", "0"},
                 OptionScanResult::kUnknownOption,
                 "Korvalin: Unknown option -bogus\n",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.chords, 0); }},
        // Read as the usage text spells it, and with the second s.
        ScanCase{"EmbedAllViewsWithOneS", {"-tw_embedAllViews", "0", "a.pdf"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.settings.web.embedAllViews, 0); }},
        ScanCase{"EmbedAllViewsWithTwoS", {"-tw_embedAllViewss", "0"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.settings.web.embedAllViews, 0); }},
        ScanCase{"WebSettings",
                 {"-tw_exportQuality", "4", "-tw_autoGroups", "1", "-tw_commands", "ab",
                  "-tw_commands", "cd", "-tw_exportOgg", "1"},
                 kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.web.exportQuality, 4);
                   EXPECT_EQ(o.settings.web.autoGroups, 1);
                   // A repeated "-tw_commands" adds to the earlier text: "ab" and then "cd" give
                   // "abcd".
                   EXPECT_STREQ(o.settings.web.commands, "abcd");
                   EXPECT_EQ(o.settings.web.exportOgg, 1);
                 }},
        ScanCase{"FormatNone", {"-format", "NONE"}, kDone, "",
                 [](const ScanOutcome& o) {
                   // NONE is a known name with a value of its own, unlike the unknown format that
                   // ends the scan.
                   EXPECT_EQ(o.settings.formatExportLotName, kExportNone);
                 }},
        ScanCase{"FormatSvgm", {"-format", "svgm"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.settings.formatExportLotName, kExportSvgAllPages);
                 }},
        // An unknown format ends the scan: nothing after it is read.
        ScanCase{"UnknownFormatStopsTheScan", {"-format", "DOC", "-chords", "0"},
                 OptionScanResult::kUnknownFormat, "Unknown format DOC\n",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.chords, 1); }},
        ScanCase{"FormatWithoutName", {"-format", "-chords", "0"},
                 OptionScanResult::kUnknownFormat, "Unknown format \n",
                 [](const ScanOutcome&) {}},
        ScanCase{"HelpStopsTheScan", {"-chords", "0", "--HELP", "-lyrics", "0"},
                 OptionScanResult::kHelp, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.options.chords, 0);
                   // What stood before the help option has taken effect, but "-lyrics 0" after it
                   // is not read and lyrics keeps its default of 1.
                   EXPECT_EQ(o.options.lyrics, 1);
                 }},
        // The id names the signal files; it may not lead into another folder.
        ScanCase{"SignalIdWithAFolderIsRefused", {"-signal", "../job", "-chords", "0"},
                 OptionScanResult::kRefusedValue, "Korvalin: Invalid signal id ../job\n",
                 [](const ScanOutcome& o) {
                   EXPECT_STREQ(o.settings.signalId, "");
                   // A refused value ends the scan, so chords keeps its default, whereas an
                   // unknown option is reported and the scan goes on.
                   EXPECT_EQ(o.options.chords, 1);
                 }},
        ScanCase{"ProcessSerialNumberIsIgnored", {"-psn_0_4711", "-chords", "0"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.options.chords, 0); }},
        ScanCase{"PagesAreSixteenBitNumbers", {"-firstpage", "3x", "-lastpage", "70000"}, kDone,
                 "",
                 [](const ScanOutcome& o) {
                   // Digits are read up to the first other character, so "3x" gives 3.
                   EXPECT_EQ(o.settings.firstPage, 3);
                   // 70000 is held at the largest 16-bit value; a plain cut to 16 bits would give
                   // 4464 instead.
                   EXPECT_EQ(o.settings.lastPage, 32767);
                 }},
        ScanCase{"ANumberWithoutDigitsIsZero", {"-firstpage", "abc"}, kDone, "",
                 [](const ScanOutcome& o) { EXPECT_EQ(o.settings.firstPage, 0); }},
        ScanCase{"MatchLevelAndHighDefinition", {"-matchlevel", "1", "-highdef", "2"}, kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_EQ(o.options.matchLevel, 1);
                   // The number itself is kept, not merely on or off: 2 stays 2.
                   EXPECT_EQ(o.options.highDefinition, 2);
                 }},
        ScanCase{"TextSettings",
                 {"-password", "secret", "-signal", "job7", "-pathtemp", "/var/tmp/", "-pathdest",
                  "/out", "-vs", "0"},
                 kDone, "",
                 [](const ScanOutcome& o) {
                   EXPECT_STREQ(o.settings.password, "secret");
                   // An id without a folder part is accepted as it stands.
                   EXPECT_STREQ(o.settings.signalId, "job7");
                   EXPECT_STREQ(o.settings.temporaryFolder, "/var/tmp/");
                   // The folder is stored as given, with no '/' added at its end.
                   EXPECT_STREQ(o.settings.destinationFolder, "/out");
                   // "-vs" is an option of its own and is not taken for "-v" with something after
                   // it.
                   EXPECT_EQ(o.settings.singing, 0);
                 }}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.title); });

TEST(JobOptionScan, RefusesATextLongerThanItsSetting) {
  // The capacity counts the terminating zero, so a password of exactly that many letters is one
  // too long.
  std::string password(kPasswordCapacity, 'p');
  ScanOutcome outcome = Scan({"-password", password.c_str(), "-chords", "0"});
  EXPECT_EQ(outcome.result, OptionScanResult::kRefusedValue);
  EXPECT_EQ(outcome.output, "Korvalin: Value too long for option -password\n");
  // The setting stays empty: a text that is too long is refused, not cut to fit.
  EXPECT_STREQ(outcome.settings.password, "");

  // One letter fewer leaves room for the terminating zero, which makes this the longest password
  // accepted.
  std::string fits(kPasswordCapacity - 1, 'p');
  outcome = Scan({"-password", fits.c_str()});
  EXPECT_EQ(outcome.result, OptionScanResult::kDone);
  EXPECT_EQ(std::string(outcome.settings.password), fits);
}

TEST(JobOptionScan, CommandsThatOverflowAreRefusedWhole) {
  // Either half fits alone, but two of them fill the capacity and leave no room for the
  // terminating zero.
  std::string half(kTlvWebCommandsCapacity / 2, 'c');
  ScanOutcome outcome =
      Scan({"-tw_commands", half.c_str(), "-tw_commands", half.c_str()});
  EXPECT_EQ(outcome.result, OptionScanResult::kRefusedValue);
  // The first half remains unchanged; no part of the second is added before the refusal.
  EXPECT_EQ(std::string(outcome.settings.web.commands), half);
}

TEST(JobOptionScan, DestinationDotIsTheStartUpFolder) {
  char current[1024];
  // The working folder and gStartupFolder belong to the whole process, so both are saved here and
  // put back at the end for the tests that follow.
  GetCurrentDirectoryUtf8(current, sizeof current);
  char saved[kStartupFolderCapacity];
  std::snprintf(saved, sizeof saved, "%s", gStartupFolder);
  std::snprintf(gStartupFolder, sizeof gStartupFolder, "/tmp");

  ScanOutcome outcome = Scan({"-pathdest", "."});
  EXPECT_STREQ(outcome.settings.destinationFolder, "/tmp");
  // Scan passed "/start" as the folder to restore, so "." changes this setting together with the
  // destination.
  EXPECT_STREQ(outcome.settings.restoreFolder, "/tmp");

  // The checks above are EXPECT and not ASSERT, so a failure does not leave the test before the
  // folders are put back.
  std::snprintf(gStartupFolder, sizeof gStartupFolder, "%s", saved);
  SetCurrentDirectoryUtf8(current);
}

TEST(JobOptionScan, JobDefaults) {
  // With no arguments given, the settings come from their initialisation alone.
  ScanOutcome outcome = Scan({});
  EXPECT_EQ(outcome.settings.firstPage, 1);
  EXPECT_EQ(outcome.settings.lastPage, 9999);
  EXPECT_EQ(outcome.settings.verbosity, 1);
  EXPECT_EQ(outcome.settings.singing, 1);
  EXPECT_EQ(outcome.settings.formatExportLotName, kExportMusicXML);
  // This is the folder that Scan hands to InitJobSettings, not a default of the program.
  EXPECT_STREQ(outcome.settings.restoreFolder, "/start");
  EXPECT_EQ(outcome.settings.web.exportQuality, 2);
  EXPECT_EQ(outcome.settings.web.exportWav, 0);
  EXPECT_EQ(outcome.settings.web.compressData, 1);
}

struct PdfCase {
  const char* argument;
  bool taken;
};

class PdfArgumentTest : public ::testing::TestWithParam<PdfCase> {};

// Only the ending counts, in either case, and ".pdf" alone is enough. A leading '-' marks an
// option, so "-x.pdf" is refused, and so is "dir.pdf/file", where ".pdf" ends a folder's name.
TEST_P(PdfArgumentTest, TakesArgumentsEndingInPdf) {
  EXPECT_EQ(IsPdfArgument(GetParam().argument), GetParam().taken) << GetParam().argument;
}

INSTANTIATE_TEST_SUITE_P(Names, PdfArgumentTest,
                         ::testing::Values(PdfCase{"score.pdf", true}, PdfCase{"SCORE.PDF", true},
                                           PdfCase{"/a b/c.d.Pdf", true}, PdfCase{".pdf", true},
                                           PdfCase{"-x.pdf", false}, PdfCase{"pdf", false},
                                           PdfCase{"score.pdf.txt", false},
                                           PdfCase{"score.pdfx", false},
                                           PdfCase{"dir.pdf/file", false}, PdfCase{"", false}));

// A job loads the sound base only when it plays or writes sound: the
// scores' text and the pages' pictures need none, every other kind may.
struct SoundCase {
  std::vector<const char*> arguments;
  bool usesSoundBase;
};

// These cases have no title, so the arguments themselves are printed; the case without arguments
// prints nothing.
void PrintTo(const SoundCase& soundCase, std::ostream* out) {
  for (const char* argument : soundCase.arguments) *out << argument << ' ';
}

class JobSoundBaseTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(JobSoundBaseTest, OnlyPlayingAndSoundKindsNeedIt) {
  ScanOutcome outcome = Scan(GetParam().arguments);
  // Stops the test here, since after a misspelt format the settings would say nothing about the
  // kind that the row means.
  ASSERT_EQ(outcome.result, OptionScanResult::kDone) << outcome.output;
  EXPECT_EQ(JobUsesSoundBase(outcome.settings), GetParam().usesSoundBase);
}

// The empty first row tests the default format, MusicXML, which needs no sound. "-play" alone is
// enough to need the base, even with "-format NONE", so the answer depends on both settings. No
// name function is given, so GoogleTest numbers these tests by their place in the list.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JobSoundBaseTest,
    ::testing::Values(SoundCase{{}, false}, SoundCase{{"-format", "XML"}, false},
                      SoundCase{{"-format", "mxl"}, false}, SoundCase{{"-format", "NONE"}, false},
                      SoundCase{{"-format", "BMP"}, false}, SoundCase{{"-format", "SVG"}, false},
                      SoundCase{{"-format", "SVGM"}, false}, SoundCase{{"-format", "MID"}, true},
                      SoundCase{{"-format", "KAR"}, true}, SoundCase{{"-format", "WAV"}, true},
                      SoundCase{{"-format", "AIFF"}, true}, SoundCase{{"-format", "MP3"}, true},
                      SoundCase{{"-format", "OGG"}, true}, SoundCase{{"-format", "TLV"}, true},
                      SoundCase{{"-format", "TLVWEB"}, true}, SoundCase{{"-play"}, true},
                      SoundCase{{"-format", "NONE", "-play"}, true}));

}  // namespace job_options_test
