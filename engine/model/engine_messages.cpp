// The engine's messages and strings: internal-error lines, numbered
// messages from the string lists of its resource file, version numbers.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/model/score_model.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_utilities.h"

// Nonzero keeps ReportBigBadError and ReportError quiet; ReportMessageByCode does not consult it.
uint8_t gEngineMessagesSilenced = 0;

namespace {

// Message numbers below 500 are items of the first list; from 500 on, 500 is subtracted for the
// second, so 501 is its item 1.
constexpr int16_t kMessagesList = 1000;
constexpr int16_t kMoreMessagesList = 1001;
constexpr int16_t kStatusList = 1004;

// Returned by the string routines; valid until the next call.
char gStringBuffer[256];

// Items count from 1. The buffer is emptied first, so item 0 or less, such as message 500, gives
// an empty string.
const char* IndString(int16_t list, int16_t item, bool utf8) {
  gStringBuffer[0] = 0;
  if (item >= 1) {
    GetIndString(gStringBuffer, list, item);
    if (utf8) LocalToUtf8InPlace(gStringBuffer);
  }
  return gStringBuffer;
}

}  // namespace

// The line is cut to 16 bits, so 70000 would print as 4464. The finished text goes through "%s" so
// that a percent sign in it is not read as a format.
void ReportBigBadError(const char* source, int line) {
  char text[256];
  std::snprintf(text, sizeof text, "BIG_BAD_ERROR %s %d", source, static_cast<int16_t>(line));
  if (!gEngineMessagesSilenced) EngineReportError("%s", text);
}

void ReportError(const char* format, ...) {
  char text[516];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (!gEngineMessagesSilenced) EngineReportError("%s", text);
}

const char* GetMessageText(int n) {
  if (n < 500) return IndString(kMessagesList, static_cast<int16_t>(n), false);
  return IndString(kMoreMessagesList, static_cast<int16_t>(n - 500), false);
}

const char* GetMessageCString(int n) {
  if (n < 500) return IndString(kMessagesList, static_cast<int16_t>(n), true);
  return IndString(kMoreMessagesList, static_cast<int16_t>(n - 500), true);
}

void ReportMessageByCode(int n) { ReportAlert("%s", GetMessageCString(n)); }

const char* GetIndStringBuf(int16_t list, int16_t item) { return IndString(list, item, false); }
const char* GetIndCString(int16_t list, int16_t item) { return IndString(list, item, true); }
const char* GetStatusText(int n) { return IndString(kStatusList, static_cast<int16_t>(n), false); }

// A string list starts with its count as two bytes, high byte first: 1 and 2 mean 258. A missing
// or too short resource counts as empty.
int CountStrList(int16_t list) {
  Handle h = GetResource(FourCharCode("STR#"), list);
  if (!h || GetHandleSize(h) < 2) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
  return (bytes[0] << 8) | bytes[1];
}

// Gives the 1-based item, the first one if several match, or 0 for none. Null text is searched for
// as an empty string.
int FindStrListIndex(int16_t list, const char* text) {
  char wanted[256];
  std::snprintf(wanted, sizeof wanted, "%s", text ? text : "");
  UpcaseNoAccentString(wanted);
  int count = CountStrList(list);
  for (int i = 1; i <= count; ++i) {
    char item[256];
    // Copied out because the returned text sits in the shared buffer, which the next string call
    // overwrites.
    std::snprintf(item, sizeof item, "%s", GetIndStringBuf(list, static_cast<int16_t>(i)));
    UpcaseNoAccentString(item);
    if (std::strcmp(item, wanted) == 0) return i;
  }
  return 0;
}

bool HasResource(uint32_t type, int16_t id) {
  Handle h = GetResource(type, id);
  if (!h) return false;
  return true;
}

int16_t GetRverVersion() {
  Handle h = GetResource(FourCharCode("Rver"), 128);
  if (!h || GetHandleSize(h) < 2) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
  return static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
}

int16_t OpenResourceFileByName(const char* name) { return OpenResFile(name); }

int16_t OpenViviRiResources() {
  MakeToolboxFolderCurrent();
  return OpenResFile("ViviRi.rsr");
}

// Each part weighs 30 of the next smaller one, so versions compare as plain integers while parts
// stay below 30. "1.2.3b4" gives 810000 + 54000 + 2700 + 60 + 4 - 29 = 866735, just below "1.2.3b"
// at 866760. A suffix is read only after three numbers, so "1.2b4" counts as 1.2.
int32_t ParseVersionNumber(const char* text) {
  long major = 0, minor = 0, patch = 0;
  char rest[256] = "";
  if (!text) return 0;
  std::sscanf(text, "%ld.%ld.%ld%255s", &major, &minor, &patch, rest);
  long letter = 0;
  // Only a single lowercase letter counts, a as 1; a word such as "beta" adds nothing.
  if (rest[0] >= 'a' && rest[0] <= 'z' && !(rest[1] >= 'a' && rest[1] <= 'z')) letter = rest[0] - 96;
  long n = 0;
  if (rest[0]) std::sscanf(rest, "%*c%ld", &n);
  long long value = major * 810000LL + minor * 27000LL + patch * 900LL + letter * 30LL;
  if (n != 0) value += n - 29;
  // The sum is 64-bit, so it is clamped rather than wrapped when narrowed.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// Appends size bytes at the end, making an empty table first if there is none. If the append then
// fails, that empty handle stays in *table and is still the caller's to free.
bool AppendTableRecord(Handle* table, const void* record, Size size) {
  if (!*table) {
    *table = NewHandle(0);
    if (!*table) return false;
  }
  return PtrAndHand(record, *table, size) == noErr;
}
