// The event queue and the calls that read it.
#include <algorithm>
#include <cfenv>
#include <cstdint>

#include <fenv.h>

#include "toolbox/core/events.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

WindowPtr gPendingActivateWindow = nullptr;
WindowPtr gPendingDeactivateWindow = nullptr;
uint16_t LastKeyUnicode = 0;

namespace {

constexpr int kQueueLength = 20;
constexpr int16_t kInUse = 4;
constexpr int16_t kFree = 0;

// A fixed pool in which type tells used slots from free ones. gHead and gTail link the used ones
// in the order they were posted, whatever their place in the array.
EventQueueElement gQueue[kQueueLength];
EventQueueElement* gHead = nullptr;
EventQueueElement* gTail = nullptr;

// Key repeat: the last key message posted (-1 after a key-up), whether the
// system repeats it, and when the last auto-key was made.
int64_t gLastKeyMessage = -1;
bool gKeyHeld = false;
uint32_t gLastAutoKeyTicks = 0;

bool InMask(int16_t kind, EventMask mask) {
  // Kind 5 tests bit 0x0020. Kind 23 tests 0x0400, a bit it shares with kind 10.
  const uint32_t bit = kind < 16 ? 1u << kind : static_cast<uint32_t>(highLevelEventMask);
  return (static_cast<uint32_t>(mask) & bit) != 0;
}

// The caller holds the event lock. The slot is free for PostEvent from here on, so its record must
// have been copied out before.
void Unlink(EventQueueElement* element) {
  EventQueueElement* previous = nullptr;
  for (EventQueueElement* e = gHead; e; previous = e, e = e->link) {
    if (e != element) continue;
    if (previous) previous->link = e->link;
    else gHead = e->link;
    if (gTail == e) gTail = previous;
    break;
  }
  element->link = nullptr;
  element->type = kFree;
}

// Key-down and auto-key records leave with the classic message; the UTF-16
// character waits in LastKeyUnicode.
void SplitKeyMessage(EventRecord* record) {
  if (record->what != keyDown && record->what != autoKey) return;
  // A message of 0x00E9088E leaves 0x00E9 in LastKeyUnicode and 0x088E in the record.
  LastKeyUnicode = static_cast<uint16_t>(record->message >> 16);
  record->message &= 0xFFFF;
}

EventQueueElement* Copied(EventQueueElement* element, EventRecord* record) {
  *record = element->record;
  // Splits the copy alone. The queued record keeps its full message, so an event looked at with
  // EventAvail still yields its character when it is taken later.
  SplitKeyMessage(record);
  return element;
}

}  // namespace

// Time, mouse position and modifiers are those of this moment: for a posted event the time of
// posting, for a synthesized one the time of asking.
void FillEventRecord(int16_t kind, uintptr_t message, EventRecord* record) {
  record->what = kind;
  record->message = message;
  record->when = TickCount();
  record->where = gWindowLayerHooks.MousePosition();
  uint16_t modifiers = GetModifierKeys();
  if (gMouseButtonState != 0) {
    modifiers |= btnState;
    // The right button has to be the only one down: state 0x2 adds optionKey, 0x3 does not.
    if (gMouseButtonState == 0x2) modifiers |= optionKey;
  } else {
    modifiers &= static_cast<uint16_t>(~btnState);
  }
  // Set on every record; FindNextEvent clears it again for a pending deactivation.
  record->modifiers = modifiers | activeFlag;
}

OSErr PostEvent(int16_t kind, uintptr_t message) {
  // Keeps the low seven bits, so the kind is never negative and InMask can shift by it.
  kind &= 0x7F;
  EnterEventLock();
  EventQueueElement* element = nullptr;
  for (EventQueueElement& e : gQueue) {
    if (e.type != kInUse) {
      element = &e;
      break;
    }
  }
  // A full queue loses its oldest event, but never a document request: its
  // handle belongs to whoever takes the event. With nothing else to drop,
  // the new event is refused and the caller keeps what it posted.
  if (!element) {
    for (EventQueueElement* e = gHead; e && !element; e = e->link) {
      if (e->record.what != kHighLevelEvent) element = e;
    }
    if (!element) {
      LeaveEventLock();
      return queueFull;
    }
    Unlink(element);
  }
  element->link = nullptr;
  if (gTail) gTail->link = element;
  else gHead = element;
  gTail = element;
  element->type = kInUse;
  FillEventRecord(kind, message, &element->record);
  LeaveEventLock();
  return noErr;
}

void PostKeyDown(uint32_t keyMessage) {
  // Widened so that no key message can equal the -1 that stands for no key: 0xFFFFFFFF becomes
  // 4294967295.
  const int64_t message = keyMessage;
  if (message == gLastKeyMessage) {
    // The system's own repeat: auto-key events take over.
    if (!gKeyHeld) {
      gKeyHeld = true;
      gLastAutoKeyTicks = TickCount();
    }
    // Repeats are not posted, so a held key cannot fill the queue; FindNextEvent makes auto-key
    // events from gKeyHeld instead.
    return;
  }
  PostEvent(keyDown, keyMessage);
  gLastKeyMessage = message;
  gKeyHeld = false;
}

void ClearKeyRepeat() {
  gKeyHeld = false;
  gLastKeyMessage = -1;
}

