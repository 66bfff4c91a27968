// The score a module becomes and the staff of each of its samples: an
// instrument of the internal synthesizer holding the sample, converted to
// the synthesizer's 8-bit form at 22050 Hz.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/files/audio_services.h"
#include "engine/model/engine_messages.h"
#include "engine/model/sample_header.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "formats/import/modules/tracker_song.h"
#include "toolbox/core/engine_stream.h"

namespace {

// Turns the raw parts of a module file into engine objects: the stream becomes a byte vector, name
// fields become C strings, and sample bytes become a synthesizer handle that is then wrapped in an
// instrument and a staff. The score has to exist before the staves, since each instrument and
// staff is added to it. A handle from MakeTrackerSample is meant for MakeTrackerSampleStaff, which
// takes it over whether or not it succeeds. The tempo helpers stand apart and work on plain
// numbers.
constexpr double kSampleRate = 22050.0;
constexpr int kHighestKey = 127;
// Staff names of 51 characters or more keep their first 49.
constexpr size_t kLongStaffName = 51;
constexpr size_t kCutStaffName = 49;

// Far beyond any real module, and bounded so that a device or a runaway
// stream cannot take the memory.
constexpr size_t kLargestModule = size_t{64} << 20;

// 16.16 fixed point: 22050 Hz becomes 0x56220000. The rate must stay below 65536 to fit in 32
// bits.
uint32_t FixedRate(double hz) { return static_cast<uint32_t>(hz * 65536.0); }

}  // namespace

// Appends to the vector without clearing it, so after a false return it still holds what was read.
bool ReadModuleFile(std::vector<uint8_t>* bytes) {
  if (!gEngineStream.ReadCar) return false;
  for (;;) {
    const int c = gEngineStream.ReadCar();
    if (c < 0) return true;
    // Tested before the append, so a file of exactly 64 MiB still passes and one more byte fails.
    if (bytes->size() >= kLargestModule) return false;
    bytes->push_back(static_cast<uint8_t>(c));
  }
}

// The field needs no terminator, as the size bounds the scan. Other characters turn into spaces
// first, so a control byte at the end is trimmed with the padding.
void ModuleName(const uint8_t* field, size_t size, char* name, size_t nameSize) {
  size_t n = 0;
  for (size_t i = 0; i < size && field[i] && n + 1 < nameSize; ++i)
    name[n++] = field[i] >= 32 && field[i] < 127 ? static_cast<char>(field[i]) : ' ';
  while (n > 0 && name[n - 1] == ' ') --n;
  if (nameSize) name[n] = 0;
}

// Speed 6 leaves the tempo as it is (125 gives 125), speed 3 doubles it to 250. Speed 0 counts as
// 1 to avoid dividing by zero.
double TrackerTempo(int speed, int tempo) { return static_cast<double>(tempo) * 6.0 / std::max(speed, 1); }

int TrackerTimeScale(double highestTempo) {
  int scale = 1;
  // A tempo of 2000 goes to 1000, then 500, and gives 4. The cap of 16384 ends the loop for any
  // input, even infinity.
  while (highestTempo >= 832 && scale < (1 << 14)) {
    scale *= 2;
    highestTempo /= 2;
  }
  return scale;
}

Partition NewTrackerScore(MusicDocument* document) {
  document->file.setting2 = 1;
  if (document->currentScore) {
    // Playback stops first, so that nothing is still playing from the score being deleted.
    if (gFileAudioServices.StopPlayback) gFileAudioServices.StopPlayback();
    DeletePartition(document, document->currentScore);
  }
  Partition score = NewPartition(document);
  // The old score is already gone here, so a failure does not bring it back.
  if (!score) {
    ReportError("Plus de place memoire");
    return nullptr;
  }
  return score;
}

