// Where Poppler differs from the PDF library this adapter was designed for,
// and how the program's behaviour is kept:
// - Abort callback cadence: Poppler asks the callback about every 10
//   operators, not 100, and cannot see our stop words between operators;
//   the wrapper below answers "stop" at once while `displayAborted` or
//   `budgetExhausted` is set, and sets `displayAborted` when the driver's
//   check asks to stop.
// - Page cache: Poppler's catalogue keeps every loaded page and has no call
//   to release one, so pages are not freed after display; only the page
//   objects the loop itself creates are released.
// - Error callback: Poppler hands over the formatted message, not the bare
//   format text, so log lines carry their arguments. Its own header warning
//   is dropped because the adapter checks the header itself; its xref
//   reconstruction is announced through its reconstruction callback.
// - Memory: Poppler allocates with the system allocator; its allocations are
//   not counted against the byte budget, only ours are.
// - Shadings and tiling patterns: Poppler would decompose them into fills
//   unless the device claims them; the output device claims them and records
//   nothing, as it does for shading and pattern operations.
#include "pdfcapture/device/pdf_adapter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>
#include <poppler/OutputDev.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gfile.h>

#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

int16_t displayAborted = 0;
int16_t budgetExhausted = 0;

namespace {

constexpr size_t kHeaderSearchSize = 1024;
constexpr size_t kLastHeaderOffset = 1018;
constexpr const char kStrangeHeader[] = "Strange PDF header. Processing anyway.";
// Poppler's own header warning; the adapter's header check replaces it.
constexpr const char kPopplerHeaderWarning[] = "May not be a PDF file (continuing anyway)";

void LogPDFLibraryError(ErrorCategory /*category*/, Goffset /*position*/, const char* message) {
  if (!message || std::strcmp(message, kPopplerHeaderWarning) == 0) return;
  LogPrintf(1, "%s", message);
}

// Checks the header in the first 1024 bytes and returns the version (0 when
// none was found). Poppler searches the same offsets, so its stream start
// agrees with ours.
double CheckHeader(FILE* file) {
  char header[kHeaderSearchSize + 1] = {};
  size_t bytesRead = std::fread(header, 1, kHeaderSearchSize, file);
  header[bytesRead] = 0;
  std::rewind(file);
  size_t offset = 0;
  bool found = false;
  for (; offset <= kLastHeaderOffset && offset + 5 <= bytesRead; ++offset) {
    if (std::memcmp(header + offset, "%PDF-", 5) == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    LogPrintf(1, "%s", kStrangeHeader);
    return 0;
  }
  const char* token = header + offset + 5;
  token += std::strspn(token, " \t\n\r");
  size_t tokenLength = std::strcspn(token, " \t\n\r");
  if (tokenLength == 0) {
    LogPrintf(1, "%s", kStrangeHeader);
    return 0;
  }
  std::string versionText(token, tokenLength);
  // The C locale's decimal point, whatever locale the program runs in.
  double version = 0;
  std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
  if (!std::isdigit(static_cast<unsigned char>(versionText[0])) || version > 1.7001)
    LogPrintf(1, "PDF version %s -- xpdf supports version %s (continuing anyway)", versionText.c_str(),
              "1.7");
  return version;
}

// The exact name, then its lower-case and upper-case spellings (ASCII only).
FILE* OpenWithCaseRetries(const std::string& name) {
  FILE* file = OpenFileUtf8Wide(name.c_str(), "rb");
  if (file) return file;
  std::string retry = name;
  for (char& c : retry)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  file = OpenFileUtf8Wide(retry.c_str(), "rb");
  if (file) return file;
  for (char& c : retry)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return OpenFileUtf8(retry.c_str(), "rb");
}

std::optional<GooString> Password(const char* text) {
  if (!text) return std::nullopt;
  return GooString(text);
}

struct AbortContext {
  PageAbortCheck check;
  void* data;
};

bool PageLoopAbortCheck(void* data) {
  if (displayAborted || budgetExhausted) return true;
  auto* context = static_cast<AbortContext*>(data);
  if (context->check && context->check(context->data)) {
    displayAborted = 1;
    return true;
  }
  return false;
}

}  // namespace

AdaptedPDFDocument::AdaptedPDFDocument() = default;

AdaptedPDFDocument::~AdaptedPDFDocument() {
  // Poppler's document deletes its stream, which reads `file`.
  library.reset();
  file.reset();
}

int AdaptedPDFDocument::PageCount() const { return ok && library ? library->getNumPages() : 0; }

void InstallPDFErrorCallback() { setErrorCallback(LogPDFLibraryError); }

void CreatePDFGlobalParams() {
  InstallPDFErrorCallback();
  globalParams = std::make_unique<GlobalParams>();
}

void DeletePDFGlobalParams() { globalParams.reset(); }

void UsePDFGlobalParams() {
  InstallPDFErrorCallback();
  if (!globalParams) globalParams = std::make_unique<GlobalParams>();
}

std::unique_ptr<AdaptedPDFDocument> OpenPDFDocument(const char* fileName, const char* ownerPassword,
                                                    const char* userPassword) {
  InstallPDFErrorCallback();
  auto document = std::make_unique<AdaptedPDFDocument>();
  document->fileName = fileName ? fileName : "";
  for (unsigned char c : document->fileName) document->fileNameWide.push_back(static_cast<char16_t>(c));

  FILE* stdioFile = document->fileName.empty() ? nullptr : OpenWithCaseRetries(document->fileName);
  if (!stdioFile) {
    LogPrintf(1, "Couldn't open file '%s'", document->fileName.c_str());
    document->errorCode = kPDFErrOpenFile;
    return document;
  }
  document->pdfVersion = CheckHeader(stdioFile);
  // Poppler reads through its own file object; it takes a descriptor of its own.
  int descriptor = dup(fileno(stdioFile));
  std::fclose(stdioFile);
  if (descriptor < 0) {
    LogPrintf(1, "Couldn't open file '%s'", document->fileName.c_str());
    document->errorCode = kPDFErrOpenFile;
    return document;
  }
  document->file = GooFile::open(descriptor);
  if (!document->file) {
    close(descriptor);
    LogPrintf(1, "Couldn't open file '%s'", document->fileName.c_str());
    document->errorCode = kPDFErrOpenFile;
    return document;
  }
  Goffset length = document->file->size();
  auto* stream = new FileStream(document->file.get(), 0, false, length < 0 ? 0 : length, Object(objNull));
  auto announceReconstruction = [] { LogPrintf(1, "PDF file is damaged - I try to reconstruct xref table..."); };
  document->library = std::make_unique<PDFDoc>(stream, Password(ownerPassword), Password(userPassword),
                                               nullptr, announceReconstruction);
  document->ok = document->library->isOk();
  if (!document->ok) {
    document->errorCode = document->library->getErrorCode();
    // An empty or unseekable stream fails without a code of its own.
    if (document->errorCode == kPDFErrNone) document->errorCode = kPDFErrDamaged;
  }
  return document;
}

namespace {

// A device that only notes that a character was shown. Shaded and tiled
// fills are claimed as the capture's device claims them, which reads no
// text inside them.
class TextProbe : public OutputDev {
 public:
  bool shown = false;
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return false; }
  bool useTilingPatternFill() override { return true; }
  bool useShadedFills(int) override { return true; }
  bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double,
                         double) override {
    return true;
  }
  bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
  bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
  bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
  bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return true; }
  bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }
  void beginString(GfxState*, const GooString*) override { shown = true; }
  void drawChar(GfxState*, double, double, double, double, double, double, CharCode, int, const Unicode*,
                int) override {
    shown = true;
  }
  void drawString(GfxState*, const GooString*) override { shown = true; }
};

