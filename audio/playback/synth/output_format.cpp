/*
 * Finds a wave format the device accepts, then gives up channels, quality and rate in turn until
 * the processor can afford enough voices. The functions share the live DigitalOutputConfig: the
 * chooser writes its wish there, the fallback search may overwrite it, and VoiceBudget reads it
 * back, so each step down needs a fresh budget. The device is asked again at the end because those
 * steps can leave a format it has not yet accepted.
 */
#include "audio/playback/synth/output_format.h"

#include <algorithm>

#include "audio/playback/output/wave_output.h"
#include "toolbox/core/toolbox_init.h"

namespace {

constexpr uint32_t kHzRateFlag = 0xF0000000;
constexpr int kFewestVoices = 8;
constexpr int kMostVoices = 64;

struct OutputFormat {
  uint32_t hz;
  int bits;
  bool stereo;
};
// The order is the preference: 16-bit formats all precede the 8-bit ones, so 11025 Hz 16-bit mono
// wins over 44100 Hz 8-bit stereo.
constexpr OutputFormat kFallbackFormats[kFallbackFormatCount] = {
    {44100, 16, true}, {44100, 16, false}, {22050, 16, true}, {22050, 16, false},
    {11025, 16, true}, {11025, 16, false}, {44100, 8, true},  {44100, 8, false},
    {22050, 8, true},  {22050, 8, false},  {11025, 8, true},  {11025, 8, false},
};

struct RateFlag {
  uint32_t hz;
  uint32_t flag;
};
constexpr RateFlag kRateFlags[] = {{11025, 0x800}, {22050, 0x1000}, {44100, 0x2000}, {48000, 0x40000},
                                   {96000, 0x80000}};

// Above 65535 the rate overflows the integer half of 16.16 and is kept as plain hertz under the
// flag: 96000 becomes 0xF0017700, 22050 becomes 0x56220000.
uint32_t RateFromHz(uint32_t hz) { return hz > 65535 ? kHzRateFlag | hz : hz << 16; }

void SetChannels(DigitalOutputConfig* c, bool stereo) {
  c->channelsMinusOne = stereo ? 1 : 0;
  c->speakerMask = SpeakerMaskOfLayout(stereo ? 1 : 0);
}

}  // namespace

uint32_t OutputRateHz(uint32_t rate) { return rate > kHzRateFlag ? rate & 0x0FFFFFFF : rate >> 16; }

uint32_t OutputFormatFlags(uint32_t rateHz, int bits, bool stereo) {
  uint32_t flags = bits == 16 ? 0x400 : 0x200;
  // A rate outside the table adds no bit; 44100 Hz 16-bit stereo gives 0x6400.
  for (const RateFlag& r : kRateFlags)
    if (r.hz == rateHz) flags |= r.flag;
  if (stereo) flags |= 0x4000;
  return flags;
}

void ProbeOutputFormats(bool accepted[kFallbackFormatCount]) {
  for (int i = 0; i < kFallbackFormatCount; ++i) {
    const OutputFormat& f = kFallbackFormats[i];
    accepted[i] = WaveDeviceSupports(OutputFormatFlags(f.hz, f.bits, f.stereo));
  }
}

bool EnsureSupportedFormat(DigitalOutputConfig* config, int bits, bool stereo) {
  if (WaveDeviceSupports(OutputFormatFlags(OutputRateHz(config->rate), bits, stereo))) return true;
  bool accepted[kFallbackFormatCount];
  ProbeOutputFormats(accepted);
  for (int i = 0; i < kFallbackFormatCount; ++i) {
    if (!accepted[i]) continue;
    const OutputFormat& f = kFallbackFormats[i];
    config->rate = RateFromHz(f.hz);
    config->bits = static_cast<int16_t>(f.bits);
    SetChannels(config, f.stereo);
    return true;
  }
  return false;
}

int VoiceBudget() {
  const DigitalOutputConfig& c = LiveOutputConfig();
  // Each division truncates: a speed of 2000 in stereo at 44100 Hz gives 125, 62, then 10, and
  // quality above 0 leaves 7.
  int n = gProcessorSpeed / 16 / (c.channelsMinusOne + 1);
  switch (OutputRateHz(c.rate)) {
    case 96000: n /= 16; break;
    case 44100: n /= 6; break;
    case 48000: n /= 8; break;
    case 22050: n /= 3; break;
    default: break;
  }
  if (c.quality > 0) n -= n / 3;
  return n;
}

bool ChooseSupportedOutputFormat(uint32_t rate) {
  DigitalOutputConfig& c = LiveOutputConfig();
  c.rate = rate;
  c.quality = 1;
  c.bits = 16;
  SetChannels(&c, true);
  c.leadTime = 400;
  if (!EnsureSupportedFormat(&c, c.bits, c.channelsMinusOne > 0)) return false;
  int n = VoiceBudget();
  // With that budget of 7, mono alone raises it to 14 and the later steps are skipped.
  if (c.channelsMinusOne > 0 && n < kFewestVoices) {
    SetChannels(&c, false);
    n = VoiceBudget();
  }
  if (n < kFewestVoices && c.quality > 0) {
    c.quality = 0;
    n = VoiceBudget();
  }
  if (n < kFewestVoices && OutputRateHz(c.rate) >= 44100) {
    c.rate = RateFromHz(22050);
    n = VoiceBudget();
  }
  // A rate just lowered to 22050 also meets this test, so one call can drop it twice.
  if (n < kFewestVoices && OutputRateHz(c.rate) == 22050) {
    c.rate = RateFromHz(11025);
    n = VoiceBudget();
  }
  if (!EnsureSupportedFormat(&c, c.bits, c.channelsMinusOne > 0)) return false;
  c.voices = static_cast<int16_t>(std::min(n, kMostVoices));
  return n >= kFewestVoices;
}
