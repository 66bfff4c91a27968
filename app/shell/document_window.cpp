/*
 * Keeps the records of the open documents, each joining a window frame to a recognised document,
 * in one list that runs from front to back and serves all lookups. A record is created, named
 * after its PDF and then given its document, which also measures the pages and prepares the
 * offscreen. Closing settles unsaved changes first and then frees the record with what it owns.
 * Batch records take the same path but stay hidden and get no offscreen. Record pointers that come
 * back through the hooks are checked against the list before they are used.
 */
#include "app/shell/document_window.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <vector>

#include "app/annotations/annotation_files.h"
#include "app/preferences/preferences.h"
#include "app/shell/stand_ins.h"
#include "pdfcapture/capture.h"
#include "pdfcapture/device/recording.h"
#include "recognition/document_driver.h"
#include "recognition/settings/stored_settings.h"
#include "recognition/window_hooks.h"
#include "toolbox/graphics/colors.h"

namespace {

// The live records, front-most first: the window list of the documents.
std::vector<DocumentWindow*>& LiveRecords() {
  // Built on the first call, so use does not depend on the order in which source files initialise
  // their globals.
  static std::vector<DocumentWindow*> records;
  return records;
}

// Not owned, only compared: CloseDocumentWindow refuses the record named here.
DocumentWindow* gRecognisedRecord = nullptr;


// The lowest digit no other document window uses.
int16_t FreeShortcutKey() {
  // Keys are character codes, '0' to '9', not the numbers 0 to 9. With '0', '1' and '3' in use the
  // result is '2', and a closed window's digit becomes free again.
  for (int16_t key = '0'; key <= '9'; ++key) {
    bool used = false;
    for (const DocumentWindow* doc : LiveRecords()) used = used || doc->shortcutKey == key;
    if (!used) return key;
  }
  return kNoShortcutKey;
}

// The first `limit` characters of a UTF-8 text; a cut never splits one.
size_t Utf8PrefixBytes(const std::string& text, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted. For "aéb"
    // with limit 2 the result is 3: one byte for "a", two for "é".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == limit) return i;
    ++characters;
  }
  return text.size();
}

// Clearing the pointer lets SetDocumentWindowGeometry and the close both call this without freeing
// an offscreen twice.
void DisposeOffscreen(DocumentWindow* doc) {
  if (doc->offscreen) DisposeGWorld(doc->offscreen);
  doc->offscreen = nullptr;
}

void DisposeHandleField(Handle* handle) {
  if (*handle) DisposeHandle(*handle);
  *handle = nullptr;
}

void DisposeFrame(DocumentWindowFrame* frame) {
  if (!frame) return;
  if (frame->port) DisposeGWorld(frame->port);
  delete frame;
}

// A record pointer handed back from below counts only while it is live.
DocumentWindow* RecordOf(DocumentWindow* window) {
  // Only addresses are compared, so a record closed in the meantime is not read through its old
  // pointer. Null is not in the list and gives null.
  for (DocumentWindow* doc : LiveRecords())
    if (doc == window) return doc;
  return nullptr;
}

// The capture's view of a record: it hands over the record pointer it got
// from the driver, which is checked against the live records.
void AttachFromCapture(DocumentWindow* window, PDFDocument* document) {
  if (DocumentWindow* doc = RecordOf(window)) AttachRecognisedDocument(doc, document);
}
void GeometryFromCapture(DocumentWindow* window) {
  if (DocumentWindow* doc = RecordOf(window)) SetDocumentWindowGeometry(doc);
}
void SingingFromCapture(DocumentWindow* window, uint8_t value) {
  if (DocumentWindow* doc = RecordOf(window)) doc->singing = value;
}


// A job's PDF: a hidden batch record named after it.
DocumentWindow* NewJobWindow(const char* folder, const char* fileName) {
  DocumentWindow* doc = NewDocumentWindow(true);
  if (doc) SetDocumentWindowFile(doc, folder, fileName);
  return doc;
}
void CloseJobWindow(DocumentWindow* window) {
  if (DocumentWindow* doc = RecordOf(window)) CloseDocumentWindow(doc);
}


}  // namespace


DocumentWindow* NewDocumentWindow(bool batch) {
  auto* doc = new (std::nothrow) DocumentWindow{};
  if (!doc) return nullptr;
  doc->window = new (std::nothrow) DocumentWindowFrame{};
  // A record without a frame is never listed, which is why the lookups read doc->window without
  // testing it.
  if (!doc->window) {
    delete doc;
    return nullptr;
  }
  doc->tag = kDocumentWindowTag;
  doc->batch = batch ? 1 : 0;
  doc->zoom = kDefaultDocumentZoom;
  doc->pageBackground = 1;
  doc->zonesOpaque = 0;
  doc->shortcutKey = FreeShortcutKey();
  doc->keyboardMarkers[0] = doc->keyboardMarkers[1] = -2;
  doc->horizontalPresentation = gPreferences.horizontalLayout;
  doc->annotations.shown = 1;
  doc->otherPage = -1;
  doc->lastPlayedBarSeen = -1;
  doc->jumpTargetBar = -1;
  doc->selectionEnd = 32000;
  // Listed last, when the fields are filled in. FreeShortcutKey above therefore compares only with
  // the other records.
  LiveRecords().insert(LiveRecords().begin(), doc);
  return doc;
}

