// Coded sound: the first byte picks an Ogg Vorbis block, an MPEG audio
// block (as sound banks store them) or an audio-track block of a native
// file whose chunks go through the decoders.
#include <cstring>

#include "audio/instruments/audio_decoders.h"
#include "audio/playback/streams/digital_tracks.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "tests/fuzz/engine_stream_input.h"
#include "tests/fuzz/quiet_interface.h"

namespace {

constexpr uint16_t kVersions[] = {0x9700};
constexpr uint32_t kMaxFrames = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  gEngineMessagesSilenced = 1;
  fuzz::QuietInterface();
  switch (data[0] % 3) {
    case 0: {
      bool stereo = false;
      if (Handle h = DecodeOggVorbisMemory(data + 1, size - 1, &stereo)) DisposeHandle(h);
      break;
    }
    case 1:
      if (Handle h = DecodeMpegSampleData(data + 1, size - 1, kMaxFrames)) DisposeHandle(h);
      break;
    default: {
      InstallDigitalTrackDecoders();
      InstallDigitalTrackServices();
      fuzz::BeginEngineInput(data, size, kVersions);
      MusicDocument document{};
      if (Partition score = NewPartition(&document)) {
        if (Portee staff = AddPortee(score, kPorteeAudioTrack, 1)) {
          bool reported = false;
          ReadStaffDigitalTrack(staff, &reported);
        }
        FreeMusicDocument(&document);
      }
      fuzz::EndEngineInput();
      break;
    }
  }
  return 0;
}
