// A headless frame for the window tests: the graphics' drawing services,
// the window layer's hooks, a frame of a given size at 0, 0 without menu
// bar, and everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/window_system_table.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/recording_hooks.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

// A score document's window kind.
constexpr int32_t kDocumentWindowKind = 106;

class FrameTest : public ::testing::Test {
 protected:
  // A frame of width x height layer units at the pixel scale.
  static void OpenFrame(int16_t width, int16_t height, int16_t scale = 1) {
    PixelScale = scale;
    gWindowLayerConfig.placement = Rect{0, 0, height, width};
    InitWindowClasses(1);
  }

  void SetUp() override {
    savedHooks_ = gWindowLayerHooks;
    savedServices_ = gGraphicsServices;
    savedConfig_ = gWindowLayerConfig;
    ResetHeadlessWindowSystem();
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    InstallNativeWindows();
    gWindowLayerConfig.menuBarWindow = false;
    gWindowLayerConfig.placementGiven = true;
    gWindowLayerConfig.placement = Rect{0, 0, 600, 800};
    gWindowLayerConfig.placementMaximised = false;
  }

  void TearDown() override {
    while (gMenuPaneList) DisposeMenuPaneWindow(gMenuPaneList);
    while (gWindowList) DisposeToolboxWindow(gWindowList);
    ShutdownWindows();
    PixelScale = 1;
    gWindowLayerConfig = savedConfig_;
    gGraphicsServices = savedServices_;
    gWindowLayerHooks = savedHooks_;
    ResetHeadlessWindowSystem();
  }

  // A window of one colour at a structure rectangle, shown.
  static ToolboxWindow* Window(Rect structure, uint32_t colour, int16_t transparency = 0) {
    ToolboxWindow* window = NewToolboxWindow(&structure, "test", kDocumentWindowKind);
    if (!window) return nullptr;
    window->transparency = transparency;
    GrafPtr previous = GetPort();
    SetPort(&window->record.port);
    RGBForeColorFromLong(colour);
    PaintRect(&window->record.port.portRect);
    SetPort(previous);
    ShowToolboxWindow(window, true);
    return window;
  }

  // The frame as the screen shows it, after the pump's flush and paints.
  static std::vector<uint32_t> Screen(int32_t* width, int32_t* height) {
    PumpMessages(false);
    uint32_t* pixels = nullptr;
    std::vector<uint32_t> copy;
    if (CaptureDesktop(width, height, &pixels)) copy.assign(pixels, pixels + size_t(*width) * size_t(*height));
    FreeCapturedDesktop(pixels);
    return copy;
  }

 private:
  WindowLayerHooks savedHooks_{};
  GraphicsServices savedServices_{};
  WindowLayerConfig savedConfig_{};
};
