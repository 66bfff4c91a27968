// The filter pairs of a sampled instrument: when the instrument opens, each
// playback sample is filtered once by each active pair (two cascaded
// second-order stages), and the results are kept in a filtered-sample file
// ("001C") that the next opening reads instead of filtering again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/score_instruments.h"

// One filter definition of the instrument's sample set.
struct SampleFilterDefinition {
  bool highPass;
  float mixPercent;
  float cutoffRatio;  // of the sample's root-key frequency
  float resonancePercent;
};

// The coefficients and delays of one stage.
struct SampleFilterStage {
  double mix;
  double b0, b1, b2, a1, a2;
  double x1, x2, y1, y2;
};

// The two stages for a sample of root frequency f0 at rate hz.
void SetupSampleFilters(const SampleFilterDefinition& first, const SampleFilterDefinition& second, double f0,
                        double hz, SampleFilterStage stages[2]);
// Filters count 16-bit values through both stages and rescales the result
// to the input's range; all zeros when the result is constant.
void FilterSampleData(SampleFilterStage stages[2], const int16_t* input, int16_t* output, size_t count);

// Reads the instrument's filtered-sample file into its two filtered banks,
// or filters every playback sample and writes the file; false only when the
// file can neither be read nor written.
bool WriteSampleTempFile(ScoreInstrument* instrument, int16_t soundId);
// Fills the slot's two filtered samples from its playback sample.
void ApplyInstrumentFilters(ScoreInstrument* instrument, int slot);
// Deletes the run's filtered-sample file of an instrument with samples of
// its own.
void DeleteInstrumentTempFile(ScoreInstrument* instrument);
// Deletes the sound's filtered-sample file of the loaded base when it is
// older than the bank file (a path) that holds the sound.
void DeleteStaleFilteredSamples(const char* bankFilePath, int16_t soundId);
// Where the instrument's filtered-sample file is (a layer path).
void FilteredSamplePath(ScoreInstrument* instrument, int16_t soundId, char* path, size_t capacity);
