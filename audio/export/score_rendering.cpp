/*
 * Renders a score offline into a WAV, AIFF, MP3 or OGG file. RenderScoreToFile unrolls the
 * repeats, works out the length in bytes, sets up the live configuration for the render and has
 * WriteFileBeside call WriteRender. WriteRender starts playback without a device and RenderStarted
 * loops: silence or RenderSteps fills a block, WritePiece sends it to the format's writer, and
 * EndFile completes the file. RenderJob carries the state between these steps. The live
 * configuration, the master volume and the score's play flags are put back afterwards.
 */
#include "audio/export/score_rendering.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/file_beside.h"
#include "audio/export/mp3_file_writer.h"
#include "audio/export/ogg_file_writer.h"
#include "audio/playback/mixer/block_renderer.h"
#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/audio_config_files.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "audio/playback/tempo_map.h"
#include "engine/files/byte_stream.h"
#include "engine/model/engine_messages.h"
#include "engine/model/jump_marks.h"
#include "engine/model/played_order.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/log.h"

// Upper bound of one rendered block, 1 MiB; RenderStarted rounds it down to whole output steps.
int32_t gRenderBlockBytes = 1048576;

namespace {

// The highest rate the mixer is run at here; a faster file is rendered at this rate and resampled
// if it is 16-bit WAV.
constexpr uint32_t kRenderRate = 44100;
// Extra time after the last note, unless the caller asks for none.
constexpr int32_t kTailMs = 2000;
// Past a day of audio a render is a mistake in the score (a tempo of 1, a
// repeat played hundreds of times), not music: gigabytes nobody wants.
constexpr int64_t kLongestRenderSeconds = 24 * 60 * 60;
// The render's output: only the buffer arithmetic sees these, no device
// is opened.
constexpr int16_t kRenderVoices = 2048;
constexpr int16_t kRenderBuffers = 2;
constexpr int16_t kRenderLatency = 2048;
// A short render stops at this played index (the 9th played bar).
constexpr int16_t kShortRenderBars = 8;
// The progress stage of a render to an audio file.
constexpr int16_t kRenderProgressStage = 4;

// x rounded to the nearest integer, halves up.
int64_t Rounded(double x) { return static_cast<int64_t>(std::floor(x + 0.5)); }

int SpeakerCount(uint32_t mask) {
  int n = 0;
  // Each turn clears the lowest set bit, so the count is the number of speakers: mask 0x3 gives 2,
  // and 0 gives 0.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}


// Linear interpolation of 16-bit frames from 44100 Hz to the target rate;
// the last frame is repeated at the end.
std::vector<uint8_t> Resampled(const uint8_t* bytes, int32_t count, int channels, uint32_t target) {
  const int64_t frames = count / (2 * channels);
  // One second, 44100 frames, becomes 48000 frames at a target of 48000. The rounding is done for
  // each piece on its own.
  const int64_t outFrames = Rounded(static_cast<double>(target) * frames / kRenderRate);
  std::vector<uint8_t> out(static_cast<size_t>(outFrames * channels * 2));
  auto sample = [&](int64_t frame, int channel) {
    // The right-hand neighbour of the last frame lies past the data, so the index is held at the
    // last frame.
    frame = std::min(frame, frames - 1);
    const uint8_t* p = bytes + (frame * channels + channel) * 2;
    return static_cast<int16_t>(p[0] | p[1] << 8);
  };
  for (int64_t i = 0; i < outFrames && frames > 0; ++i) {
    // The place of output frame i among the input frames: at 88200, frame 1 falls at 0.5 and
    // becomes the mean of input frames 0 and 1.
    const double at = static_cast<double>(i) * kRenderRate / target;
    const auto left = static_cast<int64_t>(at);
    const double part = at - static_cast<double>(left);
    for (int ch = 0; ch < channels; ++ch) {
      const double v = sample(left, ch) * (1.0 - part) + sample(left + 1, ch) * part;
      const auto s = static_cast<int16_t>(std::clamp<int64_t>(Rounded(v), -32768, 32767));
      uint8_t* q = out.data() + (i * channels + ch) * 2;
      // Written low byte first, whatever the byte order of the machine.
      q[0] = static_cast<uint8_t>(s);
      q[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
  }
  return out;
}

// Everything one render passes between its steps. The totalBytes field counts bytes at the
// render's rate, before resampling, while setup describes the finished file and so holds its final
// rate.
struct RenderJob {
  MusicDocument* document;
  Partition score;
  int kind;
  const AudioRenderParams* params;
  AudioFileSetup setup;
  uint32_t resampleTo;  // 0: the file's rate is the render's
  uint64_t totalBytes;
  bool shortRender;
  int16_t pcmFile;  // OGG: the whole render waits here for the encoder
};

bool IsEncodedKind(int kind) { return kind == kAudioFileMp3 || kind == kAudioFileOgg; }

bool WriteHeader(RenderJob* job) {
  switch (job->kind) {
    case kAudioFileAiff:
      return WriteAiffHeader(&job->setup);
    case kAudioFileMp3:
      return BeginMp3File(&job->setup, Mp3TagEncoding);
    case kAudioFileOgg:
      // Nothing reaches the output file yet: the samples collect in the temporary file and are
      // encoded by EndFile. A handle of 0 means that the file could not be made.
      job->pcmFile = CreateTempFile("Ogg", static_cast<int64_t>(job->totalBytes));
      return job->pcmFile != 0;
    default:
      return WriteWavHeader(&job->setup);
  }
}

// Writes the piece; AIFF pieces are converted in place.
bool WritePiece(RenderJob* job, uint8_t* bytes, int32_t count, uint64_t* written) {
  // RenderScoreToFile asks for resampling only for 16-bit WAV, so the result can be written
  // directly, past the other formats' branches.
  if (job->resampleTo) {
    std::vector<uint8_t> piece = Resampled(bytes, count, job->setup.channelsMinusOne + 1, job->resampleTo);
    *written += piece.size();
    return WriteBytes(piece.data(), static_cast<int32_t>(piece.size()));
  }
  *written += static_cast<uint64_t>(count);
  // AIFF wants the high byte first, so the caller's block is changed here and must not be used
  // again as PCM.
  if (job->kind == kAudioFileAiff) return WriteAiffSamples(&job->setup, bytes, count);
  if (job->kind == kAudioFileMp3) return WriteMp3Samples(bytes, count, static_cast<int64_t>(*written));
  if (job->kind == kAudioFileOgg) {
    if (WriteTempFile(bytes, 1, count, job->pcmFile) == count) return true;
    ReportAlert("Couldn't write ! Disc probably full.");
    return false;
  }
  return WriteBytes(bytes, count);
}

bool EndFile(RenderJob* job, uint64_t written) {
  switch (job->kind) {
    case kAudioFileAiff:
      return EndAiffFile(&job->setup, written);
    case kAudioFileMp3:
      return EndMp3File(&job->setup, Mp3TagEncoding);
    case kAudioFileOgg: {
      // Ownership passes to WriteOggFile. With the field cleared first, the clean-up in
      // WriteRender does not dispose of the same file twice.
      const int16_t file = job->pcmFile;
      job->pcmFile = 0;  // the writer releases it
      return WriteOggFile(&job->setup, file);
    }
    default:
      return EndWavFile(&job->setup, written);
  }
}

// The first staff that shows lyrics, for the MP3 tag.
Portee FirstLyricsStaff(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*(*score)->portees[i])->lyricLines) return (*score)->portees[i];
  return nullptr;
}

// The render loop once playback has started: true when the whole file was
// written.
bool RenderStarted(RenderJob* job) {
  const DigitalOutputConfig& device = DeviceOutputConfig();
  const int32_t step = device.bytesPerStep;
  // Whole steps only: with a step of 6000 bytes, 1048576 becomes 174 steps or 1044000 bytes. The
  // caller has already checked that the step is above zero. A step larger than the block gives 0
  // and is reported as lack of memory.
  const int32_t blockBytes = gRenderBlockBytes / step * step;
  std::vector<uint8_t> block;
  if (blockBytes > 0) block.resize(static_cast<size_t>(blockBytes));
  if (block.empty()) {
    ReportMessageByCode(405);
    return false;
  }
  if (!WriteHeader(job)) return false;
  gPlayState.countIn = job->params->countIn;
  const int channels = job->setup.channelsMinusOne + 1;
  const int sampleBytes = job->setup.bits / 8;
  // The silence is rounded to whole frames before it is turned into bytes: 500 ms at 44100 Hz is
  // 22050 frames, or 88200 bytes in 16-bit stereo.
  uint64_t leadBytes = static_cast<uint64_t>(channels) *
                       static_cast<uint64_t>(Rounded(static_cast<double>(AudioRateHz(job->params->rate)) *
                                                     std::max(job->params->leadSilence, 0) * 0.001)) *
                       static_cast<uint64_t>(sampleBytes);
  // A long silence under a small byte limit must not exceed the total.
  leadBytes = std::min(leadBytes, job->totalBytes);
  SetProgressWindowStage(kRenderProgressStage);
  SetProgressMax(static_cast<int64_t>(job->totalBytes), job->document);
  uint64_t done = 0;
  uint64_t written = 0;
  bool ok = true;
  while (ok && done < job->totalBytes) {
    // The cast cannot overflow, as the value is capped by the block size.
    const auto left = static_cast<int32_t>(std::min<uint64_t>(job->totalBytes - done, block.size()));
    int32_t piece = 0;
    // The leading silence is written without running the sequencer, so the music still begins at
    // its first tick afterwards.
    if (done < leadBytes) {
      piece = static_cast<int32_t>(std::min<uint64_t>(leadBytes - done, static_cast<uint64_t>(left)));
      std::memset(block.data(), device.silence, static_cast<size_t>(piece));
    } else {
      // A full block is asked for even near the end, and the surplus is cut off. Asking for just
      // the remaining bytes would lose a last part shorter than one step.
      piece = std::min(RenderSteps(job->document, block.data(), blockBytes), left);
      // Without progress the loop could never reach the total, so it ends here and the file is
      // completed with what it has.
      if (piece <= 0) break;
    }
    ok = WritePiece(job, block.data(), piece, &written);
    done += static_cast<uint64_t>(piece);
    // Progress and cancelling count bytes at the render's rate, the same unit as the maximum set
    // above.
    if (ok && ProgressCancelled(static_cast<int64_t>(done))) ok = false;
    // Leaves with ok still true: a short render is a complete file, and EndFile learns its real
    // size from written.
    if (job->shortRender && gPlayState.playedIndex >= kShortRenderBars) break;
  }
  return ok && EndFile(job, written);
}

// The live configuration of the render.
void SetRenderOutput(const AudioRenderParams* params) {
  DigitalOutputConfig& c = LiveOutputConfig();
  c.rate = params->rate;
  c.bits = params->bits;
  c.channelsMinusOne = params->channelsMinusOne;
  c.speakerMask = SpeakerMaskOfLayout(params->channelsMinusOne);
  // The top encoder quality selects mixer quality 3, the others 1.
  c.quality = params->encoderQuality == 4 ? 3 : 1;
  c.voices = kRenderVoices;
  c.buffers = kRenderBuffers;
  c.latency = kRenderLatency;
  c.effects = 1;
  // Replaces the requested channel count by the number of speakers in the mask, never below one
  // channel.
  c.channelsMinusOne = static_cast<uint8_t>(std::max(SpeakerCount(c.speakerMask) - 1, 0));
}

// The render written into the file beside the destination, which takes the
// destination's place only when the whole render is written.
struct RenderWrite {
  RenderJob* job;
  bool opened;
  bool rendered;
};

bool WriteRender(const char* path, void* data) {
  RenderWrite* write = static_cast<RenderWrite*>(data);
  RenderJob& job = *write->job;
  Partition score = job.score;
  write->opened = OpenEngineFile(path, "wb");
  // RenderScoreToFile reads the opened flag to tell a file that would not open from a render that
  // failed later.
  if (!write->opened) return false;
  bool ok = false;
  const uint8_t playMode = (*score)->playMode;
  // Both flags are restored at the end; loop play is switched off so that the score is not played
  // round again inside the file.
  const uint8_t loop = (*score)->loopPlay;
  (*score)->loopPlay = 0;
  // Must be set before playback starts and stay set until the output is closed, so that no sound
  // device takes part.
  gDigitalOutput.offline = true;
  BeginProgress(0, static_cast<int64_t>(job.totalBytes), job.document);
  // The staves' drivers set the output up before the score was the
  // playing one: the buses are built again, one per staff.
  gMp3LyricsStaff = job.kind == kAudioFileMp3 ? FirstLyricsStaff(score) : nullptr;
  // The step size is tested here because RenderStarted divides by it.
  if (!StartPlayback(score, 1) || !AllocateMixBuses(score, LiveOutputConfig()) ||
      DeviceOutputConfig().bytesPerStep <= 0) {
    ReportAlert("Can't init the music.");
  } else {
    SetDigitalOutputRunning(true);
    // The stream's error flag is checked too, so a failed write counts even if the loop itself
    // ended well.
    ok = RenderStarted(&job) && !gEngineStream.writeError;
    SetStreamCompression(0);
    // The close stands before ok in the expression, so it also happens after a failed render, and
    // its own failure makes the result false.
    ok = CloseEngineFile() == 0 && ok;
    if (!ok) ReportError("Abort while file saving, the file might be corrupted.");
    write->rendered = ok;
  }
  // An abandoned render leaves neither an encoder nor its PCM behind.
  if (job.kind == kAudioFileMp3) CloseMp3Encoder();
  gMp3LyricsStaff = nullptr;
  // Still set only if EndFile did not hand the file over, as after a cancel.
  if (job.pcmFile) TempDispose(job.pcmFile);
  // Closes the file on the path where playback never started.
  if (gEngineStream.file) CloseEngineFile();
  StopPlayback(true);
  CloseDigitalOutput();
  (*score)->playMode = playMode;
  (*score)->loopPlay = loop;
  gDigitalOutput.offline = false;
  EndProgress(job.document);
  return ok;
}

}  // namespace

// Fields not set here stay zero, so there is no byte limit and the one-day limit on the length
// applies. More than two exported channels are reduced to stereo.
AudioRenderParams DefaultAudioRenderParams() {
  const DigitalOutputConfig& exported = ExportSettingsConfig();
  AudioRenderParams p{};
  p.rate = exported.rate;
  p.bits = exported.bits;
  p.channelsMinusOne = exported.channelsMinusOne != 0 ? 1 : 0;
  p.masterVolume = 64;
  p.keep = 1;
  p.encoderQuality = 2;
  return p;
}

int32_t RenderSteps(MusicDocument* document, uint8_t* buffer, int32_t bytes) {
  const DigitalOutputConfig& c = DeviceOutputConfig();
  // Less than one step of room gives 0, which the render loop takes as its end.
  if (c.bytesPerStep <= 0 || bytes < c.bytesPerStep) return 0;
  // Capped at 65535 so that the 16-bit counter below can reach the end of its loop.
  const auto steps = static_cast<uint16_t>(std::min<int32_t>(bytes / c.bytesPerStep, 0xFFFF));
  const PlayerSettings* settings = document ? &document->playerSettings : nullptr;
  for (uint16_t i = 0; i < steps; ++i) {
    // The clock moves before the sequencer, so the events handled belong to the step rendered
    // next. Once the play has stopped running, blocks are still rendered but no score time passes.
    if (gPlayState.run) {
      AdvancePlayClock();
      SequencerTick();
      ++gDigitalOutput.renderedSteps;
    }
    RenderOutputBlock(settings, buffer, c.bytesPerStep);
    StreamDigitalTracks();
    buffer += c.bytesPerStep;
  }
  return steps * c.bytesPerStep;
}

bool GetAudioExportFormat(int kind, int quality, AudioExportParams* out) {
  // The formats are always described at 44100 Hz in stereo; AIFF is not offered here and gives
  // false.
  if (!out) return false;
  if (kind == kAudioFileMp3) return GetMp3QualityParams(quality, kRenderRate, 2, out);
  if (kind == kAudioFileOgg) return GetOggQualityParams(quality, kRenderRate, 2, out);
  if (kind != kAudioFileWav) return false;
  *out = AudioExportParams{};
  std::memcpy(out->version, "1.0", 4);
  out->bits = 16;
  out->channels = 2;
  out->rate = 44100;
  // The plain PCM rate: 44100 * 16 * 2 is 1411200 bit/s, and divided by 1024 that is 1378.
  out->nominalBitRate = 1378;
  out->constantBitRate = 1378;
  out->jointStereo = 0;
  return true;
}

// Changes the caller's params: the rate is lowered to 44100 when above it, and MP3 and OGG are
// held to two channels. Playback is stopped even if the render is then refused.
bool RenderScoreToFile(MusicDocument* document, int kind, AudioRenderParams* params, const char* path,
                       bool shortRender) {
  if (!document || !params) return false;
  // A copy, not a reference, because SetRenderOutput overwrites the live configuration in place.
  const DigitalOutputConfig savedConfig = LiveOutputConfig();
  const uint16_t savedVolume = document->playerSettings.masterVolume;
  uint32_t resampleTo = 0;
  if (AudioRateHz(params->rate) > kRenderRate) {
    // Other kinds and depths asked for above 44100 Hz simply come out at 44100 Hz.
    if (params->bits == 16 && kind == kAudioFileWav) resampleTo = AudioRateHz(params->rate);
    params->rate = AudioRateField(kRenderRate);
  }
  StopPlayback(true);
  Partition score = document->currentScore;
  const std::string destination = path ? path : "";
  if (!score || (kind != kAudioFileWav && kind != kAudioFileAiff && !IsEncodedKind(kind))) {
    ReportAlert("Can't init the music.");
    return false;
  }
  if ((*score)->jumpMarks) SortRenvois(score, -1);
  // The played order has to be settled before the length is measured, since repeats and jumps add
  // to the playing time.
  UnrollRepeats(score);
  CheckPlayedSequence(score);

  ClearTempoMaps(score);
  int64_t ms = TicksToMilliseconds(score, GetPlayedEndTime(score), (*score)->playMode != 1);
  // Ten seconds of music with 500 ms of leading silence and the usual tail make 12500 ms.
  ms += params->trailingTime + params->leadSilence + (params->noTail ? 0 : kTailMs);
  // A positive limit from the caller replaces the default of 86400 seconds.
  const int64_t longest = params->longestSeconds > 0 ? params->longestSeconds : kLongestRenderSeconds;
  if (ms > longest * 1000) {
    // The length is rounded up, so 86400001 ms is shown as 86401 s and not as equal to the limit.
    // Configuration and volume are still untouched, so there is nothing to restore.
    ReportError("The music plays %lld s, longer than the %lld s an audio file may last: nothing is written.",
                static_cast<long long>((ms + 999) / 1000), static_cast<long long>(longest));
    return false;
  }
  // The encoders take one or two channels.
  if (IsEncodedKind(kind)) params->channelsMinusOne = std::min<uint8_t>(params->channelsMinusOne, 1);
  // Comes after the rate and the channel count have been settled, as both are copied from params.
  SetRenderOutput(params);
  document->playerSettings.masterVolume = static_cast<uint16_t>(params->masterVolume);
  const int channels = params->channelsMinusOne + 1;
  // 12500 ms at 44100 Hz is 551250 frames, which makes 2205000 bytes in 16-bit stereo.
  const int64_t frames = Rounded(static_cast<double>(AudioRateHz(params->rate)) *
                                 static_cast<double>(std::max<int64_t>(ms, 0)) * 0.001);
  const uint64_t frameBytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(params->bits / 8);
  uint64_t total = static_cast<uint64_t>(frames) * frameBytes;
  // A limit inside a frame would leave half a frame at the end of the data.
  if (params->byteLimit && frameBytes) total = std::min<uint64_t>(total, params->byteLimit / frameBytes * frameBytes);

  RenderJob job{document, score, kind, params, {}, resampleTo, total, shortRender, 0};
  // Takes the resampled rate where there is one, so that the header matches the samples written.
  job.setup = AudioFileSetup{document, static_cast<int16_t>(params->channelsMinusOne), LiveOutputConfig().speakerMask,
                             resampleTo ? AudioRateField(resampleTo) : params->rate, params->bits,
                             params->encoderQuality};
  // The file's sizes are 32-bit: a longer render is cut at the last whole
  // frame that fits.
  uint64_t largest = LargestAudioData(kind == kAudioFileAiff, &job.setup);
  // Turns the limit on the file's bytes into bytes of the render: at 88200 Hz, room for 1000
  // frames in the file is used up by 500 rendered frames.
  if (resampleTo) largest = largest / frameBytes * kRenderRate / resampleTo * frameBytes;
  if (!IsEncodedKind(kind) && job.totalBytes > largest) {
    std::fprintf(stderr, "The audio file '%s' is cut at %llu bytes: its sizes are 32-bit.\n", destination.c_str(),
                 static_cast<unsigned long long>(largest));
    job.totalBytes = largest;
  }

  // An empty path opens nothing and ends in the message about the file that cannot be opened.
  const std::string target = LayerFilePath(destination);
  RenderWrite write{&job, false, false};
  const bool ok = !target.empty() && WriteFileBeside(target, WriteRender, &write);
  if (!write.opened) {
    ReportError("Can't open file '%s', maybe the file is in use.", destination.c_str());
  } else if (!ok && write.rendered) {
    // The render itself succeeded but could not take the destination's place; a failed render has
    // already been reported by WriteRender.
    ReportError("Abort while file saving, the file might be corrupted.");
  }
  DigitalOutputConfig& live = LiveOutputConfig();
  // Reached after success and failure alike, so that live playback finds its own settings again.
  live = savedConfig;
  live.channelsMinusOne = static_cast<uint8_t>(std::max(SpeakerCount(live.speakerMask) - 1, 0));
  document->playerSettings.masterVolume = savedVolume;
  return ok;
}
