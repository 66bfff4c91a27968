/*
 * Builds the header of a WAVE stream in memory, without sample data, as a handle that the caller
 * then owns. NewWaveHandle gets the format block from NewWaveFormatHandle, copies it between the
 * RIFF and data chunk headers and disposes of it. Sizes are computed in 64 bits, then limited or
 * refused before they go into 16-bit and 32-bit fields. A null handle means bad parameters or no
 * memory.
 */
#include <cstring>

#include "toolbox/core/sound.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPcmFormatLength = 16;
constexpr uint32_t kExtensibleFormatLength = 40;
// KSDATAFORMAT_SUBTYPE_PCM as stored: 00000001-0000-0010-8000-00AA00389B71.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint64_t kRiffLimit = 0xFFFFFFFF;

uint32_t Clamp32(uint64_t value) {
  return value > kRiffLimit ? static_cast<uint32_t>(kRiffLimit) : static_cast<uint32_t>(value);
}

struct LittleEndianWriter {
  uint8_t* position;
  void Short(uint16_t value) {
    *position++ = value & 0xFF;
    *position++ = value >> 8;
  }
  void Long(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) *position++ = (value >> shift) & 0xFF;
  }
  void Bytes(const void* bytes, size_t count) {
    std::memcpy(position, bytes, count);
    position += count;
  }
};

bool IsPlainPcm(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t channelMask) {
  // All four limits must hold for the 16-byte format; 48000 Hz stereo at 16 bits already takes the
  // 40-byte one.
  return rate <= 44100 && bits <= 16 && channels <= 2 && channelMask <= 3;
}

}  // namespace

Handle NewWaveFormatHandle(uint32_t rate, uint16_t bits, uint16_t channels,
                           uint32_t channelMask) {
  const bool pcm = IsPlainPcm(rate, bits, channels, channelMask);
  // Plain PCM divides the whole frame by 8, so 12-bit stereo takes 2 * 12 / 8 = 3 bytes; the
  // extensible form counts whole bytes per sample, so 24-bit stereo takes 2 * 3 = 6.
  const uint64_t blockAlign =
      pcm ? uint64_t{channels} * bits / 8 : uint64_t{channels} * (bits / 8);
  if (channels == 0 || bits == 0 || blockAlign > 0xFFFF) return nullptr;
  const uint64_t bytesPerSecond =
      pcm ? uint64_t{channels} * bits * rate / 8 : uint64_t{channels} * (bits / 8) * rate;

  Handle h = NewHandleGuarded(static_cast<Size>(pcm ? kPcmFormatLength : kExtensibleFormatLength));
  if (!h) return nullptr;
  LittleEndianWriter out{reinterpret_cast<uint8_t*>(*h)};
  out.Short(pcm ? kFormatPcm : kFormatExtensible);
  out.Short(channels);
  out.Long(rate);
  out.Long(Clamp32(bytesPerSecond));
  out.Short(static_cast<uint16_t>(blockAlign));
  out.Short(bits);
  if (!pcm) {
    out.Short(22);  // extra bytes that follow
    out.Short(bits);  // valid bits per sample
    out.Long(channelMask);
    out.Bytes(kPcmSubFormat, sizeof kPcmSubFormat);
  }
  return h;
}

Handle NewWaveHandle(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t channelMask,
                     uint32_t frames, uint32_t* dataBytes) {
  if (dataBytes) *dataBytes = 0;
  Handle format = NewWaveFormatHandle(rate, bits, channels, channelMask);
  if (!format) return nullptr;
  const uint32_t formatLength = static_cast<uint32_t>(GetHandleSize(format));
  // The RIFF size counts the format, the data and 20 bytes of chunk headers;
  // it has to fit its 32 bits.
  const uint64_t wanted = uint64_t{channels} * bits * frames / 8;
  // With the 16-byte format the data can be at most 4294967295 - 36 = 4294967259 bytes; longer
  // sound is cut to that.
  const uint64_t room = kRiffLimit - 20 - formatLength;
  const uint32_t data = static_cast<uint32_t>(wanted > room ? room : wanted);

  // The 28 bytes are the 20 counted in the RIFF size plus the "RIFF" tag and the size field
  // itself, which that size leaves out.
  Handle header = NewHandleGuarded(static_cast<Size>(formatLength + 28));
  if (!header) {
    DisposeHandleGuarded(format);
    return nullptr;
  }
  LittleEndianWriter out{reinterpret_cast<uint8_t*>(*header)};
  out.Bytes("RIFF", 4);
  out.Long(formatLength + data + 20);
  out.Bytes("WAVE", 4);
  out.Bytes("fmt ", 4);
  out.Long(formatLength);
  out.Bytes(*format, formatLength);
  out.Bytes("data", 4);
  out.Long(data);
  DisposeHandleGuarded(format);
  if (dataBytes) *dataBytes = data;
  return header;
}
