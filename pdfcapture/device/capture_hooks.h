// What the capture asks of the floors built on it: the window that shows a
// recognised document, and the staves and debug tag lists of the
// recognition. The headless table has no window, knows no staff and tags
// nothing.
#pragma once

#include <cstdint>

struct DocumentWindow;
struct PDFDocument;
struct RecPage;

// Table: call up to the application and the recognition, which call down into this one.
struct CaptureHooks {
  // The window shows the new document; its geometry follows the pages.
  void (*AttachRecognisedDocument)(DocumentWindow* window, PDFDocument* document);
  void (*SetDocumentWindowGeometry)(DocumentWindow* window);
  // The window's own singing preference, set from the document's.
  void (*SetWindowSingingPreference)(DocumentWindow* window, uint8_t value);
  // Clears the page view's reference to the object under the mouse.
  void (*ForgetObjectUnderMouse)(PDFDocument* document);
  // True when (x, y) lies inside one of the page's staves, the staff's
  // bounds widened on every side by its line spacing.
  bool (*IsOnStaff)(const RecPage* page, float x, float y);
  // Lists the document being processed in a debug tag list, with the text.
  void (*TagDocument)(const char* listName, const char* text);
};
extern CaptureHooks gCaptureHooks;

// The headless table; restoring it undoes what the floors above installed.
CaptureHooks HeadlessCaptureHooks();
