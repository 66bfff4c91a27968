// A headless desktop for the message tests: the fake clock and keyboard, a
// frame window of the layer's class, the application active, and the
// window layer's hooks recorded. Messages are handed to the window
// procedures as the pump would; the events they post are read back with
// GetNextEvent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_system_table.h"
#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"

struct LayerRecorder {
  static inline std::vector<int32_t> wheelLines;
  static inline std::vector<int> exits;
  static inline std::vector<std::string> alerts;
  static inline int16_t pixelScale = 1;
  static inline bool agreeToQuit = true;

  static bool Wheel(int32_t lines) {
    wheelLines.push_back(lines);
    return true;
  }
  static void Exit(int code) { exits.push_back(code); }
  static int16_t Scale() { return pixelScale; }
  static bool Quit() { return agreeToQuit; }
  static void Alert(const char*, const char* text) { alerts.push_back(text); }
  static void NoBeep() {}
  static constexpr PlatformAlertOps kAlerts = {Alert, NoBeep};
};

class PumpTest : public ::testing::Test {
 public:
  // The events waiting in the queue, in the order GetNextEvent gives them.
  static std::vector<EventRecord> TakeEvents() {
    std::vector<EventRecord> events;
    EventRecord record;
    while (GetNextEvent(everyEvent, &record)) events.push_back(record);
    return events;
  }

 protected:
  void SetUp() override {
    ResetHeadlessWindowSystem();
    savedHooks_ = gWindowLayerHooks;
    LayerRecorder::wheelLines.clear();
    LayerRecorder::exits.clear();
    LayerRecorder::alerts.clear();
    LayerRecorder::pixelScale = 1;
    LayerRecorder::agreeToQuit = true;
    gWindowLayerHooks.DispatchMouseWheel = LayerRecorder::Wheel;
    gWindowLayerHooks.ExitProcess = LayerRecorder::Exit;
    gWindowLayerHooks.PixelScale = LayerRecorder::Scale;
    gWindowLayerHooks.PrepareToQuit = LayerRecorder::Quit;
    previousAlerts_ = SetPlatformAlert(&LayerRecorder::kAlerts);
    frame_ = PlatformWindowSystem()->CreateWindow(kFrameWindowClass, 0, 0, 0, 800, 600, true);
    gFrameWindow = frame_;
    gMenuBarWindow = 0;
    ResetKeys();
    gApplicationActive = 1;
    gQuitRequested = 0;
    gWheelAccumulator = 0;
    gWheelSettings = {0, 0, 3};
    DrainEvents();
  }

  void TearDown() override {
    DrainEvents();
    ResetKeys();
    gApplicationActive = 0;
    gQuitRequested = 0;
    gFrameWindow = 0;
    gWindowLayerHooks = savedHooks_;
    SetPlatformAlert(previousAlerts_);
    ResetHeadlessWindowSystem();
  }

  static void ResetKeys() {
    gShiftDown = gCtrlDown = gAltDown = 0;
    gAltGrFlag = 0;
    ClearKeyRepeat();
  }

  // What the frame's window procedure does with one message.
  intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return FrameWindowProc(frame_, message, wParam, lParam);
  }

  // Key messages carry the key's scan code in bits 16-23 and the extended
  // flag in bit 24, as the keyboard reports them.
  static intptr_t KeyData(uint8_t virtualKey) {
    return static_cast<intptr_t>(StandardScanCodeOfKey(virtualKey)) << 16;
  }
  void KeyDown(uint8_t key, bool system = false) {
    Send(system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, KeyData(key));
  }
  void KeyUp(uint8_t key, bool system = false) {
    Send(system ? WM_SYSKEYUP : WM_KEYUP, key, KeyData(key) | (intptr_t{3} << 30));
  }
  void Char(char16_t character, uint8_t fromKey) { Send(WM_CHAR, character, KeyData(fromKey)); }

  static intptr_t Where(int16_t x, int16_t y) {
    return static_cast<intptr_t>(static_cast<uint16_t>(x)) |
           (static_cast<intptr_t>(static_cast<uint16_t>(y)) << 16);
  }

  static void DrainEvents() {
    PlatformMessage message;
    while (PlatformWindowSystem()->PeekMessage(&message, true)) {
    }
    TakeEvents();
  }

  FakePlatform fake_;
  PlatformWindow frame_ = 0;
  WindowLayerHooks savedHooks_;
  const PlatformAlertOps* previousAlerts_ = nullptr;
};
