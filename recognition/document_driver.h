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

// What the driver asks of the application: the debug folder of the tag
// lists and the settings a capture works with (questions, the help page and
// messages are the toolbox's, user_interface.h). The headless defaults have
// no debug folder, count no message, reprocess at once with no window to
// tell, and capture with DefaultCaptureSettings().
struct DriverServices {
  // Absolute folder ending in '/' for the debug tag lists; null for none.
  const char* (*DebugListFolder)();
  // The byte limit armed for each document.
  int64_t budgetLimit;
  // The number of recognition messages the document holds (their owner
  // keeps the list).
  long (*CountDocumentMessages)(PDFDocument* document);
  // The window side of ReprocessDocument. The preference
  // "instantRecomputation"; the tool bar told that the document waits for a
  // manual recompute (newMark when it was not waiting yet); the busy cursor
  // and playback stopped before; after: the automatic export, the windows
  // told of the change, the arrow cursor.
  bool (*InstantRecomputation)();
  void (*ShowReprocessPending)(PDFDocument* document, bool newMark);
  void (*BeginReprocess)(PDFDocument* document);
  void (*EndReprocess)(PDFDocument* document);
  // The user's preferences, the options of a new document and the tuning
  // values, handed to the output device for each document.
  CaptureSettings (*CaptureSettingsNow)();
  // The hidden record a job's PDF is converted in (folder ending in '/'),
  // and its closing after the export; null without a window layer, and the
  // driver then keeps the document itself.
  DocumentWindow* (*NewJobDocumentWindow)(const char* folder, const char* fileName);
  void (*CloseJobDocumentWindow)(DocumentWindow* window);
  // The window whose document is being recognised (null when done): the
  // progress is shown there, and it cannot close meanwhile.
  void (*SetRecognisedWindow)(DocumentWindow* window);
  // Playing a recognised document's result ("-play"): start, whether it
  // still plays, stop. Without the engine nothing plays.
  bool (*PlayDocument)(PDFDocument* document);
  bool (*DocumentIsPlaying)();
  void (*StopDocumentPlayback)();
};
extern DriverServices gDriverServices;
DriverServices HeadlessDriverServices();

// Converts one PDF: fileName is a UTF-8 path relative to the current folder,
// pages count from 1 (the last is clamped to the page count), password may
// be null or empty. The window may be null: the recognised document then
// stays available through DriverDocument() until the next call.
// `batch` says how the capture takes a batch export.
int16_t ProcessPDFDocument(DocumentWindow* window, const char* fileName, int32_t firstPage,
                           int32_t lastPage, const char* password,
                           BatchCapture batch = BatchCapture::kAsTheExportAsks);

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
// corrections or page structure changed; without instant recomputation
// the document is only marked as waiting.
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
