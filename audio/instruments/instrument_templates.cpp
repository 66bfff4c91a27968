/*
 * Brings three kinds of template resource into one native form in two steps. The converters for
 * the two older types write the stored big-endian layout, so their result goes through
 * CvtTmplDgigInterne just as a 'Dgig' does. That step must run exactly once on a template: where
 * the native order differs, a second pass would turn the fields back.
 */
#include "audio/instruments/instrument_templates.h"

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/log.h"

namespace {

constexpr int kDgitSlots = 12;
// Two words, then four arrays of 12 words at 4, 28, 52 and 76, which makes 100 bytes.
constexpr int kDgitSize = 76 + 2 * kDgitSlots;
constexpr int kDGITSlots = 6;
// Five words, then six sample numbers from 10 on, which makes 22 bytes.
constexpr int kDGITSize = 10 + 2 * kDGITSlots;
constexpr int16_t kDefaultLevel = 1000;
constexpr int16_t kDefaultSlotParameter1 = 9999;

void PutStored16(InstrumentTemplate* t, int offset, int16_t v) {
  t->bytes[offset] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  t->bytes[offset + 1] = static_cast<uint8_t>(v);
}

// What both older types share: parameter words 1 to 3, and for each slot
// its sample number, parameters 2 to 4 and the default parameter 1.
void StartConvertedTemplate(InstrumentTemplate* stored, int16_t word1, int16_t word2) {
  std::memset(stored->bytes, 0, sizeof stored->bytes);
  PutStored16(stored, TemplateWordOffset(1), word1);
  PutStored16(stored, TemplateWordOffset(2), word2);
  PutStored16(stored, TemplateWordOffset(3), kDefaultLevel);
}

void PutConvertedSlot(InstrumentTemplate* stored, int slot, int16_t sample, int16_t p2, int16_t p3,
                      int16_t p4) {
  const int at = TemplateSlotOffset(slot);
  PutStored16(stored, at + kSlotSampleNumber, sample);
  PutStored16(stored, at + SlotParameterOffset(1), kDefaultSlotParameter1);
  PutStored16(stored, at + SlotParameterOffset(2), p2);
  PutStored16(stored, at + SlotParameterOffset(3), p3);
  PutStored16(stored, at + SlotParameterOffset(4), p4);
}

// Reading the bytes as big-endian and storing the value natively gives the right result on a host
// of either byte order.
void Swap16(InstrumentTemplate* t, int offset) {
  SetTemplateShort(t, offset, StoredTemplateShort(t, offset));
}

void Swap32(InstrumentTemplate* t, int offset) {
  ByteReader reader(t->bytes, sizeof t->bytes);
  const uint32_t v = reader.U32BEAt(static_cast<uint64_t>(offset));
  std::memcpy(t->bytes + offset, &v, sizeof v);
}

}  // namespace

bool ConvertDgitTemplate(const uint8_t* resource, size_t size, InstrumentTemplate* stored) {
  if (!resource || size < kDgitSize) {
    ReportAlert("Bad 'Dgit' template: %d bytes", static_cast<int>(size));
    return false;
  }
  ByteReader in(resource, size);
  StartConvertedTemplate(stored, in.I16BEAt(0), in.I16BEAt(2));
  int used = 0;
  for (int slot = 0; slot < kDgitSlots; ++slot) {
    const int16_t sample = in.I16BEAt(76 + 2 * slot);
    PutConvertedSlot(stored, slot, sample, in.I16BEAt(28 + 2 * slot), in.I16BEAt(52 + 2 * slot),
                     in.I16BEAt(4 + 2 * slot));
    // The count runs to the last slot with a sample, so gaps before it are kept: samples in slots
    // 0 and 3 give 4.
    if (sample >= 0) used = slot + 1;
  }
  // A template that names no sample still gets one slot, which is empty.
  PutStored16(stored, kTemplateSlotCount, static_cast<int16_t>(used > 0 ? used : 1));
  return true;
}

bool ConvertDGITTemplate(const uint8_t* resource, size_t size, InstrumentTemplate* stored) {
  if (!resource || size < kDGITSize) {
    ReportAlert("Bad 'DGIT' template: %d bytes", static_cast<int>(size));
    return false;
  }
  ByteReader in(resource, size);
  StartConvertedTemplate(stored, in.I16BEAt(0), in.I16BEAt(2));
  for (int slot = 0; slot < kDGITSlots; ++slot) {
    // The older type has one set of parameters, so its six slots receive the same values and
    // differ just in their samples.
    PutConvertedSlot(stored, slot, in.I16BEAt(10 + 2 * slot), in.I16BEAt(6), in.I16BEAt(8), in.I16BEAt(4));
  }
  PutStored16(stored, kTemplateSlotCount, kDGITSlots);
  return true;
}

bool CvtTmplDgigInterne(InstrumentTemplate* t, int32_t slotCount) {
  // Checked before the first swap, so a refused template is not left half converted.
  if (slotCount < 0 || slotCount > kTemplateMaxSlots) {
    ReportAlert("CvtTmplDgigInterne : nbSons out of range");
    return false;
  }
  // Eight words at offsets 0 to 14: the id of the shared template and parameter words 1 to 7.
  for (int offset = 0; offset <= TemplateWordOffset(7); offset += 2) Swap16(t, offset);
  Swap16(t, kTemplateSlotCount);
  // The filter type and its reserved byte stay as they are.
  for (int filter = 0; filter < 4; ++filter) {
    const int at = kTemplateFilters + kTemplateFilterSize * filter;
    for (int value = 0; value < 3; ++value) Swap32(t, at + 2 + 4 * value);
  }
  for (int slot = 0; slot < slotCount; ++slot) {
    const int at = TemplateSlotOffset(slot);
    // The sample number and parameters 1 to 4. The four values from byte 14 on are single bytes
    // and need no swap.
    for (int field = 0; field < 5; ++field) Swap16(t, at + 2 * field);
    Swap32(t, at + kSlotParameter5);
  }
  return true;
}
