#include "audio/playback/synth/lfo.h"

int16_t StepLFO(LFORecord* lfo) {
  if (lfo->currentDepth == 0) {
    lfo->output = 0;
    return 0;
  }
  // A triangle between -65535 and 65535 that reflects at either end.
  if (lfo->rising) {
    lfo->phase += lfo->rate;
    if (lfo->phase > 65535) {
      lfo->phase = 131072 - lfo->phase;
      lfo->rising = 0;
    }
  } else {
    lfo->phase -= lfo->rate;
    if (lfo->phase < -65535) {
      lfo->phase = -131072 - lfo->phase;
      lfo->rising = 1;
    }
  }
  // A rate above a whole swing would leave the phase outside its range.
  if (lfo->phase > 65536) lfo->phase = 65536;
  if (lfo->phase < -65536) lfo->phase = -65536;
  lfo->output = static_cast<int16_t>(lfo->currentDepth * lfo->phase >> 16);
  return lfo->output;
}
