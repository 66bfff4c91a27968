/*
 * Encodes 16-bit little-endian PCM from a temporary file into one Ogg Vorbis stream written
 * through WriteBytes. WriteOggFile rewinds the file, runs EncodeOggVorbis and disposes of the file
 * whatever the result. The encoder writes the three header packets first, then loops: ReadPcmBlock
 * fills a byte buffer, the samples become floats for libvorbis, and finished packets pass through
 * libogg to WritePages. An empty read marks the end of the stream, and the loop stops once the
 * page carrying that mark is written or the user cancels.
 */
#include "audio/export/ogg_file_writer.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "toolbox/core/progress.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "engine/files/byte_stream.h"
#include "toolbox/core/log.h"

namespace {

// Indexed by quality 0 to 4, in kbit/s: quality 2 gives 128, which reaches libvorbis as 128000
// bit/s.
constexpr std::array<uint16_t, 5> kOggNominalKbps{48, 96, 128, 192, 320};
// Floor for a rejected quality, whose nominal rate stays 0: the encoder then runs at 48000 bit/s.
constexpr uint16_t kLowestKbps = 48;
constexpr int kOggSerial = 111;
// Room for a whole block and a little more.
constexpr size_t kSampleBufferBytes = 65580;
constexpr int kProgressEveryReads = 4;

// Counts every read of the run, never reset.
long gPcmReads = 0;

bool WritePage(const ogg_page& page) {
  if (!WriteBytes(page.header, static_cast<int32_t>(page.header_len)) ||
      !WriteBytes(page.body, static_cast<int32_t>(page.body_len)))
    return false;
  return true;
}

// The libvorbis and libogg state of one encoding, cleared on every exit.
struct VorbisEncoding {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Set once dsp, block and stream are initialised. While it is false, as after a refused set-up,
  // the destructor leaves those three alone.
  bool analysing = false;

