// The plain keys of "Preferences.cfg": each names one field of the record
// and the form of its value. The keys that open blocks, the tool-bar list
// and the windows' keys are handled by the reader and writer themselves.
#pragma once

#include <cstddef>

#include "app/preferences/preferences.h"

enum class PreferenceValue {
  kBool,        // byte switch
  kShort,       // 16-bit
  kShortWide,   // written and read as a short, kept in a 32-bit field
  kLogLevel,    // a short from 0 to 2
  kColor,       // a long from 0 to 0xFFFFFF
  kText,        // quoted text into a buffer of size bytes
  kExportKind,  // quoted configuration name of an export kind, kept as the kind
};

struct PreferenceKey {
  const char* key;
  PreferenceValue value;
  size_t offset;
  size_t size;  // of a text buffer
};

// The entry of that key, null when the key is not a plain key.
const PreferenceKey* FindPreferenceKey(const char* key);
