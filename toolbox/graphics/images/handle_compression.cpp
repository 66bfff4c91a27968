// Whole handles compressed to and from one zlib stream.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "toolbox/graphics/images.h"

namespace {

Size LockedHandleSize(Handle h) {
  EnterMemoryLock();
  Size n = GetHandleSize(h);
  LeaveMemoryLock();
  return n;
}

// Inflates n bytes into result; a zlib code (0 on success).
int InflateInto(const Bytef* input, Size n, Handle result, int64_t maxOutput) {
  z_stream stream{};
  int err = inflateInit(&stream);
  if (err != Z_OK) return err;
  // Most streams finish in one call through a buffer 20 times the input;
  // the buffer is never larger than the output allowed (plus one byte to
  // notice an overrun) nor than 16 MB.
  int64_t capacity = std::max<int64_t>(int64_t(n) * 20, 64);
  capacity = std::min<int64_t>(capacity, std::min<int64_t>(maxOutput + 1, 16 << 20));
  std::vector<Bytef> work(size_t(std::max<int64_t>(capacity, 1)));
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = uInt(n);
  int64_t produced = 0;
  for (;;) {
    stream.next_out = work.data();
    stream.avail_out = uInt(work.size());
    err = inflate(&stream, Z_SYNC_FLUSH);
    Size got = Size(work.size() - stream.avail_out);
    produced += got;
    if (produced > maxOutput) {
      err = Z_BUF_ERROR;
      break;
    }
    if (got > 0 && PtrAndHandGuarded(work.data(), result, got) != noErr) {
      err = Z_MEM_ERROR;
      break;
    }
    if (err != Z_OK) break;
  }
  if (err == Z_STREAM_END) return inflateEnd(&stream);
  inflateEnd(&stream);
  return err;
}

}  // namespace

Handle CompressHandle(Handle h) {
  Size n = LockedHandleSize(h);
  // compressBound covers the worst growth of deflate for any size.
  uLong capacity = compressBound(uLong(n));
  Handle result = capacity <= uLong(INT32_MAX) ? NewHandleGuarded(Size(capacity)) : nullptr;
  int err = Z_MEM_ERROR;
  if (result) {
    uLongf length = capacity;
    const Bytef* source =
        n > 0 ? reinterpret_cast<const Bytef*>(*h) : reinterpret_cast<const Bytef*>("");
    err = compress(reinterpret_cast<Bytef*>(*result), &length, source, uLong(n));
    if (err == Z_OK) SetHandleSizeGuarded(result, Size(length));
  }
  if (err != Z_OK) {
    std::printf("compress err %d\n", err);
    std::fflush(stdout);
    if (result) DisposeHandleGuarded(result);
    result = nullptr;
  }
  if (h) DisposeHandleGuarded(h);
  return result;
}

Handle ZipDecodeHandleLimited(Handle h, int64_t maxOutput) {
  Handle result = NewHandleGuarded(0);
  Size n = LockedHandleSize(h);
  int err = Z_MEM_ERROR;
  if (result) {
    const Bytef* input =
        n > 0 ? reinterpret_cast<const Bytef*>(*h) : reinterpret_cast<const Bytef*>("");
    err = InflateInto(input, n, result, maxOutput);
  }
  if (err != Z_OK) {
    std::printf("ZipDecodeHandle err %d\n", err);
    std::fflush(stdout);
    if (result) DisposeHandleGuarded(result);
    result = nullptr;
  }
  if (h) DisposeHandleGuarded(h);
  return result;
}

Handle ZipDecodeHandle(Handle h) { return ZipDecodeHandleLimited(h, INT32_MAX); }

void AppendAndDisposeHandle(Handle source, Handle destination) {
  if (!source) return;
  HandAndHandGuarded(source, destination);
  DisposeHandleGuarded(source);
}
