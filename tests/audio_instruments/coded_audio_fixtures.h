// Coded sound for the decoder tests: the Ogg Vorbis fixtures and mono MPEG
// audio made with LAME's encoder.
#pragma once

#include <lame/lame.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace coded_audio {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(test_folders::Fixtures()) + "/audio/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mono MPEG-1 Layer III of the samples at 64 kbit/s, without an info frame.
inline std::string EncodeMp3(const std::vector<int16_t>& pcm, int rate) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 64);
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return {};
  }
  std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 + 16384);
  std::vector<short> samples(pcm.begin(), pcm.end());
  int n = lame_encode_buffer(lame, samples.data(), samples.data(), static_cast<int>(samples.size()), out.data(),
                             static_cast<int>(out.size()));
  n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  return std::string(out.begin(), out.begin() + n);
}

}  // namespace coded_audio
