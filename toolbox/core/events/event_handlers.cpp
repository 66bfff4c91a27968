// Event handlers installed on windows, menus and dialogs, and the calls to
// them that GetNextEvent runs.
#include <cstring>

#include "toolbox/core/events.h"

namespace {

// The data of a handler item.
struct HandlerEntry {
  EventHandlerProc handler;
  void* userData;
};

struct QueuedHandlerCall {
  // Must stay first: the queue routines treat the call as a QElem, and the queue's head is cast
  // straight back to this type.
  QElem* link;
  int16_t type;
  EventHandlerProc handler;
  void* userData;
  HandlerEvent event;
  Collection parameters;  // a private clone
};

QHdr gQueuedCalls = {};

void FreeCall(QueuedHandlerCall* call) {
  ReleaseCollection(call->parameters);
  DisposePtr(call);
}

}  // namespace

OSErr InstallEventHandler(Collection target, EventHandlerProc handler, int32_t typeCount,
                          const EventTypeSpec* types, void* userData,
                          Collection* handlerRef) {
  if (handlerRef) *handlerRef = nullptr;
  if (!target || typeCount < 1 || !types) return -50;
  if (handlerRef) *handlerRef = target;
  const HandlerEntry entry = {handler, userData};
  // The event class and kind form the key under which QueueEventHandlerCall later looks the entry
  // up.
  const OSErr result = AddCollectionItem(target, static_cast<int32_t>(types[0].eventClass),
                                         static_cast<int32_t>(types[0].eventKind),
                                         sizeof entry, &entry);
  // A locked handler stays as it is.
  return result == collectionItemLockedErr ? noErr : result;
}

// Gives noErr whether or not there was an entry to remove. Calls already queued are not affected.
OSErr RemoveEventHandlerEntry(Collection target, EventTypeSpec type) {
  RemoveCollectionItem(target, static_cast<int32_t>(type.eventClass),
                       static_cast<int32_t>(type.eventKind));
  return noErr;
}

OSErr QueueEventHandlerCall(const HandlerEvent* event, Collection parameters) {
  if (!event) return -50;
  HandlerEntry entry = {};
  Size size = sizeof entry;
  // An item of another size under the same key is not a handler entry and counts as no handler.
  if (GetCollectionItem(event->handlers, static_cast<int32_t>(event->eventClass),
                        static_cast<int32_t>(event->eventKind), &size, &entry) != noErr ||
      size != static_cast<Size>(sizeof entry))
    return eventNotHandledErr;
  auto* call = reinterpret_cast<QueuedHandlerCall*>(NewPtrClear(sizeof(QueuedHandlerCall)));
  if (!call) return memFullErr;
  // The handler is copied now, so removing or replacing its entry later does not change this call.
  call->handler = entry.handler;
  call->userData = entry.userData;
  // The copy still holds the plain target and handlers pointers, so RemoveQueuedEventHandlerCalls
  // has to run before the target goes away.
  call->event = *event;
  if (parameters) {
    call->parameters = CloneCollection(parameters);
    // Without its parameters the call is not queued at all.
    if (!call->parameters) {
      DisposePtr(call);
      return memFullErr;
    }
  }
  Enqueue(call, &gQueuedCalls);
  return noErr;
}

void RunQueuedEventHandlers() {
  for (;;) {
    EnterEventLock();
    auto* call = reinterpret_cast<QueuedHandlerCall*>(gQueuedCalls.head);
    // The call leaves the queue before it runs, so a handler that removes its target's calls
    // cannot free the one in progress. Calls that a handler queues are run by this same loop.
    if (call) Dequeue(call, &gQueuedCalls);
    LeaveEventLock();
    if (!call) return;
    if (call->handler) call->handler(&call->event, call->parameters, call->userData);
    FreeCall(call);
  }
}

void RemoveQueuedEventHandlerCalls(void* target) {
  if (!target) return;
  EnterEventLock();
  QElem* next = nullptr;
  for (QElem* element = gQueuedCalls.head; element; element = next) {
    // Read first, because Dequeue clears the link and FreeCall releases the element.
    next = element->link;
    auto* call = reinterpret_cast<QueuedHandlerCall*>(element);
    // Either pointer identifies the owner: the window or menu itself, or its handler table.
    if (call->event.target != target && call->event.handlers != target) continue;
    Dequeue(call, &gQueuedCalls);
    FreeCall(call);
  }
  LeaveEventLock();
}
