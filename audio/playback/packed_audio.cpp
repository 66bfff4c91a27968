#include "audio/playback/packed_audio.h"

#include <algorithm>

#include "engine/files/byte_stream.h"

namespace {

constexpr uint32_t kSignature = 0x4D4C4150;  // "MLAP"
constexpr int kSilentCode = 127;
constexpr int kRiceCodesPerOrder = 17;
// A residual this large cannot come from 16-bit samples of order 7 or less;
// it bounds a run of zero bits too.
constexpr uint32_t kResidualLimit = 1u << 24;

struct Header {
  uint32_t total;
  uint32_t blockSamples;
  int history;
};

// The next residual; false at the end of data or for one out of range.
bool ReadResidual(BitStream* in, int k, int32_t* value) {
  uint32_t q = 0;
  while (ReadBits(in, 1) == 0) {
    if (in->error || (++q << k) >= kResidualLimit) return false;
  }
  uint32_t magnitude = q << k | ReadBits(in, k);
  if (magnitude >= kResidualLimit) return false;
  *value = ReadBits(in, 1) ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
  return !in->error;
}

// Decodes one block of `bytes` bytes into `out`; `history` holds the last
// H values and `work` room for H + n. Wrapping arithmetic, as the coder's.
bool DecodeBlock(BitStream* in, const Header& header, uint32_t bytes, uint32_t* history, uint32_t* work,
                 uint8_t* out, uint32_t* sum) {
  const uint32_t n = bytes / 2;
  const int h = header.history;
  if (n > 0) {
    const bool lowFirst = ReadBits(in, 1) == 1;
    const int code = static_cast<int>(ReadBits(in, 7));
    std::copy(history, history + h, work);
    if (code == kSilentCode) {
      std::fill(work + h, work + h + n, 0u);
    } else {
      const int order = code / kRiceCodesPerOrder;
      const int k = code % kRiceCodesPerOrder;
      for (int pass = 0; pass < order; ++pass)
        for (int i = h - 1; i >= 1; --i) work[i] -= work[i - 1];
      for (uint32_t i = 0; i < n; ++i) {
        int32_t residual;
        if (!ReadResidual(in, k, &residual)) return false;
        work[h + i] = static_cast<uint32_t>(residual);
      }
      const uint32_t count = static_cast<uint32_t>(h) + n;
      for (int pass = 0; pass < order; ++pass)
        for (uint32_t i = 1; i < count; ++i) work[i] += work[i - 1];
    }
    std::copy(work + n, work + n + h, history);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = work[h + i];
      const uint8_t high = static_cast<uint8_t>(v >> 8), low = static_cast<uint8_t>(v);
      out[2 * i] = lowFirst ? low : high;
      out[2 * i + 1] = lowFirst ? high : low;
      *sum += v;
    }
  }
  if (bytes % 2) out[bytes - 1] = static_cast<uint8_t>(ReadBits(in, 8));
  return !in->error;
}

}  // namespace

bool DecodePackedAudio(BitStream* reader, BitStream* writer) {
  if (!reader || !writer) return false;
  reader->error = 0;
  reader->writeMode = 0;
  ResetBits(reader);
  if (ReadBits(reader, 32) != kSignature || ReadBits(reader, 16) != 1) return false;
  Header header;
  header.total = ReadBits(reader, 32);
  header.blockSamples = ReadBits(reader, 32);
  header.history = static_cast<int>(ReadBits(reader, 8));
  // A block of no samples would never advance; the block's bytes and its
  // work values must fit the memory budget before anything is taken.
  const uint64_t blockBytes = uint64_t{header.blockSamples} * 2;
  const uint64_t workBytes = (uint64_t{header.blockSamples} + static_cast<uint64_t>(header.history)) * 4;
  if (reader->error || header.total == 0 || header.blockSamples == 0 || !MemoryBudgetHolds(blockBytes) ||
      !MemoryBudgetHolds(workBytes) || !MemoryBudgetHolds(blockBytes + workBytes))
    return false;

  auto* history = reinterpret_cast<uint32_t*>(NewPtrClear(static_cast<Size>(header.history * 4 + 4)));
  auto* work = reinterpret_cast<uint32_t*>(NewPtr(static_cast<Size>(workBytes)));
  auto* out = reinterpret_cast<uint8_t*>(NewPtr(static_cast<Size>(blockBytes)));
  bool ok = history && work && out;
  uint32_t sum = 0;
  uint32_t remaining = header.total;
  while (ok && remaining > 0) {
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(remaining, blockBytes));
    ok = DecodeBlock(reader, header, bytes, history, work, out, &sum) &&
         writer->routines.writeBlock(out, static_cast<int32_t>(bytes), writer);
    remaining -= bytes;
  }
  if (out) DisposePtr(out);
  if (ok) ok = ReadBits(reader, 32) == sum && !reader->error;
  if (history) DisposePtr(history);
  if (work) DisposePtr(work);
  return ok;
}
