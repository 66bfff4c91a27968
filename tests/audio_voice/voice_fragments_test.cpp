// The fragment set (find, append, copy, merge) and the packing of a
// fragment's spectrum into one or two Rice blocks.
#include "audio/voice/voice_fragments.h"

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/voice/rice_spectra.h"

namespace voice_fragments_test {

VoiceFragment Spectral(const char* id, int frames, int width, const std::vector<float>& values) {
  VoiceFragment f{};
  std::strncpy(f.ID, id, sizeof f.ID - 1);
  f.stepLength = 256;
  f.frameCount = static_cast<uint16_t>(frames);
  f.valuesPerFrame = static_cast<uint16_t>(width);
  EXPECT_TRUE(AllocFragmentSpectrum(&f));
  if (!values.empty()) std::memcpy(*f.spectrum, values.data(), values.size() * sizeof(float));
  return f;
}

std::vector<float> Values(const VoiceFragment& f) {
  const float* v = reinterpret_cast<const float*>(*f.spectrum);
  return std::vector<float>(v, v + static_cast<size_t>(f.frameCount) * f.valuesPerFrame);
}

uint32_t BigEndian(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

// The values of each Rice block of a packed spectrum.
std::vector<std::vector<int32_t>> Blocks(Handle packed, const std::vector<int32_t>& counts) {
  std::vector<std::vector<int32_t>> blocks;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(*packed);
  const uint8_t* end = at + GetHandleSize(packed);
  for (int32_t count : counts) {
    const uint32_t length = BigEndian(at);
    std::vector<int32_t> values(static_cast<size_t>(count));
    EXPECT_TRUE(RiceDecodeSpectrum(values.data(), at + 4, length, count));
    blocks.push_back(values);
    at += 4 + length;
  }
  EXPECT_EQ(at, end);
  return blocks;
}

std::vector<float> PackedAndBack(VoiceFragment* f) {
  Handle packed = PackSpectrum(f);
  EXPECT_NE(packed, nullptr);
  VoiceFragment back = Spectral(f->ID, f->frameCount, f->valuesPerFrame, {});
  if (packed) {
    EXPECT_TRUE(UnpackSpectrum(reinterpret_cast<const uint8_t*>(*packed), static_cast<size_t>(GetHandleSize(packed)), &back));
    DisposeHandle(packed);
  }
  std::vector<float> values = Values(back);
  FreeFragmentSpectrum(&back);
  return values;
}

TEST(SpectrumPacking, OneFrameIsOneBlock) {
  VoiceFragment f = Spectral("a", 1, 4, {10, 12, 9, 9});
  Handle packed = PackSpectrum(&f);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(Blocks(packed, {4}), (std::vector<std::vector<int32_t>>{{10, 2, -3, 0}}));
  // A frame count of 1 reads the first block only: nothing more is needed.
  VoiceFragment back = Spectral("a", 1, 4, {});
  const size_t first = 4 + BigEndian(reinterpret_cast<const uint8_t*>(*packed));
  EXPECT_TRUE(UnpackSpectrum(reinterpret_cast<const uint8_t*>(*packed), first, &back));
  EXPECT_EQ(Values(back), Values(f));
  DisposeHandle(packed);
  FreeFragmentSpectrum(&back);
  FreeFragmentSpectrum(&f);
}

TEST(SpectrumPacking, AConstantSpectrumLeavesZeroResiduals) {
  VoiceFragment f = Spectral("c", 3, 4, std::vector<float>(12, 7.0f));
  Handle packed = PackSpectrum(&f);
  ASSERT_NE(packed, nullptr);
  const auto blocks = Blocks(packed, {4, 8});
  EXPECT_EQ(blocks[0], (std::vector<int32_t>{7, 0, 0, 0}));
  EXPECT_EQ(blocks[1], std::vector<int32_t>(8, 0));
  DisposeHandle(packed);
  FreeFragmentSpectrum(&f);
}

TEST(SpectrumPacking, ResidualsFollowThePrediction) {
  // Frame 1 predicts v[1][j] from v[1][j-1] + v[0][j] - v[0][j-1].
  VoiceFragment f = Spectral("p", 2, 3, {1, 4, 9, 2, 6, 20});
  Handle packed = PackSpectrum(&f);
  ASSERT_NE(packed, nullptr);
  const auto blocks = Blocks(packed, {3, 3});
  EXPECT_EQ(blocks[0], (std::vector<int32_t>{1, 3, 5}));
  // 2 - 1; 6 - (2 + 4 - 1); 20 - (6 + 9 - 4)
  EXPECT_EQ(blocks[1], (std::vector<int32_t>{1, 1, 9}));
  DisposeHandle(packed);
  FreeFragmentSpectrum(&f);
}

TEST(SpectrumPacking, ValuesComeBackRoundedHalfUp) {
  const struct {
    float given, back;
  } cases[] = {{2.5f, 3.0f}, {-2.5f, -2.0f}, {2.4f, 2.0f}, {-0.5f, 0.0f}, {-0.6f, -1.0f}, {1e12f, 2147483648.0f}};
  for (const auto& c : cases) {
    VoiceFragment f = Spectral("r", 2, 2, {c.given, 0, c.given, c.given});
    const std::vector<float> back = PackedAndBack(&f);
    EXPECT_EQ(back[0], c.back) << c.given;
    EXPECT_EQ(back[2], c.back) << c.given;
    EXPECT_EQ(back[3], c.back) << c.given;
    FreeFragmentSpectrum(&f);
  }
}

TEST(SpectrumPacking, RandomSpectraComeBack) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    const int frames = 1 + static_cast<int>(random() % 6);
    const int width = 1 + static_cast<int>(random() % 40);
    const int spread = 1 << (random() % 30);
    std::vector<float> values(static_cast<size_t>(frames * width));
    for (float& v : values) v = static_cast<float>(static_cast<int32_t>(random() % (2u * spread + 1)) - spread);
    VoiceFragment f = Spectral("x", frames, width, values);
    EXPECT_EQ(PackedAndBack(&f), values) << "round " << round;
    FreeFragmentSpectrum(&f);
  }
}

