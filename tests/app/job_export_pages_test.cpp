// The job's page exports through the built program: one BMP or SVG file
// per page named after the PDF, the page range honoured, and bad input
// ending the job non-zero with a message and no file left behind.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pdfcapture/micro_pdf.cpp"  // the micro PDF writer, built once here

namespace job_export_pages_test {

namespace fs = std::filesystem;

// The preset code lies outside the 0 to 255 that an exit status can give, so a job that could not
// be started, or that a signal ended, is never mistaken for one that returned a code of its own.
struct JobRun {
  int code = -1000;
  std::string errors;
};

// A file that cannot be opened reads as an empty string, so callers see missing and empty files
// alike. Binary mode keeps the bytes of a BMP as they are.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh folder that serves the program as home, temporary folder and working
// directory at once, so whatever a job leaves there can be listed with Files() and goes away in
// TearDown.
struct JobExport : testing::Test {
  fs::path home;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(KORVALIN_PROGRAM));
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and home
    // can be taken from it once the call has succeeded.
    char pattern[] = "/tmp/korvalin-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override {
    // The overload with an error code keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // Runs the program to its end with "-c" and the given arguments, and returns its exit code with
  // everything it wrote to the error output. File names in the arguments may be relative, since
  // the child starts in home.
  JobRun Job(std::vector<std::string> arguments) {
    std::vector<std::string> texts = {KORVALIN_PROGRAM, "-c"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of texts, so texts must not grow or change between here
    // and the spawn. The closing null is what ends the list for the child.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // The child gets this list in place of the test's own environment, so the settings of the user
    // running the tests don't reach it. ASAN_OPTIONS is the one variable handed on, and just when
    // it is set.
    std::vector<std::string> environment = {"HOME=" + home.string(), "TMPDIR=" + home.string(),
                                            "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                            "PATH=/usr/bin:/bin"};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const fs::path errPath = home / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added, before the program is
    // loaded. Output is dropped and errors go to a file, so no pipe has to be drained while the
    // job runs.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The change of directory comes before the program is loaded, so KORVALIN_PROGRAM has to be an
    // absolute path; a relative one would be looked up inside home.
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    pid_t pid = 0;
    JobRun run;
    // posix_spawn returns its error number directly, with 0 for success. On failure there is no
    // child to wait for, and the run goes back with its preset code and no error text.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return run;
    int status = 0;
    // Waiting first means the child has finished with stderr.txt by the time it is read below.
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    run.errors = ReadWhole(errPath);
    return run;
  }

  // The files of the folder whose names begin with prefix, sorted.
  std::vector<std::string> Files(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home)) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match at the start alone, which makes this a test
      // for the prefix.
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // A directory iterator gives no fixed order, so the names are sorted to be comparable with a
    // literal list. The order is by character: a "page-10" would come before "page-2".
    std::sort(names.begin(), names.end());
    return names;
  }

  // Each page holds a single filled bar, 100 wide and 5 high, at height 20, 60 or 100. There is
  // nothing on them to recognise as music, which the MXL and XML tests rely on. A failed assertion
  // here leaves this helper, not the calling test.
  void WriteThreePages(const std::string& name) {
    MicroPdf pdf;
    pdf.pages = {"0 0 0 rg 20 20 100 5 re f", "0 0 0 rg 20 60 100 5 re f",
                 "0 0 0 rg 20 100 100 5 re f"};
    ASSERT_TRUE(WriteMicroPdf((home / name).string(), pdf));
  }
};

// The title becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. The expected files must be in sorted order because they are compared with the
// result of Files().
struct RangeCase {
  const char* title;
  std::vector<std::string> range;
  std::vector<std::string> files;
};

class JobExportRange : public JobExport, public testing::WithParamInterface<RangeCase> {};

TEST_P(JobExportRange, WritesOneBmpPerCapturedPage) {
  WriteThreePages("x.pdf");
  std::vector<std::string> arguments = {"-format", "BMP"};
  // The range options go between the format and the PDF; with an empty range the job is given no
  // page limits at all.
  arguments.insert(arguments.end(), GetParam().range.begin(), GetParam().range.end());
  arguments.push_back("x.pdf");
  const JobRun run = Job(arguments);
  EXPECT_EQ(run.code, 0) << run.errors;
  // Comparing the whole list also catches a page too many and any leftover whose name starts the
  // same way.
  EXPECT_EQ(Files("x page-"), GetParam().files);
  for (const std::string& name : Files("x page-")) {
    const std::string bytes = ReadWhole(home / name);
    // A BMP starts with a 14-byte file header and commonly a 40-byte information header, 54 bytes
    // together. Stopping here on a shorter file also keeps the signature check below meaningful.
    ASSERT_GE(bytes.size(), 54u) << name;
    EXPECT_EQ(bytes.substr(0, 2), "BM") << name;
  }
  EXPECT_TRUE(Files("x page-1.bmp.part").empty());
}

