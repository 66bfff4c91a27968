// The Event Manager: the queue of events that the message handling fills,
// synthesized activate, update, auto-key and null events, mouse and keyboard
// state, ticks, dates and the pseudo-random numbers; the periodic timer and
// the Time Manager; the generic queues and the queued event-handler calls,
// all under one event lock.
#pragma once

#include <cstdint>

#include "toolbox/core/collections.h"
#include "toolbox/core/memory.h"

// A point in global or local coordinates, vertical first.
#include "toolbox/core/quickdraw_types.h"

// A window record of the window manager.
using WindowPtr = void*;

enum : int16_t {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  activateEvt = 8,
  osEvt = 15,
  kHighLevelEvent = 23,
};

// Kinds 0 to 15 have the mask bit 1 << kind; every later kind shares 0x0400.
using EventMask = int32_t;
enum : EventMask {
  mDownMask = 0x0002,
  mUpMask = 0x0004,
  keyDownMask = 0x0008,
  keyUpMask = 0x0010,
  autoKeyMask = 0x0020,
  updateMask = 0x0040,
  activMask = 0x0100,
  highLevelEventMask = 0x0400,
  everyEvent = -1,
};

enum : uint16_t {
  activeFlag = 0x0001,     // clear only in a deactivate event
  btnState = 0x0080,       // a mouse button is down
  cmdKey = 0x0100,         // Ctrl
  shiftKey = 0x0200,
  optionKey = 0x0800,      // Alt, or the right button alone
  rightShiftKey = 0x2000,  // always with shiftKey
};

struct EventRecord {
  int16_t what;
  // Key messages: Mac Roman character in bits 0-7, key code in 8-15, UTF-16
  // character in 16-31. Update and activate: the window. High-level: the
  // request handle. Pointer-sized so that it can hold those.
  uintptr_t message;
  uint32_t when;  // ticks
  Point where;    // global
  uint16_t modifiers;
};

struct EventQueueElement {
  EventQueueElement* link;
  int16_t type;  // 4 in use, 0 free
  EventRecord record;
};

struct DateTimeRec {
  int16_t year;
  int16_t month;      // 1-12
  int16_t day;
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t dayOfWeek;  // 1 = Sunday
};

// ---- Ticks, dates, random numbers ----

// Sixtieths of a second, near enough: milliseconds x 3 / 50.
uint32_t TickCount();
// Seconds since 1904-01-01 00:00.
void GetDateTime(uint64_t* seconds);
// Broken down in local time; time 0 when the seconds cannot be.
void SecondsToDate(uint64_t seconds, DateTimeRec* date);
// The Park-Miller minimal standard generator; 1 after InitToolbox.
extern int32_t gRandomSeed;
int32_t Random();

// ---- State shared with the message handling ----

// Set by the window manager when the front window changes; cleared when
// GetNextEvent hands out their activate event.
extern WindowPtr gPendingActivateWindow;
extern WindowPtr gPendingDeactivateWindow;
// Mouse buttons down: 0x1 left, 0x2 right, 0x4 middle.
extern int16_t gMouseButtonState;
// The last mouse position, global.
extern Point gGlobalMouse;
// Set while AltGr is taken to be Ctrl and Alt together.
extern uint8_t gAltGrFlag;
// The UTF-16 character of the last key-down or auto-key handed out.
extern uint16_t LastKeyUnicode;
// Clicks counted by CountClicks (0 for a single click).
extern int16_t gClickCount;

// What the Event Manager asks of the window manager and the graphics layer
// goes through gWindowLayerHooks (window_layer.h).

// ---- The message pump (the message handling) ----

void PumpMessages(bool blocking);
void WaitTicks(int32_t ticks);
void InitMouseSupport();

// ---- Events ----

void FillEventRecord(int16_t kind, uintptr_t message, EventRecord* record);
// noErr, or queueFull when every queued event is a document request.
constexpr OSErr queueFull = -1;
OSErr PostEvent(int16_t kind, uintptr_t message);
// Posts a key-down, or notes the system's key repeat for auto-key events.
void PostKeyDown(uint32_t keyMessage);
// A key-up ends the key repeat.
void ClearKeyRepeat();
// The caller holds the event lock. Null when the event was synthesized.
EventQueueElement* FindNextEvent(EventMask mask, EventRecord* record);
bool GetNextEvent(EventMask mask, EventRecord* record);
bool EventAvail(EventMask mask, EventRecord* record);
bool WaitNextEvent(EventMask mask, EventRecord* record, uint32_t sleep);
void FlushEvents(EventMask mask);
EventQueueElement* AnyEventPending();

// ---- Mouse and keyboard ----

