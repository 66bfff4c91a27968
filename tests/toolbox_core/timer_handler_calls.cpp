// Event handlers on a target's collection and the queued calls to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/collections.h"
#include "toolbox/core/events.h"

namespace timer_handler_calls {

constexpr uint32_t kMouse = 0x6D6F7573;  // 'mous'
constexpr uint32_t kMenu = 0x6D656E75;   // 'menu'
constexpr int32_t kWheelDelta = 0x6D77646C;  // 'mwdl'

// Handlers are plain functions without access to the fixture, so they log here. SetUp empties the
// log before each test.
std::vector<std::string> gCalls;

// Logs its label, followed by the wheel delta if the parameters carry one: "wheel" with -3 becomes
// "wheel -3". userData must be a C string, since a null would break the std::string. Size goes in
// as the room available in delta.
int32_t Record(HandlerEvent* event, Collection parameters, void* userData) {
  std::string entry = static_cast<const char*>(userData);
  int32_t delta = 0;
  Size size = sizeof delta;
  if (GetCollectionItem(parameters, kWheelDelta, 0, &size, &delta) == noErr)
    entry += " " + std::to_string(delta);
  gCalls.push_back(entry);
  return noErr;
}

class HandlerCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    handlers_ = NewCollection();
    ASSERT_NE(handlers_, nullptr);
  }
  void TearDown() override {
    // The queue is not owned by the fixture. Calls still waiting for this target are dropped
    // before its handler collection is released, so none is left to run in a later test.
    RemoveQueuedEventHandlerCalls(&window_);
    ReleaseCollection(handlers_);
  }
  HandlerEvent Event(uint32_t eventClass, uint32_t kind) {
    return HandlerEvent{&window_, handlers_, eventClass, kind};
  }
  FakePlatform fake_;
  // Only the address matters: it stands for the target and is what RemoveQueuedEventHandlerCalls
  // is given.
  int window_ = 0;
  Collection handlers_ = nullptr;
};

TEST_F(HandlerCalls, QueuedCallRunsOnTheNextGetNextEvent) {
  const EventTypeSpec type = {kMouse, 10};
  Collection ref = nullptr;
  ASSERT_EQ(InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("wheel"), &ref),
            noErr);
  // The reference handed back is the target's collection itself, not a separate object for the one
  // handler.
  EXPECT_EQ(ref, handlers_);

  Collection parameters = NewCollection();
  const int32_t delta = -3;
  AddCollectionItem(parameters, kWheelDelta, 0, sizeof delta, &delta);
  const HandlerEvent event = Event(kMouse, 10);
  ASSERT_EQ(QueueEventHandlerCall(&event, parameters), noErr);
  // The call works on its own copy of the parameters.
  ReleaseCollection(parameters);
  // Queueing alone runs nothing. The handler is called from GetNextEvent, and the second
  // GetNextEvent below shows that a call is used up once it has run.
  EXPECT_TRUE(gCalls.empty());

  EventRecord record;
  GetNextEvent(everyEvent, &record);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"wheel -3"}));
  GetNextEvent(everyEvent, &record);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(HandlerCalls, InstallingTwiceReplacesAndALockedHandlerStays) {
  const EventTypeSpec type = {kMouse, 10};
  InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("first"), nullptr);
  InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("second"), nullptr);
  // Class and kind identify a handler, so the second install overwrites the first item and does
  // not add another.
  EXPECT_EQ(CountCollectionItems(handlers_), 1);
  const HandlerEvent event = Event(kMouse, 10);
  QueueEventHandlerCall(&event, nullptr);
  RunQueuedEventHandlers();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second"}));

  // Lock the item: a later install changes nothing and still succeeds.
  reinterpret_cast<CollectionItem*>(*handlers_->items)[0].attributes = INT32_MIN;
  EXPECT_EQ(InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("third"),
                                nullptr),
            noErr);
  // Without this the log would still hold the earlier "second", and the comparison below would see
  // two entries.
  gCalls.clear();
  QueueEventHandlerCall(&event, nullptr);
  RunQueuedEventHandlers();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second"}));
}

