// What recognition asks of the document window and its page view when the
// user works on a recognised document there: going to a page and flashing a
// box on it, redrawing, the modified mark, the annotation undo levels that a
// correction snapshot replaces, the palettes' pop-up window and dialogs, and
// the idle work while the mouse is tracked. What the window only knows (its
// document, the page shown, the item or part under the mouse, its
// rectangle, the selected symbols) is handed down with the call instead.
// The headless entries (stand_ins.h) show nothing and cancel every dialog.
#pragma once

#include <cstdint>

#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/float_drawing.h"
#include "toolbox/graphics/quickdraw.h"

struct DocumentWindow;
struct PDFDocument;

// Table: call up to the application's document window, which calls down into this one.
struct RecognitionWindowHooks {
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
  // One-line text dialog prefilled with text; true on OK.
  bool (*AskTextDialog)(const char* prompt, char* text, int16_t maximumLength);
  // The knob dialog editing a value; true on OK.
  bool (*GetShortPotard)(int16_t parameter, int16_t* value);
};
extern RecognitionWindowHooks gRecognitionWindowHooks;
// Every entry the floor's stand-in (stand_ins.h), filled by field name.
RecognitionWindowHooks HeadlessRecognitionWindowHooks();
