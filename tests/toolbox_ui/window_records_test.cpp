// What a click finds, what a title keeps, how odd bounds are read, and
// calls given no window or a reference value that is only a number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolbox_ui/window_manager_support.h"
#include "toolbox/ui/windows/window_reference.h"

namespace window_records_test {

class WindowRecords : public WindowManagerTest {
 protected:
  void TearDown() override {
    gMenuBarRect = Rect{0, 0, 0, 0};
    WindowManagerTest::TearDown();
  }
};

TEST_F(WindowRecords, FindWindowPartsAndWindows) {
  gMenuBarRect = Rect{0, 0, 20, 800};
  ASSERT_NE(Make("Document", kDocumentProc, kFrontOfAll, true, Rect{100, 100, 300, 400}), nullptr);
  ASSERT_NE(Make("Floating", kFloatingProc, kFrontOfAll, true, Rect{250, 350, 350, 500}), nullptr);
  // Hidden, and in front of its layer: never found.
  ASSERT_NE(Make("Hidden", kDocumentProc, kFrontOfAll, false, Rect{30, 30, 500, 700}), nullptr);
  struct Case {
    Point where;  // v, h
    int16_t part;
    const char* title;  // null: no window
  } const cases[] = {
      {{5, 5}, inMenuBar, nullptr},       {{19, 799}, inMenuBar, nullptr},  {{20, 10}, inDesk, nullptr},
      {{550, 750}, inDesk, nullptr},      {{50, 50}, inDesk, nullptr},      {{150, 150}, inContent, "Document"},
      {{100, 100}, inContent, "Document"}, {{300, 150}, inGrow, "Document"},   {{280, 380}, inContent, "Floating"},
      {{260, 450}, inContent, "Floating"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.where.h) + "," + std::to_string(c.where.v));
    ToolboxWindow* found = kFrontOfAll;
    EXPECT_EQ(FindWindow(&found, c.where), c.part);
    if (c.title) {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->title, c.title);
    } else {
      EXPECT_EQ(found, nullptr);
    }
    // The same through the core's hook, as the message handling asks.
    WindowPtr hooked = nullptr;
    EXPECT_EQ(gWindowLayerHooks.FindWindow(c.where, &hooked), c.part);
    EXPECT_EQ(hooked, static_cast<WindowPtr>(found));
    EXPECT_EQ(FindWindow(nullptr, c.where), c.part);
  }
  EXPECT_EQ(FindWindowInRegion(Point{5, 5}), nullptr);
  // Behind the front window the test is of the rectangles alone, shown or not.
  EXPECT_EQ(FindWindowInRegion(Point{150, 150}), (*this)["Hidden"]);
  EXPECT_EQ(FindWindowInRegion(Point{280, 380}), (*this)["Floating"]);
  EXPECT_EQ(FindWindowInRegion(Point{550, 750}), nullptr);
}

TEST_F(WindowRecords, TitlesAreCutOnACharacterBoundary) {
  const std::string ascii(300, 'x');
  // 'a' then Mac Roman e-acute, two bytes each in UTF-8.
  const std::string accented = "a" + std::string(150, '\x8E');
  struct Case {
    const std::string* text;
    size_t newWindowBytes, setTitleBytes;
  } const cases[] = {
      {&ascii, 255, 254},
      {&accented, 255, 253},
  };
  for (const Case& c : cases) {
    ToolboxWindow* w = Make("t", kDocumentProc);
    ASSERT_NE(w, nullptr);
    SetWTitle(w, c.text->c_str());
    EXPECT_EQ(std::strlen(w->title), c.setTitleBytes);
    ToolboxWindow* made = NewWindow(nullptr, &w->strucBox, c.text->c_str(), false, 0, nullptr, false, 0, 8);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::strlen(made->title), c.newWindowBytes);
    // Never half a character at the end.
    EXPECT_NE(uint8_t(made->title[std::strlen(made->title) - 1]), 0xC3);
    char back[256];
    GetWTitle(made, back);
    EXPECT_EQ(std::string(back), c.text->substr(0, c.text == &accented ? 128 : 254));
    DisposeWindow(made);
    DisposeWindowRecord(made);
  }
  ToolboxWindow* w = Make("Title", kDocumentProc);
  SetWTitle(w, "caf\x8E");
  EXPECT_STREQ(w->title, "caf\xC3\xA9");
  SetWTitle(w, nullptr);
  EXPECT_STREQ(w->title, "caf\xC3\xA9");
}

TEST_F(WindowRecords, BoundsAreNormalised) {
  struct Case {
    Rect bounds;
    Rect port;  // the port rectangle that results
  } const cases[] = {
      {{200, 100, 150, 400}, {0, 0, 0, 0}},    // bottom above top
      {{100, 400, 300, 100}, {0, 0, 0, 0}},    // right left of left
      {{10, 10, 110, 9010}, {0, 0, 100, 8192}},  // 9000 wide
      {{10, 10, 110, 8201}, {0, 0, 100, 8191}},
  };
  for (const Case& c : cases) {
    ToolboxWindow* w = NewWindow(nullptr, &c.bounds, "b", false, 0, nullptr, false, 0, 8);
    ASSERT_NE(w, nullptr);
    const Rect& p = w->record.port.portRect;
    EXPECT_EQ(p.bottom - p.top, c.port.bottom);
    EXPECT_EQ(p.right - p.left, c.port.right);
    EXPECT_EQ(w->record.port.globalOrigin.v, c.bounds.top);
    EXPECT_EQ(w->record.port.globalOrigin.h, c.bounds.left);
    DisposeWindow(w);
    DisposeWindowRecord(w);
  }
}

