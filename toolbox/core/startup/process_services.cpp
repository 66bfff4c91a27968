// The process services of the layer: the system's version and speed, the
// free address space, the caret and double-click times, the scrap file's
// place, the start-up messages and the keyboard layout.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock_table.h"
#include "platform/input_table.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"

// Either an index worked out from the megahertz or half the rounds of the timing loop, limited to
// 65535.
uint16_t gProcessorSpeed = 0;
uint16_t gProcessorSpeedChecksum = 0;
int16_t gKeyboardLayoutID = 0;
// Owned here once detached from its resource; a later load disposes of it, so pointers into it
// must not be kept.
Handle gKeyboardLayout = nullptr;

namespace {

// The layer stands in for the interfaces of Windows 10.
constexpr uint16_t kWindowsVersionCode = 0x0A00;

// -1 means not asked yet; both times are asked for once and then kept, so a later change of the
// system setting is not seen.
int16_t gCaretTime = -1;
int16_t gDoubleClickTime = -1;
Handle gStartupMessages = nullptr;

// Reads a small system file whole (at most capacity - 1 bytes).
size_t ReadSystemFile(const char* path, char* buffer, size_t capacity) {
  // A file that does not open leaves the buffer untouched, so callers must go by the length of 0.
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  size_t length = std::fread(buffer, 1, capacity - 1, file);
  std::fclose(file);
  buffer[length] = 0;
  return length;
}

int16_t MillisecondsToTicks(uint32_t milliseconds) {
  // A tick is a sixtieth of a second: 530 ms give 530 * 6 / 100 = 31 ticks. The cap at 32767 also
  // keeps results from turning negative, which the callers would take for not yet asked.
  uint64_t ticks = uint64_t{milliseconds} * 6 / 100;
  return static_cast<int16_t>(ticks > INT16_MAX ? INT16_MAX : ticks);
}

}  // namespace

// ---- System queries ----

uint16_t GetWindowsVersionCode() { return kWindowsVersionCode; }

// The high byte is the major version and the low byte the minor one: 0x0A00 gives "Win10" and
// "10.0", 0x0603 gives "Win8.1" and "6.3". The tests run upward, so each relies on the ones before
// it. Both buffers need room for 16 bytes; number may be null.
void WindowsVersionNameOf(uint16_t code, char* name, char* number) {
  const int major = code >> 8, minor = code & 0xFF;
  if (code <= 0x409)
    std::strcpy(name, "Win95");
  else if (code <= 0x459)
    std::strcpy(name, "Win98");
  else if (code < 0x500)
    std::strcpy(name, "WinME");
  else if (code == 0x500)
    std::strcpy(name, "Win2K");
  else if (code < 0x600)
    std::strcpy(name, "WinXP");
  else if (code == 0x600)
    std::strcpy(name, "WinVista");
  else if (code == 0x601)
    std::strcpy(name, "Win7");
  else if (code == 0x602)
    std::strcpy(name, "Win8");
  else if (code >= 0xA00)
    std::snprintf(name, 16, "Win%02d", major);
  else
    std::strcpy(name, "Win8.1");
  if (number) std::snprintf(number, 16, "%d.%d", major, minor);
}

void GetWindowsVersionName(char* name, char* number) {
  WindowsVersionNameOf(GetWindowsVersionCode(), name, number);
}

void DefaultThemeNameOf(uint16_t code, char* buffer) {
  std::strcpy(buffer, code >= 0x602 ? "Windows 8" : code >= 0x600 ? "Vista" : "Xp");
}

void GetDefaultThemeName(char* buffer) { DefaultThemeNameOf(GetWindowsVersionCode(), buffer); }

bool IsRunningOnWine() { return false; }

