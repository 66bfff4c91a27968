// One evaluation of a trained filter: its decision filter's inputs are
// reset, fed with the features of the filter input and scored.
#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

void EvaluateOCRFilter(OCRFilter* filter, const FilterInput& input) {
  if (!filter || !filter->dfilter) return;
  DFilter* dfilter = filter->dfilter.get();
  const std::vector<float> inputs = FilterFeatureInputs(*filter, input);
  if (inputs.empty()) {
    // A malformed input leaves no scores rather than the scores of a blank.
    dfilter->scores.clear();
    return;
  }
  ResetDFilterInputs(dfilter);
  for (size_t i = 0; i < inputs.size(); ++i) SetDFilterInput(dfilter, static_cast<int32_t>(i), inputs[i]);
  EvaluateDFilter(dfilter);
}
