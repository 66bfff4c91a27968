// The ALSA device: a period per device buffer, blocking writes, an
// under-run reported as a late buffer after the device is prepared again.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wave_output_table.h"

namespace {

struct AlsaDevice {
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t periodFrames = 0;
  snd_pcm_uframes_t bufferFrames = 0;
  int frameBytes = 0;
  int queued = 0;  // buffers written and not yet reported played
};
AlsaDevice gAlsa;
// Plain storage, set before this file's constructors may have run.
char gAlsaName[256] = "default";

void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t FormatOf(int bits) {
  switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

// The WAVE speaker bits in order, as ALSA's channel positions.
constexpr unsigned kPositions[] = {SND_CHMAP_FL,  SND_CHMAP_FR,  SND_CHMAP_FC,  SND_CHMAP_LFE, SND_CHMAP_RL,
                                   SND_CHMAP_RR,  SND_CHMAP_FLC, SND_CHMAP_FRC, SND_CHMAP_RC,  SND_CHMAP_SL,
                                   SND_CHMAP_SR,  SND_CHMAP_TC,  SND_CHMAP_TFL, SND_CHMAP_TFC, SND_CHMAP_TFR,
                                   SND_CHMAP_TRL, SND_CHMAP_TRC, SND_CHMAP_TRR};

// A device that cannot take the map keeps its own order.
void SetChannelMap(snd_pcm_t* pcm, int channels, uint32_t mask) {
  if (channels < 1 || channels > 18) return;
  // ALSA's map is the channel count followed by one position a channel;
  // words of that type keep it aligned as the library reads it.
  unsigned int words[1 + 18];
  words[0] = static_cast<unsigned>(channels);
  int channel = 0;
  for (int bit = 0; bit < 18 && channel < channels; ++bit)
    if (mask >> bit & 1) words[1 + channel++] = kPositions[bit];
  if (channel != channels) return;
  snd_pcm_set_chmap(pcm, reinterpret_cast<snd_pcm_chmap_t*>(words));
}

int Configure(snd_pcm_t* pcm, const PlatformWaveFormat& f, snd_pcm_uframes_t period, int count) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int r = snd_pcm_hw_params_any(pcm, hw);
  if (r >= 0) r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (r >= 0) r = snd_pcm_hw_params_set_format(pcm, hw, FormatOf(f.bits));
  if (r >= 0) r = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(f.channels));
  if (r >= 0) r = snd_pcm_hw_params_set_rate(pcm, hw, f.rate, 0);
  if (r < 0) return r;
  int dir = 0;
  snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(count);
  snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  if ((r = snd_pcm_hw_params(pcm, hw)) < 0) return r;
  snd_pcm_hw_params_get_period_size(hw, &gAlsa.periodFrames, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &gAlsa.bufferFrames);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) >= 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, gAlsa.periodFrames);
    snd_pcm_sw_params(pcm, sw);
  }
  SetChannelMap(pcm, f.channels, f.speakerMask);
  return 0;
}

int AlsaOpen(int index, const PlatformWaveFormat* format, int32_t bufferBytes, int bufferCount) {
  if (gAlsa.pcm) return -EBUSY;
  if (FormatOf(format->bits) == SND_PCM_FORMAT_UNKNOWN || format->channels < 1) return -EINVAL;
  char name[300];
  if (index >= 0)
    std::snprintf(name, sizeof name, "plughw:%d", index);
  else
    std::snprintf(name, sizeof name, "%s", gAlsaName);
  snd_lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  int r = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
  if (r < 0) return r;
  gAlsa = AlsaDevice{};
  gAlsa.frameBytes = format->channels * (format->bits / 8);
  const auto period = static_cast<snd_pcm_uframes_t>(bufferBytes / gAlsa.frameBytes);
  if ((r = Configure(pcm, *format, period, bufferCount > 0 ? bufferCount : 2)) < 0) {
    snd_pcm_close(pcm);
    gAlsa = AlsaDevice{};
    return r;
  }
  gAlsa.pcm = pcm;
  return 0;
}

