// add-track IN OUT.tlv TRACK.wav: the score IN (a native file or MusicXML)
// with a new audio-track staff at its end holding the mono WAV's frames at
// the WAV's own rate and depth, saved as a native file.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/playback/model_playback_services.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/digital_tracks.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "engine/model/staves.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// A new audio-track staff of the score holding the wave; false with a
// message.
bool AddTrackStaff(Partition score, const MonoWave& wave) {
  const size_t frameBytes = wave.bits / 8;
  const size_t count = wave.data.size() / frameBytes;
  if (count > static_cast<size_t>(INT32_MAX) || wave.rate > static_cast<uint32_t>(INT32_MAX)) {
    std::fprintf(stderr, "korvalin-engine: the sound is too long for an audio track\n");
    return false;
  }
  Portee staff = NewPortee(score, kPorteeAudioTrack);
  if (!staff || (*staff)->track.stream == 0) {
    std::fprintf(stderr, "korvalin-engine: no audio-track staff could be made\n");
    return false;
  }
  // The new staff's stream is empty: taking the wave's format only
  // relabels it.
  if (!ChangeDigitalTrackFormat(staff, static_cast<int32_t>(wave.rate), static_cast<int16_t>(wave.bits))) {
    std::fprintf(stderr, "korvalin-engine: the track cannot take %u Hz, %u bits\n", wave.rate, wave.bits);
    return false;
  }
  const int16_t stream = (*staff)->track.stream;
  const auto frames = static_cast<int32_t>(count);
  if (WriteStreamFrames(wave.data.data(), frames, stream) != frames) {
    std::fprintf(stderr, "korvalin-engine: the track's frames could not be stored\n");
    return false;
  }
  SeekAudioStream(stream, 0);
  return true;
}

}  // namespace

int AddTrackCommand(int argc, char** argv) {
  if (argc != 3) return Usage("add-track");
  const std::string input = FromStartFolder(argv[0]);
  const std::string output = FromStartFolder(argv[1]);
  const char* track = FromStartFolder(argv[2]);
  const size_t slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  if (!HasExtension(name.c_str(), "tlv")) return Usage("add-track");
  SendMessagesToConsole();
  MonoWave wave;
  if (!ReadMonoWave(track, &wave)) return 1;
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  MusicDocument document{};
  if (!OpenPartitionFile(&document, input.c_str(), nullptr, "", 1, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot read the score \"%s\"\n", input.c_str());
    FreeMusicDocument(&document);
    return 1;
  }
  bool saved = AddTrackStaff(document.currentScore, wave);
  if (saved) saved = SaveOpenedPartition(&document, folder.c_str(), name.c_str(), "tlv", -1, 0, false, 1);
  FreeMusicDocument(&document);
  if (!saved) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" was not written\n", output.c_str());
    return 1;
  }
  return 0;
}
