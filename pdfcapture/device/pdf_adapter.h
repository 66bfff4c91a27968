// The program's own PDF document over Poppler: opening by UTF-8 path with
// the case retries, the header check, encrypted files, and the page loop
// that stops on the program's stop words and sends every page to an output
// device. Poppler's diagnostics go to the program log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PDFDoc;
class GooFile;
class OutputDev;

// Error codes of an adapted document.
enum PDFOpenError : int {
  kPDFErrNone = 0,
  kPDFErrOpenFile = 1,
  kPDFErrBadCatalog = 2,
  kPDFErrDamaged = 3,
  kPDFErrEncrypted = 4,
};

// Stop words of the page loop. `displayAborted` is set when the abort
// callback asks to stop; `budgetExhausted` by the memory budget's callback.
extern int16_t displayAborted;
extern int16_t budgetExhausted;

// The adapted document. `library` is Poppler's document, valid while `ok`.
struct AdaptedPDFDocument {
  std::string fileName;        // as given (UTF-8 bytes)
  std::u16string fileNameWide; // each byte widened, not decoded
  double pdfVersion = 0;       // from the header; 0 when it was not found
  bool ok = false;
  int errorCode = kPDFErrNone;
  std::unique_ptr<GooFile> file;   // outlives `library`, whose stream reads it
  std::unique_ptr<PDFDoc> library;

  AdaptedPDFDocument();
  ~AdaptedPDFDocument();
  AdaptedPDFDocument(const AdaptedPDFDocument&) = delete;
  AdaptedPDFDocument& operator=(const AdaptedPDFDocument&) = delete;

  int PageCount() const;  // 0 when not ok
};

// Opens and sets up the document. Passwords may be null. Never returns null;
// the outcome is in `ok` and `errorCode`.
std::unique_ptr<AdaptedPDFDocument> OpenPDFDocument(const char* fileName, const char* ownerPassword,
                                                    const char* userPassword);

// The driver's abort check: true asks the display to stop.
using PageAbortCheck = bool (*)(void* data);

// True when a page of firstPage..lastPage (1-based, inclusive) shows a
// character, its forms, Type 3 glyphs and annotations included. The pages
// are interpreted, nothing is recorded, and the reading stops at the first
// character; the library's messages are not repeated. False too when the
// abort check stopped it.
bool PageRangeShowsText(AdaptedPDFDocument* document, int firstPage, int lastPage,
                        PageAbortCheck abortCheck, void* abortData);

// Displays pages firstPage..lastPage (1-based, inclusive) into the device,
// one page in memory at a time, until a stop word is set.
void DisplayPageRange(AdaptedPDFDocument* document, OutputDev* device, int firstPage, int lastPage,
                      double hDPI, double vDPI, PageAbortCheck abortCheck, void* abortData);

// Poppler's program-wide parameters. Creating them also routes Poppler's
// messages to the log.
void CreatePDFGlobalParams();
void DeletePDFGlobalParams();
// The parameters the driver's attempts share: made at the first and kept to
// the end of the process. They hold no document's state, only Poppler's
// name tables and caches of its own data files, and building them costs
// some four million instructions, twice in a run read again as paths.
void UsePDFGlobalParams();

// Routes Poppler's error and warning messages to the program log (level 1).
void InstallPDFErrorCallback();
