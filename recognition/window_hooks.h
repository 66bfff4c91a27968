// What recognition asks of the document window: the job's and the driver's
// window (the hidden record a job's PDF is converted in, the window whose
// document is being recognised, the reprocessing notices, playing the
// result, the settings a capture runs with) and, when the user works on a
// recognised document there, its page view: going to a page and flashing a
// box on it, redrawing, the modified mark, the annotation undo levels that a
// correction snapshot replaces, the palettes' pop-up window and dialogs, and
// the idle work while the mouse is tracked. What the window only knows (its
// document, the page shown, the item or part under the mouse, its
// rectangle, the selected symbols) is handed down with the call instead.
// The headless entries (stand_ins.cpp) open no window (the driver then keeps
// the document itself), tell nobody, play nothing, capture with
// DefaultCaptureSettings(), show nothing and cancel every dialog.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/float_drawing.h"
#include "toolbox/graphics/quickdraw.h"

struct DocumentWindow;
struct PDFDocument;

// Table: call up to the application's document window, which calls down into this one.
struct RecognitionWindowHooks {
  // ---- The job's and the driver's window ----
  // The hidden record a job's PDF is converted in (folder ending in '/'),
  // and its closing after the export; null without a window layer.
  DocumentWindow* (*NewJobDocumentWindow)(const char* folder, const char* fileName);
  void (*CloseJobDocumentWindow)(DocumentWindow* window);
  // The window whose document is being recognised (null when done): the
  // progress is shown there, and it cannot close meanwhile.
  void (*SetRecognisedWindow)(DocumentWindow* window);
  // The window side of ReprocessDocument: the tool bar told that the
  // document waits for a manual recompute (newMark when it was not waiting
  // yet); the busy cursor and playback stopped before; after: the
  // automatic export, the windows told of the change, the arrow cursor.
  void (*ShowReprocessPending)(PDFDocument* document, bool newMark);
  void (*BeginReprocess)(PDFDocument* document);
  void (*EndReprocess)(PDFDocument* document);
  // Playing a recognised document's result ("-play"): start, whether it
  // still plays, stop. Without the engine nothing plays.
  bool (*PlayDocument)(PDFDocument* document);
  bool (*DocumentIsPlaying)();
  void (*StopDocumentPlayback)();
  // The user's preferences, the options of a new document and the tuning
  // values a job's documents are captured with.
  CaptureSettings (*CaptureSettingsNow)();

  // ---- The page view ----
  void (*GoToPage)(DocumentWindow* window, long pageIndex);
  void (*RefreshView)(DocumentWindow* window);
  // Pending messages and events, so that the page is drawn before a flash.
  void (*FlushEvents)();
  // Flashes a box of the page (page units) as an object shown by id is.
  void (*FlashBox)(DocumentWindow* window, long pageIndex, const FloatRect& box);
  // A double click on nothing: scroll bars, page strip and play range.
  void (*RefreshDocumentView)(DocumentWindow* window);
  void (*InvalDocumentWindow)(DocumentWindow* window);
  // The symbol selection is shown: selection active, symbol view on.
  void (*ShowSymbolSelection)(DocumentWindow* window);

  // ---- The document's window ----
  // The settings-modified flag and the window's modified mark.
  void (*SetSettingsModified)(PDFDocument* document);
  void (*FreeAnnotationUndo)(PDFDocument* document);

  // ---- The palettes ----
  // Playback and server polling while the mouse is tracked.
  void (*DoIdleTasks)();
  // The borderless pop-up window at global bounds, in front; its port.
  GrafPtr (*OpenPopUpWindow)(const Rect& bounds);
  void (*ClosePopUpWindow)(GrafPtr port);
  // The knob dialog editing a value; true on OK.
  bool (*GetShortPotard)(int16_t parameter, int16_t* value);
};
extern RecognitionWindowHooks gRecognitionWindowHooks;
// Every entry the floor's stand-in (stand_ins.h), filled by field name.
RecognitionWindowHooks HeadlessRecognitionWindowHooks();
