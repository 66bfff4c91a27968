// The import's measure table: one packed 50-byte record per measure of the
// source, in document order, little-endian, in the layout stored bar maps
// carry. The bar map keeps copies of these records with the score.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr int kMeasureRecordSize = 50;
constexpr int kMeasureNumberSize = 20;

// Byte offsets inside a record.
constexpr int kMeasureNumberAt = 0;
constexpr int kMeasureFlagAt = 20;
constexpr int kMeasureBarAt = 22;
constexpr int kMeasureStartAt = 26;
constexpr int kMeasureLengthAt = 30;
constexpr int kMeasureSignatureLengthAt = 34;
constexpr int kMeasureBeatTypeAt = 38;
constexpr int kMeasureHiddenAt = 48;

struct ImportMeasureRecord {
  char number[kMeasureNumberSize];  // the measure's "number", zero-terminated
  uint8_t flag;
  int32_t bar;     // engine bar from 0
  int32_t start;   // ticks from the score's start
  int32_t length;  // ticks
  int32_t signatureLength;
  int16_t beatType;
  int16_t hidden;  // 1 inside a multi-measure rest after its first measure
};

void PackMeasureRecord(const ImportMeasureRecord& record, uint8_t bytes[kMeasureRecordSize]);
void UnpackMeasureRecord(const uint8_t bytes[kMeasureRecordSize], ImportMeasureRecord* record);
// Records in the table (0 for none); a partial record at the end is not counted.
int32_t MeasureRecordCount(Handle table);
// Appends a packed record; false without memory.
bool AppendMeasureRecord(Handle table, const ImportMeasureRecord& record);
bool GetMeasureRecord(Handle table, int32_t i, ImportMeasureRecord* record);
