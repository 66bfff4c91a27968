// Modules cut short at every 64th byte, read from memory as the open
// dispatch reads a file: each gives a score or its format's message,
// never a crash and never a failure without a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/modules/modules_import.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/engine_stream.h"

namespace module_bad_input_test {

int& AlertCount() {
  static int count = 0;
  return count;
}
void CountAlert(const char*) { ++AlertCount(); }

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/modules/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint8_t ImportBytes(const uint8_t* bytes, size_t size, uint8_t (*import)(MusicDocument*)) {
  MusicDocument document{};
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(bytes);
  s.memoryEnd = s.memoryBase + size;
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  const uint8_t result = import(&document);
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  FreeMusicDocument(&document);
  return result;
}

TEST(ModuleBadInput, CutFilesGiveAScoreOrAMessage) {
  struct Case {
    const char* file;
    uint8_t (*import)(MusicDocument*);
    size_t cutsUpTo;  // 0: the whole file
  };
  const Case cases[] = {
      {"circuslinux-hiscreen.mod", ImportMOD, 0}, {"bugsquish-corpses.mod", ImportMOD, 0},
      {"16ch.mod", ImportMOD, 0},                 {"15-samples.mod", ImportMOD, 0},
      {"volume-slide.mod", ImportMOD, 0},         {"note-off.s3m", ImportS3M, 0},
      {"break.s3m", ImportS3M, 0},                {"rates.s3m", ImportS3M, 0},
      // Its header, instruments and first patterns, in a time the sanitizers allow.
      {"gweled-autonom.s3m", ImportS3M, 12288},
  };
  TestInterface ui;
  ui.ops.ShowAlert = CountAlert;
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const size_t end = c.cutsUpTo ? std::min(c.cutsUpTo, bytes.size()) : bytes.size();
    for (size_t cut = 0; cut < end; cut += 64) {
      AlertCount() = 0;
      const uint8_t result = ImportBytes(bytes.data(), cut, c.import);
      if (!result) {
        EXPECT_GT(AlertCount(), 0) << c.file << " cut at " << cut;
      }
    }
  }
}

// A file of another kind, or one byte, under the wrong extension.
TEST(ModuleBadInput, OtherFilesAreRefused) {
  TestInterface ui;
  ui.ops.ShowAlert = CountAlert;
  const std::vector<uint8_t> s3m = ReadFixture("break.s3m");
  const std::vector<uint8_t> one = {0x4D};
  EXPECT_EQ(ImportBytes(one.data(), one.size(), ImportS3M), 0);
  EXPECT_EQ(ImportBytes(one.data(), one.size(), ImportMOD), 0);
  // A short S3M read as a MOD is too short for 15 sample headers.
  EXPECT_EQ(ImportBytes(s3m.data(), s3m.size(), ImportMOD), 0);
}

}  // namespace module_bad_input_test
