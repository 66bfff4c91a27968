// Packing and unpacking of the import's measure records.
#include "formats/import/musicxml/measure_records.h"

#include <cstring>

namespace {

// Shifts take the value apart, so the stored order is low byte first whatever the host's own order
// is: 0x01020304 is written as 04 03 02 01. The unsigned copy carries negative values through bit
// for bit, -2 becoming FE FF FF FF.
void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void Put16(uint8_t* p, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

int32_t Get32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

// Both bytes are widened to int before they are joined, and the final cast restores the sign: FE
// FF gives 65534, then -2.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void PackMeasureRecord(const ImportMeasureRecord& record, uint8_t bytes[kMeasureRecordSize]) {
  // The fields leave byte 21 and bytes 40 to 47 unwritten; clearing first makes those gaps zero
  // instead of whatever the caller's buffer held.
  std::memset(bytes, 0, kMeasureRecordSize);
  std::memcpy(bytes + kMeasureNumberAt, record.number, kMeasureNumberSize);
  // A number that fills all 20 bytes loses its last one here, so at most 19 characters are kept.
  bytes[kMeasureNumberAt + kMeasureNumberSize - 1] = 0;
  bytes[kMeasureFlagAt] = record.flag;
  Put32(bytes + kMeasureBarAt, record.bar);
  Put32(bytes + kMeasureStartAt, record.start);
  Put32(bytes + kMeasureLengthAt, record.length);
  Put32(bytes + kMeasureSignatureLengthAt, record.signatureLength);
  Put16(bytes + kMeasureBeatTypeAt, record.beatType);
  Put16(bytes + kMeasureHiddenAt, record.hidden);
}

void UnpackMeasureRecord(const uint8_t bytes[kMeasureRecordSize], ImportMeasureRecord* record) {
  std::memcpy(record->number, bytes + kMeasureNumberAt, kMeasureNumberSize);
  // Terminated again on the way out, because the bytes may not have been written by
  // PackMeasureRecord.
  record->number[kMeasureNumberSize - 1] = 0;
  record->flag = bytes[kMeasureFlagAt];
  record->bar = Get32(bytes + kMeasureBarAt);
  record->start = Get32(bytes + kMeasureStartAt);
  record->length = Get32(bytes + kMeasureLengthAt);
  record->signatureLength = Get32(bytes + kMeasureSignatureLengthAt);
  record->beatType = Get16(bytes + kMeasureBeatTypeAt);
  record->hidden = Get16(bytes + kMeasureHiddenAt);
}

int32_t MeasureRecordCount(Handle table) {
  if (!table || !*table) return 0;
  return GetHandleSize(table) / kMeasureRecordSize;
}

bool AppendMeasureRecord(Handle table, const ImportMeasureRecord& record) {
  uint8_t bytes[kMeasureRecordSize];
  PackMeasureRecord(record, bytes);
  return PtrAndHand(bytes, table, kMeasureRecordSize) == noErr;
}

bool GetMeasureRecord(Handle table, int32_t i, ImportMeasureRecord* record) {
  // The count is 0 for a null or empty handle, so this one test also guards the dereference of the
  // table below. On false the caller's record is left untouched.
  if (i < 0 || i >= MeasureRecordCount(table)) return false;
  UnpackMeasureRecord(reinterpret_cast<const uint8_t*>(*table) + static_cast<size_t>(i) * kMeasureRecordSize, record);
  return true;
}