// Looks in a fixed order: activation, the other queued events from the oldest, auto-key, update,
// and last a null event, so the record is filled in every case. Nothing is unlinked here. The
// caller's lock keeps the returned element valid until it has been unlinked.
EventQueueElement* FindNextEvent(EventMask mask, EventRecord* record) {
  EnterEventLock();
  EventQueueElement* found = nullptr;
  bool done = false;
  if (InMask(activateEvt, mask)) {
    if (gPendingDeactivateWindow || gPendingActivateWindow) {
      // With both windows pending the deactivation goes out first; once GetNextEvent has cleared
      // it, the next call gives the activation.
      const bool activate = !gPendingDeactivateWindow;
      WindowPtr window = activate ? gPendingActivateWindow : gPendingDeactivateWindow;
      FillEventRecord(activateEvt, reinterpret_cast<uintptr_t>(window), record);
      if (!activate) record->modifiers &= static_cast<uint16_t>(~activeFlag);
      done = true;
    } else {
      // Queued deactivations go before queued activations.
      EventQueueElement* activation = nullptr;
      for (EventQueueElement* e = gHead; e; e = e->link) {
        if (e->record.what != activateEvt) continue;
        if (!(e->record.modifiers & activeFlag)) {
          activation = e;
          break;
        }
        // Remembers the oldest activation but keeps searching, since a deactivation further on
        // takes precedence.
        if (!activation) activation = e;
      }
      if (activation) {
        found = Copied(activation, record);
        done = true;
      }
    }
  }
  if (!done) {
    for (EventQueueElement* e = gHead; e; e = e->link) {
      if (InMask(e->record.what, mask)) {
        found = Copied(e, record);
        done = true;
        break;
      }
    }
  }
  // More than 2 ticks means at least 3, so a held key gives about 20 auto-keys a second at most.
  if (!done && InMask(autoKey, mask) && gKeyHeld &&
      TickCount() - gLastAutoKeyTicks > 2) {
    gLastAutoKeyTicks = TickCount();
    FillEventRecord(autoKey, static_cast<uint32_t>(gLastKeyMessage), record);
    LastKeyUnicode = static_cast<uint16_t>(record->message >> 16);
    done = true;
  }
  if (!done && InMask(updateEvt, mask)) {
    for (WindowPtr w = gWindowLayerHooks.FirstWindow(); w;
         w = gWindowLayerHooks.NextWindow(w)) {
      // Update events are not queued. The same window is reported again on later calls until the
      // hook says it needs no update.
      if (gWindowLayerHooks.WindowNeedsUpdate(w)) {
        FillEventRecord(updateEvt, reinterpret_cast<uintptr_t>(w), record);
        done = true;
        break;
      }
    }
  }
  if (!done) FillEventRecord(nullEvent, 0, record);
  LeaveEventLock();
  return found;
}

bool GetNextEvent(EventMask mask, EventRecord* record) {
  // Some drivers unmask floating-point exceptions behind the program's back.
  if (gFpuPatch != 0) {
    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
  }
  PumpMessages(false);
  // Held from the search to the unlinking, so that no other thread can reuse the slot in between.
  // The calls inside take the lock again, so it has to be re-entrant, and queued handlers run
  // while it is held.
  EnterEventLock();
  RunQueuedEventHandlers();
  EventQueueElement* element = FindNextEvent(mask, record);
  if (element) Unlink(element);
  LeaveEventLock();
  // Cleared here and not in FindNextEvent, so that EventAvail leaves a pending activation in
  // place.
  if (record->what == activateEvt) {
    if (record->modifiers & activeFlag) gPendingActivateWindow = nullptr;
    else gPendingDeactivateWindow = nullptr;
  }
  if (record->what != nullEvent) return true;
  gWindowLayerHooks.TrackHover(record);
  return false;
}

// Leaves the event where it is, but a key event seen here already sets LastKeyUnicode.
bool EventAvail(EventMask mask, EventRecord* record) {
  PumpMessages(false);
  EnterEventLock();
  FindNextEvent(mask, record);
  LeaveEventLock();
  return record->what != nullEvent;
}

// A sleep of 0 makes a single attempt. On a false return the record holds the null event of the
// last attempt.
bool WaitNextEvent(EventMask mask, EventRecord* record, uint32_t sleep) {
  const uint32_t start = TickCount();
  if (GetNextEvent(mask, record)) return true;
  gWindowLayerHooks.PulseDefaultButton();
  for (;;) {
    const uint32_t elapsed = TickCount() - start;
    if (elapsed >= sleep) return false;
    // Waits just for what is left: with a sleep of 10 and 4 ticks gone, 6. The cap keeps a very
    // long sleep from turning negative in the signed argument.
    WaitTicks(static_cast<int32_t>(std::min<uint32_t>(sleep - elapsed, INT32_MAX)));
    if (GetNextEvent(mask, record)) return true;
    if (TickCount() - start >= sleep) return false;
  }
}

// Touches posted events alone; pending activations, a held key and windows awaiting an update can
// still produce events afterwards.
void FlushEvents(EventMask mask) {
  EnterEventLock();
  EventQueueElement* next = nullptr;
  for (EventQueueElement* e = gHead; e; e = next) {
    next = e->link;
    // High-level events are never flushed.
    if (e->record.what < 16 && InMask(e->record.what, mask)) Unlink(e);
  }
  LeaveEventLock();
}

// Counts queued events, not ones that FindNextEvent would synthesize. The lock is released before
// the return, so the result serves as a test for null; its slot may be reused at once.
EventQueueElement* AnyEventPending() {
  PumpMessages(false);
  EnterEventLock();
  EventQueueElement* head = gHead;
  LeaveEventLock();
  return head;
}