struct ProbeStop {
  const TextProbe* probe;
  AbortContext* driver;
};

bool ProbeAbortCheck(void* data) {
  ProbeStop* stop = static_cast<ProbeStop*>(data);
  return stop->probe->shown || PageLoopAbortCheck(stop->driver);
}

void IgnorePDFLibraryError(ErrorCategory, Goffset, const char*) {}

}  // namespace

bool PageRangeShowsText(AdaptedPDFDocument* document, int firstPage, int lastPage,
                        PageAbortCheck abortCheck, void* abortData) {
  if (!document || !document->ok) return false;
  const int first = std::max(firstPage, 1);
  const int last = std::min(lastPage, document->library->getNumPages());
  TextProbe probe;
  AbortContext context{abortCheck, abortData};
  ProbeStop stop{&probe, &context};
  // The capture that follows reads the same pages and says what is wrong
  // with them.
  setErrorCallback(IgnorePDFLibraryError);
  for (int page = first; page <= last && !probe.shown && !displayAborted; ++page) {
    document->library->displayPage(&probe, page, 72, 72, 0, false, true, false, ProbeAbortCheck, &stop);
  }
  InstallPDFErrorCallback();
  return probe.shown;
}

void DisplayPageRange(AdaptedPDFDocument* document, OutputDev* device, int firstPage, int lastPage,
                      double hDPI, double vDPI, PageAbortCheck abortCheck, void* abortData) {
  displayAborted = 0;
  if (!document || !document->ok || !device || firstPage > lastPage) return;
  int pageCount = document->library->getNumPages();
  AbortContext context{abortCheck, abortData};
  for (int page = firstPage; page <= lastPage && !displayAborted && !budgetExhausted; ++page) {
    if (page < 1 || page > pageCount) continue;
    if (globalParams && globalParams->getPrintCommands()) std::printf("***** page %d *****\n", page);
    document->library->displayPage(device, page, hDPI, vDPI, 0, false, true, false, PageLoopAbortCheck,
                                   &context);
  }
}
