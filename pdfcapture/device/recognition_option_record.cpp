/*
 * Both functions walk kRecognitionSwitches through its member pointers, so filling and testing
 * follow one table; matchLevel and highDefinition are not in it and are handled by name.
 */
#include "pdfcapture/device/recognition_option_record.h"

void SetDefaultRecognitionOptions(PrmCalcul* options) {
  for (const RecognitionSwitch& entry : kRecognitionSwitches) options->*entry.field = entry.defaultValue;
  options->matchLevel = kDefaultMatchLevel;
  options->highDefinition = kDefaultHighDefinition;
}

bool IsDefaultRecognitionOptions(const PrmCalcul* options) {
  for (const RecognitionSwitch& entry : kRecognitionSwitches)
    if (options->*entry.field != entry.defaultValue) return false;
  return options->matchLevel == kDefaultMatchLevel &&
         options->highDefinition == kDefaultHighDefinition;
}
