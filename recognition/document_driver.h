// The per-document driver: opens one PDF through the adapter, has its pages
// captured into a new recognised document and runs the recognition
// pipeline on it (which, in a batch, also writes the export). A document
// whose fonts hold no music glyphs is run once more with its drawing paths
// taken as the musical symbols.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/window_hooks.h"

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

// The window that shows a document is asked through RecognitionWindowHooks.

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
