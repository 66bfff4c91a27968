// What the recognition asks of the singing voice, which sits above it: the
// name of a singing language. The application fills the table at start;
// left empty, the default language alone has a name ("English").
#pragma once

#include <cstdint>

// Table: call up to the singing voice, which calls down into this one.
struct RecognitionSingingServices {
  // The language's name in the interface language, "" for no language.
  const char* (*SingLanguageName)(int16_t number);
};
extern RecognitionSingingServices gRecognitionSingingServices;

// The name of a singing language, "" when unknown.
const char* RecognisedLanguageName(int32_t language);
