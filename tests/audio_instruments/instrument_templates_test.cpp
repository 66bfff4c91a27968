// Instrument templates: the older 'Dgit' and 'DGIT' resources converted
// into the 'Dgig' layout, and stored templates turned into native order.
#include "audio/instruments/instrument_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audio_instruments/sample_fixture.h"

namespace instrument_templates_test {

using sampletest::Messages;

// Tests build templates byte by byte, high byte first, run them through the converters and read
// the fields back. The two older formats go through two steps: first into the 'Dgig' layout, still
// in stored byte order, then into native order. Which reader fits depends on the step:
// StoredTemplateShort before the native conversion, TemplateShort and SlotShort after it. Nothing
// in a template marks which order it is in, so each test has to keep track.
void PutBE16(std::vector<uint8_t>& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void PutBE16(InstrumentTemplate* t, int at, int16_t v) {
  t->bytes[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  t->bytes[at + 1] = static_cast<uint8_t>(v);
}

void PutBE32(InstrumentTemplate* t, int at, uint32_t v) {
  // The highest byte goes first: 0x01020304 is stored as 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) t->bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Valid just for slots already turned into native order; a slot past the converted count would
// read with its bytes swapped.
int16_t SlotShort(const InstrumentTemplate& t, int slot, int offset) {
  return TemplateShort(&t, TemplateSlotOffset(slot) + offset);
}

// Converts a converted (stored) template into native order with its own slot count.
void ToNative(InstrumentTemplate* t) {
  // The slot count is read in stored order, as the conversion has not run yet; read natively on a
  // little-endian machine, 6 would come out as 1536. ASSERT_TRUE needs a function that returns
  // void.
  ASSERT_TRUE(CvtTmplDgigInterne(t, StoredTemplateShort(t, kTemplateSlotCount)));
}

TEST(OlderTemplates, DGITGivesSixSlotsOfItsSharedParameters) {
  // 22 bytes are five shared words and then six sample numbers from byte 10.
  std::vector<uint8_t> r(22);
  const int16_t words[] = {11, 22, 33, 44, 55};
  for (int i = 0; i < 5; ++i) PutBE16(r, 2 * i, words[i]);
  const int16_t samples[] = {100, 101, -1, 103, 104, 105};
  for (int i = 0; i < 6; ++i) PutBE16(r, 10 + 2 * i, samples[i]);
  // The test puts nothing into t, so the zeros checked below have to come from the converter.
  InstrumentTemplate t;
  ASSERT_TRUE(ConvertDGITTemplate(r.data(), r.size(), &t));
  ToNative(&t);
  EXPECT_EQ(TemplateShort(&t, kTemplateSlotCount), 6);
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(1)), 11);
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(2)), 22);
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(3)), 1000);
  // Every other field of a converted template is zero: no shared template is -1.
  EXPECT_EQ(TemplateShort(&t, kTemplateSharedSamples), 0);
  // The shared words are copied to all six slots in a new order: the third (33) goes to parameter
  // 4, the fourth (44) to 2 and the fifth (55) to 3. Sample -1 in slot 2 is kept as it is and does
  // not lower the count.
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(SlotShort(t, slot, kSlotSampleNumber), samples[slot]) << slot;
    EXPECT_EQ(SlotShort(t, slot, SlotParameterOffset(1)), 9999) << slot;
    EXPECT_EQ(SlotShort(t, slot, SlotParameterOffset(2)), 44) << slot;
    EXPECT_EQ(SlotShort(t, slot, SlotParameterOffset(3)), 55) << slot;
    EXPECT_EQ(SlotShort(t, slot, SlotParameterOffset(4)), 33) << slot;
    EXPECT_EQ(TemplateLong(&t, TemplateSlotOffset(slot) + kSlotParameter5), 0) << slot;
  }
  EXPECT_EQ(SlotShort(t, 6, kSlotSampleNumber), 0);
}

TEST(OlderTemplates, DgitTakesTwelveSlotsFromItsFourArrays) {
  // 100 bytes are two words and four arrays of twelve words, at 4, 28, 52 and 76. Each value in
  // the first three arrays is its array's offset times 100 plus the slot, so 2804 can only come
  // from slot 4 of the array at 28.
  std::vector<uint8_t> r(100);
  PutBE16(r, 0, 7);
  PutBE16(r, 2, 8);
  for (int i = 0; i < 12; ++i) {
    PutBE16(r, 4 + 2 * i, static_cast<int16_t>(400 + i));
    PutBE16(r, 28 + 2 * i, static_cast<int16_t>(2800 + i));
    PutBE16(r, 52 + 2 * i, static_cast<int16_t>(5200 + i));
    PutBE16(r, 76 + 2 * i, static_cast<int16_t>(i == 4 ? 300 : -1));
  }
  InstrumentTemplate t;
  ASSERT_TRUE(ConvertDgitTemplate(r.data(), r.size(), &t));
  ToNative(&t);
  // Only slot 4 has a sample, so the count is 4 + 1 = 5, and the empty slots before it stay in
  // place with -1.
  EXPECT_EQ(TemplateShort(&t, kTemplateSlotCount), 5);  // up to the last slot with a sample
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(1)), 7);
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(2)), 8);
  EXPECT_EQ(TemplateShort(&t, TemplateWordOffset(3)), 1000);
  EXPECT_EQ(SlotShort(t, 4, kSlotSampleNumber), 300);
  EXPECT_EQ(SlotShort(t, 4, SlotParameterOffset(1)), 9999);
  EXPECT_EQ(SlotShort(t, 4, SlotParameterOffset(2)), 2804);
  EXPECT_EQ(SlotShort(t, 4, SlotParameterOffset(3)), 5204);
  EXPECT_EQ(SlotShort(t, 4, SlotParameterOffset(4)), 404);
  EXPECT_EQ(SlotShort(t, 0, kSlotSampleNumber), -1);

  // Without any sample the template still has one slot.
  for (int i = 0; i < 12; ++i) PutBE16(r, 76 + 2 * i, -1);
  ASSERT_TRUE(ConvertDgitTemplate(r.data(), r.size(), &t));
  // This second result was not turned into native order, so it is read with the stored reader.
  EXPECT_EQ(StoredTemplateShort(&t, kTemplateSlotCount), 1);
}

