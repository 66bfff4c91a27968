/*
 * Checks that a handle's size is above zero and fits a 32-bit count before passing its bytes to
 * the stream in one write.
 */
#include "app/shell/result_bytes.h"

#include <cstdint>

#include "engine/files/byte_stream.h"

bool WriteResultBytes(Handle result) {
  if (!result) return false;
  const Size size = GetHandleSize(result);
  if (size <= 0 || size > INT32_MAX) return false;
  return WriteBytes(*result, int32_t(size));
}
