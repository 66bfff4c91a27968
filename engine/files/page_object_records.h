// A score's page objects in native files: the count, then every object's
// fields and data, in the form files from version 1920 carry.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Counts of this value and above are written as it, then a 32-bit count.
constexpr uint32_t kLongPageObjectCount = 0x7FFF;

bool WritePageObjects(Partition score);
// Deletes the score's objects, then reads the stored ones. A section cut
// short, or one whose count or data length exceeds the bytes left, reads
// no object at all and returns false.
bool ReadPageObjects(Partition score);
