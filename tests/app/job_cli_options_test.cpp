// The command-line job as a user or a controlling process runs it: the
// real program in a child process, with its option scan, its exit codes,
// its usage text and its signal files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace job_cli_options_test {

namespace fs = std::filesystem;

fs::path ProgramPath() { return KORVALIN_PROGRAM; }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
  int code = -1000;
  pid_t pid = 0;
  std::string output;
  std::string errors;
  std::vector<std::string> messages;  // the message files, in order
  std::vector<unsigned> messageModes;
};

struct JobCliTest : testing::Test {
  fs::path home;
  fs::path signals;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath() << " is not built";
    char pattern[] = "/tmp/korvalin-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    signals = home / "signals";
    fs::create_directory(signals);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // Runs the program with a home of its own; when an id is given, reads
  // and deletes its message files as a controlling process does.
  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& id = "") {
    std::vector<std::string> texts = {ProgramPath().string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment = {"HOME=" + home.string(),
                                            "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                            "TMPDIR=" + home.string(), "PATH=/usr/bin:/bin"};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    fs::path outPath = home / "stdout.txt";
    fs::path errPath = home / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Started from its home, as a user in that folder would start it.
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    ProgramRun run;
    int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return run;

    fs::path message = signals / ("C2F_" + id + ".txt");
    auto collect = [&] {
      if (id.empty() || !fs::exists(message)) return;
      struct stat info;
      if (lstat(message.c_str(), &info) == 0) run.messageModes.push_back(info.st_mode & 0777);
      run.messages.push_back(ReadWhole(message));
      fs::remove(message);
    };
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
      collect();
      if (std::chrono::steady_clock::now() > deadline) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        ADD_FAILURE() << "the job did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    collect();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    run.output = ReadWhole(outPath);
    run.errors = ReadWhole(errPath);
    return run;
  }
};

// Option scan through the program: what ends the job, and with what.
struct ScanCase {
  const char* title;
  std::vector<std::string> arguments;  // after "-c"
  int code;
  std::string errors;  // "*" when only the code matters
};

class JobCliScan : public JobCliTest, public testing::WithParamInterface<ScanCase> {};

TEST_P(JobCliScan, EndsAsTheOptionsSay) {
  std::vector<std::string> arguments = {"-c"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ProgramRun run = Run(arguments);
  EXPECT_EQ(run.code, GetParam().code) << run.errors;
  if (GetParam().errors != "*") {
    EXPECT_EQ(run.errors, GetParam().errors);
  }
  EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, JobCliScan,
    testing::Values(
        ScanCase{"NothingToDo", {}, 255, ""},
        // The format name comes after the file: the PDF is never looked at.
        ScanCase{"UnknownFormatBeforeAnyPdf", {"missing.pdf", "-format", "NOPE"}, 254,
                 "Unknown format NOPE\n"},
        ScanCase{"FormatNamesWithoutCase", {"-format", "none"}, 255, ""},
        // An option never consumes a following option.
        ScanCase{"AnOptionIsNoValue", {"-firstpage", "-format", "NOPE"}, 254,
                 "Unknown format NOPE\n"},
        ScanCase{"FormatWithoutName", {"-format", "-chords", "1"}, 254, "Unknown format \n"},
        ScanCase{"PasswordDoesNotSwallowHelp", {"-password", "-h"}, 0, "*"},
        // An unknown option consumes the argument after it and the scan goes on.
        ScanCase{"UnknownOptionConsumesItsValue",
                 {"-bogus", "-tw_embedAllViewz", "NOPE", "-format", "NOPE"}, 254,
                 "Korvalin: Unknown option -bogus\nKorvalin: Unknown option -tw_embedAllViewz\n"
                 "Unknown format NOPE\n"},
        // A mistyped option ends the job before any PDF is read: the job must
        // not write with a setting the user did not ask for (a destination
        // mistyped would write beside the PDF, over what is there).
        ScanCase{"UnknownOptionEndsTheJobBeforeAnyPdf", {"-pathdst", "out", "missing.pdf"}, 254,
                 "Korvalin: Unknown option -pathdst\n"},
        // The usage text's spelling of the option is read.
        ScanCase{"EmbedAllViewsAsTheUsageTextSpellsIt", {"-tw_embedAllViews", "0", "-format", "NONE"}, 255,
                 ""},
        ScanCase{"ProcessSerialNumberIgnored", {"-psn_0_1234", "-format", "NONE"}, 255, ""},
        // "-v 0 FR": level 0 and French, both read by "-v": nothing is shown.
        ScanCase{"VerbosityZeroThenLanguage", {"-v", "0", "FR"}, 255, ""},
        ScanCase{"VerbosityLanguageThenZero", {"-v", "FR", "0", "-format", "NONE"}, 255, ""},
        ScanCase{"SignalIdWithAFolder", {"-signal", "a/b", "x.pdf"}, 255,
                 "Korvalin: Invalid signal id a/b\n"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.title); });

// A PDF consumed as an option's value is still taken up; a missing one is
// said, and no job of those reports success.
TEST_F(JobCliTest, APdfConsumedAsAValueIsStillTakenUp) {
  fs::create_directory(home / "in");
  ProgramRun run = Run({"-c", "-play", "in/score.pdf", "-tuplets", "other.PDF", "-v", "0"});
  EXPECT_EQ(run.code, 255);
  std::string working = home.string() + "/";
  EXPECT_NE(run.errors.find("File '" + working + "in/score.pdf'not found"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("File '" + working + "other.PDF'not found"), std::string::npos)
      << run.errors;
}

// A real PDF: "-format NONE" captures its pages and succeeds; the default
// export writes its tablature as MusicXML. (A PDF without music is the
// export tests' case.)
TEST_F(JobCliTest, ARealPdfIsCapturedAndExportedByDefault) {
  fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / "lilypond-gtablature.pdf", home / "score.pdf");
  ProgramRun captured = Run({"-c", "-format", "NONE", "-v", "0", "score.pdf"});
  EXPECT_EQ(captured.code, 0) << captured.errors;
  EXPECT_EQ(captured.errors, "");
  ProgramRun exported = Run({"-c", "-v", "0", "score.pdf"});
  EXPECT_EQ(exported.code, 0) << exported.errors;
  std::ifstream file(home / "score.xml");
  const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("<sign>TAB</sign>"), std::string::npos);
  EXPECT_NE(xml.find("<fret>"), std::string::npos);
}

TEST_F(JobCliTest, TheShippedMusicFontIsLoadedFromTheInstallation) {
  if (!fs::exists(ProgramPath().parent_path() / "Fonts" / "Sbrisola.ttf"))
    GTEST_SKIP() << "the build made no music font (fontTools or lilypond-fonts missing)";
  ProgramRun run = Run({"-c", "-v", "2", "-h"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.errors.find("The music font 'SBrisola' is not installed"), std::string::npos) << run.errors;
}

// A MIDI job loads the sound base, which leaves a trace line.
TEST_F(JobCliTest, VerbosityTwoShowsTraceLinesOnStandardError) {
  ProgramRun quiet = Run({"-c", "-v", "0", "FR", "-format", "MID"});
  ProgramRun talkative = Run({"-c", "-v", "FR", "2", "-format", "MID"});
  EXPECT_EQ(quiet.errors, "");
  EXPECT_NE(talkative.errors, "");
  EXPECT_EQ(talkative.output, "");
}

// The sound base is read only by a job that plays or writes sound; its
// trace line says when it was.
struct SoundBaseCase {
  std::vector<std::string> arguments;  // after "-c -v 2"
  bool loaded;
};

TEST_F(JobCliTest, OnlyAJobThatSoundsLoadsTheSoundBase) {
  if (!fs::exists(ProgramPath().parent_path() / "ZAZevud" / "GMKGHBASE.RSR"))
    GTEST_SKIP() << "the build has no general-MIDI bank";
  const SoundBaseCase cases[] = {{{"missing.pdf"}, false},
                                 {{"-format", "NONE", "missing.pdf"}, false},
                                 {{"-format", "SVG", "missing.pdf"}, false},
                                 {{"-format", "MID", "missing.pdf"}, true},
                                 {{"-format", "NONE", "-play", "missing.pdf"}, true}};
  for (const SoundBaseCase& soundCase : cases) {
    std::vector<std::string> arguments = {"-c", "-v", "2"};
    arguments.insert(arguments.end(), soundCase.arguments.begin(), soundCase.arguments.end());
    ProgramRun run = Run(arguments);
    EXPECT_EQ(run.code, 255) << soundCase.arguments[soundCase.arguments.size() - 2];
    EXPECT_EQ(run.errors.find("Sound base loaded") != std::string::npos, soundCase.loaded) << run.errors;
  }
}

TEST_F(JobCliTest, HelpPrintsTheUsageTextAndEndsWithZero) {
  ProgramRun run = Run({"-c", "-chords", "1", "--HELP", "-lyrics", "0"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.errors.rfind("Korvalin Pro ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("\n\nusage: \"KVLP\" filename.pdf [options]\n\noptions:\n"
                            "   -h, --help: display this help\n"),
            std::string::npos);
  // The switches read before "-h" are the defaults it shows; those after it are not read.
  EXPECT_NE(run.errors.find("   -chords n: 0 or 1                             (default 1)\n"),
            std::string::npos);
  EXPECT_NE(run.errors.find("   -lyrics n: 0 or 1                             (default 1)\n"),
            std::string::npos);
  EXPECT_EQ(run.errors.substr(run.errors.size() - 35), "   -tw_commands string            \n");
}

std::string PidLine(pid_t pid) {
  char line[32];
  std::snprintf(line, sizeof line, "!PID!=%lX", static_cast<unsigned long>(pid));
  return line;
}

TEST_F(JobCliTest, SignalFilesCarryTheProcessIdAndNoResultWhenNoPdfWasTakenUp) {
  ProgramRun run = Run({"-c", "-pathtemp", signals.string(), "-signal", "job7", "-format", "NONE"},
                       "job7");
  EXPECT_EQ(run.code, 255);
  ASSERT_EQ(run.messages.size(), 2u) << run.errors;
  EXPECT_EQ(run.messages[0], PidLine(run.pid));
  EXPECT_NE(run.messages[0].find_first_of("ABCDEF0123456789", 6), std::string::npos);
  EXPECT_EQ(run.messages[0].find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(run.messages[1], "!DONE!=5");
  for (unsigned mode : run.messageModes) EXPECT_EQ(mode, 0600u);
  // With a controlling process, nothing goes to the console.
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(fs::is_empty(signals));
}

TEST_F(JobCliTest, SignalFilesCarryEveryMessageAndTheLastResult) {
  ProgramRun run = Run({"-c", "-signal", "j2", "-pathtemp", signals.string(), "-format", "NONE", "score.pdf"},
                       "j2");
  EXPECT_EQ(run.code, 255);
  ASSERT_EQ(run.messages.size(), 4u) << run.errors;
  EXPECT_EQ(run.messages[0], PidLine(run.pid));
  EXPECT_NE(run.messages[1].find("Couldn't open file '" + home.string() + "/score.pdf'"), std::string::npos);
  EXPECT_EQ(run.messages[2], "File '" + home.string() + "/score.pdf'not found\n");
  EXPECT_EQ(run.messages[3], "!DONE!=4");
}

// An unknown option ends the job as an unknown format does: its message
// reaches the controlling process, and no PDF is taken up.
TEST_F(JobCliTest, AnUnknownOptionIsSignalledAndEndsTheJob) {
  ProgramRun run = Run({"-c", "-signal", "j3", "-pathtemp", signals.string(), "-bogus", "-format", "NONE",
                        "score.pdf"},
                       "j3");
  EXPECT_EQ(run.code, 254);
  ASSERT_EQ(run.messages.size(), 1u) << run.errors;
  EXPECT_EQ(run.messages[0], "Korvalin: Unknown option -bogus\n");
}

// A link planted under the temporary name is never written through.
TEST_F(JobCliTest, APlantedLinkDoesNotRedirectTheMessages) {
  fs::path victim = home / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, signals / "C2F_j3.txt.tmp");
  ProgramRun run = Run({"-c", "-pathtemp", signals.string(), "-signal", "j3"}, "j3");
  EXPECT_EQ(ReadWhole(victim), "keep me");
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[1], "!DONE!=5");
}

}  // namespace job_cli_options_test

namespace job_cli_options_test {

// A PDF argument that cannot be converted is said for what it is: absent,
// not a file (a FIFO is never opened, so the job does not wait on it), or
// a file that is not a readable PDF.
TEST_F(JobCliTest, APdfThatCannotBeOpenedIsSaidForWhatItIs) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& path);
    const char* says;
  };
  const Case cases[] = {
      {"missing.pdf", [](const fs::path&) {}, "'not found"},
      {"damaged.pdf", [](const fs::path& p) { std::ofstream(p) << "%PDF-1.4\nnothing else\n"; },
       "' is damaged or not a PDF"},
      {"empty.pdf", [](const fs::path& p) { std::ofstream{p}; }, "' is damaged or not a PDF"},
      {"pipe.pdf", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "' is not a regular file"},
      {"folder.pdf", [](const fs::path& p) { fs::create_directory(p); }, "' is not a regular file"},
  };
  for (const Case& c : cases) {
    c.make(home / c.name);
    ProgramRun run = Run({"-c", "-format", "NONE", "-v", "0", c.name});
    EXPECT_EQ(run.code, 255) << c.name;
    EXPECT_NE(run.errors.find("File '" + (home / c.name).string() + c.says), std::string::npos)
        << c.name << ": " << run.errors;
  }
}

// Without -pathdest the results go beside the PDF: a folder too long for
// that is named, and no option is blamed.
TEST_F(JobCliTest, ATooLongFolderOfThePdfNamesNoOption) {
  fs::path folder = home;
  while (folder.string().size() < 600) folder /= std::string(100, 'f');
  fs::create_directories(folder);
  fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / "lilypond-gtablature.pdf", folder / "score.pdf");
  ProgramRun run = Run({"-c", "-v", "0", (folder / "score.pdf").string()});
  EXPECT_EQ(run.code, 255);
  EXPECT_NE(run.errors.find("Folder name too long"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("-pathdest"), std::string::npos) << run.errors;
}

}  // namespace job_cli_options_test