  VorbisEncoding() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisEncoding() {
    if (analysing) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    // The constructor initialised these two, so they are cleared on every path; info goes last
    // because dsp refers to it.
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  // libvorbis links these structs by address, dsp to info and block to dsp, so a copy would still
  // point into the first object.
  VorbisEncoding(const VorbisEncoding&) = delete;
  VorbisEncoding& operator=(const VorbisEncoding&) = delete;
};

void AddComment(vorbis_comment* comment, const char* key, const char* value, bool evenEmpty) {
  if (!value) value = "";
  if (value[0] || evenEmpty) vorbis_comment_add_tag(comment, key, value);
}

// Writes every page the stream has ready, or every page when flushing;
// false on a failed write. Sets end once the end-of-stream page is out.
bool WritePages(ogg_stream_state* stream, bool flush, bool* end) {
  ogg_page page;
  // A plain pageout yields a page when enough data has gathered. Once the end-of-stream packet is
  // in, libogg gives out the rest by itself, so the last page needs no flush.
  while (!*end && (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) != 0) {
    if (!WritePage(page)) return false;
    if (ogg_page_eos(&page)) *end = true;
  }
  return true;
}

}  // namespace

bool GetOggQualityParams(int quality, uint32_t rate, int channels, AudioExportParams* out) {
  *out = AudioExportParams{};
  std::memcpy(out->version, "1.0", 4);
  if (quality < 0 || quality >= static_cast<int>(kOggNominalKbps.size())) {
    ReportAlert("Invalid OGG quality");
    return true;
  }
  out->nominalBitRate = kOggNominalKbps[static_cast<size_t>(quality)];
  out->constantBitRate = out->nominalBitRate;
  out->rate = rate;
  out->bits = 16;
  out->channels = static_cast<uint16_t>(std::clamp(channels, 0, 2));
  out->jointStereo = 0;
  return true;
}

bool ReadPcmBlock(int16_t pcmFile, uint8_t* buffer, int32_t* bytes) {
  *bytes = static_cast<int32_t>(ReadTempFile(buffer, 1, kPcmBlockBytes, pcmFile));
  // Due on the run's first read and then on each fourth, about every 256 KB; a cancel is noticed
  // only on those reads.
  const bool due = gPcmReads++ % kProgressEveryReads == 0;
  const int64_t done = GetTempFilePosition(pcmFile);
  return !due || OggEncodeProgress(static_cast<long>(done), done);
}

bool OggEncodeProgress(long value, int64_t done) {
  char text[48];
  // 1536 bytes show as 1.5: 1536 / 1024 is 1, and the remaining 512 / 100 is 5.
  std::snprintf(text, sizeof text, "%ld.%ld", value / 1024, (value % 1024) / 100);
  SetProgressText(text, nullptr);
  return !ProgressCancelled(done);
}

bool EncodeOggVorbis(int16_t pcmFile, int channels, uint32_t rate, int quality, const char* encoder,
                     const char* title, const char* artist, const char* description) {
  // Every channel the encoder is told of gets samples: one or two.
  channels = std::clamp(channels, 1, 2);
  std::vector<uint8_t> samples;
  try {
    samples.assign(kSampleBufferBytes, 0);
  } catch (const std::bad_alloc&) {
    ReportAlert("NewPtr: plus de place memoire");
    return false;
  }
  AudioExportParams format{};
  GetOggQualityParams(quality, rate, channels, &format);
  const long nominal = std::max(format.nominalBitRate, kLowestKbps) * 1000L;

  VorbisEncoding v;
  // The two -1 leave the maximum and minimum rates unset, so libvorbis steers by the nominal
  // average alone.
  if (vorbis_encode_init(&v.info, channels, static_cast<long>(rate), -1, nominal, -1) != 0) return false;
  AddComment(&v.comment, "ENCODER", encoder, true);
  AddComment(&v.comment, "TITLE", title, false);
  AddComment(&v.comment, "ARTIST", artist, false);
  AddComment(&v.comment, "DESCRIPTION", description, false);
  if (vorbis_analysis_init(&v.dsp, &v.info) != 0) return false;
  vorbis_block_init(&v.dsp, &v.block);
  ogg_stream_init(&v.stream, kOggSerial);
  v.analysing = true;

  ogg_packet identification;
  ogg_packet comments;
  ogg_packet codebooks;
  vorbis_analysis_headerout(&v.dsp, &v.comment, &identification, &comments, &codebooks);
  ogg_stream_packetin(&v.stream, &identification);
  ogg_stream_packetin(&v.stream, &comments);
  ogg_stream_packetin(&v.stream, &codebooks);
  bool end = false;
  // The flush closes the header pages here, because Vorbis wants its audio to begin on a fresh
  // page.
  if (!WritePages(&v.stream, true, &end)) return false;

  bool cancelled = false;
  while (!end && !cancelled) {
    int32_t n = 0;
    cancelled = !ReadPcmBlock(pcmFile, samples.data(), &n);
    const auto* pcm = reinterpret_cast<const uint8_t*>(samples.data());
    auto sample = [pcm](int32_t i) {
      // The bytes 00 40 make 16384, which becomes 0.5; the full range maps from -1.0 to just under
      // 1.0.
      return static_cast<float>(static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8)) / 32768.0f;
    };
    if (channels == 2) {
      // A full block of 65536 bytes is 16384 stereo frames of four bytes, exactly the room asked
      // of libvorbis; in mono it is 32768 frames.
      const int32_t frames = n / 4;
      float** buffer = vorbis_analysis_buffer(&v.dsp, 16384);
      for (int32_t i = 0; i < frames; ++i) {
        buffer[0][i] = sample(2 * i);
        buffer[1][i] = sample(2 * i + 1);
      }
      // Zero frames is how libvorbis learns that the input has ended, so the empty read must reach
      // this call rather than leave the loop early.
      vorbis_analysis_wrote(&v.dsp, frames);
    } else {
      const int32_t frames = n / 2;
      float** buffer = vorbis_analysis_buffer(&v.dsp, 32768);
      for (int32_t i = 0; i < frames; ++i) buffer[0][i] = sample(i);
      vorbis_analysis_wrote(&v.dsp, frames);
    }
    while (vorbis_analysis_blockout(&v.dsp, &v.block) == 1) {
      vorbis_analysis(&v.block, nullptr);
      vorbis_bitrate_addblock(&v.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&v.dsp, &packet)) {
        ogg_stream_packetin(&v.stream, &packet);
        if (!WritePages(&v.stream, false, &end)) return false;
      }
    }
  }
  return !cancelled;
}

bool WriteOggFile(const AudioFileSetup* setup, int16_t pcmFile) {
  // The render has just written the file, so its position has to go back to the start before the
  // first read.
  SeekTempFile(pcmFile, 0);
  const MusicDocument* document = setup->document;
  const bool ok = EncodeOggVorbis(pcmFile, setup->channelsMinusOne + 1, AudioRateHz(setup->rate),
                                  setup->encoderQuality, EncoderSoftwareText().c_str(),
                                  DocumentExportText(document, kDocumentTitleText),
                                  DocumentExportText(document, kDocumentComposerText),
                                  DocumentExportText(document, kDocumentRemarksText));
  TempDispose(pcmFile);
  return ok;
}
