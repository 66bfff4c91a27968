// Evaluation of a trained filter on a rendered glyph: the glyph bitmap is
// cropped to its ink, fitted into the filter window and resampled (the
// filter input), turned into the feature inputs its decision filter
// expects, and scored by one of the six classifiers. The trained data was
// made against exactly these inputs, so every constant here is part of the
// contract with the filter files.
//
// Pixels are 8-bit grey, 0 black and 255 white, unless a function says
// otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_files.h"

struct FilterInput {
  // The ink box in the inverted bitmap, after the aspect adjustment.
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  int16_t width = 0, height = 0;  // the window, W x H
  std::vector<uint8_t> pixels;    // W x H, rows from the top
  // Mixte glyph attributes: font, face, accent, punctuation, ascent,
  // descent; identification knows none of the four flags.
  int8_t attributes[6] = {0, 0, -1, -1, -1, -1};
};

// Input preparation. `pixels` is the glyph bitmap (ink dark is 255: it is
// inverted on copy); false when no pixel of the copy is below 230, and for
// bad sizes: a bitmap side below 1, row bytes below the width, a window
// side below 2 or above 1024, or an ink box that the aspect widening would
// take out of 16 bits. `out` is only written on success.
bool PrepareFilterInput(int32_t scalingType, FilterInput* out, int32_t windowWidth, int32_t windowHeight,
                        int32_t bitmapWidth, int32_t bitmapHeight, int32_t rowBytes, const OCRFilter* filter,
                        const uint8_t* pixels);
// Maps the box (inclusive) of `pixels` (rows of rowLength bytes) onto a new
// W x H image: box means when shrinking by more than 2, cubic B-spline
// otherwise, with a contrast stretch when enlarging. Pixels outside the
// bitmap read as 255. Empty for the bad sizes above or a box inside out or
// beyond 16 bits.
std::vector<uint8_t> ResampleGlyph(const uint8_t* pixels, int32_t width, int32_t height, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t rowLength, int32_t windowWidth,
                                   int32_t windowHeight);

// The inputs the filter's decision filter reads, in input-number order,
// computed from the filter input by the decision filter's type (and the
// filter's ScalingType and NeuralFeed). Empty without a decision filter or
// when the pixels are not W x H.
std::vector<float> FilterFeatureInputs(const OCRFilter& filter, const FilterInput& input);
// Resets the decision filter's inputs, feeds FilterFeatureInputs through
// SetDFilterInput and evaluates it; the scores are in filter->dfilter->scores.
// A malformed input leaves the score table empty.
void EvaluateOCRFilter(OCRFilter* filter, const FilterInput& input);

// Zhang-Suen thinning with pruning (Bayesian features); rounds < 0 prunes
// until nothing changes. Values from 128 up are background in the result.
// Empty for a side below 1.
std::vector<uint8_t> ThinBitmap(const uint8_t* pixels, int32_t width, int32_t height, bool inverted,
                                bool pruneEndPoints, int32_t rounds);
// Hit-or-miss thinning and spur pruning (Mixte).
std::vector<uint8_t> ThinMixteBitmap(const uint8_t* pixels, int32_t width, int32_t height);

// The decision filter's input buffer, kept with the filter between runs.
void ResetDFilterInputs(DFilter* filter);
// Stores one input by the classifier's rule; a number outside the buffer is
// ignored.
void SetDFilterInput(DFilter* filter, int32_t input, float value);
// Runs the classifier into filter->scores: one row per output, sorted best
// first and normalised to sum 1 (left as they are when the best is 0).
const std::vector<FilterScore>& EvaluateDFilter(DFilter* filter);
