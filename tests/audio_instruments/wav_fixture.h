// WAV files built in memory for the tests of the attack samples: chunks,
// format chunks and little-endian sample data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wav_fixture {

inline void Put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, uint32_t v) {
  Put16(s, static_cast<int>(v & 0xFFFF));
  Put16(s, static_cast<int>(v >> 16));
}
// A chunk, padded to an even size as RIFF writers do.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  Put32(&s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() % 2) s.push_back('\0');
  return s;
}
// A "fmt " chunk of `size` bytes.
inline std::string Format(int tag, int channels, int32_t rate, int bits, int size = 16) {
  std::string s;
  Put16(&s, tag);
  Put16(&s, channels);
  Put32(&s, static_cast<uint32_t>(rate));
  Put32(&s, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(&s, channels * bits / 8);
  Put16(&s, bits);
  s.resize(static_cast<size_t>(size), '\0');
  return Chunk("fmt ", s);
}
inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  Put32(&s, static_cast<uint32_t>(chunks.size() + 4));
  return s + "WAVE" + chunks;
}
inline std::string Samples16(const std::vector<int>& values) {
  std::string s;
  for (int v : values) Put16(&s, v);
  return s;
}
inline std::string Floats(const std::vector<float>& values) {
  std::string s;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(&s, bits);
  }
  return s;
}
// A 16-bit mono file at 44100 Hz.
inline std::string Wav(const std::vector<int>& samples) {
  return Riff(Format(1, 1, 44100, 16) + Chunk("data", Samples16(samples)));
}

}  // namespace wav_fixture