int AlsaWrite(const uint8_t* data, int32_t bytes) {
  if (!gAlsa.pcm) return -EBADF;
  bool late = false;
  auto frames = static_cast<snd_pcm_uframes_t>(bytes / gAlsa.frameBytes);
  while (frames > 0) {
    const snd_pcm_sframes_t n = snd_pcm_writei(gAlsa.pcm, data, frames);
    if (n == -EPIPE) {
      late = true;
      if (const int r = snd_pcm_prepare(gAlsa.pcm); r < 0) return r;
      continue;
    }
    if (n == -EAGAIN || n == -EINTR) continue;
    if (n < 0) {
      if (const int r = snd_pcm_recover(gAlsa.pcm, static_cast<int>(n), 1); r < 0) return r;
      late = true;
      continue;
    }
    data += n * gAlsa.frameBytes;
    frames -= static_cast<snd_pcm_uframes_t>(n);
  }
  ++gAlsa.queued;
  return late ? kPlatformWaveLate : 0;
}

// Buffers still in the device: what it holds, in whole periods rounded up.
int InDevice(snd_pcm_sframes_t avail) {
  if (avail < 0) return 0;
  const auto held = gAlsa.bufferFrames > static_cast<snd_pcm_uframes_t>(avail)
                        ? gAlsa.bufferFrames - static_cast<snd_pcm_uframes_t>(avail)
                        : 0;
  return gAlsa.periodFrames ? static_cast<int>((held + gAlsa.periodFrames - 1) / gAlsa.periodFrames) : 0;
}

int AlsaWaitDone(uint32_t timeoutMs) {
  if (!gAlsa.pcm) return -EBADF;
  if (gAlsa.queued == 0) return kPlatformWaveNotYet;
  for (int pass = 0; pass < 2; ++pass) {
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(gAlsa.pcm);
    if (avail == -EPIPE) {
      // Ran dry: everything queued has played, late.
      if (const int r = snd_pcm_prepare(gAlsa.pcm); r < 0) return r;
      --gAlsa.queued;
      return kPlatformWaveLate;
    }
    if (avail < 0) return static_cast<int>(avail);
    if (gAlsa.queued > InDevice(avail)) {
      --gAlsa.queued;
      return 0;
    }
    // A device that holds fewer than its periods has not started yet: it
    // plays nothing until more comes, so the oldest buffer counts as done.
    if (snd_pcm_state(gAlsa.pcm) == SND_PCM_STATE_PREPARED) {
      --gAlsa.queued;
      return 0;
    }
    if (pass == 0) snd_pcm_wait(gAlsa.pcm, static_cast<int>(timeoutMs));
  }
  return kPlatformWaveNotYet;
}

int AlsaReset() {
  if (!gAlsa.pcm) return -EBADF;
  gAlsa.queued = 0;
  int r = snd_pcm_drop(gAlsa.pcm);
  if (r >= 0) r = snd_pcm_prepare(gAlsa.pcm);
  return r < 0 ? r : 0;
}

int AlsaClose() {
  if (!gAlsa.pcm) return -EBADF;
  snd_pcm_drop(gAlsa.pcm);
  const int r = snd_pcm_close(gAlsa.pcm);
  gAlsa = AlsaDevice{};
  return r < 0 ? r : 0;
}

bool AcceptsEveryFormat(uint32_t) { return true; }  // the plug layer converts

int CardCount() {
  int count = 0;
  for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) ++count;
  return count;
}

bool AlsaName(int index, char* name, size_t size) {
  if (size) name[0] = 0;
  if (index == -1) {
    std::snprintf(name, size, "%s", gAlsaName);
    return true;
  }
  char* text = nullptr;
  if (index < 0 || snd_card_get_name(index, &text) < 0 || !text) return false;
  std::snprintf(name, size, "%s", text);
  std::free(text);
  return true;
}

void AlsaErrorText(int code, char* text, size_t size) { std::snprintf(text, size, "%s", snd_strerror(code)); }

const PlatformWaveOutputOps kAlsa = {"alsa", AcceptsEveryFormat, CardCount, AlsaName, AlsaOpen,
                                     AlsaWrite, AlsaWaitDone, AlsaReset, AlsaClose, AlsaErrorText};

}  // namespace

const PlatformWaveOutputOps* AlsaWaveOutput() { return &kAlsa; }

void SetAlsaWaveDevice(const char* name) {
  std::snprintf(gAlsaName, sizeof gAlsaName, "%s", name && name[0] ? name : "default");
}

bool AlsaHasSoundCard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}
