#include "platform/wave_output_table.h"

namespace {

bool AcceptsEveryFormat(uint32_t) { return true; }

const PlatformWaveOutputOps kHeadless = {AcceptsEveryFormat};
const PlatformWaveOutputOps* gWaveOutput = &kHeadless;

}  // namespace

const PlatformWaveOutputOps* PlatformWaveOutput() { return gWaveOutput; }

const PlatformWaveOutputOps* SetPlatformWaveOutput(const PlatformWaveOutputOps* ops) {
  const PlatformWaveOutputOps* previous = gWaveOutput;
  gWaveOutput = ops ? ops : &kHeadless;
  return previous;
}
