#include "audio/instruments/mpeg_audio_stream.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/files/byte_stream.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

namespace {

constexpr int32_t kFrequencies[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
// kbit/s by version, layer code (1 III, 2 II, 3 I) and index.
constexpr int16_t kBitRates[2][3][15] = {
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}},
    {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}},
};

// The longest frame: Layer II at 384 kbit/s and 32 kHz, 1729 bytes.
constexpr int32_t kFrameBufferSize = 4096;
// LAME's decoder gives at most one frame, 1152 samples per channel, a call.
constexpr int32_t kFrameSamples = 1152;
// Calls that drain the decoder after one frame was given to it.
constexpr int kDrainCalls = 4;

// The questions about a Layer II frame that cannot be decoded, by its
// sampling frequency: 44.1 kHz, 48 kHz, any other, and 32 kHz at a bit rate
// per channel the other two would take.
constexpr const char* kUndecodableFrameQuestions[4] = {
    "Impossible to process this frame (unknown bitrate#1). Skip ?",
    "Impossible to process this frame  (unknown bitrate#2). Skip ?",
    "Impossible to process this frame  (unknown bitrate#3). Skip ?",
    "Impossible to process this frame  (unknown sample rate). Skip ?",
};

void QuietDecoderReport(const char*, va_list) {}

// LAME's decoder shares tables between its instances and builds them again
// at every start: a start on one thread spoils a frame decoded on another.
// Its calls are made one at a time; each stream keeps its own state.
std::mutex gLameDecoderLock;

hip_t StartLameDecoder() {
  std::lock_guard<std::mutex> hold(gLameDecoderLock);
  hip_t hip = hip_decode_init();
  if (!hip) return nullptr;
  hip_set_errorf(hip, QuietDecoderReport);
  hip_set_debugf(hip, QuietDecoderReport);
  hip_set_msgf(hip, QuietDecoderReport);
  return hip;
}

void StopLameDecoder(hip_t hip) {
  std::lock_guard<std::mutex> hold(gLameDecoderLock);
  hip_decode_exit(hip);
}

int DecodeWithLame(hip_t hip, uint8_t* bytes, size_t count, short* left, short* right, mp3data_struct* data) {
  std::lock_guard<std::mutex> hold(gLameDecoderLock);
  return hip_decode1_headers(hip, bytes, count, left, right, data);
}

void ParseHeader(uint32_t window, Mp3FrameHeader* h) {
  h->version = static_cast<int32_t>(window >> 19 & 1);
  h->layer = static_cast<int32_t>(window >> 17 & 3);
  h->protection = static_cast<int32_t>(window >> 16 & 1);
  h->bitRateIndex = static_cast<int32_t>(window >> 12 & 15);
  h->frequencyIndex = static_cast<int32_t>(window >> 10 & 3);
  h->padding = static_cast<int32_t>(window >> 9 & 1);
  h->privateBit = static_cast<int32_t>(window >> 8 & 1);
  h->mode = static_cast<int32_t>(window >> 6 & 3);
  h->modeExtension = static_cast<int32_t>(window >> 4 & 3);
  h->copyright = static_cast<int32_t>(window >> 3 & 1);
  h->original = static_cast<int32_t>(window >> 2 & 1);
  h->emphasis = static_cast<int32_t>(window & 3);
}

// Sixteen one bits (an MPEG-1 Layer I header without CRC) are padding more
// often than a frame.
bool HeaderValid(const Mp3FrameHeader& h) {
  return h.layer != 0 && h.bitRateIndex != 15 && h.frequencyIndex != 3 &&
         !(h.version == 1 && h.layer == 3 && h.protection == 1);
}

}  // namespace

struct Mp3Decoder {
  void* source;
  Mp3InputRoutine input;
  void* sink;
  Mp3OutputRoutine output;
  hip_t hip;
  uint8_t window[4];
  bool skipReported;
  uint8_t frame[kFrameBufferSize];
  short left[kFrameSamples];
  short right[kFrameSamples];
  int16_t granule[kMp3GranuleSamples * 2];
};

