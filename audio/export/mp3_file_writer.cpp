/*
 * Turns rendered 16-bit PCM into MP3 data with LAME and places ID3 tags around it. BeginMp3File
 * opens the encoder, writes the ID3v2 tag and remembers where the audio starts. WriteMp3Samples
 * feeds the PCM through in small chunks, and EndMp3File drains what LAME still holds, rewrites the
 * information frame at the remembered start and appends the ID3v1 tag. These calls share gMp3, so
 * beginning another file drops the encoder of the one before.
 */
#include "audio/export/mp3_file_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "audio/export/id3_tags.h"
#include "toolbox/core/progress.h"
#include "engine/files/byte_stream.h"
#include "toolbox/core/log.h"

int32_t Mp3TagEncoding = 1;
uint8_t Mp3TagSyncLyrics = 1;
uint8_t Mp3TagRawLyrics = 1;
Portee gMp3LyricsStaff = nullptr;

namespace {

// One row per quality number. The encoder set-up takes its bit rate from constantKbps; nominalKbps
// only goes into the reported format.
struct Mp3Quality {
  uint16_t nominalKbps;
  uint16_t constantKbps;  // 0: variable
  bool mono;
  bool jointStereo;
  int preset;  // 0: none
  int lameQuality;
};

constexpr std::array<Mp3Quality, 5> kMp3Qualities{{
    {48, 48, true, true, 0, 3},
    {90, 90, false, true, 0, 3},
    {128, 0, false, true, V4, 1},
    {160, 0, false, false, V2, 1},
    {202, 0, false, false, V0, 0},
}};
// An unknown quality encodes with this and no preset.
constexpr int kFallbackLameQuality = 4;

// LAME's documented worst case for one call is 1.25 times the samples plus 7200 bytes. 4608
// samples would give 5760 + 7200 = 12960, and a chunk holds at most 2304. The encode calls pass 0
// as the buffer size, which turns LAME's own check off, so a larger kChunkBytes needs this worked
// out again.
constexpr size_t kOutputBufferBytes = 12960;
// 2304 samples: 1152 stereo frames, one MPEG frame's worth.
constexpr int32_t kChunkBytes = 4608;
constexpr size_t kFlushBufferBytes = 80000;
constexpr int kProgressEveryChunks = 16;

// The file being written.
struct Mp3Writer {
  lame_global_flags* encoder = nullptr;
  std::vector<uint8_t> output;
  int64_t dataStart = 0;   // right after the ID3v2 tag
  int64_t bytesOut = 0;    // written to the stream so far
};
Mp3Writer gMp3;

bool IsKnownQuality(int quality) { return quality >= 0 && quality < static_cast<int>(kMp3Qualities.size()); }

// A count of 0 is normal and succeeds: LAME keeps samples back until it has a full frame to emit.
bool WriteEncoded(const uint8_t* bytes, int count) {
  if (count <= 0) return true;
  if (!WriteBytes(bytes, count)) return false;
  gMp3.bytesOut += count;
  return true;
}

}  // namespace

bool GetMp3QualityParams(int quality, uint32_t rate, int channels, AudioExportParams* out) {
  *out = AudioExportParams{};
  std::memcpy(out->version, "1.0", 4);
  if (!IsKnownQuality(quality)) {
    ReportAlert("Invalid MP3 quality");
    return true;
  }
  const Mp3Quality& q = kMp3Qualities[static_cast<size_t>(quality)];
  out->nominalBitRate = q.nominalKbps;
  out->constantBitRate = q.constantKbps;
  out->rate = rate;
  out->bits = 16;
  // A mono quality reports one channel whatever the input has; the others pass the input's count
  // on, held within 0 to 2.
  out->channels = static_cast<uint16_t>(q.mono ? 1 : std::clamp(channels, 0, 2));
  out->jointStereo = q.jointStereo ? 1 : 0;
  return true;
}

lame_global_flags* OpenMp3Encoder(int channels, uint32_t rate, int quality) {
  AudioExportParams format{};
  GetMp3QualityParams(quality, rate, channels, &format);
  const bool known = IsKnownQuality(quality);
  // An unknown quality leaves the format zeroed, so it becomes mono with a variable rate. For two
  // channels, quality 1 gives joint stereo at a constant 90 and quality 3 plain stereo at a
  // variable rate.
  const MPEG_mode mode = format.channels < 2 ? MONO : format.jointStereo ? JOINT_STEREO : STEREO;
  const bool variable = format.constantBitRate == 0;
  lame_global_flags* encoder = lame_init();
  if (!encoder) return nullptr;
  // The caller's channel count goes in as it is: for a mono quality LAME
  // mixes the input down itself.
  const char* failed = nullptr;
  // The first refusal ends this chain but not the set-up: the remaining calls still run, and the
  // encoder is released after lame_init_params. An output rate of 0 leaves that choice to LAME.
  if (lame_set_num_channels(encoder, channels) < 0)
    failed = "set_num_channels err\n";
  else if (lame_set_out_samplerate(encoder, 0) < 0)
    failed = "set_out_samplerate err\n";
  else if (lame_set_in_samplerate(encoder, static_cast<int>(std::min<uint32_t>(rate, INT32_MAX))) < 0)
    failed = "set_in_samplerate err\n";
  else if (format.constantBitRate != 0 && lame_set_brate(encoder, format.constantBitRate) < 0)
    failed = "set_brate err\n";
  else if (known && kMp3Qualities[static_cast<size_t>(quality)].preset != 0)
    lame_set_preset(encoder, kMp3Qualities[static_cast<size_t>(quality)].preset);
  if (failed) std::fputs(failed, stderr);

  // Set after the preset, so that the table's value is the one that stands.
  const int lameQuality = known ? kMp3Qualities[static_cast<size_t>(quality)].lameQuality : kFallbackLameQuality;
  const char* refused = nullptr;
  if (lame_set_quality(encoder, lameQuality) < 0)
    refused = "set_quality err\n";
  else if (lame_set_mode(encoder, mode) < 0)
    refused = "set_mode err\n";
  else if (lame_set_VBR(encoder, variable ? vbr_default : vbr_off) < 0)
    refused = "set_VBR err\n";
  else if (lame_set_bWriteVbrTag(encoder, variable ? 1 : 0) < 0)
    refused = "set_bWriteVbrTag err\n";
  if (refused) {
    std::fputs(refused, stderr);
    lame_close(encoder);
    return nullptr;
  }
  if (lame_init_params(encoder) < 0) {
    ReportAlert("Not handled parameter in MP3 encoding.");
    lame_close(encoder);
    return nullptr;
  }
  if (failed) {
    lame_close(encoder);
    return nullptr;
  }
  return encoder;
}

