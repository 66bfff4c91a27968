// The per-document driver: opens one PDF through the adapter, has its pages
// captured into a new recognised document and runs the recognition
// pipeline on it (which, in a batch, also writes the export). A document
// whose fonts hold no music glyphs is run once more with its drawing paths
// taken as the musical symbols.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "pdfcapture/capture.h"

struct DocumentWindow;
struct PDFDocument;

// Results of ProcessPDFDocument.
enum : int16_t {
  kProcessRecognised = 0,
  kProcessPasswordMissing = 1,  // encrypted, password missing or wrong
  kProcessDeviceNotReady = 2,
  kProcessNotOpened = 4,        // unopenable or not a readable PDF
  kProcessFailed = -1,          // failed, cancelled or over the memory budget
};

// Set by the abort check on a user stop and by the budget callback; the
// page display stops while it is set.
extern uint8_t captureStopped;

// The byte budget of one document's capture and recognition.
constexpr int64_t kDocumentBudgetLimit = 1500000000;

// What the driver and the job ask of the window that shows a document. The
// headless table opens no window (the driver then keeps the document
// itself), reprocesses with nobody to tell, plays nothing and captures with
// DefaultCaptureSettings().
// Table: call up to the application, which calls down into this one.
struct DriverWindowHooks {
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
};
extern DriverWindowHooks gDriverWindowHooks;
DriverWindowHooks HeadlessDriverWindowHooks();

// What the caller hands the driver with one PDF: the window that shows it
// (null: the driver keeps the document, see DriverDocument()) and the
// document the window holds now, the settings it is captured with, whether
// it is captured for a batch export, the byte budget and the folder of the
// debug tag lists.
struct ProcessRequest {
  DocumentWindow* window = nullptr;
  PDFDocument* replaces = nullptr;
  CaptureSettings settings = DefaultCaptureSettings();
  // False also in a batch whose pages the caller exports from the bitmaps
  // the capture keeps.
  bool batchCapture = false;
  int64_t budgetLimit = kDocumentBudgetLimit;
  // Absolute, ending in '/'; null for none.
  const char* debugListFolder = nullptr;
};

// Converts one PDF: fileName is a UTF-8 path relative to the current folder,
// pages count from 1 (the last is clamped to the page count), password may
// be null or empty. *document (when given) receives the recognised
// document, the window's or the driver's, null when none was made.
int16_t ProcessPDFDocument(const char* fileName, int32_t firstPage, int32_t lastPage, const char* password,
                           const ProcessRequest& request = ProcessRequest(), PDFDocument** document = nullptr);

// The recognised document of the last ProcessPDFDocument without a window
// (null when none was made). The caller frees it with FreeRecognisedDocument
// and then calls ForgetDriverDocument.
PDFDocument* DriverDocument();
void ForgetDriverDocument();

// The folder (ending in '/') and the file name (last component) of the
// document being processed, kept for messages, tags and export names.
const char* ProcessedFolder();
const char* ProcessedFileName();

// The advice shown after a document was recognised: entries 42, 64, 103
// and 74 of string list 1000, each through ShowMessage.
void GiveRecognitionAdvice(PDFDocument* document);

// Runs recognition again on an open document after its options,
// corrections or page structure changed; without the document's instant
// recomputation it is only marked as waiting.
void ReprocessDocument(PDFDocument* document);
// Runs a waiting reprocessing now.
void ReprocessIfPending(PDFDocument* document);

// The page display's abort check; flag points at captureStopped.
bool PageDisplayAbortCheck(void* flag);

// The memory budget's callback: one question, then the capture stops.
void DocumentBudgetExceeded(void* document);

// Appends "%s%s [%s]\n" (folder, file name, tag) to the debug list file in
// debug mode while a batch export processes a document; a list already
// tagged for the document is skipped unless always is set.
void TagDocument(bool always, const char* listName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The font classification's tag entry: always tags the document with text.
// Installed once, with the capture's services.
void TagClassifiedFont(const char* listName, const char* text);
