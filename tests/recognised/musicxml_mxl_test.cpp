// The compressed MusicXML file: its entries, their order and names, the
// container text, the images moved into it, and failures that leave no
// file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/musicxml/part_writing.h"

namespace musicxml_mxl_test {

namespace fs = std::filesystem;

// Returns the command's standard output; standard error is not captured unless the command
// redirects it. `*status` gets the exit code, or -1 when the pipe cannot be opened or the shell
// did not exit normally, so a check against 0 covers these cases too.
std::string Shell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // `pclose` returns a wait status, not an exit code, so it has to be unpacked before it is
  // compared with anything.
  const int closed = pclose(pipe);
  *status = WIFEXITED(closed) ? WEXITSTATUS(closed) : -1;
  return output;
}

// `command -v` is built into the shell, so the lookup needs no helper program; tests use the
// result to skip rather than fail.
bool HaveTool(const char* name) {
  int status = 0;
  Shell(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// following call reads the file.
void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class CompressedMusicXML : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, which is why leftovers are removed before the folder is built.
    folder_ = fs::temp_directory_path() / ("korvalin-mxl-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "images");
    score_ = folder_ / "score.xml";
    WriteFile(score_, "<?xml version=\"1.0\"?><score-partwise/>");
    WriteFile(folder_ / "other.txt", "someone else's");
  }
  void TearDown() override {
    // Removing the contents needs write and search permission on the folder, so the owner's rights
    // are restored first.
    chmod(folder_.c_str(), 0700);
    fs::remove_all(folder_);
  }
  // `zipinfo -1` prints one name a line in archive order, so a single string comparison checks the
  // names, their count and their order.
  std::string Entries(const fs::path& archive) {
    int status = 0;
    const std::string listing = Shell("zipinfo -1 '" + archive.string() + "'", &status);
    EXPECT_EQ(status, 0);
    return listing;
  }

  fs::path folder_, score_;
};

TEST_F(CompressedMusicXML, HoldsTheScoreItsContainerAndTheImagesInOrder) {
  if (!HaveTool("zipinfo") || !HaveTool("unzip")) GTEST_SKIP() << "unzip is missing";
  // 5000 bytes exceed the 4096-byte buffer in `Shell`, so reading this entry back takes more than
  // one pass of its loop.
  WriteFile(folder_ / "images" / "image1.jpg", std::string(5000, 'j'));
  WriteFile(folder_ / "images" / "image2.jpg", "second");
  const fs::path archive = folder_ / "out" / "score.mxl";
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(SaveCompressedMusicXML(score_.c_str(), archive.c_str(), (folder_ / "images").c_str()), 0);
  int status = 0;
  // `unzip -t` unpacks each entry in memory and checks its CRC, so this covers the data as well as
  // the listing.
  Shell("unzip -tq '" + archive.string() + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Entries(archive), "score.xml\nMETA-INF/container.xml\nimages/image1.jpg\nimages/image2.jpg\n");
  const std::string container = Shell("unzip -p '" + archive.string() + "' META-INF/container.xml", &status);
  EXPECT_EQ(container,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container>\n\t<rootfiles>\n\t\t<rootfile "
            "full-path=\"score.xml\"/>\n\t</rootfiles>\n</container>");
  EXPECT_EQ(Shell("unzip -p '" + archive.string() + "' images/image1.jpg", &status), std::string(5000, 'j'));
  // The images moved into the archive; nothing else was touched.
  EXPECT_TRUE(fs::is_empty(folder_ / "images"));
  EXPECT_TRUE(fs::exists(folder_ / "other.txt"));
  EXPECT_TRUE(fs::exists(score_));
  // No temporary file is left beside the archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), fs::directory_iterator()), 1);
  // The schema check is an extra: without xmllint the exact text comparison above still holds. The
  // file goes into `folder_`, not beside the archive, whose folder must hold one file.
  if (HaveTool("xmllint")) {
    const fs::path written = folder_ / "container.xml";
    WriteFile(written, container);
    const fs::path schema = fs::path(KORVALIN_FIXTURES) / "musicxml-schemas" / "container.xsd";
    Shell("xmllint --noout --nonet --schema '" + schema.string() + "' '" + written.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(CompressedMusicXML, WithoutImagesHoldsTwoEntries) {
  if (!HaveTool("zipinfo")) GTEST_SKIP() << "zipinfo is missing";
  const fs::path archive = folder_ / "score.mxl";
  // The images folder exists here but is empty, since `SetUp` creates it and no test file is put
  // in.
  ASSERT_EQ(SaveCompressedMusicXML(score_.c_str(), archive.c_str(), (folder_ / "images").c_str()), 0);
  EXPECT_EQ(Entries(archive), "score.xml\nMETA-INF/container.xml\n");
}

// A failed save must return non-zero and leave the target path as it was: absent if nothing was
// there, or with its old bytes. The cases fail on opposite sides, one on the input score and one
// on the output folder.
TEST_F(CompressedMusicXML, FailuresLeaveNoArchiveAndKeepAnEarlierOne) {
  struct Case {
    const char* name;
    fs::path score;
    fs::path archive;
  } cases[] = {
      {"missing score", folder_ / "none.xml", folder_ / "a.mxl"},
      {"missing folder", score_, folder_ / "no-such-folder" / "a.mxl"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(SaveCompressedMusicXML(c.score.c_str(), c.archive.c_str(), (folder_ / "images").c_str()), 0) << c.name;
    EXPECT_FALSE(fs::exists(c.archive)) << c.name;
  }
  // An earlier archive stays whole when the new one cannot be made.
  const fs::path archive = folder_ / "kept.mxl";
  WriteFile(archive, "earlier");
  // The images folder is null here, unlike in the cases above; the missing score alone has to make
  // the call fail.
  EXPECT_NE(SaveCompressedMusicXML((folder_ / "none.xml").c_str(), archive.c_str(), nullptr), 0);
  std::ifstream in(archive, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "earlier");
}

TEST(ImageNames, TheFirstFreeNumberIsTaken) {
  const fs::path folder = fs::temp_directory_path() / ("korvalin-images-" + std::to_string(getpid()));
  fs::create_directories(folder);
  EXPECT_EQ(FindFreeImageName(folder.c_str()), "image1.jpg");
  WriteFile(folder / "image1.jpg", "x");
  EXPECT_EQ(FindFreeImageName(folder.c_str()), "image2.jpg");
  // With 1 and 3 taken the answer is still 2, so a gap is filled rather than the highest number
  // being raised by one. A null folder gives an empty name.
  WriteFile(folder / "image3.jpg", "x");
  EXPECT_EQ(FindFreeImageName(folder.c_str()), "image2.jpg");
  EXPECT_EQ(FindFreeImageName(nullptr), "");
  fs::remove_all(folder);
}

}  // namespace musicxml_mxl_test
