// The track of an audio-track staff as a whole: its conversion to another
// rate or depth with its markers, reads of its frames by position, and the
// services the files and the score model reach it through.
#include "audio/playback/streams/digital_tracks.h"

#include <cstring>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "engine/files/audio_services.h"
#include "engine/model/playback_services.h"
#include "engine/model/staff_header.h"

namespace {

// The byte to fill with. Samples of 8 bits are unsigned around 128, as in UnpackSample, while the
// wider ones are signed, so their silence is zero in each byte.
uint8_t SilenceOf(int16_t bits) { return bits == 8 ? 128 : 0; }

// The stream starts with no frames, and the staff plays no part in making it.
int16_t NewStaffStream(const char* name, Portee, int32_t rate, int16_t bits) {
  return NewAudioStream(name, 0, rate, bits);
}

// Drops the result, so a caller through the service table is not told of a refused conversion.
void ConvertStaffTrack(Portee staff, int32_t rate, int16_t bits) { ChangeDigitalTrackFormat(staff, rate, bits); }

void ReopenStreamFile(int16_t stream) {
  if (const AudioStream* s = GetAudioStream(stream)) EnsureTempFileOpen(s->file);
}

}  // namespace

bool ChangeDigitalTrackFormat(Portee staff, int32_t rate, int16_t bits) {
  if (!staff) return false;
  AudioTrackFields& track = (*staff)->track;
  if (rate == 0) rate = track.rate;
  if (bits == 0) bits = track.bits;
  if (rate == track.rate && bits == track.bits) return true;
  // The frames go first: when this fails, neither the track's fields nor the markers have been
  // touched.
  if (!ChangeAudioStreamFormat(track.stream, rate, bits)) return false;
  const int32_t oldRate = track.rate;
  track.rate = rate;
  track.bits = bits;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (h && h->trackMarkers && oldRate > 0) {
    auto* markers = reinterpret_cast<int32_t*>(*h->trackMarkers);
    // Markers are frame positions, so they move with the rate. From 44100 to 22050 Hz the scale is
    // about 0.5 and a marker at 1001 lands on 500, the fraction being cut off.
    const float scale = static_cast<float>(rate) * (1.0f / static_cast<float>(oldRate));
    for (int i = 0; i < h->trackMarkerCount; ++i)
      markers[i] = static_cast<int32_t>(static_cast<float>(markers[i]) * scale);
  }
  return true;
}

bool SeekStaffTrack(Portee staff, int32_t frame) {
  // A missing staff is treated like a missing stream. A frame equal to the length is refused, so
  // an empty stream can't be sought at all.
  const AudioStream* s = staff ? GetAudioStream((*staff)->track.stream) : nullptr;
  return s && frame >= 0 && frame < s->length && SeekAudioStream((*staff)->track.stream, frame) == 0;
}

bool ReadStaffTrackFrames(Portee staff, int32_t first, void* buffer, int32_t count) {
  if (!staff || !buffer || count <= 0) return true;
  const AudioTrackFields& track = (*staff)->track;
  const AudioStream* s = GetAudioStream(track.stream);
  // The stream's own depth decides how many bytes the caller's buffer takes; the track's field is
  // used only when there is no stream. 100 frames of 16 bits fill 200 bytes.
  const int16_t bits = s ? s->bits : track.bits;
  if (!s || first < 0 || first >= s->length || !SeekStaffTrack(staff, first)) {
    std::memset(buffer, SilenceOf(bits), static_cast<size_t>(count) * static_cast<size_t>(bits / 8));
    return true;
  }
  // Only the first frame was checked above, so a range that runs past the end is passed on whole.
  ReadFlux(buffer, count, track.stream);
  return true;
}

void InstallDigitalTrackServices() {
  gFileAudioServices.ReadStaffDigitalTrack = ReadStaffDigitalTrack;
  gFileAudioServices.WriteStaffDigitalTrack = WriteStaffDigitalTrack;
  PlaybackServices& s = gPlaybackServices;
  s.ChangeDigitalTrackFormat = ConvertStaffTrack;
  s.NewAudioStream = NewStaffStream;
  s.EnsureStreamFileOpen = ReopenStreamFile;
  s.FreeAudioStream = FreeAudioStream;
}