// A gap of 2 GB or more is reported as INT32_MAX, which is also the answer when the map cannot be
// opened.
int32_t GetLargestFreeBlock() {
  // The gaps between the mappings of /proc/self/maps, up to the top of the
  // user address space.
  constexpr uint64_t kLowest = 0x10000;
  constexpr uint64_t kHighest = UINT64_C(0x7FFFFFFFF000);
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return INT32_MAX;
  uint64_t previousEnd = kLowest, largest = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    uint64_t start = 0, end = 0;
    if (std::sscanf(line, "%" SCNx64 "-%" SCNx64, &start, &end) != 2 || end < start) continue;
    if (start > previousEnd && start - previousEnd > largest) largest = start - previousEnd;
    if (end > previousEnd) previousEnd = end;
  }
  std::fclose(maps);
  // A mapping that ends above the top would make the unsigned difference wrap, hence the first
  // test.
  if (kHighest > previousEnd && kHighest - previousEnd > largest) largest = kHighest - previousEnd;
  return largest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(largest);
}

// 500 MHz gives 500 * 150 - 10000 = 65000; from 504 MHz on the result stays at 65535, and up to 86
// MHz at 3000. It is never 0, which leaves 0 to mean an unknown speed.
uint16_t ProcessorSpeedIndexOfMHz(uint32_t megahertz) {
  int64_t index = int64_t{megahertz} * 150 - 10000;
  if (index < 3000) index = 3000;
  if (index > 0xFFFF) index = 0xFFFF;
  return static_cast<uint16_t>(index);
}

uint32_t CpuInfoMegahertz(const char* text, size_t length) {
  std::string all(text, length);
  size_t at = 0;
  bool inEntry = false;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 1;
    // The first processor's entry ends at its blank line.
    if (line.empty()) {
      if (inEntry) break;
      continue;
    }
    inEntry = true;
    if (line.compare(0, 7, "cpu MHz") != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return 0;
    double megahertz = 0;
    if (std::sscanf(line.c_str() + colon + 1, "%lf", &megahertz) != 1) return 0;
    // Written as a negated range so that a NaN is refused as well.
    if (!(megahertz >= 1 && megahertz < 1e6)) return 0;
    return static_cast<uint32_t>(megahertz + 0.5);
  }
  return 0;
}

// Returns the index from ProcessorSpeedIndexOfMHz, not megahertz, or 0 when neither source gives a
// speed.
uint16_t GetProcessorMHz() {
  static char text[65536];
  size_t length = ReadSystemFile("/proc/cpuinfo", text, sizeof text);
  uint32_t megahertz = CpuInfoMegahertz(text, length);
  if (megahertz == 0) {
    // Processors whose cpuinfo has no speed give their top frequency in kHz.
    char line[64];
    if (ReadSystemFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", line,
                       sizeof line) > 0) {
      unsigned long kilohertz = 0;
      if (std::sscanf(line, "%lu", &kilohertz) == 1 && kilohertz < 1000000000UL)
        megahertz = static_cast<uint32_t>(kilohertz / 1000);
    }
  }
  return megahertz == 0 ? 0 : ProcessorSpeedIndexOfMHz(megahertz);
}

// The timing loop is only the fallback; it keeps the processor busy for about half a second.
void MeasureProcessorSpeed() {
  uint16_t index = GetProcessorMHz();
  if (index != 0) {
    gProcessorSpeed = index;
    return;
  }
  const PlatformClockOps* clock = PlatformClock();
  uint64_t start = clock->Milliseconds();
  uint64_t now;
  // Waits for the clock to change, so that the 500 ms start at a fresh millisecond.
  while ((now = clock->Milliseconds()) == start) {
  }
  const uint64_t until = now + 500;
  // volatile makes each step a real store, so the loop cannot be optimised away.
  volatile uint16_t e = 0;
  uint16_t d = 1;
  uint32_t rounds = 0;
  while (clock->Milliseconds() < until) {
    for (int step = 0; step < 270; ++step) {
      e = static_cast<uint16_t>((d * 292u) & 0xAAAAu);
      d = e;
    }
    d = static_cast<uint16_t>(d * 97u);
    ++rounds;
  }
  gProcessorSpeed = static_cast<uint16_t>(rounds / 2 > 0xFFFF ? 0xFFFF : rounds / 2);
  gProcessorSpeedChecksum = e;
}