int32_t Mp3Frequency(const Mp3FrameHeader& header) {
  if (header.frequencyIndex < 0 || header.frequencyIndex > 2) return 0;
  return kFrequencies[header.version & 1][header.frequencyIndex];
}

int32_t Mp3BitRate(const Mp3FrameHeader& header) {
  if (header.layer < 1 || header.layer > 3 || header.bitRateIndex < 0 || header.bitRateIndex > 14) return 0;
  return kBitRates[header.version & 1][header.layer - 1][header.bitRateIndex];
}

int32_t Mp3FrameLength(const Mp3FrameHeader& header) {
  const int32_t rate = Mp3BitRate(header);
  const int32_t frequency = Mp3Frequency(header);
  if (rate == 0 || frequency == 0) return 0;
  switch (header.layer) {
    case 1:  // Layer III: an MPEG-2 frame carries half the samples
      return (header.version == 1 ? 144000 : 72000) * rate / frequency + header.padding;
    case 2:
      return 144000 * rate / frequency + header.padding;
    default:
      return (12000 * rate / frequency + header.padding) * 4;
  }
}

const char* UndecodableFrameQuestion(const Mp3FrameHeader& header) {
  if (header.version == 1 && header.frequencyIndex == 0) return kUndecodableFrameQuestions[0];
  if (header.version == 1 && header.frequencyIndex == 1) return kUndecodableFrameQuestions[1];
  const int32_t perChannel = Mp3BitRate(header) / (header.mode == 3 ? 1 : 2);
  if (header.version == 1 && header.frequencyIndex == 2 && perChannel >= 32 && perChannel <= 192)
    return kUndecodableFrameQuestions[3];
  return kUndecodableFrameQuestions[2];
}

Mp3Decoder* OpenMp3Decoder(void* source, Mp3InputRoutine input, void* sink, Mp3OutputRoutine output) {
  auto* d = new (std::nothrow) Mp3Decoder{};
  if (!d) return nullptr;
  d->source = source;
  d->input = input;
  d->sink = sink;
  d->output = output;
  d->hip = StartLameDecoder();
  if (!d->hip) {
    delete d;
    return nullptr;
  }
  return d;
}

void CloseMp3Decoder(Mp3Decoder* decoder) {
  if (!decoder) return;
  if (decoder->hip) StopLameDecoder(decoder->hip);
  delete decoder;
}

int32_t SyncMp3Stream(Mp3Decoder* d, Mp3FrameHeader* header) {
  uint8_t* w = d->window;
  if (const int32_t end = d->input(d->source, w, 4)) return end;
  for (;;) {
    const uint32_t window = static_cast<uint32_t>(w[0]) << 24 | static_cast<uint32_t>(w[1]) << 16 |
                            static_cast<uint32_t>(w[2]) << 8 | w[3];
    if ((window >> 21) == 0x7FF) {
      ParseHeader(window, header);
      if (HeaderValid(*header)) return (window >> 20 & 1) ? 0 : kMp3Version25;
    }
    std::memmove(w, w + 1, 3);
    if (const int32_t end = d->input(d->source, w + 3, 1)) return end;
  }
}