TEST_F(WindowRecords, KindsFromTheProcID) {
  struct Case {
    int16_t procID;
    int32_t kind;
  } const cases[] = {
      {0, 106},    {4, 106},    {8, 106},    {6, 12},   {20, 20},    {7, 101},    {1, 103},
      {2, 103},    {3, 103},    {5, 104},    {1057, 105}, {1059, 105}, {1087, 105}, {1058, 106},
      {1086, 106}, {1089, 106}, {-1, 106},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowKindOfProcID(c.procID), c.kind) << c.procID;
}

TEST_F(WindowRecords, StateOfANewWindow) {
  ToolboxWindow* w = Make("New", kDocumentProc);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->backColor, 30);
  EXPECT_EQ(w->iconID, -9999);
  EXPECT_EQ(w->titleIconID, -9997);
  EXPECT_EQ(w->attributes & kWindowCloseBox, kWindowCloseBox);
  EXPECT_EQ(w->windowClass, 8);
  EXPECT_NE(w->handlers, nullptr);
  EXPECT_NE(w->hwnd, 0u);
  EXPECT_EQ(SetWindowModified(w, true), 0);
  EXPECT_EQ(w->attributes & kWindowModified, kWindowModified);
  EXPECT_EQ(SetWindowModified(w, false), 0);
  EXPECT_EQ(w->attributes & kWindowModified, 0u);
  // The calls that make a window current put the previous port back.
  GrafPtr before = GetPort();
  const Rect r = {0, 0, 10, 10};
  InvalWindowRect(w, &r);
  DrawGrowIcon(w);
  EXPECT_EQ(GetPort(), before);
}

TEST_F(WindowRecords, ANumberInTheRefConIsNeverReadAsARecord) {
  ToolboxWindow* w = Make("R", kDocumentProc);
  ASSERT_NE(w, nullptr);
  // A value from a resource: whatever it is, it is only a number.
  SetWRefCon(w, 0x12345678);
  EXPECT_EQ(GetWRefCon(w), 0x12345678);
  EXPECT_FALSE(WindowRefConHasTag(w, kScoreDocumentTag));
  SetWRefCon(w, -1);
  EXPECT_FALSE(WindowRefConHasTag(w, kScoreDocumentTag));
  // A record of the program's own, once registered.
  uint32_t record[4] = {kScoreDocumentTag, 0, 0, 0};
  SetWRefCon(w, reinterpret_cast<intptr_t>(record));
  EXPECT_FALSE(WindowRefConHasTag(w, kScoreDocumentTag));
  RegisterTaggedRecord(record);
  EXPECT_TRUE(WindowRefConHasTag(w, kScoreDocumentTag));
  EXPECT_FALSE(WindowRefConHasTag(w, 0x666C6F74));  // 'flot'
  ForgetTaggedRecord(record);
  EXPECT_FALSE(WindowRefConHasTag(w, kScoreDocumentTag));
}

int32_t gHandlerCalls = 0;
int32_t CountCall(HandlerEvent*, Collection, void*) {
  ++gHandlerCalls;
  return 0;
}

TEST_F(WindowRecords, HandlerCallsQueuedForADisposedWindowAreDropped) {
  ToolboxWindow* kept = Make("Kept", kDocumentProc);
  ToolboxWindow* closed = Make("Closed", kDocumentProc);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(closed, nullptr);
  const EventTypeSpec type = {0x77696E64, 1};  // 'wind'
  for (ToolboxWindow* w : {kept, closed}) {
    ASSERT_EQ(InstallEventHandler(w->handlers, CountCall, 1, &type, nullptr, nullptr), noErr);
    const HandlerEvent event = {w, w->handlers, type.eventClass, type.eventKind};
    ASSERT_EQ(QueueEventHandlerCall(&event, nullptr), noErr);
  }
  DisposeWindow(closed);
  DisposeWindowRecord(closed);
  gHandlerCalls = 0;
  RunQueuedEventHandlers();
  EXPECT_EQ(gHandlerCalls, 1);
}

TEST_F(WindowRecords, NullWindowsDoNothing) {
  ToolboxWindow* w = Make("Only", kDocumentProc);
  ASSERT_NE(w, nullptr);
  const Rect r = {0, 0, 10, 10};
  char buffer[256] = "unchanged";
  DisposeWindow(nullptr);
  DisposeWindowRecord(nullptr);
  SelectWindow(nullptr);
  BringToFront(nullptr);
  SendBehind(nullptr, w);
  SendBehind(nullptr, nullptr);
  ShowWindow(nullptr);
  HideWindow(nullptr);
  ShowHide(nullptr, 1);
  HiliteWindow(nullptr, 1);
  ShowHideNativeWindow(nullptr, true);
  SetWTitle(nullptr, "x");
  GetWTitle(nullptr, buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(SetWindowModified(nullptr, true), -1);
  DrawGrowIcon(nullptr);
  InvalWindowRect(nullptr, &r);
  InvalWindowRect(w, nullptr);
  ValidWindowRgn(nullptr, nullptr);
  ValidWindowRgn(w, nullptr);
  SetWinColor(nullptr, nullptr);
  SetWinColor(w, nullptr);
  Handle tooShort = NewHandleClear(4);
  SetWinColor(w, tooShort);
  DisposeHandle(tooShort);
  EXPECT_EQ(SetMenuTitleText(nullptr, "x"), 0);
  EXPECT_EQ(NewWindow(nullptr, nullptr, "x", true, 0, nullptr, false, 0, 8), nullptr);
  SendBehind(w, w);
  EXPECT_EQ(Order(), "Only");
  EXPECT_EQ(Hilited(), "Only");
}

}  // namespace window_records_test