// The count of 2 is accepted, yet only types[0] gets a handler, so queueing the menu event fails.
// A handler for several event types needs one install for each.
TEST_F(HandlerCalls, OnlyTheFirstEventTypeIsInstalled) {
  const EventTypeSpec types[] = {{kMouse, 10}, {kMenu, 6}};
  InstallEventHandler(handlers_, Record, 2, types, const_cast<char*>("x"), nullptr);
  const HandlerEvent menu = Event(kMenu, 6);
  EXPECT_EQ(QueueEventHandlerCall(&menu, nullptr), eventNotHandledErr);
}

TEST_F(HandlerCalls, BadArgumentsAndMissingHandlers) {
  const EventTypeSpec type = {kMouse, 10};
  // Starts out non-null so that the null seen after the failed install must have been written by
  // it.
  Collection ref = handlers_;
  EXPECT_EQ(InstallEventHandler(nullptr, Record, 1, &type, nullptr, &ref), -50);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(InstallEventHandler(handlers_, Record, 0, &type, nullptr, nullptr), -50);

  const HandlerEvent event = Event(kMouse, 10);
  // The handler is looked up when the call is queued, so a missing one is reported here and the
  // run that follows has nothing to do.
  EXPECT_EQ(QueueEventHandlerCall(&event, nullptr), eventNotHandledErr);
  RunQueuedEventHandlers();
  EXPECT_TRUE(gCalls.empty());

  InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("x"), nullptr);
  EXPECT_EQ(RemoveEventHandlerEntry(handlers_, type), noErr);
  // Removing an entry that is already gone also succeeds.
  EXPECT_EQ(RemoveEventHandlerEntry(handlers_, type), noErr);
  EXPECT_EQ(QueueEventHandlerCall(&event, nullptr), eventNotHandledErr);
}

TEST_F(HandlerCalls, DisposedTargetLosesItsQueuedCalls) {
  const EventTypeSpec type = {kMenu, 6};
  InstallEventHandler(handlers_, Record, 1, &type, const_cast<char*>("mine"), nullptr);
  Collection others = NewCollection();
  int otherWindow = 0;
  InstallEventHandler(others, Record, 1, &type, const_cast<char*>("other"), nullptr);

  const HandlerEvent mine = Event(kMenu, 6);
  const HandlerEvent other = {&otherWindow, others, kMenu, 6};
  Collection parameters = NewCollection();
  AddCollectionItem(parameters, kWheelDelta, 0, 4, "abcd");
  // The other window's call sits between two calls for this one, so the removal has to unlink both
  // the first and the last entry and keep the middle. The parameter bytes are arbitrary, because
  // no call that carries them runs.
  QueueEventHandlerCall(&mine, parameters);
  QueueEventHandlerCall(&other, nullptr);
  QueueEventHandlerCall(&mine, nullptr);
  ReleaseCollection(parameters);

  RemoveQueuedEventHandlerCalls(&window_);
  RunQueuedEventHandlers();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"other"}));
  ReleaseCollection(others);
}

// Queues a further call while the queue is being run. The copied event keeps its target and
// handlers and changes only the kind. It is a local that ends before its call runs, so the queue
// can't rely on its address.
int32_t QueueAnother(HandlerEvent* event, Collection, void* userData) {
  gCalls.push_back("outer");
  HandlerEvent inner = *event;
  inner.eventKind = 2;
  QueueEventHandlerCall(&inner, nullptr);
  return noErr;
}

TEST_F(HandlerCalls, CallsQueuedByAHandlerRunInTheSamePass) {
  const EventTypeSpec outer = {kMenu, 1};
  const EventTypeSpec inner = {kMenu, 2};
  InstallEventHandler(handlers_, QueueAnother, 1, &outer, nullptr, nullptr);
  InstallEventHandler(handlers_, Record, 1, &inner, const_cast<char*>("inner"), nullptr);
  const HandlerEvent event = Event(kMenu, 1);
  QueueEventHandlerCall(&event, nullptr);
  // One pass goes on until the queue is empty, including entries added on the way: "outer" runs,
  // queues kind 2, and "inner" follows without a second call.
  RunQueuedEventHandlers();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace timer_handler_calls
