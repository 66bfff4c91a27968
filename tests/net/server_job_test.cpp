// A job answer of the sharing server stored into the server mode's job
// folder: the name before the first "/" cleaned, only PDFs and archives
// taken, the file created new, nothing written anywhere else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "net/share_package.h"
#include "tests/support/test_interface.h"

namespace server_job_test {

namespace fs = std::filesystem;

// Feeds answers to StoreServerJobAnswer in a fresh temporary folder for each test, then compares
// the returned number, the reported name and the files on disk. SetUp puts the job folder two
// levels below a top folder, so a name climbing with "../.." would still land inside the top
// folder, where Files would list it. Store passes the answer with its length, so zero bytes reach
// the function. TearDown deletes the whole tree.
class ServerJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.ops.ShowAlert = [](const char*) {};
    ui_.ops.ShowErrorReport = [](const char*) {};
    char pattern[] = "/tmp/korvalin-job-test-XXXXXX";
    top_ = mkdtemp(pattern);
    folder_ = top_ + "/inner/jobs/";
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(top_); }
  int Store(const std::string& answer, std::string* name) {
    // The starting text shows whether a refusal empties the name: a buffer left alone would come
    // back as "unchanged" and fail the comparison with "".
    char buffer[256] = "unchanged";
    const int result = StoreServerJobAnswer(answer.data(), answer.size(), folder_.c_str(), buffer, sizeof buffer);
    *name = buffer;
    return result;
  }
  // Every file below the test's top folder, relative to it.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top_))
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), top_).string());
    return files;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TestInterface ui_;
  std::string top_;
  std::string folder_;
};

TEST_F(ServerJob, AnswersStoreTheirFileOrAreRefused) {
  struct Case {
    const char* what;
    std::string answer;
    // 1 is a stored file, 0 a name that was found but refused, -1 an answer without a usable name,
    // such as one whose first slash comes only at index 204.
    int result;
    const char* name;  // the file written into the job folder, "" for none
  };
  const Case cases[] = {
      {"a PDF", "Reve.pdf/%PDF-1.4 bytes", 1, "Reve.pdf"},
      {"an archive in capitals", "JOB.ZIP/PK\x03\x04", 1, "JOB.ZIP"},
      {"encoded characters", "Faure+Reve%20(1).pdf/x", 1, "Faure Reve (1).pdf"},
      {"a climbing name ends at its first slash", "../../x.pdf/x", 0, ""},
      {"an encoded climbing name", "%2e%2e%2f%2e%2e%2fy.pdf/x", 1, ".._.._y.pdf"},
      {"an absolute name", "%2Fetc%2Fz.pdf/x", 1, "_etc_z.pdf"},
      {"a dot file", ".bashrc/echo owned", 0, ""},
      {"another kind of file", "run.sh/#!/bin/sh", 0, ""},
      {"a name that only ends in pdf", "pdf/x", 0, ""},
      {"an empty name", "/x", 0, ""},
      {"no slash", "no job today", -1, ""},
      {"a slash past 200 bytes", std::string(200, 'a') + ".pdf/x", -1, ""},
      {"an empty answer", "", -1, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(Store(c.answer, &name), c.result) << c.what;
    EXPECT_EQ(name, c.result == 1 ? c.name : "") << c.what;
    std::set<std::string> expected;
    if (*c.name) expected.insert(std::string("inner/jobs/") + c.name);
    EXPECT_EQ(Files(), expected) << c.what;
    if (*c.name) {
      EXPECT_EQ(Contents(folder_ + c.name), c.answer.substr(c.answer.find('/') + 1)) << c.what;
      // The next row compares the whole tree again, so a file left here would count as its stray.
      fs::remove(folder_ + c.name);
    }
  }
}

TEST_F(ServerJob, AFileIsCreatedNewAndNeverThroughALink) {
  std::string name;
  { std::ofstream(folder_ + "a.pdf") << "mine"; }
  EXPECT_EQ(Store("a.pdf/theirs", &name), 0);
  EXPECT_EQ(Contents(folder_ + "a.pdf"), "mine");
  // The link dangles: an open that followed it would create target.pdf outside the job folder,
  // which the last check would notice.
  ASSERT_EQ(symlink((top_ + "/target.pdf").c_str(), (folder_ + "b.pdf").c_str()), 0);
  EXPECT_EQ(Store("b.pdf/theirs", &name), 0);
  EXPECT_FALSE(fs::exists(top_ + "/target.pdf"));
}

TEST_F(ServerJob, TheAnswersBytesAreWrittenWhole) {
  std::string bytes(300000, '\0');
  // As 31 is odd, each run of 256 bytes holds every byte value once, so zeros, newlines and
  // further slashes all occur in the contents.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 256);
  std::string name;
  ASSERT_EQ(Store("big.pdf/" + bytes, &name), 1);
  EXPECT_EQ(Contents(folder_ + "big.pdf"), bytes);
}

}  // namespace server_job_test
