// The message pump: how every waiting loop of the program lets the window
// system deliver its messages, and how a second start's hand-over reaches
// the running instance.
#include <algorithm>

#include "platform/process.h"
#include "toolbox/core/window_layer.h"

namespace {

constexpr uint32_t kWaitTimerID = 999;
constexpr uint32_t kMillisecondsPerTick = 16;

// Messages of later instances arrive on the guard's channel rather than
// as window messages; they are handled as if sent to the frame window.
void TakeInstanceMessages() {
  uint32_t request = 0, parameter = 0;
  while (PlatformReceiveFromInstance(&request, &parameter)) {
    bool callDefault = false;
    HandleCommonMessage(gFrameWindow, VemoMessageNumber(), request, parameter, &callDefault);
  }
}

PlatformWindow TimerWindow() {
  if (gFrameWindow) return gFrameWindow;
  if (WindowPtr first = gWindowLayerHooks.FirstWindow())
    if (PlatformWindow native = gWindowLayerHooks.NativeWindow(first)) return native;
  return gMenuBarWindow;
}

}  // namespace

void PumpMessages(bool blocking) {
  gWindowLayerHooks.FlushAllWindows();
  TakeInstanceMessages();
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  PlatformMessage message;
  if (blocking && system->WaitMessage(kPlatformWaitForever) && system->PeekMessage(&message, true))
    DispatchPlatformMessage(&message);
  gStopPumping = 0;
  while (!gStopPumping && system->PeekMessage(&message, true)) DispatchPlatformMessage(&message);
  if (gQuitRequested) {
    gQuitRequested = 0;
    gWindowLayerHooks.ExitProcess(0);
  }
}

void WaitTicks(int32_t ticks) {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  PlatformMessage waiting;
  if (system->PeekMessage(&waiting, false)) {
    PumpMessages(false);
    return;
  }
  if (ticks < 0) {
    PumpMessages(true);
    return;
  }
  if (ticks == 0) return;
  const uint64_t period = std::min<uint64_t>(uint64_t(ticks) * kMillisecondsPerTick, UINT32_MAX - 1);
  const PlatformWindow window = TimerWindow();
  if (!system->SetTimer(window, kWaitTimerID, static_cast<uint32_t>(period))) return;
  PumpMessages(true);
  system->KillTimer(window, kWaitTimerID);
}
