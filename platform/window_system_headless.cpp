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
#include "platform/window_compositor.h"
#include "platform/window_system_table.h"

namespace {

// Window and id together name a timer; HeadlessSetTimer keeps one record to a pair. due is an
// absolute time of the platform clock.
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

// Guards the queue, timers, names, clipboard and schedule. The compositor has a mutex of its own;
// its functions are called before this one is taken, so the two are never held together.
std::mutex gMutex;
std::deque<PlatformMessage> gQueue;
std::vector<HeadlessTimer> gTimers;
// A name's place in the list is its message number less 0xC000, so entries must not be removed or
// reordered.
std::vector<std::string> gRegistered;
std::string gClipboard;
// Scripted input: messages waiting for their time, in the order given.
std::vector<std::pair<uint64_t, PlatformMessage>> gScheduled;

uint64_t Now() { return PlatformClock()->Milliseconds(); }

bool NoDisplay() { return false; }

void HeadlessDestroyWindow(PlatformWindow window) {
  // Done before the lock below. The window's timers go as well, or they would keep posting
  // WM_TIMER to a handle that no longer exists.
  CompositorDestroyWindow(window);
  std::lock_guard<std::mutex> lock(gMutex);
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                               [window](const HeadlessTimer& t) { return t.window == window; }),
                gTimers.end());
}

void NoWindowChange(PlatformWindow) {}

// The caller holds the mutex.
void PostDueScheduled(uint64_t now) {
  size_t due = 0;
  // The schedule is sorted by time, so the first entry still in the future ends the search.
  while (due < gScheduled.size() && gScheduled[due].first <= now) {
    // With a full queue the message is dropped, yet it still leaves the schedule.
    if (gQueue.size() < kMaxQueuedMessages) gQueue.push_back(gScheduled[due].second);
    ++due;
  }
  gScheduled.erase(gScheduled.begin(), gScheduled.begin() + long(due));
}

bool HeadlessPeekMessage(PlatformMessage* message, bool remove) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Scripted input that has fallen due reaches even a caller that only peeks. Timers are posted by
  // HeadlessWaitMessage instead.
  if (!gScheduled.empty()) PostDueScheduled(Now());
  if (gQueue.empty()) return false;
  *message = gQueue.front();
  if (remove) gQueue.pop_front();
  return true;
}

bool HeadlessPostMessage(const PlatformMessage* message) {
  std::lock_guard<std::mutex> lock(gMutex);
  // False tells the sender that the message was not taken.
  if (gQueue.size() >= kMaxQueuedMessages) return false;
  gQueue.push_back(*message);
  return true;
}

// The caller holds the mutex.
void PostDueTimers(uint64_t now) {
  for (HeadlessTimer& timer : gTimers) {
    if (now < timer.due) continue;
    // Counted from now, not from the old due time, so missed periods give a single message. With
    // period 100, due 1000 and now 1350, one WM_TIMER is posted and the next falls due at 1450.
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
    // Remembered before the next line replaces milliseconds, as the end time depends on both.
    bool endless = milliseconds == kPlatformWaitForever;
    if (endless && gTimers.empty()) milliseconds = kIdleWait;
    // With a timer running, an endless wait has no end of its own; the timer's message will finish
    // it.
    end = endless && !gTimers.empty() ? UINT64_MAX : start + milliseconds;
  }
  for (;;) {
    uint64_t now = Now();
    uint64_t until = end;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // Timers go first, so when both are due the WM_TIMER stands ahead of the scripted message.
      PostDueTimers(now);
      PostDueScheduled(now);
      if (!gQueue.empty()) return true;
      // The next moment at which something can happen: the nearest timer, the first scripted
      // message or the end of the wait.
      for (const HeadlessTimer& timer : gTimers) until = std::min(until, timer.due);
      if (!gScheduled.empty()) until = std::min(until, gScheduled.front().first);
      // Every timer was killed while waiting for ever: nothing will come.
      if (until == UINT64_MAX) until = now + kIdleWait, end = until;
    }
    // Checked after the queue, so a message falling due exactly at the end still counts, and a
    // wait of 0 looks once without sleeping.
    if (now >= end) return false;
    // The difference cannot wrap: due timers were moved on, due scripted messages removed, and the
    // end has not been reached. The mutex is free during the sleep, so other threads can post.
    PlatformClock()->Sleep(static_cast<uint32_t>(std::min<uint64_t>(until - now, kWaitSlice)));
  }
}

uint32_t HeadlessRegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  // A name registered before gets its old number again.
  for (size_t i = 0; i < gRegistered.size(); ++i)
    if (gRegistered[i] == name) return kFirstRegisteredMessage + static_cast<uint32_t>(i);
  // The range holds 0x4000 names; one more would get 0x10000, so it is refused with 0.
  if (kFirstRegisteredMessage + gRegistered.size() > kLastRegisteredMessage) return 0;
  gRegistered.push_back(name);
  return kFirstRegisteredMessage + static_cast<uint32_t>(gRegistered.size() - 1);
}

bool HeadlessSetTimer(PlatformWindow window, uint32_t id, uint32_t milliseconds) {
  // A period of 0 would leave the timer due at the very moment it was posted, and
  // HeadlessWaitMessage relies on due times lying ahead.
  if (milliseconds == 0) milliseconds = 1;
  std::lock_guard<std::mutex> lock(gMutex);
  const uint64_t due = Now() + milliseconds;
  // Setting a known timer again restarts it with the new period instead of adding a second one.
  for (HeadlessTimer& timer : gTimers)
    if (timer.window == window && timer.id == id) {
      timer.period = milliseconds;
      timer.due = due;
      return true;
    }
  gTimers.push_back(HeadlessTimer{window, id, milliseconds, due});
  return true;
}

