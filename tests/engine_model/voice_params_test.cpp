// A staff's voice record: a copy of the default voice with fragments of
// its own, and the record only where the handle holds a whole one.
#include "engine/model/voice_params.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/model/staff_header.h"

namespace voice_params_test {

TEST(StaffVoice, TakesTheDefaultVoiceWithItsOwnFragments) {
  VoiceFragment f{};
  std::strcpy(f.ID, "a");
  f.frameCount = 1;
  f.valuesPerFrame = 2;
  f.spectrum = NewHandleClear(8);
  reinterpret_cast<float*>(*f.spectrum)[1] = 3.0f;
  gDefaultVoiceParams.fragments = NewHandle(sizeof f);
  std::memcpy(*gDefaultVoiceParams.fragments, &f, sizeof f);
  gDefaultVoiceParams.decalageOctave = -1;

  Handle h = NewVoiceParamsHandle();
  const VoiceParams* voice = StaffVoiceParams(h);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->decalageOctave, -1);
  EXPECT_EQ(voice->enveloppe_coeff_weak, 40.0f);
  EXPECT_EQ(voice->open_ratio, 90.0f);
  ASSERT_NE(voice->fragments, nullptr);
  EXPECT_NE(voice->fragments, gDefaultVoiceParams.fragments);
  const VoiceFragment& copy = *reinterpret_cast<const VoiceFragment*>(*voice->fragments);
  EXPECT_NE(copy.spectrum, f.spectrum);
  EXPECT_EQ(reinterpret_cast<const float*>(*copy.spectrum)[1], 3.0f);
  DisposeVoiceParamsHandle(&h);
  EXPECT_EQ(h, nullptr);

  FreeVoiceFragments(&gDefaultVoiceParams.fragments);
  SetDefaultVoiceParams(&gDefaultVoiceParams);
  EXPECT_EQ(gDefaultVoiceParams.decalageOctave, 0);
}

TEST(StaffVoice, OnlyAWholeRecordIsOne) {
  EXPECT_EQ(StaffVoiceParams(nullptr), nullptr);
  Handle small = NewHandleClear(6);  // the size a block once had
  EXPECT_EQ(StaffVoiceParams(small), nullptr);
  DisposeVoiceParamsHandle(&small);
  EXPECT_EQ(small, nullptr);
}

}  // namespace voice_params_test