TEST(OlderTemplates, ShortResourcesAreRefused) {
  Messages messages;
  // Both sizes are one byte short of what is needed, 99 for 100 and 21 for 22. Each refusal, the
  // null one included, gives its own message.
  std::vector<uint8_t> r(99);
  InstrumentTemplate t;
  EXPECT_FALSE(ConvertDgitTemplate(r.data(), r.size(), &t));
  EXPECT_FALSE(ConvertDGITTemplate(r.data(), 21, &t));
  EXPECT_FALSE(ConvertDGITTemplate(nullptr, 0, &t));
  EXPECT_EQ(messages.Texts().size(), 3u);
}

TEST(StoredTemplates, ConvertedFieldByFieldUpToTheSlotCount) {
  InstrumentTemplate t{};
  for (int n = 0; n <= 7; ++n) PutBE16(&t, 2 * n, static_cast<int16_t>(-100 - n));
  t.bytes[kTemplateFilterSwitch] = 1;
  t.bytes[kTemplateFilters] = 1;
  t.bytes[kTemplateFilters + 1] = 2;
  const float mix = 37.5f;
  uint32_t bits;
  std::memcpy(&bits, &mix, 4);
  // A float in the fourth filter, two bytes into its record. Its bits are copied into an integer
  // first so that they can be stored high byte first; 37.5 is 0x42160000.
  PutBE32(&t, kTemplateFilters + 3 * kTemplateFilterSize + 2, bits);
  t.bytes[kTemplateFilterOverride] = 0x12;
  t.bytes[89] = 0x34;
  PutBE16(&t, kTemplateSlotCount, 2);
  // Three slots are filled although the count is 2, so the last can show where the conversion
  // stops. The values differ by slot and field, so one that lands in the wrong place is noticed.
  for (int slot = 0; slot < 3; ++slot) {
    const int at = TemplateSlotOffset(slot);
    for (int field = 0; field < 5; ++field)
      PutBE16(&t, at + 2 * field, static_cast<int16_t>(slot * 10 + field));
    PutBE32(&t, at + kSlotParameter5, 0x01020304u + slot);
    t.bytes[at + kSlotBytes] = 0xAB;
    t.bytes[at + 17] = 0xCD;
  }
  ASSERT_TRUE(CvtTmplDgigInterne(&t, 2));
  for (int n = 0; n <= 7; ++n) EXPECT_EQ(TemplateShort(&t, 2 * n), -100 - n) << n;
  EXPECT_EQ(TemplateShort(&t, kTemplateSlotCount), 2);
  EXPECT_EQ(TemplateFloat(&t, kTemplateFilters + 3 * kTemplateFilterSize + 2), 37.5f);
  EXPECT_EQ(t.bytes[kTemplateFilters], 1);
  EXPECT_EQ(t.bytes[kTemplateFilters + 1], 2);
  EXPECT_EQ(t.bytes[kTemplateFilterOverride], 0x12);
  EXPECT_EQ(t.bytes[89], 0x34);
  for (int slot = 0; slot < 2; ++slot) {
    for (int field = 0; field < 5; ++field) EXPECT_EQ(SlotShort(t, slot, 2 * field), slot * 10 + field);
    // Shorts, longs and floats are reordered each at its own width, while single bytes such as
    // 0xAB and 0xCD must stay where they are.
    EXPECT_EQ(TemplateLong(&t, TemplateSlotOffset(slot) + kSlotParameter5), 0x01020304 + slot);
    EXPECT_EQ(t.bytes[TemplateSlotOffset(slot) + kSlotBytes], 0xAB);
    EXPECT_EQ(t.bytes[TemplateSlotOffset(slot) + 17], 0xCD);
  }
  // The slot past the count stays stored.
  EXPECT_EQ(StoredTemplateShort(&t, TemplateSlotOffset(2) + 2), 21);
}

TEST(StoredTemplates, SlotCountOutOfRangeIsReported) {
  // The range is 0 to 256, so 257 is the first count too high. The check comes before any change,
  // which is why word 3 still reads 1000 in stored order.
  for (int32_t count : {300, 257, -1}) {
    Messages messages;
    InstrumentTemplate t{};
    PutBE16(&t, TemplateWordOffset(3), 1000);
    EXPECT_FALSE(CvtTmplDgigInterne(&t, count)) << count;
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"CvtTmplDgigInterne : nbSons out of range"});
    EXPECT_EQ(StoredTemplateShort(&t, TemplateWordOffset(3)), 1000) << "nothing is converted";
  }
  InstrumentTemplate full{};
  // The limit follows the count passed in, not the one in the template, which is zero here. Both
  // ends of the range are accepted.
  EXPECT_TRUE(CvtTmplDgigInterne(&full, 256));
  EXPECT_TRUE(CvtTmplDgigInterne(&full, 0));
}

}  // namespace instrument_templates_test
