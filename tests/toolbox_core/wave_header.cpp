// Wave-format blocks and WAV headers, byte by byte and as sox reads them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/sound.h"

extern char** environ;

namespace wave_header {

// Copies the block out of the handle, so the bytes stay usable after the handle is disposed of.
std::vector<uint8_t> Bytes(Handle h) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

// Reads four bytes, lowest first, without a bounds check: the caller makes sure that at + 3 is
// inside. The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Short(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(WaveFormat, FormsAndFields) {
  struct Case {
    uint32_t rate;
    uint16_t bits, channels;
    uint32_t mask;
    size_t length;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
  };
  // The first row is the plain form: 44100 x 2 x 16 / 8 = 176400 bytes a second. The 12-bit row
  // shows the two fields rounding apart: 44100 x 12 / 8 = 66150, while the block of 12 / 8 bytes
  // is cut to 1. Rows four to six each change one thing in the first row, the rate, the bits or
  // the mask, and each change alone calls for the 40-byte form.
  const Case cases[] = {
      {44100, 16, 2, 3, 16, 176400, 4},
      {22050, 8, 1, 0, 16, 22050, 1},
      {44100, 12, 1, 0, 16, 66150, 1},        // PCM: channels x bits / 8
      {48000, 16, 2, 3, 40, 192000, 4},
      {44100, 24, 2, 3, 40, 264600, 6},
      {44100, 16, 2, 7, 40, 176400, 4},
      {96000, 24, 6, 0x3F, 40, 1728000, 18},
  };
  for (const Case& c : cases) {
    Handle h = NewWaveFormatHandle(c.rate, c.bits, c.channels, c.mask);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> b = Bytes(h);
    // This has to stop the test on a mismatch, since the reads below index the vector at fixed
    // offsets.
    ASSERT_EQ(b.size(), c.length) << c.rate << "/" << c.bits << "/" << c.channels;
    // Format tag 1 is plain PCM and 0xFFFE is the extensible form.
    EXPECT_EQ(Short(b, 0), c.length == 16 ? 1 : 0xFFFE);
    EXPECT_EQ(Short(b, 2), c.channels);
    EXPECT_EQ(Long(b, 4), c.rate);
    EXPECT_EQ(Long(b, 8), c.bytesPerSecond);
    EXPECT_EQ(Short(b, 12), c.blockAlign);
    EXPECT_EQ(Short(b, 14), c.bits);
    if (c.length == 40) {
      // The extension's own length: 40 bytes less the 16 common ones and this 2-byte field.
      EXPECT_EQ(Short(b, 16), 22);
      EXPECT_EQ(Short(b, 18), c.bits);
      EXPECT_EQ(Long(b, 20), c.mask);
      const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      EXPECT_EQ(std::memcmp(&b[24], pcm, 16), 0);
    }
    DisposeHandleGuarded(h);
  }
}

// The third format fails on its block size: 0xFFF8 bits are 8191 bytes, and 8191 x 65535 channels
// is far more than the 16-bit field holds.
TEST(WaveFormat, FormatsThatCannotBeDescribedAreRefused) {
  EXPECT_EQ(NewWaveFormatHandle(44100, 16, 0, 0), nullptr);
  EXPECT_EQ(NewWaveFormatHandle(44100, 0, 2, 0), nullptr);
  EXPECT_EQ(NewWaveFormatHandle(44100, 0xFFF8, 0xFFFF, 0), nullptr);  // block over 16 bits
  // Starts at 1, so the zero below shows that the length is written even when no handle is made.
  uint32_t data = 1;
  EXPECT_EQ(NewWaveHandle(44100, 16, 0, 0, 100, &data), nullptr);
  EXPECT_EQ(data, 0u);
}

