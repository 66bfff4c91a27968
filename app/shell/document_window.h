// The record of a document window: one per open PDF, also in a
// command-line job, where its window is never shown. It joins the window to
// the recognised document and holds the view and playback state. Records
// are found from their windows through the list of live records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/annotations/annotation_list.h"
#include "toolbox/graphics/quickdraw.h"

struct PDFDocument;

// The window of a document: the toolbox dialog stand-in until the window
// layer exists. A batch record's window has no port and is never shown.
struct DocumentWindowFrame {
  GWorldPtr port;  // the content the window draws into; null in a batch
  std::string title;  // UTF-8
  bool visible;
  bool modifiedMark;
  bool selected;
};

constexpr uint32_t kDocumentWindowTag = 0x53446F63;  // 'SDoc'
constexpr float kDefaultDocumentZoom = 96.0f / 72.0f;
// No shortcut key left: every digit is taken.
constexpr int16_t kNoShortcutKey = -1;
constexpr int kDocumentToolbarButtons = 43;
// The largest side of a page offscreen, in pixels.
constexpr float kMaxOffscreenSide = 3000.0f;
// A title is cut after this many characters, then "..." follows.
constexpr size_t kTitleCharacterLimit = 250;

struct ToolbarButtonState {
  uint8_t enabled;
  uint8_t shown;
  uint8_t state;
  int16_t icon;
};

struct DocumentWindow {
  uint32_t tag;
  DocumentWindowFrame* window;
  uint8_t modified;
  std::string folder;    // UTF-8, ending in '/'
  std::string fileName;  // UTF-8, with its extension
  PDFDocument* document;
  Rect offscreenRect;
  GWorldPtr offscreen;
  int32_t horizontalScroll;
  int32_t verticalScroll;
  float zoom;
  int16_t shortcutKey;
  uint8_t reprocessPending;
  Rect zoomBoxRect;
  uint8_t batch;
  uint8_t barSelectionActive;
  uint8_t partialBarSelection;
  uint8_t selectionDragging;
  uint8_t loop;
  int32_t firstSelectedPart;
  int32_t lastSelectedPart;
  float selectionStart;
  float selectionEnd;
  uint8_t active;
  int16_t pageWidth;
  int16_t pageHeight;
  ToolbarButtonState toolbarButtons[kDocumentToolbarButtons];
  int16_t toolbarGeometry[4];
  int32_t seekTick;
  uint8_t pageStripOpen;
  DocumentWindowFrame* pageStripWindow;
  int32_t pageStripScroll;
  int16_t pageStripFollowedPage;
  uint8_t resultViewShown;
  float resultWidth, resultHeight;
  uint8_t symbolIconsShown;
  uint8_t zonesOpaque;
  uint8_t overlayShown;
  uint8_t selectionLayer;
  uint8_t fontsView;
  int16_t fontsViewIndex;
  uint8_t pageBackground;
  uint8_t debugLayers[6];
  int32_t keyboardMarkers[2];
  uint8_t horizontalPresentation;
  uint8_t twoPageMode;
  uint8_t pageFollowing;
  int16_t currentPage;
  int16_t otherPage;
  Handle pageAfterTable;
  Handle playedBarList;
  float savedZoom;
  int32_t lastPlayedBarSeen;
  int32_t jumpTargetBar;
  Handle barListText;
  WindowAnnotations annotations;  // list, undo ring, shown switch, last fade step
  uint8_t singing;  // the window's own singing preference
  // The view rectangle of each laid-out page, by page index; the page view
  // fills it as it lays the pages out, and until then it is empty.
  std::vector<Rect> pageRectsInView;
};

// A new record with its hidden window, in front of the others; a batch
// record gets no port and never shows. Null when memory is short.
DocumentWindow* NewDocumentWindow(bool batch);
// Names the PDF the record stands for.
void SetDocumentWindowFile(DocumentWindow* doc, const char* folder, const char* fileName);
void AttachRecognisedDocument(DocumentWindow* doc, PDFDocument* pdf);
void SetDocumentWindowGeometry(DocumentWindow* doc);
void SetDocumentWindowTitle(DocumentWindow* doc);
// True when the window may close.
bool AskToSaveDocument(DocumentWindow* doc);
// The save question's answer: 1 writes the settings into the PDF (true
// when written), 3 drops the changes (true), anything else cancels.
bool TakeSaveAnswer(DocumentWindow* doc, int16_t answer);
// False when the user cancelled, or while the document is being recognised.
bool CloseDocumentWindow(DocumentWindow* doc);

DocumentWindowFrame* GetDocumentWindowWindow(DocumentWindow* doc);
void SetPortToDocumentWindow(DocumentWindow* doc);
DocumentWindow* GetDocumentOfWindow(const void* window);
DocumentWindowFrame* FindFrontDocumentWindow();
DocumentWindow* FrontDocument();
DocumentWindowFrame* FindFirstDocumentWindow();
// The document window behind this one in the window list; null at the end.
DocumentWindowFrame* NextDocumentWindow(const void* window);
DocumentWindowFrame* FindDocumentWindowByPath(const char* name, const char* folder);
DocumentWindowFrame* FindDocumentWindowByKey(int16_t key);
long CountDocumentPages(DocumentWindow* doc);

// The record whose document is being recognised (set by the driver), so
// that it is not closed under the recognition.
void SetDocumentBeingRecognised(DocumentWindow* doc);

// The modified mark of the record and of its window; nothing for none.
void MarkDocumentWindowModified(DocumentWindow* doc);
// The view rectangle of a laid-out page; false when it is not laid out.
bool PageRectInView(const DocumentWindow* doc, long page, Rect* rect);

// Fills the capture's and the driver's document-window entries.
void InstallDocumentWindowServices();