namespace {

// Hands the decoded samples on a granule at a time; false when the output
// asked to stop.
bool DeliverGranules(Mp3Decoder* d, int32_t samples, int32_t channels) {
  for (int32_t from = 0; from < samples; from += kMp3GranuleSamples) {
    const int32_t n = std::min(kMp3GranuleSamples, samples - from);
    std::fill(std::begin(d->granule), std::end(d->granule), int16_t{0});
    for (int32_t i = 0; i < n; ++i) {
      d->granule[i * channels] = d->left[from + i];
      if (channels == 2) d->granule[i * 2 + 1] = d->right[from + i];
    }
    if (d->output(d->sink, d->granule, channels) != 0) return false;
  }
  return true;
}

enum FrameResult { kFrameDone, kFrameStop, kInputEnded };

// A frame that cannot be decoded gives no samples. The person at the
// screen is asked whether a Layer II frame is skipped or decoding stops; a
// job skips it, and the log tells once a stream.
FrameResult SkipUndecodableFrame(Mp3Decoder* d, const Mp3FrameHeader& header) {
  if (!d->skipReported) {
    LogPrintf(1, "MPEG audio: a frame that cannot be decoded is skipped\r");
    d->skipReported = true;
  }
  if (header.layer != 2 || !PersonCanBeAsked()) return kFrameDone;
  const char* question = UndecodableFrameQuestion(header);
  if (question == kUndecodableFrameQuestions[3]) AlertPrintf("sampling freq. not ok\n");
  return AskYesNoText(question) ? kFrameDone : kFrameStop;
}

// The damage of a frame LAME's decoder refused must not reach the frames
// after it: its state is started again.
FrameResult SkipRefusedFrame(Mp3Decoder* d, const Mp3FrameHeader& header) {
  StopLameDecoder(d->hip);
  d->hip = StartLameDecoder();
  if (!d->hip) return kFrameStop;
  return SkipUndecodableFrame(d, header);
}

FrameResult DecodeFrame(Mp3Decoder* d, const Mp3FrameHeader& header) {
  // Layer I is not decoded: the next search passes over its bytes.
  if (header.layer == 3) return kFrameDone;
  const int32_t length = Mp3FrameLength(header);
  // Free format has no length to frame it by.
  if (length <= 4 + (header.protection == 0 ? 2 : 0)) return SkipUndecodableFrame(d, header);
  std::memcpy(d->frame, d->window, 4);
  if (d->input(d->source, d->frame + 4, length - 4) != 0) return kInputEnded;
  if (!d->hip) return kFrameStop;
  mp3data_struct data{};
  int n = DecodeWithLame(d->hip, d->frame, static_cast<size_t>(length), d->left, d->right, &data);
  for (int call = 0; n != 0 && call < kDrainCalls; ++call) {
    if (n < 0 || n > kFrameSamples) return SkipRefusedFrame(d, header);
    const int32_t channels = data.stereo == 2 ? 2 : 1;
    if (!DeliverGranules(d, n, channels)) return kFrameStop;
    n = DecodeWithLame(d->hip, d->frame, 0, d->left, d->right, &data);
  }
  return kFrameDone;
}

}  // namespace

int32_t DecodeMp3Stream(Mp3Decoder* d, int32_t* frequency, bool* stereo) {
  Mp3FrameHeader header{};
  if (const int32_t found = SyncMp3Stream(d, &header)) {
    ReportError(found == kMp3Version25 ? "MPEG audio: MPEG 2.5 streams are not decoded\n"
                                       : "MPEG audio: no frame header found\n");
    return -1;
  }
  Mp3FrameHeader last = header;
  for (;;) {
    last = header;
    const FrameResult result = DecodeFrame(d, header);
    if (result == kFrameStop) return -1;
    if (result == kInputEnded || SyncMp3Stream(d, &header) != 0) break;
  }
  if (frequency) *frequency = Mp3Frequency(last);
  if (stereo) *stereo = last.mode != 3;
  return 0;
}

int32_t ReadMemoryMp3Input(void* source, uint8_t* buffer, int32_t count) {
  auto* m = static_cast<Mp3MemoryInput*>(source);
  if (count < 0 || static_cast<size_t>(count) > m->left) return kMp3MemoryEnd;
  if (count > 0) std::memcpy(buffer, m->data, static_cast<size_t>(count));
  m->data += count;
  m->left -= static_cast<size_t>(count);
  return 0;
}

int32_t AppendDecodedPcm(void* sink, const int16_t* pcm, int32_t channels) {
  Handle h = static_cast<Handle>(sink);
  const Size bytes = kMp3GranuleSamples * (channels == 2 ? 2 : 1) * static_cast<Size>(sizeof(int16_t));
  const Size old = GetHandleSize(h);
  if (!MemoryBudgetHolds(static_cast<size_t>(old + bytes))) return 1;
  SetHandleSize(h, old + bytes);
  if (MemError() != 0 || GetHandleSize(h) != old + bytes) return 1;
  std::memcpy(*h + old, pcm, static_cast<size_t>(bytes));
  return 0;
}