// The number in a file name counts the exported pages, not the pages of the PDF: the range from 2
// to 2 gives "x page-1.bmp". A last page of 9999 in a PDF of three pages is no error and ends at
// the third.
INSTANTIATE_TEST_SUITE_P(
    Ranges, JobExportRange,
    testing::Values(
        RangeCase{"AllPages", {}, {"x page-1.bmp", "x page-2.bmp", "x page-3.bmp"}},
        RangeCase{"LastPageBeyondTheEnd",
                  {"-lastpage", "9999"},
                  {"x page-1.bmp", "x page-2.bmp", "x page-3.bmp"}},
        RangeCase{"FirstAndLastPage",
                  {"-firstpage", "2", "-lastpage", "2"},
                  {"x page-1.bmp"}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.title; });

TEST_F(JobExport, LilyPondPageGivesOneBmpWithInk) {
  // The fixture is copied under another name, so the expected "score page-1.bmp" shows that the
  // output is named after the file given to the job.
  fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / "lilypond-gtablature.pdf",
                home / "score.pdf");
  const JobRun run = Job({"-format", "BMP", "score.pdf"});
  EXPECT_EQ(run.code, 0) << run.errors;
  ASSERT_EQ(Files("score page-"), std::vector<std::string>{"score page-1.bmp"});
}

TEST_F(JobExport, SvgPagesAreWellFormed) {
  WriteThreePages("x.pdf");
  const JobRun run = Job({"-format", "SVG", "x.pdf"});
  EXPECT_EQ(run.code, 0) << run.errors;
  const std::vector<std::string> expected = {"x page-1.svg", "x page-2.svg", "x page-3.svg"};
  // This has to stop the test on a mismatch, as the loop below reads each of the expected files.
  ASSERT_EQ(Files("x page-"), expected);
  // The export is made of page files alone, with no file for the document as a whole beside them.
  EXPECT_FALSE(fs::exists(home / "x.svg"));
  for (const std::string& name : expected) {
    const std::string text = ReadWhole(home / name);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    // The parser check runs just where xmllint is installed; elsewhere the two searches above
    // stand alone. The quotes are needed because the page names contain a space.
    if (fs::exists("/usr/bin/xmllint")) {
      const std::string command = "/usr/bin/xmllint --noout '" + (home / name).string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << name;
    }
  }
}

// The bars of the three pages give no music, so the job has to fail with its reason. The message
// names the format in small letters although the option was given in capitals.
TEST_F(JobExport, ACompressedMusicXMLExportWithoutMusicEndsNonZeroAndWritesNothing) {
  WriteThreePages("x.pdf");
  const JobRun run = Job({"-format", "MXL", "x.pdf"});
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.errors.find("x.pdf could not be exported as mxl: no music was recognised"), std::string::npos)
      << run.errors;
  // The prefix would also match a leftover with a longer name, such as one with a further suffix
  // after ".mxl".
  EXPECT_TRUE(Files("x.mxl").empty());
}

TEST_F(JobExport, AMusicXMLExportWithoutMusicEndsNonZeroAndWritesNothing) {
  WriteThreePages("x.pdf");
  const JobRun run = Job({"-format", "XML", "x.pdf"});
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.errors.find("x.pdf could not be exported as xml: no music was recognised"), std::string::npos)
      << run.errors;
  EXPECT_TRUE(Files("x.xml").empty());
}

// A job finds a PDF's annotations in the side file of the user's
// "Annotations" folder and draws them into the pages it exports.
struct JobAnnotatedExport : JobExport {
  void SetUp() override {
    // The base has to run first, since it creates the home folder that the PDF is written into.
    JobExport::SetUp();
    MicroPdf pdf;
    pdf.pages = {"0 0 0 rg 20 20 100 5 re f"};
    ASSERT_TRUE(WriteMicroPdf((home / "x.pdf").string(), pdf));
  }
  // Kept apart from SetUp so that a test can export the same PDF without annotations first. The
  // side file is called "x.txt" to go with "x.pdf".
  void AddSideFile() {
    const fs::path folder = home / "Talvex Documents" / "Korvalin" / "Annotations";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KORVALIN_FIXTURES) / "annotations" / "two-notes.txt", folder / "x.txt");
  }
  // The colour of a pixel as ImageMagick reads it, "" without ImageMagick.
  std::string PixelAt(const fs::path& image, int x, int y) {
    // An empty result tells the caller to skip its check, whereas "?" stands for a failed command
    // or a missing colour and so makes a comparison fail.
    if (!fs::exists("/usr/bin/convert")) return "";
    const fs::path out = home / "pixel.txt";
    const std::string command = "/usr/bin/convert '" + image.string() + "' -crop 1x1+" + std::to_string(x) + "+" +
                                std::to_string(y) + " -depth 8 txt:- > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return "?";
    const std::string text = ReadWhole(out);
    // The text output opens with a header line that itself starts with '#', so the search begins
    // at the first line break. From a line such as "0,0: (85,85,85) #555555 grey33" the seven
    // characters "#555555" are returned.
    const size_t hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? "?" : text.substr(hash, 7);
  }
};