void GetMouse(Point* point);
bool StillDown();
uint16_t GetModifierKeys();
bool IsAltGrDown();
// The classic big-endian key map: key code k is bit (k & 7) of byte k >> 3.
void GetKeys(uint8_t keys[16]);
void MapClipboardKeys(EventRecord* event);
// Scan code (0x100 for an extended key) to Mac key code, 0 when none.
uint8_t KeyCodeFromScanCode(uint16_t scanCode);
bool WaitDoubleClick();
bool WaitSecondClick();
Point CountClicks();
void WaitMouseMoveOrUp(Point* point);

// ---- Event lock and generic queues ----

void EnterEventLock();
void LeaveEventLock();

struct QElem {
  QElem* link;
};
struct QHdr {
  int16_t flags;
  QElem* head;
  QElem* tail;
};
// Elements begin with their link. Enqueue appends unless already queued;
// Dequeue gives -1 when the element is not in the queue.
void Enqueue(void* element, QHdr* queue);
OSErr Dequeue(void* element, QHdr* queue);

// ---- Periodic timer and Time Manager ----

// Starts the periodic timer; the period in milliseconds, 0 when none started.
uint32_t StartPeriodicTimer();
void StopPeriodicTimer();
// The timer routine: runs the Time Manager on every period.
void TimeManagerTick();
// The routine the periodic timer calls on every period.
extern void (*gTimerRoutine)();

struct TimeTask;
using TimeTaskRoutine = void (*)(TimeTask* task);
struct TimeTask {
  QElem* link;
  int16_t type;
  TimeTaskRoutine routine;
  int32_t count;  // milliseconds until due, 0 idle
  int32_t word;
  int32_t carry;  // lateness carried to the next run (0 or negative)
};

struct TimeManagerState {
  QHdr queue;            // of TimeTask
  uint16_t ticks;        // periods seen
  uint32_t milliseconds; // running total once the timer started
  TimeTask* current;     // the task being run
};
extern TimeManagerState gTimeManager;

// ---- Event handlers and queued handler calls ----

enum : OSErr { eventNotHandledErr = -9874 };

struct EventTypeSpec {
  uint32_t eventClass;  // four-character code
  uint32_t eventKind;
};

// The event of a queued handler call.
struct HandlerEvent {
  void* target;         // the window or menu
  Collection handlers;  // its handler table
  uint32_t eventClass;
  uint32_t eventKind;
};

// Returns 0 when it handled the event, eventNotHandledErr when not.
using EventHandlerProc = int32_t (*)(HandlerEvent* event, Collection parameters,
                                     void* userData);

OSErr InstallEventHandler(Collection target, EventHandlerProc handler, int32_t typeCount,
                          const EventTypeSpec* types, void* userData,
                          Collection* handlerRef);
OSErr RemoveEventHandlerEntry(Collection target, EventTypeSpec type);
OSErr QueueEventHandlerCall(const HandlerEvent* event, Collection parameters);
void RunQueuedEventHandlers();
void RemoveQueuedEventHandlerCalls(void* target);

// ---- Windows messages to events ----

// Set by the network code to make the current pump return early.
extern uint8_t gStopPumping;
// Set by close, destroy, end-of-session and quit messages; the next pump
// ends the process.
extern uint8_t gQuitRequested;
// Set while the frame window (or, without the MDI switch, a child) is active.
extern uint8_t gApplicationActive;
// The key state of the message handling.
extern uint8_t gShiftDown;
extern uint8_t gCtrlDown;
extern uint8_t gAltDown;

// A document request, the message of a high-level event: the request code
// and a handle to the document spec.
enum : uint32_t {
  kAEOpenDocuments = 0x15620001,
  kAEPrintDocuments = 0x15620002,
};
enum : OSErr {
  errAENotAppleEvent = -1707,    // no (or a malformed) document request
  errAEEventNotHandled = -1708,  // no handler installed for it
};
struct DocumentRequest {
  uint32_t code;
  Handle spec;  // of DocumentSpec
};
struct DocumentSpec {
  int16_t folderID;
  int32_t longFolderID;  // the same folder
  char name[781];        // zero-terminated, without folder
};
// The application's open- and print-documents handlers (null: none).
using DocumentHandler = OSErr (*)(Handle request, void* reply, intptr_t refCon);
extern DocumentHandler gOpenDocumentsHandler;
extern DocumentHandler gPrintDocumentsHandler;

// Builds a document request for the file and posts it as a high-level
// event; true when queued. A queue full of document requests refuses it,
// and the request is freed.
bool PostDocumentRequest(const char* path, uint32_t code);
// Runs the handler of a high-level event's request and disposes of it.
OSErr AEProcessEvent(const EventRecord* event);
// Copies the request's document spec into a new handle: 0 or -108.
OSErr CopyDocumentDescriptor(Handle request, void* ignored, Handle* descriptor);
