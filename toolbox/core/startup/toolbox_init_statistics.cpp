// Usage statistics in the application's section of the INI file: runs,
// runs that did not end normally, total running time, and where the frame
// window was left. Each value is text that starts with the number, so an
// integer read sees the number and a person sees what it means.
#include <cstdio>
#include <cstdlib>

#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"

namespace {

uint32_t gStartTicks = 0;
int64_t gStoredSeconds = 0;

constexpr int16_t kFarLeft = -32000;
constexpr int16_t kFarRight = 32000;

int16_t ClampToShort(int64_t v) {
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// The leading integer of a value, as "%ld" reads it; 0 when none.
int64_t LeadingNumber(const char* text) {
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  return value < 0 ? 0 : value;
}

int32_t AddOne(int32_t count) { return count < INT32_MAX ? count + 1 : count; }

// A count with what it counts, as the INI file keeps it.
struct CountText {
  char text[96];
  CountText(int32_t count, const char* meaning) { std::snprintf(text, sizeof text, "%d (%s)", count, meaning); }
};

// Five integers "left top right bottom maximised"; false unless all five
// are there and fit 32 bits.
bool ParseArea(const char* text, int32_t values[5]) {
  const char* p = text;
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    long long value = std::strtoll(p, &end, 10);
    if (end == p || value < INT32_MIN || value > INT32_MAX) return false;
    values[i] = static_cast<int32_t>(value);
    p = end;
  }
  return true;
}

int64_t RunSeconds() { return static_cast<int64_t>(TickCount() - gStartTicks) / 60; }

}  // namespace

void FitFrameToScreen(Rect* frame, int32_t screenWidth, int32_t screenHeight) {
  int32_t left = frame->left, top = frame->top, right = frame->right, bottom = frame->bottom;
  if (right > screenWidth) {
    if (left > kFarLeft) left -= right - screenWidth;
    if (right < kFarRight) right = screenWidth;
  }
  if (bottom > screenHeight) {
    top -= bottom - screenHeight;
    bottom = screenHeight;
  }
  if (left < 0 && left > kFarLeft) {
    if (right < kFarRight) right -= left;
    left = 0;
  }
  if (top < 0) {
    bottom -= top;
    top = 0;
  }
  if (right > screenWidth) right = screenWidth;
  if (bottom > screenHeight) bottom = screenHeight;
  frame->left = ClampToShort(left);
  frame->top = ClampToShort(top);
  frame->right = ClampToShort(right);
  frame->bottom = ClampToShort(bottom);
}

bool StartUsageStatistics(Rect* frame, bool* maximised) {
  gStartTicks = TickCount();
  char text[256];
  // A rewrite that a crash cut short left its new file: gone at the next start.
  char path[kMaxLayerPath + 1];
  if (GetIniFilePath(path, sizeof path)) RemoveStaleReplacements(path);
  GetIniString(gApplicationName, "Duree", "", text, sizeof text);
  gStoredSeconds = LeadingNumber(text);
  // One rewrite of the file for the three values.
  const CountText crashes(AddOne(GetIniInt("NbCrash")), "arrets illegaux de l'application");
  const CountText runs(AddOne(GetIniInt("NbExec")), "executions de l'application");
  IniValue values[3];
  size_t count = 0;
  if (GetIniInt("Crash") != 0) values[count++] = {"NbCrash", crashes.text};
  values[count++] = {"NbExec", runs.text};
  values[count++] = {"Crash", "1 (Derniere execution incomplete)"};
  PutIniStrings(gApplicationName, values, count);

  int32_t area[5];
  GetIniString(gApplicationName, "Aire", "", text, sizeof text);
  if (!text[0] || !ParseArea(text, area)) return false;
  const int32_t divisor = ScreenDivisor();
  Rect fitted = {ClampToShort(area[1] / divisor), ClampToShort(area[0] / divisor),
                 ClampToShort(area[3] / divisor), ClampToShort(area[2] / divisor)};
  int32_t width = 0, height = 0;
  gWindowLayerHooks.ScreenSize(&width, &height);
  FitFrameToScreen(&fitted, width / divisor, height / divisor);
  if (frame) *frame = fitted;
  if (maximised) *maximised = area[4] != 0;
  return true;
}

void SaveUsageStatistics(const Rect* frame, bool maximised) {
  const int32_t divisor = ScreenDivisor();
  // One rewrite of the file for the three values.
  IniValue values[3];
  size_t count = 0;
  char area[160];
  if (frame) {
    std::snprintf(area, sizeof area, "%d %d %d %d %d", frame->left * divisor, frame->top * divisor,
                  frame->right * divisor, frame->bottom * divisor, maximised ? 1 : 0);
    values[count++] = {"Aire", area};
  }
  const long total = static_cast<long>(gStoredSeconds + RunSeconds());
  char duration[160];
  std::snprintf(duration, sizeof duration, "%ld (%ldh %ldmn %ldsec d'utilisation)", total, total / 3600,
                total / 60 % 60, total % 60);
  values[count++] = {"Duree", duration};
  values[count++] = {"Crash", "0 (Derniere execution complete)"};
  PutIniStrings(gApplicationName, values, count);
}

void ReadUsageStatistics(int32_t* seconds, int32_t* runs, int32_t* crashes) {
  const int64_t total = gStoredSeconds + RunSeconds();
  if (seconds) *seconds = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  if (runs) *runs = GetIniInt("NbExec");
  if (crashes) *crashes = GetIniInt("NbCrash");
}