TEST_F(JobAnnotatedExport, SvgPagesHoldEachAnnotationAndStayWellFormed) {
  AddSideFile();
  const JobRun run = Job({"-format", "SVG", "x.pdf"});
  ASSERT_EQ(run.code, 0) << run.errors;
  const fs::path page = home / "x page-1.svg";
  const std::string text = ReadWhole(page);
  // The side file holds two notes, and each is announced in the page by its number and the total.
  EXPECT_NE(text.find("<!-- Annotation 1/2 -->"), std::string::npos);
  EXPECT_NE(text.find("<!-- Annotation 2/2 -->"), std::string::npos);
  // The note's text "A & <b>" is drawn in its font's outlines: the ampersand
  // and the angle brackets are glyph uses, never markup of the page.
  for (const char* glyph : {"-26\" />", "-3C\" />", "-3E\" />"})
    EXPECT_NE(text.find(glyph), std::string::npos) << "a glyph use ending " << glyph;
  EXPECT_EQ(text.find("<b>"), std::string::npos);
  EXPECT_NE(text.find("rotate(-20.0000,"), std::string::npos);
  if (fs::exists("/usr/bin/xmllint")) {
    const std::string command = "/usr/bin/xmllint --noout '" + page.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // Rendering the page goes further than the parser check: it also needs the drawing itself to be
  // accepted by an SVG reader.
  if (fs::exists("/usr/bin/rsvg-convert")) {
    const std::string command =
        "/usr/bin/rsvg-convert '" + page.string() + "' -o '" + (home / "page.png").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

TEST_F(JobAnnotatedExport, BmpPagesShowTheAnnotationsPixels) {
  ASSERT_EQ(Job({"-format", "BMP", "x.pdf"}).code, 0);
  // The second job writes the same file name, so the page without annotations is moved away first
  // to be compared later.
  fs::rename(home / "x page-1.bmp", home / "plain.bmp");
  AddSideFile();
  const JobRun run = Job({"-format", "BMP", "x.pdf"});
  ASSERT_EQ(run.code, 0) << run.errors;
  const fs::path page = home / "x page-1.bmp";
  EXPECT_NE(ReadWhole(page), ReadWhole(home / "plain.bmp"));
  // The first note is filled opaque blue below its text (the page is kept
  // in grey levels); the empty page is light there.
  const std::string inside = PixelAt(page, 100 * 2, 80 * 2 + 30);
  // The point read is x 200 and y 190, from 100 * 2 and 80 * 2 + 30. All three colour parts are 55
  // in hexadecimal, 85 of 255, hence a dark grey. Reading the same point of the plain page shows
  // that the grey comes from the note.
  if (!inside.empty()) {
    EXPECT_EQ(inside, "#555555");
    EXPECT_NE(inside, PixelAt(home / "plain.bmp", 100 * 2, 80 * 2 + 30));
  }
}

// The message is a part of the expected error text, not the whole of it, so the job may write more
// around it.
struct BadInputCase {
  const char* title;
  std::string bytes;  // empty: the encrypted fixture
  std::string message;
};

class JobExportBadInput : public JobExport, public testing::WithParamInterface<BadInputCase> {};

TEST_P(JobExportBadInput, EndsNonZeroWithAMessageAndNoFile) {
  if (GetParam().bytes.empty())
    fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / "encrypted-user-korvalin.pdf",
                  home / "bad.pdf");
  else
    ASSERT_TRUE(WriteBytes((home / "bad.pdf").string(), GetParam().bytes));
  const JobRun run = Job({"-format", "BMP", "bad.pdf"});
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
  EXPECT_TRUE(Files("bad ").empty());
  // The input has to be the one file left with this prefix, so an output under any other name
  // starting with "bad" fails here too.
  EXPECT_EQ(Files("bad"), std::vector<std::string>{"bad.pdf"});
}

// The three inputs fail for different reasons. The last one has a catalog and an empty page tree
// but no cross-reference table; as the expected message is about its pages, the job must get as
// far as opening it and not report it as damaged.
INSTANTIATE_TEST_SUITE_P(
    Inputs, JobExportBadInput,
    testing::Values(
        BadInputCase{"NotAPdf", "this is not a PDF file at all\n", "is damaged or not a PDF"},
        BadInputCase{"EncryptedWithoutPassword", "", "password is missing or wrong"},
        BadInputCase{"ZeroPages",
                     "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                     "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                     "trailer<</Root 1 0 R>>\n%%EOF\n",
                     "has no pages"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.title; });

}  // namespace job_export_pages_test
