// What the capture asks of the floors built on it: the window that shows a
// recognised document, the staves and debug tag lists of the recognition,
// and the application's data-file updates, debug folders and colour images.
// The headless table has no window, knows no staff, tags nothing, takes a
// data file from its base folder, has no debug folder and draws no colour
// image.
#pragma once

#include <cstdint>

struct DocumentWindow;
struct PDFDocument;
struct RecImage;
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
  // Makes current the folder holding the copy of a data file to use (an
  // update's newer copy wins over baseFolder); false when none was found.
  bool (*SelectDataFileFolder)(const char* name, int32_t baseFolder);
  // Folder (absolute, ending in '/') for debug bitmaps of a kind: "pages",
  // "images", "paths"; null when none is set up.
  const char* (*DebugFolder)(const char* kind);
  // Draws a colour image whose translation is (x, y) into the current port.
  void (*DrawColourImage)(PDFDocument* document, const RecImage* image, float x, float y,
                          const double* matrix);
};
extern CaptureHooks gCaptureHooks;

// The headless table; restoring it undoes what the floors above installed.
CaptureHooks HeadlessCaptureHooks();
