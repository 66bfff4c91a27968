// Bank files written through the resource writer: read back as written,
// never left half-written, and the sine test bank's one sound.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "audio/instruments/instrument_templates.h"
#include "audio/instruments/sound_bank_builder.h"
#include "toolbox/core/resources.h"

namespace bank_file_test {

// Writes sound banks into a scratch folder made anew for each test, then reads them back through
// the resource calls or lists the folder to see what a write left behind. Names serves both the
// checks for leftover temporaries and the clean-up in TearDown. The sine bank test at the end
// needs no folder: it reads the built resources' big-endian bytes directly and proves pitch and
// loop by arithmetic.
class BankFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/bank-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The files go first, since rmdir removes only an empty folder.
    for (const std::string& name : Names()) unlink((folder_ + "/" + name).c_str());
    rmdir(folder_.c_str());
  }
  // Gives names in the order readdir returns them, which is not sorted; the callers compare
  // against a single name. A folder that can't be opened gives an empty list.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  std::string folder_;
};

std::vector<uint8_t> ResourceBytes(int16_t ref, ResType type, int16_t id) {
  // Get1Resource searches only the current resource file, so this must come first. It also leaves
  // ref current, which the GetResInfo check in the caller relies on.
  UseResFile(ref);
  Handle h = Get1Resource(type, id);
  if (!h) return {};
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  // A copy, so the bytes stay valid after CloseResFile; the handle still belongs to the resource
  // file and is not disposed here.
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

TEST_F(BankFiles, AreReadBackAsWritten) {
  const std::vector<BankResource> bank = BuildSineBank();
  std::string error;
  ASSERT_TRUE(WriteBankFile(Path("sine.rsr").c_str(), bank, &error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"sine.rsr"});  // no temporary left
  const int16_t ref = OpenResFile(Path("sine.rsr").c_str());
  ASSERT_GT(ref, 0);
  for (const BankResource& r : bank) {
    EXPECT_EQ(ResourceBytes(ref, r.type, r.id), r.bytes) << r.id;
    char name[256];
    int16_t id;
    ResType type;
    GetResInfo(Get1Resource(r.type, r.id), &id, &type, name);
    EXPECT_EQ(name, r.name);
  }
  CloseResFile(ref);
}

TEST_F(BankFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  {
    // The inner scope closes the stream, so the old text is on disk before the write is tried.
    std::ofstream old(Path("bank.rsr"));
    old << "old bank";
  }
  // More than the 16 MB a resource file's data area can address.
  std::vector<BankResource> bank = {{kSampleResource, 1, "", std::vector<uint8_t>(17 << 20, 1)}};
  std::string error;
  EXPECT_FALSE(WriteBankFile(Path("bank.rsr").c_str(), bank, &error));
  EXPECT_NE(error.find("16 MB"), std::string::npos) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"bank.rsr"});
  // The failed write must not have opened the target for writing, or the text would be truncated
  // or replaced.
  std::ifstream old(Path("bank.rsr"));
  std::string text;
  std::getline(old, text);
  EXPECT_EQ(text, "old bank");
}

TEST_F(BankFiles, AMissingFolderIsReported) {
  std::string error;
  EXPECT_FALSE(WriteBankFile(Path("none/bank.rsr").c_str(), BuildSineBank(), &error));
  EXPECT_FALSE(error.empty());
}

// High byte first; the cast restores the sign, so FF FE reads as -2.
int Big16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  // Each high byte is widened to uint32_t before its shift, as a byte of 0x80 or more shifted by
  // 24 would not fit an int.
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(SineBank, PlaysOneLooped440HzSineAtKey69) {
  const std::vector<BankResource> bank = BuildSineBank();
  const BankResource* sample = nullptr;
  std::vector<int> templates;
  for (const BankResource& r : bank) {
    if (r.type == kSampleResource) sample = &r;
    if (r.type == kTemplateResource) {
      templates.push_back(r.id);
      EXPECT_EQ(Big16(r.bytes, kTemplateSlotCount), 1);
      EXPECT_EQ(Big16(r.bytes, TemplateSlotOffset(0) + kSlotSampleNumber), 1);
    }
  }
  EXPECT_EQ(templates, (std::vector<int>{0, 20033, 20034}));
  ASSERT_NE(sample, nullptr);
  const std::vector<uint8_t>& s = sample->bytes;
  EXPECT_EQ(static_cast<int8_t>(s[8]), 69);
  // The rate is 16.16 fixed point, so the upper half holds whole hertz: 0x56220000 gives 22050.
  const uint32_t rateHz = Big32(s, 4) >> 16;
  const uint32_t frames = Big32(s, 18);
  EXPECT_EQ(Big32(s, 10), 0u);
  EXPECT_EQ(Big32(s, 14), frames);  // the loop is the whole sample
  // Whole periods of rate / 440 points: the frequency is exactly 440 Hz and
  // the loop joins without a step.
  ASSERT_EQ(rateHz % 440, 0u);
  // A rate of 44000, for example, would give 100 points per period.
  const uint32_t period = rateHz / 440;
  ASSERT_EQ(frames % period, 0u);
  int upward = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const int now = Big16(s, 22 + 2 * i);
    // The index wraps, so the step from the last point back to the first is checked like the
    // others and a crossing at the loop join is counted.
    const int next = Big16(s, 22 + 2 * ((i + 1) % frames));
    upward += now < 0 && next >= 0;
    // Each point must match the one a period later; the tolerance of 1 leaves room for rounding to
    // 16 bits.
    if (i + period < frames) {
      ASSERT_NEAR(Big16(s, 22 + 2 * (i + period)), now, 1) << i;
    }
  }
  EXPECT_EQ(static_cast<uint32_t>(upward), frames / period);
}

}  // namespace bank_file_test
