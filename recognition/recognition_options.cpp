#include "recognition/recognition_options.h"

PrmCalcul prmBatchProcess = {};
PrmCalcul prmDefaultDoc = {};

void SetDefaultRecognitionOptions(PrmCalcul* options) {
  for (const RecognitionSwitch& entry : kRecognitionSwitches)
    options->*entry.field = entry.defaultValue;
  options->matchLevel = kDefaultMatchLevel;
  options->highDefinition = kDefaultHighDefinition;
}
