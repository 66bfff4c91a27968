// The window system without a display: windows are records, the message
// queue is a list that anyone may post to, and waits are pauses of the
// platform clock that end when a message waits or a timer falls due.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock_table.h"
#include "platform/window_system_table.h"

namespace {

struct HeadlessWindow {
  PlatformWindow handle;
  std::string className;
  PlatformWindow owner;
  int32_t x, y, width, height;
  bool visible;
};

struct HeadlessTimer {
  PlatformWindow window;
  uint32_t id;
  uint32_t period;
  uint64_t due;
};

// Registered message numbers start where the system's do.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;
// A wait with nothing to wait for ends after one tick: nobody will type.
constexpr uint32_t kIdleWait = 16;
// Pauses are cut into slices so that a message posted from another thread
// ends the wait soon.
constexpr uint32_t kWaitSlice = 10;
// A queue that nobody empties must not eat the memory.
constexpr size_t kMaxQueuedMessages = 10000;

std::mutex gMutex;
std::vector<HeadlessWindow> gWindows;
std::deque<PlatformMessage> gQueue;
std::vector<HeadlessTimer> gTimers;
std::vector<std::string> gRegistered;
std::string gClipboard;
PlatformWindow gNextHandle = 0x10;

uint64_t Now() { return PlatformClock()->Milliseconds(); }

HeadlessWindow* Find(PlatformWindow window) {
  for (HeadlessWindow& w : gWindows)
    if (w.handle == window) return &w;
  return nullptr;
}

bool NoDisplay() { return false; }

PlatformWindow HeadlessCreateWindow(const char* className, PlatformWindow owner, int32_t x,
                                    int32_t y, int32_t width, int32_t height, bool visible) {
  std::lock_guard<std::mutex> lock(gMutex);
  HeadlessWindow window{gNextHandle++, className ? className : "", owner, x, y, width, height,
                        visible};
  gWindows.push_back(window);
  return window.handle;
}

void HeadlessDestroyWindow(PlatformWindow window) {
  std::lock_guard<std::mutex> lock(gMutex);
  gWindows.erase(std::remove_if(gWindows.begin(), gWindows.end(),
                                [window](const HeadlessWindow& w) { return w.handle == window; }),
                 gWindows.end());
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                               [window](const HeadlessTimer& t) { return t.window == window; }),
                gTimers.end());
}

const char* HeadlessWindowClass(PlatformWindow window) {
  std::lock_guard<std::mutex> lock(gMutex);
  const HeadlessWindow* w = Find(window);
  return w ? w->className.c_str() : nullptr;
}

void HeadlessClientToScreen(PlatformWindow window, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (const HeadlessWindow* w = Find(window)) {
    *x += w->x;
    *y += w->y;
  }
}

void HeadlessScreenToClient(PlatformWindow window, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (const HeadlessWindow* w = Find(window)) {
    *x -= w->x;
    *y -= w->y;
  }
}

void NoWindowChange(PlatformWindow) {}

bool HeadlessPeekMessage(PlatformMessage* message, bool remove) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gQueue.empty()) return false;
  *message = gQueue.front();
  if (remove) gQueue.pop_front();
  return true;
}

bool HeadlessPostMessage(const PlatformMessage* message) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gQueue.size() >= kMaxQueuedMessages) return false;
  gQueue.push_back(*message);
  return true;
}

// The caller holds the mutex.
void PostDueTimers(uint64_t now) {
  for (HeadlessTimer& timer : gTimers) {
    if (now < timer.due) continue;
    timer.due = now + timer.period;
    if (gQueue.size() < kMaxQueuedMessages)
      gQueue.push_back(PlatformMessage{timer.window, WM_TIMER, timer.id, 0});
  }
}