int16_t GetCaretTime() {
  if (gCaretTime < 0) gCaretTime = MillisecondsToTicks(gWindowLayerHooks.CaretBlinkMilliseconds());
  return gCaretTime;
}

int16_t GetDblTime() {
  if (gDoubleClickTime < 0)
    gDoubleClickTime = MillisecondsToTicks(PlatformInput()->DoubleClickMilliseconds());
  return gDoubleClickTime;
}

void GetScrapFilePath(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  int16_t volume = 0;
  int32_t folderID = 0;
  char folder[kFolderPathSize];
  if (FindFolder(FourCharCode("pref"), true, &volume, &folderID) == noErr &&
      FolderPathFromID(folderID, folder)) {
    size_t length = std::strlen(folder);
    const char* separator = length && folder[length - 1] == '/' ? "" : "/";
    // A result equal to the capacity already means a cut path, as the NUL needs a byte; the bare
    // name then replaces it.
    if (std::snprintf(buffer, capacity, "%s%sClpBoard.srp", folder, separator) <
        static_cast<int>(capacity))
      return;
  }
  std::snprintf(buffer, capacity, "ClpBoard.srp");
}

// Only the first bar splits: "Open|a|b" gives the title "Open" and the filter "a|b"; without a bar
// the whole text is the title.
void StandardGetFileWithPrompt(const char* titleAndFilter, Point where, StandardFileReply* reply) {
  if (!titleAndFilter || !titleAndFilter[0]) {
    StandardGetFileA(nullptr, nullptr, where, reply);
    return;
  }
  const char* bar = std::strchr(titleAndFilter, '|');
  if (!bar) {
    StandardGetFileA(titleAndFilter, nullptr, where, reply);
    return;
  }
  const std::string title(titleAndFilter, static_cast<size_t>(bar - titleAndFilter));
  StandardGetFileA(title.c_str(), bar + 1, where, reply);
}

// ---- Start-up messages ----

void AppendStartupMessage(const char* text) {
  if (!text) return;
  if (!gStartupMessages) {
    gStartupMessages = NewHandleGuarded(0);
    if (!gStartupMessages) return;
  }
  PtrAndHandGuarded(text, gStartupMessages, static_cast<Size>(std::strlen(text)));
  PtrAndHandGuarded("\r\n", gStartupMessages, 2);
}

// Copied out because the handle's bytes have no closing NUL; the pointer holds only until the next
// call.
const char* StartupMessagesText() {
  static std::string text;
  text.clear();
  if (gStartupMessages && *gStartupMessages)
    text.assign(*gStartupMessages, static_cast<size_t>(GetHandleSize(gStartupMessages)));
  return text.c_str();
}

void ShowStartupMessages() {
  if (!gStartupMessages) return;
  std::string text = StartupMessagesText();
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  // The handle is given up before the alert, so a message added while it is shown starts a new
  // list.
  DisposeHandleGuarded(gStartupMessages);
  gStartupMessages = nullptr;
  if (!text.empty()) AlertPrintf("%s", text.c_str());
}

// ---- Keyboard layout ----

bool LoadKeyboardLayout() {
  Handle layout = GetResource(FourCharCode("KCHR"), gKeyboardLayoutID);
  if (!layout) return false;
  // Detaching hands ownership to this layer; the old layout goes only once that has worked, so a
  // failed load leaves it in use.
  DetachResource(layout);
  if (ResError() != noErr) return false;
  if (gKeyboardLayout) DisposeHandleGuarded(gKeyboardLayout);
  gKeyboardLayout = layout;
  return true;
}
