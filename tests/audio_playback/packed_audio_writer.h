// A small packed-audio encoder for the tests (the program only decodes):
// every block at one chosen order and Rice parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/playback/bit_stream.h"

namespace packed_audio_writer {

// Encodes 16-bit samples as packed audio, so that tests can state the order and Rice parameter of
// each block. Samples turns values into differences and hands them to Residual, and everything
// reaches the handle's bit stream through Bits. History and the running sum carry over between
// blocks, so Header must come first and Bytes last.
struct Block {
  int code;      // 127 silent, else order * 17 + k
  bool lowFirst;
};

class Writer {
 public:
  Writer() : handle_(NewHandle(0)) { stream_ = NewBitStream(handle_, 0, kHandleBitStream, 0, 1); }
  ~Writer() {
    DisposeBitStream(stream_);
    DisposeHandle(handle_);
  }
  void Bits(uint32_t value, int n) { WriteBits(stream_, value, n); }
  void Header(uint32_t total, uint32_t blockSamples, int history, const char* signature = "MLAP",
              int version = 1) {
    for (int i = 0; i < 4; ++i) Bits(static_cast<uint8_t>(signature[i]), 8);
    Bits(static_cast<uint32_t>(version), 16);
    Bits(total, 32);
    Bits(blockSamples, 32);
    Bits(static_cast<uint32_t>(history), 8);
    history_.assign(static_cast<size_t>(history), 0);
  }
  // One block of samples; an odd byte, when given, follows them.
  void Samples(const std::vector<int32_t>& samples, Block block, int oddByte = -1) {
    if (!samples.empty()) {
      Bits(block.lowFirst ? 1 : 0, 1);
      Bits(static_cast<uint32_t>(block.code), 7);
      std::vector<int32_t> work = history_;
      work.insert(work.end(), samples.begin(), samples.end());
      // A silent block drops its sample values, so they should be zeros; history and sum still
      // take them in.
      if (block.code != 127) {
        int order = block.code / 17, k = block.code % 17;
        std::vector<int32_t> residual = work;
        // Each pass replaces values by differences, from the end backwards so that the left
        // neighbour is still unchanged: 10, 20, 30 becomes 10, 10, 10, then 10, 0, 0.
        for (int pass = 0; pass < order; ++pass)
          for (size_t i = residual.size() - 1; i >= 1; --i) residual[i] -= residual[i - 1];
        for (size_t i = history_.size(); i < residual.size(); ++i) Residual(residual[i], k);
      }
      for (int32_t v : samples) sum_ += static_cast<uint32_t>(v);
      // Taken from history and samples together, so a block shorter than the history keeps some
      // older values.
      history_.assign(work.end() - static_cast<long>(history_.size()), work.end());
    }
    if (oddByte >= 0) Bits(static_cast<uint32_t>(oddByte), 8);
  }
  void Residual(int32_t value, int k) {
    uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    // Magnitude 5 at k = 1 gives q = 2: two zeros, the closing 1, the low bit 1, then the sign.
    for (uint32_t q = magnitude >> k; q > 0; --q) Bits(0, 1);
    Bits(1, 1);
    Bits(magnitude & ((1u << k) - 1), k);
    Bits(value < 0 ? 1 : 0, 1);
  }
  void Checksum() { Bits(sum_, 32); }
  void Checksum(uint32_t value) { Bits(value, 32); }
  std::string Bytes() {
    // Residuals can end inside a byte, so the remaining bits are flushed before the position is
    // read.
    FlushBits(stream_);
    return std::string(*handle_, static_cast<size_t>(stream_->position));
  }

 private:
  Handle handle_;
  BitStream* stream_;
  std::vector<int32_t> history_;
  uint32_t sum_ = 0;
};

}  // namespace packed_audio_writer