// Removing the queued ticks as well means that the window sees no tick of this timer after killing
// it.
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
    // One byte is kept for the closing zero. "hello" with a capacity of 3 gives "he", and the
    // result is still 5, so a call with capacity 0 tells how large a buffer is needed.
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

void HeadlessInvalidateRect(PlatformWindow window, const int32_t* r) {
  // True only when nothing was invalid before, so repeated calls share one WM_PAINT. The message
  // carries no rectangle; the window fetches it with CompositorTakeInvalidRect.
  if (!CompositorInvalidateRect(window, r)) return;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gQueue.size() < kMaxQueuedMessages) gQueue.push_back(PlatformMessage{window, WM_PAINT, 0, 0});
}

// The screen a headless run pretends to have.
void HeadlessScreenSize(int32_t* width, int32_t* height) {
  *width = 1024;
  *height = 768;
}

bool UnknownDPI(int32_t*, int32_t*) { return false; }
void NoCompositionRect(int32_t, int32_t, int32_t, int32_t) {}
// ResetHeadlessWindowSystem sets the same values again; keep the two in step.
HeadlessCursorState gCursor = {32512, 0, false, 0, 0, 0, 0, {}, {}, {}};

void HeadlessCursorShape(int32_t systemCursor) {
  gCursor.systemCursor = systemCursor;
  gCursor.hidden = false;
}

void HeadlessCursorImage(const PlatformCursorImage* image) {
  // Null hides the cursor and keeps the last image on record; it does not count as an image built.
  if (!image) {
    gCursor.hidden = true;
    return;
  }
  gCursor.hidden = false;
  gCursor.systemCursor = 0;
  ++gCursor.imagesBuilt;
  gCursor.width = image->width;
  gCursor.height = image->height;
  gCursor.hotX = image->hotX;
  gCursor.hotY = image->hotY;
  // Negative sizes become 0 first, since as size_t they would turn into huge counts.
  const size_t planeBytes = size_t(std::max(image->rowBytes, 0)) * size_t(std::max(image->height, 0));
  // The planes are copied, so the record does not depend on the caller's buffers afterwards. A
  // null plane gives an empty range and so an empty vector.
  gCursor.andPlane.assign(image->andPlane, image->andPlane ? image->andPlane + planeBytes : image->andPlane);
  gCursor.xorPlane.assign(image->xorPlane, image->xorPlane ? image->xorPlane + planeBytes : image->xorPlane);
  // The colour pixels are counted by width and height alone; rowBytes measures only the two
  // planes.
  const size_t count = size_t(std::max(image->width, 0)) * size_t(std::max(image->height, 0));
  gCursor.pixels.assign(image->pixels, image->pixels ? image->pixels + count : image->pixels);
}

// Filled by position, so the order must follow the members of PlatformWindowSystemOps. Neighbours
// of the same signature, such as the three NoWindowChange entries, could be swapped without the
// compiler noticing.
const PlatformWindowSystemOps kHeadless = {
    NoDisplay,
    CompositorCreateWindow,
    HeadlessDestroyWindow,
    CompositorWindowClass,
    CompositorClientToScreen,
    CompositorScreenToClient,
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
    CompositorMoveWindow,
    CompositorShowWindow,
    CompositorPlaceWindowBelow,
    CompositorSetWindowShape,
    CompositorSetWindowTitle,
    CompositorGetWindowRect,
    HeadlessInvalidateRect,
    CompositorTakeInvalidRect,
    CompositorDrawWindowPixels,
    HeadlessScreenSize,
    UnknownDPI,
    NoCompositionRect,
    HeadlessCursorShape,
    HeadlessCursorImage,
};

const PlatformWindowSystemOps* gWindowSystem = &kHeadless;

}  // namespace

const PlatformWindowSystemOps* PlatformWindowSystem() { return gWindowSystem; }

const HeadlessCursorState& HeadlessCursor() { return gCursor; }

const PlatformWindowSystemOps* SetPlatformWindowSystem(const PlatformWindowSystemOps* ops) {
  const PlatformWindowSystemOps* previous = gWindowSystem;
  // Null puts the headless table back, so PlatformWindowSystem never returns null.
  gWindowSystem = ops ? ops : &kHeadless;
  return previous;
}

void ScheduleHeadlessMessage(uint64_t at, const PlatformMessage* message) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Finds the place behind entries of the same time, which keeps them in the order given: with 10,
  // 20, 20 in the list, another 20 goes last. The scans of the schedule rely on this sorting.
  auto place = std::upper_bound(gScheduled.begin(), gScheduled.end(), at,
                                [](uint64_t t, const std::pair<uint64_t, PlatformMessage>& entry) {
                                  return t < entry.first;
                                });
  gScheduled.insert(place, {at, *message});
}

const PlatformWindowSystemOps* HeadlessWindowSystem() { return &kHeadless; }

void ResetHeadlessWindowSystem() {
  // Before the lock, so that the two mutexes are not nested. Registered message names are left
  // alone, so numbers already handed out stay valid.
  ResetCompositor();
  std::lock_guard<std::mutex> lock(gMutex);
  gScheduled.clear();
  gQueue.clear();
  gTimers.clear();
  gClipboard.clear();
  gCursor = HeadlessCursorState{32512, 0, false, 0, 0, 0, 0, {}, {}, {}};
}