TEST(WaveHeader, PcmHeaderIsTheClassic44Bytes) {
  uint32_t data = 0;
  Handle h = NewWaveHandle(44100, 16, 2, 3, 1000, &data);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(data, 4000u);
  // The RIFF size counts what follows its own field: 4 for WAVE, 8 + 16 for the format chunk, 8
  // for the data chunk's head and 4000 of samples, 4036 or 0x0FC4 in all, stored low byte first.
  const std::vector<uint8_t> expected = {
      'R', 'I', 'F', 'F', 0xC4, 0x0F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
      4, 0, 16, 0, 'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0};
  EXPECT_EQ(Bytes(h), expected);  // RIFF size 4036, data 4000
  DisposeHandleGuarded(h);
}

TEST(WaveHeader, ExtensibleHeaderIs68Bytes) {
  uint32_t data = 0;
  Handle h = NewWaveHandle(48000, 16, 2, 3, 1000, &data);
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> b = Bytes(h);
  ASSERT_EQ(b.size(), 68u);
  // The 20 is WAVE (4) and the heads of the format and data chunks (8 each); the 40 is the longer
  // format block.
  EXPECT_EQ(Long(b, 4), 40u + 4000 + 20);
  EXPECT_EQ(Long(b, 16), 40u);
  // The data chunk begins after 12 bytes of RIFF head, 8 of format chunk head and 40 of format.
  EXPECT_EQ(std::memcmp(&b[60], "data", 4), 0);
  EXPECT_EQ(Long(b, 64), 4000u);
  DisposeHandleGuarded(h);
}

TEST(WaveHeader, HugeDataIsClampedToTheRiffLimit) {
  struct Case {
    uint16_t bits, channels;
    uint32_t frames;
  };
  // With a 16-byte format the limit is 0xFFFFFFFF - 36 = 0xFFFFFFDB. The first row asks for
  // 0x3FFFFFF6 x 4 = 0xFFFFFFD8, three bytes below it, and the second for 0xFFFFFFFC, which is
  // cut.
  const Case cases[] = {
      {16, 2, 0x3FFFFFF6},  // just fits
      {16, 2, 0x3FFFFFFF},  // 4 bytes a frame: past the limit by a few bytes
      {32, 8, 0xFFFFFFFF},  // far past it, and past 32 bits
      {16, 2, 0},
  };
  for (const Case& c : cases) {
    uint32_t data = 0;
    Handle h = NewWaveHandle(c.channels > 2 ? 48000 : 44100, c.bits, c.channels,
                             c.channels > 2 ? 0xFF : 3, c.frames, &data);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> b = Bytes(h);
    // Taken from the header itself, so the sums below hold for either format length.
    const uint32_t formatLength = Long(b, 16);
    // The first factor is 64 bits wide, which keeps the whole product from wrapping: the third row
    // wants 32 x 0xFFFFFFFF bytes.
    const uint64_t wanted = uint64_t{c.channels} * c.bits * c.frames / 8;
    const uint64_t limit = 0xFFFFFFFFull - 20 - formatLength;
    const uint32_t expected = static_cast<uint32_t>(wanted < limit ? wanted : limit);
    EXPECT_EQ(data, expected);
    // The handle holds the header without samples, so its last four bytes are the data length.
    EXPECT_EQ(Long(b, b.size() - 4), expected);
    EXPECT_EQ(uint64_t{Long(b, 4)}, uint64_t{formatLength} + expected + 20);
    DisposeHandleGuarded(h);
  }
}

// ---- As sox reads them ----

bool HasProgram(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  // Start may equal the size after a closing colon; the entry is then empty and skipped, and the
  // loop ends.
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string folder = all.substr(start, end == std::string::npos ? end : end - start);
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Runs a program with an argument vector; its standard output and exit code.
int RunProgram(std::vector<std::string> arguments, std::string* output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes into the pipe, its copy of the read end is closed, and its error
  // output is dropped so that it can't mix with the text under test.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers lead into the strings of the by-value parameter, which stay alive and unmoved
  // until the spawn is done.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading; while it stays open, the read loop would
  // never see the end of the output.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return -1;
  }
  char buffer[4096];
  // The output is drained before the wait. In the other order, a child that fills the pipe would
  // block while the parent waits for it to exit.
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit code and gives -1, as a failed start does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SoxReads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp at once with both paths empty, and TearDown, which still runs, then
    // has nothing to remove.
    if (!HasProgram("soxi") || !HasProgram("sox")) GTEST_SKIP() << "sox is not installed";
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char folder[] = "/tmp/korvalin-wave-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    // The file goes first, since rmdir removes only an empty folder.
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  // Writes the header and the silent samples it announces.
  void WriteWave(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t mask,
                 uint32_t frames) {
    uint32_t data = 0;
    Handle h = NewWaveHandle(rate, bits, channels, mask, frames, &data);
    ASSERT_NE(h, nullptr);
    path_ = folder_ + "/test.wav";
    FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(*h, 1, static_cast<size_t>(GetHandleSize(h)), file);
    // Uses the length the header announced, for example 1000 frames x 4 bytes = 4000, so header
    // and file agree.
    const std::vector<char> zeros(data, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), file);
    // Closing flushes the buffered bytes, so it must succeed before another process reads the
    // file.
    ASSERT_EQ(std::fclose(file), 0);
    DisposeHandleGuarded(h);
  }
  // Asks soxi for one property and strips the line end and blanks after it, so that the tests can
  // compare the bare value.
  std::string Info(const char* option) {
    std::string out;
    EXPECT_EQ(RunProgram({"soxi", option, path_}, &out), 0) << option;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string folder_, path_;
};

TEST_F(SoxReads, PcmHeaderDescribesTheSamples) {
  WriteWave(44100, 16, 2, 3, 1000);
  EXPECT_EQ(Info("-r"), "44100");
  EXPECT_EQ(Info("-c"), "2");
  EXPECT_EQ(Info("-b"), "16");
  EXPECT_EQ(Info("-s"), "1000");
  EXPECT_EQ(Info("-e"), "Signed Integer PCM");
}

TEST_F(SoxReads, ExtensibleHeaderIsAccepted) {
  WriteWave(48000, 16, 2, 3, 1000);
  EXPECT_EQ(Info("-r"), "48000");
  EXPECT_EQ(Info("-c"), "2");
  EXPECT_EQ(Info("-s"), "1000");
  std::string out;
  // With no output file, sox still has to read the samples through for its statistics; the exit
  // code alone is checked.
  EXPECT_EQ(RunProgram({"sox", path_, "-n", "stat"}, &out), 0);
}

TEST_F(SoxReads, SixChannel24BitHeaderIsAccepted) {
  WriteWave(96000, 24, 6, 0x3F, 500);
  EXPECT_EQ(Info("-c"), "6");
  EXPECT_EQ(Info("-b"), "24");
  EXPECT_EQ(Info("-s"), "500");
}

}  // namespace wave_header