TEST(SpectrumPacking, ShortOrMissingBlocksDoNotUnpack) {
  VoiceFragment f = Spectral("s", 3, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  Handle packed = PackSpectrum(&f);
  ASSERT_NE(packed, nullptr);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*packed);
  for (size_t cut = 0; cut < static_cast<size_t>(GetHandleSize(packed)); ++cut) {
    EXPECT_FALSE(UnpackSpectrum(bytes, cut, &f)) << cut;
  }
  // A length field pointing past the end.
  std::vector<uint8_t> lying(bytes, bytes + GetHandleSize(packed));
  lying[0] = 0x7F;
  EXPECT_FALSE(UnpackSpectrum(lying.data(), lying.size(), &f));
  DisposeHandle(packed);
  FreeFragmentSpectrum(&f);
  // Nothing to fill: nothing is read, and nothing is packed.
  VoiceFragment empty{};
  EXPECT_TRUE(UnpackSpectrum(nullptr, 0, &empty));
  VoiceFragment noFrames = Spectral("z", 0, 5, {});
  const uint8_t block[] = {0, 0, 0, 2, 1, 0};
  EXPECT_TRUE(UnpackSpectrum(block, sizeof block, &noFrames));
  EXPECT_EQ(PackSpectrum(&noFrames), nullptr);
  FreeFragmentSpectrum(&noFrames);
}