bool BeginMp3File(const AudioFileSetup* setup, int32_t tagEncoding) {
  // Releases the encoder of an abandoned file before its pointer is replaced.
  CloseMp3Encoder();
  gMp3.dataStart = 0;
  gMp3.bytesOut = 0;
  try {
    gMp3.output.assign(kOutputBufferBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  gMp3.encoder = OpenMp3Encoder(setup->channelsMinusOne + 1, AudioRateHz(setup->rate), setup->encoderQuality);
  if (!gMp3.encoder) return false;
  if (tagEncoding >= 0 && setup->document) {
    const int64_t before = AudioWritePosition();
    WriteID3v2Tag(setup->document, tagEncoding, gMp3LyricsStaff, Mp3TagSyncLyrics != 0, Mp3TagRawLyrics != 0);
    gMp3.bytesOut += std::max<int64_t>(AudioWritePosition() - before, 0);
  }
  // Taken after the tag, because FlushMp3Encoder returns to this position; without a tag it is
  // where the file began.
  gMp3.dataStart = AudioWritePosition();
  return true;
}

// Cuts the input into chunks of 4608 bytes: 10000 bytes become 4608, 4608 and 784, the last being
// 392 samples or 196 stereo frames. Zero bytes succeed without touching the encoder.
bool WriteMp3Samples(const uint8_t* samples, int32_t bytes, int64_t position) {
  if (!gMp3.encoder || bytes < 0 || (bytes > 0 && !samples)) return false;
  const int channels = lame_get_num_channels(gMp3.encoder);
  // A chunk is copied into a block of whole 16-bit samples.
  std::array<int16_t, kChunkBytes / 2> block{};
  int chunk = 0;
  for (int32_t done = 0; done < bytes; done += kChunkBytes, ++chunk) {
    const int32_t n = std::min(kChunkBytes, bytes - done);
    std::memcpy(block.data(), samples + done, static_cast<size_t>(n));
    const int count = n / 2;
    int produced = 0;
    if (channels == 1)
      produced = lame_encode_buffer(gMp3.encoder, block.data(), block.data(), count, gMp3.output.data(), 0);
    else
      produced = lame_encode_buffer_interleaved(gMp3.encoder, block.data(), count / std::max(channels, 1),
                                                gMp3.output.data(), 0);
    if (produced < 0) return false;
    if (!WriteEncoded(gMp3.output.data(), produced)) {
      ReportAlert("Couldn't write ! Disc probably full.");
      return false;
    }
    // Asked on chunks 0, 16, 32 and so on of each call, so even a short block can be cancelled. A
    // cancel returns false like a failed write, but without an alert.
    if (chunk % kProgressEveryChunks == 0 && ProgressCancelled(position)) return false;
  }
  return true;
}

bool FlushMp3Encoder(lame_global_flags* encoder) {
  if (!encoder) return false;
  std::vector<uint8_t> block(kFlushBufferBytes);
  bool ok = true;
  const int flushed = lame_encode_flush(encoder, block.data(), static_cast<int>(block.size()));
  if (flushed > 0 && !WriteEncoded(block.data(), flushed)) {
    ReportAlert("Couldn't write trailing blocks! Disc probably full.");
    ok = false;
  }
  // Variable rates: the information frame LAME kept room for at the start
  // of the data now gets its counts and table.
  const size_t tag = lame_get_lametag_frame(encoder, block.data(), block.size());
  if (ok && tag > 0 && tag <= block.size()) {
    const int64_t end = AudioWritePosition();
    // Overwrites bytes already counted, so bytesOut stays as it is. Moving back to the end matters
    // because the ID3v1 tag is written next.
    ok = MoveAudioWritePosition(gMp3.dataStart) && WriteBytes(block.data(), static_cast<int32_t>(tag)) &&
         MoveAudioWritePosition(end);
  }
  return ok;
}

bool EndMp3File(const AudioFileSetup* setup, int32_t tagEncoding) {
  if (!gMp3.encoder) return false;
  bool ok = FlushMp3Encoder(gMp3.encoder);
  // Must follow the flush, since an ID3v1 tag is looked for in the last bytes of a file.
  if (setup->document && tagEncoding >= 0) WriteID3v1Tag(setup->document);
  CloseMp3Encoder();
  return ok;
}

void CloseMp3Encoder() {
  if (gMp3.encoder) lame_close(gMp3.encoder);
  gMp3.encoder = nullptr;
  gMp3.output.clear();
  gMp3.output.shrink_to_fit();
}