void SetDocumentWindowFile(DocumentWindow* doc, const char* folder, const char* fileName) {
  doc->folder = folder ? folder : "";
  // Stored folders end in a slash unless empty: "/music" becomes "/music/".
  // FindDocumentWindowByPath compares against this form.
  if (!doc->folder.empty() && doc->folder.back() != '/') doc->folder += '/';
  doc->fileName = fileName ? fileName : "";
}

void AttachRecognisedDocument(DocumentWindow* doc, PDFDocument* pdf) {
  doc->document = pdf;
  // The link runs both ways, and CloseDocumentWindow clears this side before it frees the
  // document. A null pdf just leaves the record without one.
  if (pdf) pdf->documentWindow = doc;
  SetDocumentWindowGeometry(doc);
  if (doc->batch) return;
  SetDocumentWindowTitle(doc);
  doc->window->visible = true;
  doc->window->selected = true;
}

void SetDocumentWindowGeometry(DocumentWindow* doc) {
  PDFDocument* pdf = doc->document;
  Rect united = {0, 0, 0, 0};
  if (pdf && pdf->pdfDoc) {
    // The loop counts pages from 1, hence the added one: a lastPdfPage of 4 measures pages 1 to 5.
    // The sum is made in long and capped at 9999.
    const long last = std::min<long>(9999, long(pdf->lastPdfPage) + 1);
    bool any = false;
    for (long page = 1; page <= last; ++page) {
      double width = 0, height = 0;
      GetPageSizeFromPDF(pdf, page, &width, &height);
      // Clamping comes before the cast, since int16_t ends at 32767. Fractions are dropped, so a
      // width of 595.3 counts as 595.
      const Rect r = {0, 0, int16_t(std::clamp(height, 0.0, 32000.0)), int16_t(std::clamp(width, 0.0, 32000.0))};
      // The first page replaces the empty start value. As the rectangles share the corner 0,0, the
      // union takes the largest width and the largest height: pages of 600 by 800 and 800 by 600
      // give 800 by 800.
      if (!any) united = r;
      else UnionRect(&united, &r, &united);
      any = true;
    }
    doc->pageWidth = int16_t(united.right - united.left);
    doc->pageHeight = int16_t(united.bottom - united.top);
  }
  const float width = doc->pageWidth, height = doc->pageHeight;
  if (!pdf) return;
  const float side = std::max(width, height);
  // Lowers the document's own scale, so later users of captureScale see the new value too. A
  // longest side of 1000 at scale 4 would need 4000 pixels; the scale becomes 3.
  if (side > 0 && side * pdf->captureScale > kMaxOffscreenSide) pdf->captureScale = kMaxOffscreenSide / side;
  doc->offscreenRect = {0, 0, int16_t(height * pdf->captureScale), int16_t(width * pdf->captureScale)};
  // The old offscreen goes before the early return, so a batch record or an empty size does not
  // keep one of the former size.
  DisposeOffscreen(doc);
  // Nothing draws a batch record's pages.
  if (doc->batch || EmptyRect(&doc->offscreenRect)) return;
  doc->offscreen = NewGWorld(doc->offscreenRect.right, doc->offscreenRect.bottom, 24);
  if (!doc->offscreen) return;
  // Drawing calls go to the current port, so the caller's port is saved here and put back after
  // the new offscreen has been cleared to white.
  GrafPtr saved = GetPort();
  SetPort(doc->offscreen);
  BackColor(whiteColor);
  EraseRect(&doc->offscreenRect);
  PenNormal();
  ForeColor(blackColor);
  SetPort(saved);
}

void SetDocumentWindowTitle(DocumentWindow* doc) {
  std::string title = doc->fileName;
  if (gPreferences.fullDocumentTitle) {
    title = doc->folder;
    if (!title.empty() && title.back() != '/') title += '/';
    title += doc->fileName;
  }
  // The limit counts characters, not bytes, and the dots come on top: a cut title has 253
  // characters.
  const size_t cut = Utf8PrefixBytes(title, kTitleCharacterLimit);
  if (cut < title.size()) title = title.substr(0, cut) + "...";
  doc->window->title = title;
}

// Without a document or changes there is nothing to ask. A changed batch record passes answer 3,
// which clears both modified marks and lets the close go on.
bool AskToSaveDocument(DocumentWindow* doc) {
  if (!doc->document || !doc->modified) return true;
  // A job never writes into a PDF and asks nobody.
  return TakeSaveAnswer(doc, doc->batch ? 3 : AskToSaveChanges(doc->fileName.c_str()));
}

bool TakeSaveAnswer(DocumentWindow* doc, int16_t answer) {
  if (answer == 1)
    return WriteSettingsIntoPDF(doc->document, gPreferences.keepCorrectionsInPDF != 0, gPreferences.makePdfBackup != 0);
  if (answer != 3) return false;
  doc->modified = 0;
  doc->window->modifiedMark = false;
  return true;
}

