// Mouse messages become mouse events with the button state in their
// modifiers and the position in layer units; the wheel scrolls whole
// notches and keeps the rest.
#include "tests/toolbox_core/pump_test_support.h"

namespace pump_mouse {

struct Button {
  uint32_t down;
  uint32_t up;
  uint32_t flag;
  // Written out in full for each button, since the right button adds the Alt bit 0x0800 to the
  // 0x0081 of the others.
  uint16_t modifiers;  // of the mouse-down
};

class MouseButtons : public PumpTest, public ::testing::WithParamInterface<Button> {};

TEST_P(MouseButtons, PostADownWithTheButtonInTheModifiersAndAnUpWithout) {
  const Button button = GetParam();
  Send(button.down, button.flag, Where(10, 20));
  // The release carries no button flag, so its modifiers fall back to activeFlag alone, and
  // gMouseButtonState must end at 0.
  Send(button.up, 0, Where(12, 22));
  const std::vector<EventRecord> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, mouseDown);
  EXPECT_EQ(events[0].modifiers, button.modifiers);
  EXPECT_EQ(events[0].where.h, 10);
  EXPECT_EQ(events[0].where.v, 20);
  EXPECT_EQ(events[1].what, mouseUp);
  EXPECT_EQ(events[1].modifiers, activeFlag);
  EXPECT_EQ(events[1].where.h, 12);
  EXPECT_EQ(gMouseButtonState, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MouseButtons,
    ::testing::Values(Button{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0x0081},
                      // The right button alone reads as Alt with the button.
                      Button{WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0x0881},
                      Button{WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0x0081}));

TEST_F(PumpTest, APressSeenFirstInAMoveIsPostedOnce) {
  // The move already reports the button as held, so it gives the mouse-down; the button message
  // that follows must not give a second one.
  Send(WM_MOUSEMOVE, MK_LBUTTON, Where(5, 5));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Where(5, 5));
  const std::vector<EventRecord> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, mouseDown);
}

TEST_F(PumpTest, CoordinatesAreDividedByThePixelScale) {
  LayerRecorder::pixelScale = 2;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Where(101, 50));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(mDownMask, &record));
  // Integer division drops the odd pixel: 101 / 2 = 50.
  EXPECT_EQ(record.where.h, 50);
  EXPECT_EQ(record.where.v, 25);
}

TEST_F(PumpTest, ChildCoordinatesAreTakenToTheFrame) {
  PlatformWindow child = PlatformWindowSystem()->CreateWindow(kDocumentWindowClass, frame_, 30, 40,
                                                              200, 100, true);
  // Send reaches only the frame's procedure, so the child's is called directly. Its origin is
  // added to the point: 30 + 5 = 35 and 40 + 6 = 46.
  DocumentWindowProc(child, WM_LBUTTONDOWN, MK_LBUTTON, Where(5, 6));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(mDownMask, &record));
  EXPECT_EQ(record.where.h, 35);
  EXPECT_EQ(record.where.v, 46);
}

TEST_F(PumpTest, AnInactiveApplicationTakesNoClicksOfOtherWindows) {
  gApplicationActive = 0;
  PlatformWindow child = PlatformWindowSystem()->CreateWindow(kDocumentWindowClass, frame_, 0, 0,
                                                              200, 100, true);
  DocumentWindowProc(child, WM_LBUTTONDOWN, MK_LBUTTON, Where(5, 6));
  // A held button seen in a move counts as a press in an active application, so this path has to
  // be closed as well, even on the frame.
  Send(WM_MOUSEMOVE, MK_LBUTTON, Where(7, 8));
  EXPECT_TRUE(TakeEvents().empty());
  // The frame is a main window: its clicks count.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Where(5, 6));
  EXPECT_EQ(TakeEvents().size(), 1u);
}

struct WheelCase {
  std::vector<int16_t> deltas;
  // One entry for each call of the wheel hook: a delta of 240 is a single scroll of -6, not two of
  // -3.
  std::vector<int32_t> scrolls;
};

class Wheel : public PumpTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(Wheel, ScrollsWholeNotchesAndKeepsTheRest) {
  // The delta goes in the upper word of wParam. The cast to uint16_t keeps the sign of -120 out of
  // the bits above that word. In the case of four 90s the sums are 90, 180, 150 and 120: the first
  // scrolls nothing, the others scroll -3 each and leave 60, 30 and 0.
  for (int16_t delta : GetParam().deltas)
    Send(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16, 0);
  EXPECT_EQ(LayerRecorder::wheelLines, GetParam().scrolls);
}

// Three lines per notch, the headless system's setting.
INSTANTIATE_TEST_SUITE_P(Deltas, Wheel,
                         ::testing::Values(WheelCase{{60}, {}}, WheelCase{{60, 60}, {-3}},
                                           WheelCase{{240}, {-6}}, WheelCase{{-120}, {3}},
                                           WheelCase{{90, 90, 90, 90}, {-3, -3, -3}}));

TEST_F(PumpTest, TheWheelOfAnInactiveApplicationIsIgnored) {
  gApplicationActive = 0;
  // A whole notch, which would scroll by -3 if the application were active.
  Send(WM_MOUSEWHEEL, uintptr_t{120} << 16, 0);
  EXPECT_TRUE(LayerRecorder::wheelLines.empty());
  EXPECT_EQ(gWheelAccumulator, 0);
}

TEST_F(PumpTest, TheOldWheelDriversMessageScrollsByItsLines) {
  // SetUp clears the settings, so this call has to supply the message number before the test can
  // send it.
  InitMouseSupport();
  ASSERT_NE(gWheelSettings.message, 0u);
  EXPECT_GE(gCursorWidth, 16);
  // This message has the delta in wParam itself, not in the upper word as WM_MOUSEWHEEL does.
  Send(gWheelSettings.message, 120, 0);
  EXPECT_EQ(LayerRecorder::wheelLines, std::vector<int32_t>{-3});
}

}  // namespace pump_mouse
