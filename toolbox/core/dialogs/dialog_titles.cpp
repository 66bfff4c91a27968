// Titles of the narrow dialogs come in the interface language's encoding.
#include <string>

#include "toolbox/core/dialogs.h"
#include "toolbox/core/text_charsets.h"

std::string LocalTitleToUtf8(const char* title) {
  if (!title || !*title) return std::string();
  const std::string source = title;
  int32_t count = 0;
  const int32_t length = static_cast<int32_t>(source.size());
  char* converted = InterfaceLanguage == 5 ? ShiftJisToUtf8(source.data(), length, &count)
                                           : MacRomanToUtf8(source.data(), length, &count);
  if (!converted) return source;
  std::string result(converted, static_cast<size_t>(count > 0 ? count : 0));
  DisposeTempPtr(converted);
  // The converters may count the terminator.
  while (!result.empty() && result.back() == 0) result.pop_back();
  return result;
}
