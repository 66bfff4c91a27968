// The frame's activation suspends and resumes the program (deactivation
// first), hands the scrap to the clipboard and back, and resets the mouse
// and key state; close and destroy end the process at the next pump.
#include "tests/toolbox_core/pump_test_support.h"

namespace pump_activation {

// Checks what window messages do to the program's state: activation, the clipboard, quitting and
// the stop flag. Post puts a message in the platform queue, where it waits for PumpMessages, which
// suits the tests on order and on what a pump leaves behind. Send takes effect before it returns,
// so its tests look at the state straight after it. Results are read from TakeEvents, from globals
// such as gApplicationActive and from LayerRecorder, which notes an exit so that the test process
// goes on.
void Post(PlatformWindow window, uint32_t message, uintptr_t wParam = 0) {
  const PlatformMessage m = {window, message, wParam, 0};
  ASSERT_TRUE(PlatformWindowSystem()->PostMessage(&m));
}

TEST_F(PumpTest, DeactivationComesBeforeActivation) {
  PlatformWindow other = PlatformWindowSystem()->CreateWindow(kFrameWindowClass, 0, 0, 0, 10, 10, true);
  Post(frame_, WM_ACTIVATE, WA_INACTIVE);
  Post(other, WM_ACTIVATE, WA_CLICKACTIVE);
  PumpMessages(false);
  const std::vector<EventRecord> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, osEvt);
  EXPECT_EQ(events[0].message, uintptr_t{0x01000000});  // suspend
  EXPECT_EQ(events[1].what, osEvt);
  EXPECT_EQ(events[1].message, uintptr_t{0x01000001});  // resume
  // The resume is handled last, so the flag ends at 1; the reverse order would leave it at 0.
  EXPECT_EQ(gApplicationActive, 1);
}

TEST_F(PumpTest, DeactivationClearsTheActiveFlag) {
  Send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(gApplicationActive, 0);
  Send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(gApplicationActive, 1);
}

TEST_F(PumpTest, ActivationResetsButtonsAndModifierBytes) {
  // The button and Ctrl go down and no release follows, as when the person lets go over another
  // program. Without the reset on deactivation both would stay down.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Where(1, 1));
  KeyDown(0x11);
  ASSERT_EQ(gMouseButtonState, 1);
  Send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(gMouseButtonState, 0);
  EXPECT_EQ(gCtrlDown, 0);
}

TEST_F(PumpTest, TheScrapGoesToTheClipboardAndComesBack) {
  ZeroScrap();
  ASSERT_EQ(PutScrap(21, kScrapTextType, "copied in the program"), noErr);
  Send(WM_ACTIVATE, WA_INACTIVE);
  char text[64];
  PlatformWindowSystem()->GetClipboardText(text, sizeof text);
  EXPECT_STREQ(text, "copied in the program");
  // Changing the clipboard while the program is inactive plays the part of a copy made in another
  // program; the resume must bring that text into the scrap.
  PlatformWindowSystem()->SetClipboardText("copied elsewhere");
  Send(WM_ACTIVATE, WA_ACTIVE);
  Handle copied = NewHandleGuarded(0);
  // GetScrap answers with the length in bytes, 16 here, and the string below is built from that
  // length because the scrap needs no ending zero.
  ASSERT_EQ(GetScrap(copied, kScrapTextType, nullptr), 16);
  EXPECT_EQ(std::string(*copied, 16), "copied elsewhere");
  DisposeHandleGuarded(copied);
}

TEST_F(PumpTest, DocumentWindowsLeaveActivationToTheFrameUnderMdi) {
  PlatformWindow child = PlatformWindowSystem()->CreateWindow(kDocumentWindowClass, frame_, 0, 0,
                                                              10, 10, true);
  DocumentWindowProc(child, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(TakeEvents().empty());
  gMdiSwitch = 0;
  DocumentWindowProc(child, WM_ACTIVATE, WA_INACTIVE, 0);
  // The switch is global, so it goes back to 1 for the tests that follow.
  gMdiSwitch = 1;
  EXPECT_EQ(TakeEvents().size(), 1u);
}

struct QuitCase {
  uint32_t message;
  uintptr_t wParam;
  bool agree;
  bool quits;
};

class Quitting : public PumpTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quitting, EndsTheProcessAtTheNextPumpWhenAgreed) {
  const QuitCase c = GetParam();
  LayerRecorder::agreeToQuit = c.agree;
  Post(frame_, c.message, c.wParam);
  PumpMessages(false);
  EXPECT_EQ(LayerRecorder::exits, c.quits ? std::vector<int>{0} : std::vector<int>{});
  EXPECT_EQ(gQuitRequested, 0);
}

// WM_CLOSE asks the application and respects a no, while WM_DESTROY ends the process whatever the
// answer. WM_ENDSESSION does so only with a nonzero wParam; zero means that the session goes on
// after all.
INSTANTIATE_TEST_SUITE_P(Messages, Quitting,
                         ::testing::Values(QuitCase{WM_CLOSE, 0, true, true},
                                           QuitCase{WM_CLOSE, 0, false, false},
                                           QuitCase{WM_DESTROY, 0, false, true},
                                           QuitCase{WM_ENDSESSION, 1, false, true},
                                           QuitCase{WM_ENDSESSION, 0, false, false}));

TEST_F(PumpTest, AnEndOfSessionIsAnsweredByTheApplication) {
  LayerRecorder::agreeToQuit = false;
  EXPECT_EQ(Send(WM_QUERYENDSESSION), 0);
  LayerRecorder::agreeToQuit = true;
  EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
}

TEST_F(PumpTest, ThePumpStopsWhenTheStopFlagIsRaised) {
  // The second message raises the flag from inside its handling.
  gWindowLayerHooks.ScrollFrameByScrollBar = [](bool, int16_t, int32_t) { gStopPumping = 1; };
  Post(frame_, WM_CHAR, u'a');
  Post(frame_, WM_VSCROLL, 1);
  Post(frame_, WM_CHAR, u'b');
  PumpMessages(false);
  PlatformMessage left;
  // The pump has handled the first character and the scroll, then stopped, so the second character
  // must still be waiting in the queue.
  ASSERT_TRUE(PlatformWindowSystem()->PeekMessage(&left, false));
  EXPECT_EQ(left.wParam, uintptr_t{u'b'});
  gWindowLayerHooks.ScrollFrameByScrollBar = savedHooks_.ScrollFrameByScrollBar;
}

}  // namespace pump_activation
