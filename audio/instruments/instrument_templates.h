// Instrument templates: the global parameters, four sample-filter
// definitions and up to 256 sample slots of a sampled instrument, in the
// 4700-byte layout of 'Dgig' resources; the two older resource types are
// converted into it. Bank files store every field big-endian;
// CvtTmplDgigInterne turns a stored template into native order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kInstrumentTemplateSize = 4700;
constexpr int kTemplateMaxSlots = 256;
constexpr int kTemplateSlotSize = 18;

// Offsets in the template.
constexpr int kTemplateSharedSamples = 0;  // id of the template whose samples are used, -1 none
constexpr int kTemplateFilterSwitch = 16;
constexpr int kTemplateFilters = 18;  // four definitions of 14 bytes
constexpr int kTemplateFilterSize = 14;
constexpr int kTemplateFilterOverride = 74;  // also the sample set's layer mode
constexpr int kTemplateSlotCount = 90;
constexpr int kTemplateSlots = 92;
// Parameter word n (1..7).
constexpr int TemplateWordOffset(int n) { return 2 * n; }
constexpr int TemplateSlotOffset(int slot) { return kTemplateSlots + kTemplateSlotSize * slot; }

// Offsets in a slot.
constexpr int kSlotSampleNumber = 0;  // 'snd ' id, -1 for an empty slot
// Slot parameter n (1..4, 16-bit); parameter 5 is 32-bit at 10.
constexpr int SlotParameterOffset(int n) { return 2 * n; }
constexpr int kSlotParameter5 = 10;
constexpr int kSlotBytes = 14;
// Lowest key of the slot's range (the highest is in its sample), read when
// the template stacks its zones.
constexpr int kSlotLowestKey = kSlotBytes + 3;

// A bank's 'Dgig' may go on past the template with one 16-bit big-endian
// sustain level in centibels for each slot in use; banks made before it
// have none, and their zones decay to silence or hold.
constexpr int kTemplateSustainLevels = kInstrumentTemplateSize;
constexpr int16_t kMostSustainCentibels = 1440;
// After the sustain levels it may go on with one 16-bit big-endian tuning
// for each slot in use, in cents from one key to the next (100 a semitone);
// the sustain levels are then written whether any slot has one or not.
constexpr int16_t kSemitoneScaleTuning = 100;
constexpr int16_t kMostScaleTuning = 1200;

struct InstrumentTemplate {
  uint8_t bytes[kInstrumentTemplateSize];
};

inline int16_t TemplateShort(const InstrumentTemplate* t, int offset) {
  int16_t v;
  std::memcpy(&v, t->bytes + offset, sizeof v);
  return v;
}
inline void SetTemplateShort(InstrumentTemplate* t, int offset, int16_t v) {
  std::memcpy(t->bytes + offset, &v, sizeof v);
}
inline int32_t TemplateLong(const InstrumentTemplate* t, int offset) {
  int32_t v;
  std::memcpy(&v, t->bytes + offset, sizeof v);
  return v;
}
inline float TemplateFloat(const InstrumentTemplate* t, int offset) {
  float v;
  std::memcpy(&v, t->bytes + offset, sizeof v);
  return v;
}
// A field of a stored (big-endian) template.
inline int16_t StoredTemplateShort(const InstrumentTemplate* t, int offset) {
  return static_cast<int16_t>(t->bytes[offset] << 8 | t->bytes[offset + 1]);
}

// A 'Dgit' or 'DGIT' resource into a zeroed template in the stored
// (big-endian) 'Dgig' layout; false with a message for a resource too
// short for its type.
bool ConvertDgitTemplate(const uint8_t* resource, size_t size, InstrumentTemplate* stored);
bool ConvertDGITTemplate(const uint8_t* resource, size_t size, InstrumentTemplate* stored);

// Converts a stored template to native order, its first slotCount slots
// included. A slot count outside 0..256 is reported and nothing is converted.
bool CvtTmplDgigInterne(InstrumentTemplate* t, int32_t slotCount);