Handle MakeTrackerSample(const uint8_t* bytes, uint32_t length, double rate, int baseKey, uint32_t loopBegin,
                         uint32_t loopEnd) {
  // The end is clamped first because the beginning is clamped against it, which keeps begin <= end
  // <= length. With 1000 bytes, a loop from 1200 to 1500 becomes the empty loop 1000 to 1000.
  loopEnd = std::min(loopEnd, length);
  loopBegin = std::min(loopBegin, loopEnd);
  // The interpolation reads one byte past a loop's end.
  const bool repeatLast = length > 0 && loopEnd + 1 >= length;
  // With 1000 bytes, a loop end of 999 or 1000 gives 1001 frames, and 998 leaves 1000.
  const uint32_t frames = length + (repeatLast ? 1 : 0);
  Handle sample = NewHandle(static_cast<Size>(kSampleHeaderSize + frames + kSampleSpareBytes));
  if (!sample) return nullptr;
  uint8_t* data = reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize;
  if (length) std::memcpy(data, bytes, length);
  if (repeatLast) data[length] = data[length - 1];
  // 0x80 is the midpoint of unsigned 8-bit sound, hence silence. These spare bytes are not counted
  // in frameCount.
  std::memset(data + frames, 0x80, kSampleSpareBytes);
  SampleHeader header{};
  header.kind = 0;
  header.bits = 8;
  header.rate = FixedRate(rate);
  header.rootKey = static_cast<int8_t>(std::clamp(baseKey, 0, 127));
  header.highestKey = kHighestKey;
  header.loopStart = loopBegin;
  header.loopEnd = loopEnd;
  header.frameCount = frames;
  WriteSampleHeader(sample, header);
  if (rate == kSampleRate) return sample;
  Handle converted =
      gFileAudioServices.ConvertSample ? gFileAudioServices.ConvertSample(sample, 8, FixedRate(kSampleRate), 0) : nullptr;
  if (converted) {
    // The source handle is released only once a converted one exists; until then it is the
    // fallback.
    DisposeHandle(sample);
    return converted;
  }
  // Without the conversion the sample plays at 22050 Hz as stored.
  header.rate = FixedRate(kSampleRate);
  // Only the rate in the header changes, so an 11025 Hz sample would play twice as fast.
  WriteSampleHeader(sample, header);
  return sample;
}

Portee MakeTrackerSampleStaff(Partition score, const char* sampleName, int number, Handle sample) {
  char name[40];
  if (sampleName[0])
    std::snprintf(name, sizeof name, "%s", sampleName);
  else
    std::snprintf(name, sizeof name, "Instr%d", number);
  const int index = NewScoreInstrument(score);
  ScoreInstrument* r = GetScoreInstrument(score, index);
  // This also catches a failed NewScoreInstrument, whose index is not tested by itself. The sample
  // has no owner yet and must be disposed of here.
  if (!r) {
    DisposeHandle(sample);
    ReportError("Impossible de creer l'instrument");
    return nullptr;
  }
  SetInstrumentName(score, index, name);
  r->pan = 64;
  r->panEnabled = 1;
  r->outputKind = kOutputSynth;
  r->device = 0;
  r->volumeEnabled = 1;
  r->soundIdDrivesMidi = 0;
  SampleSet& set = r->sampleSet;
  set.customSamples = 1;
  set.samplesLoaded = 1;
  set.layerMode = 0;
  set.velocityLayering = 0;
  for (SampleZone& zone : set.zones) zone = SampleZone{9999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  set.zoneCount = 1;
  // The instrument holds the handle from here on, so the failure path below must not dispose of
  // it.
  r->sourceSamples[0] = sample;

  Portee staff = AddPortee(score, kPorteeNormal, 0);
  if (!staff) {
    ReportError("Plus de place memoire");
    return nullptr;
  }
  char staffName[80];
  std::snprintf(staffName, sizeof staffName, "%s", name);
  if (std::strlen(staffName) >= kLongStaffName) staffName[kCutStaffName] = 0;
  SetPorteeName(staff, staffName);
  (*staff)->instrument = static_cast<int16_t>(index);
  return staff;
}
