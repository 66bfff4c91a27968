// The six classifiers of a decision filter. Each reads the input buffer kept
// in its record (filled by SetDFilterInput) and raises the scores of the
// outputs it recognises; `scores` has one row per output of the decision
// filter, indexed by output number, all 0 on entry. An output number that
// the table has no row for is skipped.
#pragma once

#include <vector>

#include "pdfcapture/identification/filter_files.h"

void EvaluateBayes(BayesianFilter* filter, std::vector<FilterScore>* scores);
void EvaluateNeural(NeuralFilter* filter, std::vector<FilterScore>* scores);
void EvaluateMeanSquare(MeanSquareFilter* filter, std::vector<FilterScore>* scores);
void EvaluateMeanPond(MeanPondFilter* filter, std::vector<FilterScore>* scores);
void EvaluateMovement(MovementFilter* filter, std::vector<FilterScore>* scores);
void EvaluateMixte(MixteFilter* filter, std::vector<FilterScore>* scores);
