// The window list's order and hiliting after each operation: layers by
// kind whatever the order of creation, the places of SendBehind, the
// selection rules, the hand-over on hide and dispose.
#include <gtest/gtest.h>

#include "tests/toolbox_ui/window_manager_support.h"

namespace window_list_test {

struct ListCase {
  const char* name;
  void (*act)(WindowManagerTest* t);
  const char* order;    // front to back
  const char* hilited;  // front to back
  const char* visible;
};

class WindowList : public WindowManagerTest {
 public:
  using WindowManagerTest::Make;
  using WindowManagerTest::operator[];
  void Run(const ListCase& c) { c.act(this); }
};

WindowList* W(WindowManagerTest* t) { return static_cast<WindowList*>(t); }

const ListCase kCases[] = {
    {"created document, floating, modal: the modal in front, the document behind",
     [](WindowManagerTest* t) {
       W(t)->Make("Document", kDocumentProc);
       W(t)->Make("Floating", kFloatingProc);
       W(t)->Make("Dialog", kModalProc);
     },
     "Dialog Floating Document", "Dialog", "Dialog Floating Document"},
    {"created modal, floating, document: the same order",
     [](WindowManagerTest* t) {
       W(t)->Make("Dialog", kModalProc);
       W(t)->Make("Floating", kFloatingProc);
       W(t)->Make("Document", kDocumentProc);
     },
     // A document's selection leaves the modal kinds as they are.
     "Dialog Floating Document", "Dialog Floating Document", "Dialog Floating Document"},
    {"behind NULL goes to the back of its layer, -1 to its front",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc, kFrontOfAll, false);
       W(t)->Make("A", kDocumentProc, kFrontOfAll, false);
       W(t)->Make("B", kDocumentProc, kFrontOfAll, false);
       W(t)->Make("Last", kDocumentProc, nullptr, false);
       W(t)->Make("First", kDocumentProc, kFrontOfAll, false);
       W(t)->Make("G", kFloatingProc, nullptr, false);
     },
     "F G First B A Last", "", ""},
    {"behind a window goes directly after it",
     [](WindowManagerTest* t) {
       W(t)->Make("A", kDocumentProc, kFrontOfAll, false);
       W(t)->Make("B", kDocumentProc, kFrontOfAll, false);
       W(t)->Make("C", kDocumentProc, (*W(t))["B"], false);
     },
     "B C A", "", ""},
    {"SendBehind a document to a floating window: front of the document layer",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc);
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("D2", kDocumentProc);
       SendBehind((*W(t))["D1"], (*W(t))["F"]);
     },
     "F D1 D2", "F D2", "F D1 D2"},
    {"SendBehind a floating window to a document: back of the floating layer",
     [](WindowManagerTest* t) {
       W(t)->Make("F1", kFloatingProc);
       W(t)->Make("F2", kFloatingProc);
       W(t)->Make("D", kDocumentProc);
       SendBehind((*W(t))["F2"], (*W(t))["D"]);
     },
     "F1 F2 D", "F1 F2 D", "F1 F2 D"},
    {"SendBehind the hilited front document to the back: the next one is hilited",
     [](WindowManagerTest* t) {
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("D2", kDocumentProc);
       SendBehind((*W(t))["D2"], nullptr);
     },
     "D1 D2", "D1", "D1 D2"},
    {"SendBehind the only document: it stays hilited",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc);
       W(t)->Make("D", kDocumentProc);
       SendBehind((*W(t))["D"], nullptr);
     },
     "F D", "F D", "F D"},
    {"SelectWindow of a document hilites the floating windows, unhilites the other documents",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc);
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("D2", kDocumentProc);
       HiliteWindow((*W(t))["F"], 0);
       SelectWindow((*W(t))["D1"]);
     },
     "F D1 D2", "F D1", "F D1 D2"},
    {"SelectWindow of a modal dialog unhilites every other window",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc);
       W(t)->Make("D", kDocumentProc);
       W(t)->Make("M", kModalProc, kFrontOfAll, false);
       SelectWindow((*W(t))["M"]);
     },
     "M F D", "M", "F D"},
    {"HideWindow of the front window whose successor is hidden selects that one",
     [](WindowManagerTest* t) {
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("D2", kDocumentProc, nullptr, false);
       HideWindow((*W(t))["D1"]);
     },
     "D2 D1", "D2", ""},
    {"HideWindow of a window behind the front one changes no selection",
     [](WindowManagerTest* t) {
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("D2", kDocumentProc);
       HideWindow((*W(t))["D1"]);
     },
     "D2 D1", "D2", "D2"},
    {"ShowWindow of a hidden floating window selects it",
     [](WindowManagerTest* t) {
       W(t)->Make("D", kDocumentProc);
       W(t)->Make("F1", kFloatingProc);
       W(t)->Make("F2", kFloatingProc, nullptr, false);
       HiliteWindow((*W(t))["F1"], 0);
       ShowWindow((*W(t))["F2"]);
     },
     "F2 F1 D", "F2 F1 D", "F2 F1 D"},
    {"DisposeWindow of the front document selects the first visible non-floating window",
     [](WindowManagerTest* t) {
       W(t)->Make("F", kFloatingProc);
       W(t)->Make("D1", kDocumentProc);
       W(t)->Make("Hidden", kDocumentProc, nullptr, false);
       W(t)->Make("D2", kDocumentProc);
       ToolboxWindow* d2 = (*W(t))["D2"];
       DisposeWindow(d2);
       DisposeWindowRecord(d2);
     },
     "F D1 Hidden", "F D1", "F D1"},
};

TEST_F(WindowList, OrderAndHilitingAfterEachOperation) {
  for (const ListCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Run(c);
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(Hilited(), c.hilited);
    EXPECT_EQ(Visible(), c.visible);
    // The native windows stand in the list's order.
    std::string natives;
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (w->hwnd) natives += (natives.empty() ? "" : " ") + std::string(w->title);
    EXPECT_EQ(natives, c.order);
    TearDown();
    SetUp();
  }
}

TEST_F(WindowList, HilitingAnHilitedWindowPostsNoActivateEvent) {
  ToolboxWindow* d = Make("D", kDocumentProc);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->hilited);
  gPendingActivateWindow = gPendingDeactivateWindow = nullptr;
  HiliteWindow(d, 1);
  EXPECT_EQ(gPendingActivateWindow, nullptr);
  EXPECT_EQ(gPendingDeactivateWindow, nullptr);
  EventRecord event{};
  EXPECT_FALSE(GetNextEvent(activMask, &event));
}

TEST_F(WindowList, SelectingAnotherDocumentDeactivatesThenActivates) {
  ToolboxWindow* d1 = Make("D1", kDocumentProc);
  ToolboxWindow* d2 = Make("D2", kDocumentProc);
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(d2, nullptr);
  EventRecord event{};
  while (GetNextEvent(activMask, &event)) {
  }
  SelectWindow(d1);
  ASSERT_TRUE(GetNextEvent(activMask, &event));
  EXPECT_EQ(event.what, activateEvt);
  EXPECT_EQ(event.message, uintptr_t(d2));
  EXPECT_EQ(event.modifiers & activeFlag, 0);
  ASSERT_TRUE(GetNextEvent(activMask, &event));
  EXPECT_EQ(event.message, uintptr_t(d1));
  EXPECT_NE(event.modifiers & activeFlag, 0);
  EXPECT_FALSE(GetNextEvent(activMask, &event));
}

}  // namespace window_list_test
