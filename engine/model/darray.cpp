// A growable array of fixed-size elements embedded in its owner.
#include <cstring>

#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

// Finding an element also creates it: an index at or past count extends the array with zeroed
// elements. A pointer from an earlier call goes stale once a later one replaces the block.
void* Darray_find(Darray* array, uint32_t i) {
  if (!array) return nullptr;
  if (i < array->count && i < array->capacity)
    return array->data + static_cast<size_t>(i) * array->elementSize;
  if (array->elementSize == 0) return nullptr;
  if (i >= array->capacity) {
    uint64_t capacity = static_cast<uint64_t>(i) + (array->step ? array->step : 1);
    // Computed in 64 bits so the product cannot wrap before the INT32_MAX test. With step 8, index
    // 4 on a full array of 4 gives a capacity of 12.
    uint64_t bytes = capacity * array->elementSize;
    Ptr block = bytes <= INT32_MAX ? NewPtr(static_cast<Size>(bytes)) : nullptr;
    if (!block) {
      ReportAlert("Darray_find : no more mem");
      return nullptr;
    }
    if (array->data) {
      std::memcpy(block, array->data, static_cast<size_t>(array->count) * array->elementSize);
      DisposePtr(array->data);
    }
    array->data = block;
    array->capacity = static_cast<uint32_t>(capacity);
  }
  if (i >= array->count) {
    // Clears the gap too: with count 3, index 5 zeroes elements 3, 4 and 5.
    std::memset(array->data + static_cast<size_t>(array->count) * array->elementSize, 0,
                static_cast<size_t>(i + 1 - array->count) * array->elementSize);
    array->count = i + 1;
  }
  return array->data + static_cast<size_t>(i) * array->elementSize;
}

bool Darray_delete(Darray* array, uint32_t i) {
  char* element = static_cast<char*>(Darray_find(array, i));
  if (!element) return false;
  --array->count;
  size_t size = array->elementSize;
  std::memmove(element, element + size, static_cast<size_t>(array->count - i) * size);
  std::memset(array->data + static_cast<size_t>(array->count) * size, 0, size);
  return true;
}

// Element size and step stay set, so the emptied array can grow again through Darray_find.
void FreeDarray(Darray* array) {
  if (!array) return;
  if (array->data) DisposePtr(array->data);
  array->data = nullptr;
  array->count = 0;
  array->capacity = 0;
}