bool CloseDocumentWindow(DocumentWindow* doc) {
  // The refusals come before anything is freed, so a false result leaves the record listed and
  // usable.
  if (!doc || doc == gRecognisedRecord) return false;
  if (!AskToSaveDocument(doc)) return false;
  // Done while the record is still listed and joined to its document, so a hook called from here
  // can still find it through RecordOf.
  if (!gPreferences.instantRecomputation) ReprocessIfPending(doc->document);
  auto& records = LiveRecords();
  // Unlisted before its parts are freed, so that no lookup can return a record that is half gone.
  records.erase(std::remove(records.begin(), records.end(), doc), records.end());
  DisposeFrame(doc->pageStripWindow);
  if (doc->document) {
    // The back link is cleared first, so freeing the document cannot reach the record through it.
    doc->document->documentWindow = nullptr;
    FreeRecognisedDocument(doc->document);
  }
  DisposeFrame(doc->window);
  DisposeOffscreen(doc);
  DisposeHandleField(&doc->pageAfterTable);
  DisposeHandleField(&doc->playedBarList);
  DisposeHandleField(&doc->barListText);
  DisposeAnnotationList(doc->annotations.list);
  // Each undo level holds an annotation list of its own, freed in addition to the current one.
  for (Handle level : doc->annotations.undoRing) DisposeAnnotationList(level);
  delete doc;
  return true;
}

DocumentWindowFrame* GetDocumentWindowWindow(DocumentWindow* doc) { return doc ? doc->window : nullptr; }

void SetPortToDocumentWindow(DocumentWindow* doc) {
  // Without a record or a port the current port stays as it was, so a caller must not assume that
  // it changed.
  if (doc && doc->window->port) SetPort(doc->window->port);
}

DocumentWindow* GetDocumentOfWindow(const void* window) {
  if (!window) return nullptr;
  // The pointer is only compared, not followed, so any window address may be passed; one that
  // belongs to no live record gives null.
  for (DocumentWindow* doc : LiveRecords())
    if (doc->window == window && doc->tag == kDocumentWindowTag) return doc;
  return nullptr;
}

// Hidden records are skipped, batch ones among them, whereas FindFirstDocumentWindow also returns
// those.
DocumentWindowFrame* FindFrontDocumentWindow() {
  for (DocumentWindow* doc : LiveRecords())
    if (doc->window->visible) return doc->window;
  return nullptr;
}

DocumentWindow* FrontDocument() { return GetDocumentOfWindow(FindFrontDocumentWindow()); }

DocumentWindowFrame* FindFirstDocumentWindow() {
  return LiveRecords().empty() ? nullptr : LiveRecords().front()->window;
}

DocumentWindowFrame* NextDocumentWindow(const void* window) {
  auto& records = LiveRecords();
  // Written as i + 1 < size because size() - 1 would wrap round on an empty list. The last record
  // has none behind it and falls through to null.
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (records[i]->window == window) return records[i + 1]->window;
  return nullptr;
}

// Upper and lower case count as equal. Neither argument may be null, and folder needs its closing
// slash to match the stored one.
DocumentWindowFrame* FindDocumentWindowByPath(const char* name, const char* folder) {
  for (DocumentWindow* doc : LiveRecords())
    if (doc->window->visible && strcasecmp(doc->fileName.c_str(), name) == 0 &&
        strcasecmp(doc->folder.c_str(), folder) == 0)
      return doc->window;
  return nullptr;
}

// Takes the character code, as stored by FreeShortcutKey: '1' finds a window, the number 1 does
// not.
DocumentWindowFrame* FindDocumentWindowByKey(int16_t key) {
  for (DocumentWindow* doc : LiveRecords())
    if (doc->shortcutKey == key) return doc->window;
  return nullptr;
}

long CountDocumentPages(DocumentWindow* doc) {
  return doc && doc->document ? CountPageRecords(doc->document->pages) : 0;
}

void SetDocumentBeingRecognised(DocumentWindow* doc) { gRecognisedRecord = doc; }

void MarkDocumentWindowModified(DocumentWindow* doc) {
  if (!doc) return;
  doc->modified = 1;
  if (doc->window) doc->window->modifiedMark = true;
}

bool PageRectInView(const DocumentWindow* doc, long page, Rect* rect) {
  // Page indexes start at 0 here: with three rectangles 0 to 2 are accepted. On false, rect is
  // left untouched.
  if (!doc || page < 0 || page >= static_cast<long>(doc->pageRectsInView.size())) return false;
  *rect = doc->pageRectsInView[static_cast<size_t>(page)];
  return true;
}

// The wrappers that take a record pointer look it up with RecordOf first, so a late call for a
// closed record does nothing.
void InstallDocumentWindowServices() {
  gCaptureHooks.AttachRecognisedDocument = AttachFromCapture;
  gCaptureHooks.SetDocumentWindowGeometry = GeometryFromCapture;
  gCaptureHooks.SetWindowSingingPreference = SingingFromCapture;
  gRecognitionWindowHooks.NewJobDocumentWindow = NewJobWindow;
  gRecognitionWindowHooks.CloseJobDocumentWindow = CloseJobWindow;
}