bool HeadlessWaitMessage(uint32_t milliseconds) {
  const uint64_t start = Now();
  uint64_t end;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    bool endless = milliseconds == kPlatformWaitForever;
    if (endless && gTimers.empty()) milliseconds = kIdleWait;
    end = endless && !gTimers.empty() ? UINT64_MAX : start + milliseconds;
  }
  for (;;) {
    uint64_t now = Now();
    uint64_t until = end;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      PostDueTimers(now);
      if (!gQueue.empty()) return true;
      for (const HeadlessTimer& timer : gTimers) until = std::min(until, timer.due);
      // Every timer was killed while waiting for ever: nothing will come.
      if (until == UINT64_MAX) until = now + kIdleWait, end = until;
    }
    if (now >= end) return false;
    PlatformClock()->Sleep(static_cast<uint32_t>(std::min<uint64_t>(until - now, kWaitSlice)));
  }
}

uint32_t HeadlessRegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  for (size_t i = 0; i < gRegistered.size(); ++i)
    if (gRegistered[i] == name) return kFirstRegisteredMessage + static_cast<uint32_t>(i);
  if (kFirstRegisteredMessage + gRegistered.size() > kLastRegisteredMessage) return 0;
  gRegistered.push_back(name);
  return kFirstRegisteredMessage + static_cast<uint32_t>(gRegistered.size() - 1);
}

bool HeadlessSetTimer(PlatformWindow window, uint32_t id, uint32_t milliseconds) {
  if (milliseconds == 0) milliseconds = 1;
  std::lock_guard<std::mutex> lock(gMutex);
  const uint64_t due = Now() + milliseconds;
  for (HeadlessTimer& timer : gTimers)
    if (timer.window == window && timer.id == id) {
      timer.period = milliseconds;
      timer.due = due;
      return true;
    }
  gTimers.push_back(HeadlessTimer{window, id, milliseconds, due});
  return true;
}

void HeadlessKillTimer(PlatformWindow window, uint32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                               [&](const HeadlessTimer& t) {
                                 return t.window == window && t.id == id;
                               }),
                gTimers.end());
  // A WM_TIMER already queued for it goes too.
  gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(),
                              [&](const PlatformMessage& m) {
                                return m.message == WM_TIMER && m.window == window &&
                                       m.wParam == id;
                              }),
               gQueue.end());
}

void StandardCursorSize(int32_t* width, int32_t* height) {
  *width = 32;
  *height = 32;
}

int32_t ThreeLines() { return 3; }
void NoClip(const int32_t*) {}
void NoCapture(PlatformWindow) {}
int32_t NoComposition(PlatformWindow, char16_t*, int32_t) { return 0; }

size_t HeadlessGetClipboardText(char* buffer, size_t capacity) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (capacity > 0) {
    size_t copied = std::min(gClipboard.size(), capacity - 1);
    std::memcpy(buffer, gClipboard.data(), copied);
    buffer[copied] = 0;
  }
  return gClipboard.size();
}

void HeadlessSetClipboardText(const char* text) {
  std::lock_guard<std::mutex> lock(gMutex);
  gClipboard = text ? text : "";
}

const PlatformWindowSystemOps kHeadless = {
    NoDisplay,
    HeadlessCreateWindow,
    HeadlessDestroyWindow,
    HeadlessWindowClass,
    HeadlessClientToScreen,
    HeadlessScreenToClient,
    NoWindowChange,
    NoWindowChange,
    NoWindowChange,
    HeadlessPeekMessage,
    HeadlessPostMessage,
    HeadlessWaitMessage,
    HeadlessRegisterWindowMessage,
    HeadlessSetTimer,
    HeadlessKillTimer,
    StandardCursorSize,
    ThreeLines,
    NoClip,
    NoCapture,
    NoComposition,
    HeadlessGetClipboardText,
    HeadlessSetClipboardText,
};

const PlatformWindowSystemOps* gWindowSystem = &kHeadless;

}  // namespace

const PlatformWindowSystemOps* PlatformWindowSystem() { return gWindowSystem; }

const PlatformWindowSystemOps* SetPlatformWindowSystem(const PlatformWindowSystemOps* ops) {
  const PlatformWindowSystemOps* previous = gWindowSystem;
  gWindowSystem = ops ? ops : &kHeadless;
  return previous;
}

void ResetHeadlessWindowSystem() {
  std::lock_guard<std::mutex> lock(gMutex);
  gWindows.clear();
  gQueue.clear();
  gTimers.clear();
  gClipboard.clear();
}
