#include "recognition/parts/singing_services.h"

#include <cstdint>

#include "recognition/parts/part_instruments.h"

RecognitionSingingServices gRecognitionSingingServices = {};

const char* RecognisedLanguageName(int32_t language) {
  if (gRecognitionSingingServices.SingLanguageName) {
    if (language < INT16_MIN || language > INT16_MAX) return "";
    return gRecognitionSingingServices.SingLanguageName(static_cast<int16_t>(language));
  }
  return language == kDefaultSingLanguage ? "English" : "";
}
