#include "toolbox/core/resources.h"
#include "toolbox/core/text_charsets.h"

namespace {
// A string of at most 255 bytes, each at most three in UTF-8.
char gInterfaceString[256 * 3 + 1];
}  // namespace

const char* InterfaceString(int16_t list, int16_t entry) {
  GetIndString(gInterfaceString, list, entry);
  LocalToUtf8InPlace(gInterfaceString);
  return gInterfaceString;
}