TEST(SpectrumBuffer, OnlySpectralFragmentsOfSaneSizeGetOne) {
  const struct {
    uint8_t form;
    uint16_t frames, width;
    bool made;
  } cases[] = {
      {0, 3, 4, true},
      {0, 0, 4, true},  // an empty buffer
      {1, 3, 4, false},
      {0, 65535, 65535, false},  // past 2 GB
  };
  for (const auto& c : cases) {
    VoiceFragment f{};
    f.form = c.form;
    f.frameCount = c.frames;
    f.valuesPerFrame = c.width;
    EXPECT_EQ(AllocFragmentSpectrum(&f), c.made) << c.frames << "x" << c.width;
    EXPECT_EQ(f.spectrum != nullptr, c.made);
    if (c.made) {
      EXPECT_EQ(GetHandleSize(f.spectrum), 4 * c.frames * c.width);
    }
    FreeFragmentSpectrum(&f);
    EXPECT_EQ(f.spectrum, nullptr);
  }
}

VoiceFragment Named(const char* id, int32_t weight) {
  VoiceFragment f{};
  std::strncpy(f.ID, id, sizeof f.ID - 1);
  f.weight = weight;
  f.form = 1;
  return f;
}

std::vector<std::string> Ids(Handle fragments) {
  std::vector<std::string> ids;
  for (int i = 0; i < FragmentCount(fragments); ++i) ids.emplace_back(FragmentAt(fragments, i)->ID);
  return ids;
}

TEST(FragmentSet, FindGivesTheFirstOfEqualIds) {
  VoiceFragmentSet set{1, nullptr};
  EXPECT_EQ(FindFragmentByName(set.fragments, "a"), -1);
  for (const char* id : {"a", "b", "a"}) {
    VoiceFragment f = Named(id, 0);
    AppendFragment(&f, &set);
  }
  EXPECT_EQ(FindFragmentByName(set.fragments, "a"), 0);
  EXPECT_EQ(FindFragmentIndex(&set, "b"), 1);
  EXPECT_EQ(FindFragmentByName(set.fragments, "A"), -1);
  EXPECT_EQ(AppendFragmentCopy(FragmentAt(set.fragments, 0), nullptr), -255);
  FreeFragmentHandle(&set.fragments);
}

TEST(FragmentSet, MergingReplacesMarksAddsAndSorts) {
  VoiceFragmentSet set{1, nullptr};
  VoiceFragment old = Spectral("e", 1, 2, {1, 1});
  old.weight = 5;
  AppendFragment(&old, &set);
  for (const auto& [id, weight] : std::vector<std::pair<const char*, int>>{{"z", 9}, {"b", 5}}) {
    VoiceFragment f = Named(id, weight);
    AppendFragment(&f, &set);
  }
  VoiceParams voice{};
  VoiceFragment replacing = Spectral("e", 1, 2, {4, 4});
  replacing.weight = 1;
  VoiceFragment added = Named("n", 9);
  ASSERT_EQ(AppendFragmentCopy(&replacing, voice.fragments = NewHandle(0)), 1);
  ASSERT_EQ(AppendFragmentCopy(&added, voice.fragments), 1);
  FreeFragmentSpectrum(&replacing);
  MergeVoiceFragments(&voice, &set);
  // Weight first, largest first; then the ID.
  EXPECT_EQ(Ids(set.fragments), (std::vector<std::string>{"n", "z", "b", "e"}));
  const VoiceFragment* e = FragmentAt(set.fragments, 3);
  EXPECT_EQ(e->state, 1);
  EXPECT_EQ(e->weight, 1);
  EXPECT_EQ(Values(*e), (std::vector<float>{4, 4}));
  // The set's copy has a spectrum of its own.
  EXPECT_NE(e->spectrum, FragmentAt(voice.fragments, 0)->spectrum);
  EXPECT_EQ(FragmentAt(set.fragments, 0)->state, 1);
  EXPECT_EQ(FragmentAt(set.fragments, 1)->state, 0);
  FreeVoiceFragments(&voice);
  FreeFragmentHandle(&set.fragments);
  EXPECT_EQ(set.fragments, nullptr);
}

}  // namespace voice_fragments_test
