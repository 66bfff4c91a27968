#include "audio/voice/voice_data_text.h"

#include <cstring>

#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/unicode_text.h"

Handle ReadVoiceDataText(FILE* file) {
  int32_t length = 0;
  Ptr text = ReadTextFileUnicode(file, kTextUtf8, &length);
  if (!text) return nullptr;
  if (length < 0) length = 0;
  // The reader stops at the text's end, not at a zero inside it.
  const void* end = std::memchr(text, 0, static_cast<size_t>(length));
  if (end) length = static_cast<int32_t>(static_cast<const char*>(end) - text);
  Handle h = NewHandle(length);
  if (h && length > 0) std::memcpy(*h, text, static_cast<size_t>(length));
  DisposeTempPtr(text);
  return h;
}
