/*
 * Computes phase steps from two lookup tables, one for whole semitones and one for fractions of a
 * semitone. BuildPitchTables must succeed before PitchStep returns anything but 0. Only the
 * semitone table depends on the tuning and lives on the heap; a new tuning refills the same block,
 * while FreePitchTables invalidates pointers handed out by PitchStepTable. Steps also depend on
 * the live output rate and quality, so a change of either calls for new ones.
 */
#include "audio/playback/synth/pitch_tables.h"

#include <algorithm>
#include <cmath>

#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/output_format.h"
#include "toolbox/core/memory.h"

namespace {

int32_t* gStepTable = nullptr;
int32_t gStepTableTuning = 0;
float gFineTable[kPitchTableSize];

void BuildFineTable() {
  // Every hundredth of a semitone lands on an entry; those between are
  // interpolated.
  int previous = 0;
  // 100 cents spread over 256 entries: cents 1 and 2 land on 2 and 5, and entries 3 and 4 are
  // interpolated between them.
  for (int c = 0; c <= 100; ++c) {
    const int at = c * 256 / 100;
    gFineTable[at] = static_cast<float>(std::pow(2.0, c / 1200.0));
    for (int i = previous + 1; i < at; ++i)
      gFineTable[i] = gFineTable[previous] +
                      (gFineTable[at] - gFineTable[previous]) * static_cast<float>(i - previous) / (at - previous);
    previous = at;
  }
}

}  // namespace

bool BuildPitchTables(int32_t tuning) {
  if (gStepTable && gStepTableTuning == tuning) return true;
  if (!gStepTable) {
    gStepTable = reinterpret_cast<int32_t*>(NewPtr(kPitchTableSize * sizeof(int32_t)));
    if (!gStepTable) {
      gMemErr = memFullErr;
      return false;
    }
  }
  double base[12];
  for (int i = 0; i < 12; ++i) base[i] = std::pow(2.0, i / 12.0) * 65536.0 * tuning / 4400.0;
  for (int k = 0; k <= 128; ++k) gStepTable[128 + k] = static_cast<int32_t>(base[k % 12] * std::ldexp(1.0, k / 12));
  // Downward from index 127, one semitone below the root: k = 0 takes base[11] / 2, about 61858 at
  // tuning 4400, where the root itself is 65536.
  for (int k = 0; k <= 127; ++k)
    gStepTable[127 - k] = static_cast<int32_t>(base[11 - k % 12] / std::ldexp(1.0, k / 12 + 1));
  gStepTableTuning = tuning;
  BuildFineTable();
  return true;
}

void FreePitchTables() {
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&gStepTable));
  gStepTableTuning = 0;
}

const int32_t* PitchStepTable() { return gStepTable; }
const float* FineTuneTable() { return gFineTable; }

int32_t PitchStep(uint32_t sampleRate, int32_t semitones, int32_t fraction) {
  const DigitalOutputConfig& out = LiveOutputConfig();
  const auto source = static_cast<float>(OutputRateHz(sampleRate));
  const auto output = static_cast<float>(OutputRateHz(out.rate));
  if (!gStepTable || output <= 0.0f) return 0;
  float base = static_cast<float>(gStepTable[std::clamp(semitones + 128, 0, kPitchTableSize - 1)]);
  // A negative fraction clamps to entry 0, whose ratio is 1, so lowering the pitch takes a lower
  // semitone plus a positive fraction.
  if (fraction != 0) base *= gFineTable[std::clamp(fraction, 0, kPitchTableSize - 1)];
  const float step = base * source / output;
  // A rate far above the output's is no phase step a voice could take.
  if (!(step < 2147483520.0f)) return 0;
  // A 22050 Hz sample at its root, with tuning 4400 and 44100 Hz output, gives 32768, halved to
  // 16384 from quality 2 up.
  int32_t result = static_cast<int32_t>(step) & ~3;
  if (out.quality >= 2) result >>= 1;
  return result;
}
