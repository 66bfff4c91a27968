// Sound ids: melodic programs with their reversed bank digits, percussion
// kits and notes, and the singing voice's ids.
#include "audio/instruments/sound_ids.h"

#include <gtest/gtest.h>

namespace sound_ids_test {

// Below 20000 the last two digits are the bank, read in reverse and multiplied by 128: 2419 is
// program 24 with 19 read as 91, and 501 gives bank 10. From 20000 up the id is kit times 125 plus
// note, so 32767 gives 12767 = 102 * 125 + 17. The kit is not limited here, and bank -1 means that
// none was given.
TEST(SoundIds, SplitGivesProgramBankAndNote) {
  struct Case {
    int16_t id;
    int16_t program;
    uint8_t bankGiven;
    int16_t bank;
    int16_t note;
  } cases[] = {
      {0, 0, 1, 0, 0},          {2419, 24, 1, 91 * 128, 0}, {19999, 199, 1, 12672, 0},
      {501, 5, 1, 10 * 128, 0}, {510, 5, 1, 1 * 128, 0},    {547, 5, 1, 74 * 128, 0},
      {20000, 0, 0, -1, 0},     {20036, 0, 0, -1, 36},      {20125, 1, 0, -1, 0},
      {32767, 102, 0, -1, 17},
  };
  for (const Case& c : cases) {
    const SoundIdParts parts = SplitSoundId(c.id);
    EXPECT_EQ(parts.program, c.program) << c.id;
    EXPECT_EQ(parts.bankGiven, c.bankGiven) << c.id;
    EXPECT_EQ(parts.bank, c.bank) << c.id;
    EXPECT_EQ(parts.note, c.note) << c.id;
  }
}

TEST(SoundIds, ComposeWritesTheIdFromTheDecodedFields) {
  // Bank 1280 is 10 * 128, written reversed as 01. Bank 123 keeps only 23, written as 32. Kit 70
  // is above 63 and becomes 0, while note 200 is held at 124, giving 20124.
  struct Case {
    uint8_t percussion;
    int16_t program;
    int16_t bank;
    int16_t note;
    int32_t id;
  } cases[] = {
      {0, 5, 0, 0, 500},
      {0, 5, 128, 0, 510},
      {0, 5, 1280, 0, 501},
      {0, 5, 74 * 128, 0, 547},
      {0, 5, 123 * 128, 0, 532},  // the hundreds digit is lost
      {1, 70, -1, 200, 20124},    // kit and note out of range
      {1, 63, -1, 124, 20000 + 63 * 125 + 124},
      {1, 2, -1, 36, 20286},
  };
  for (const Case& c : cases) {
    InstrumentSoundFields instrument{0, c.percussion, c.program, 0, c.bank, c.note};
    ComposeInstrumentSoundId(&instrument);
    EXPECT_EQ(instrument.soundId, c.id) << c.program << " " << c.bank << " " << c.note;
  }
}

TEST(SoundIds, DecodeThenComposeGivesEveryIdBack) {
  for (int32_t id = 0; id < 20000; ++id) {
    InstrumentSoundFields instrument{id, 0, 0, 0, 0, 0};
    DecodeInstrumentSoundId(&instrument);
    ComposeInstrumentSoundId(&instrument);
    ASSERT_EQ(instrument.soundId, id);
  }
  // The round trip covers only kits 0 to 63, the highest id being 27999. Composing turns a higher
  // kit into 0, so its id would not come back.
  for (int kit = 0; kit <= 63; ++kit) {
    for (int note = 0; note <= 124; ++note) {
      const int32_t id = 20000 + kit * 125 + note;
      InstrumentSoundFields instrument{id, 1, 0, 0, 0, 0};
      DecodeInstrumentSoundId(&instrument);
      ComposeInstrumentSoundId(&instrument);
      ASSERT_EQ(instrument.soundId, id);
    }
  }
}

TEST(SoundIds, DecodeReadsOnlyTheLowSixteenBits) {
  // The added 0x10000 lies above the low sixteen bits, so the result must equal that of plain
  // 2419.
  InstrumentSoundFields instrument{0x10000 + 2419, 0, 0, 0, 0, 0};
  DecodeInstrumentSoundId(&instrument);
  EXPECT_EQ(instrument.program, 24);
  EXPECT_EQ(instrument.bank, 91 * 128);
}

TEST(SoundIds, TwelveSingingVoiceIds) {
  int count = 0;
  // The counter is wider than sixteen bits, so the loop can pass 32767 and end. Counting over the
  // whole range catches a stray id that the few rows below would miss.
  for (int32_t id = -32768; id <= 32767; ++id) count += IsSingingVoiceId(id);
  EXPECT_EQ(count, 12);
  struct Case {
    int32_t id;
    bool singing;
  } cases[] = {{5200, false}, {5201, true},  {5273, true},
               {5274, true},  {5275, false}, {5273 + 0x10000, true}};
  for (const Case& c : cases) EXPECT_EQ(IsSingingVoiceId(c.id), c.singing) << c.id;
}

}  // namespace sound_ids_test
