// korvalin_pdfsettings: a developer's window on the settings stored in a
// PDF. "write" stores settings into the PDF (those it holds already, or the
// blocks of a keyed text file), "read" prints the stored text, "remove"
// takes it out. The PDF's own bytes never change; the first write keeps a
// copy "<base>.bak.pdf" beside it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/annotations/annotation_list.h"
#include "app/shell/application_hooks.h"
#include "app/shell/document_window.h"
#include "pdfcapture/capture.h"
#include "recognition/settings/stored_settings.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

constexpr char kUsage[] =
    "usage: korvalin_pdfsettings write FILE.pdf [SETTINGS.txt]\n"
    "       korvalin_pdfsettings read FILE.pdf\n"
    "       korvalin_pdfsettings remove FILE.pdf\n";

std::string Absolute(const char* path) {
  char buffer[4096];
  if (realpath(path, buffer)) return buffer;
  return path;
}

// The whole keyed text file; null (with a message) when it cannot be read.
Handle ReadTextFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "korvalin_pdfsettings: cannot open '%s'\n", path);
    return nullptr;
  }
  Handle text = NewHandleGuarded(0);
  char buffer[65536];
  size_t n;
  while (text && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    const Size size = GetHandleSize(text);
    if (size + static_cast<Size>(n) > kStoredSettingsLimit) {
      std::fprintf(stderr, "korvalin_pdfsettings: '%s' is too large\n", path);
      DisposeHandleGuarded(text);
      text = nullptr;
      break;
    }
    SetHandleSizeGuarded(text, size + static_cast<Size>(n));
    std::memcpy(*text + size, buffer, n);
  }
  std::fclose(file);
  return text;
}

int Write(const std::string& pdf, const char* settingsFile) {
  Handle text = nullptr;
  if (settingsFile) {
    text = ReadTextFile(settingsFile);
    if (!text) return 1;
  } else {
    bool fromPDF;
    text = OpenStoredSettings(pdf, &fromPDF);
  }
  const size_t slash = pdf.rfind('/');
  DocumentWindow* window = NewDocumentWindow(true);
  if (!window) return 1;
  SetDocumentWindowFile(window, pdf.substr(0, slash + 1).c_str(), pdf.substr(slash + 1).c_str());
  CaptureRequest request;
  request.pdfName = pdf.c_str();
  request.pdfPath = pdf.c_str();
  request.window = window;
  PDFDocument* document = NewRecognisedDocument(nullptr, request);
  if (!document) return 1;
  Handle fontBlock = nullptr;
  if (text) {
    const CfgStream saved = gCfgStream;
    gCfgStream = {text, nullptr, 0, 0, 0};
    ReadSettingsBlocks(document, window);
    gCfgStream = saved;
    // Glyph codes name captured fonts, which the tool has none of: the
    // font blocks go back as they were.
    fontBlock = ExtractFontBlocks(text);
  }
  Handle body = NewHandleGuarded(0);
  const CfgStream saved = gCfgStream;
  gCfgStream = {body, nullptr, 0, 0, 0};
  const bool written = body && WriteSettingsBody(document, window, true, fontBlock);
  gCfgStream = saved;
  std::string message;
  const PDFStoreResult result =
      written ? StoreSettingsInPDF(pdf, body, true, &message) : PDFStoreResult::kFailed;
  if (result != PDFStoreResult::kStored)
    std::fprintf(stderr, "korvalin_pdfsettings: '%s' not written: %s\n", pdf.c_str(),
                 message.empty() ? "no memory" : message.c_str());
  return result == PDFStoreResult::kStored ? 0 : 1;
}

int Read(const std::string& pdf) {
  Handle text = StoredTextOfPDF(pdf);
  if (!text) {
    std::fprintf(stderr, "korvalin_pdfsettings: no settings stored in '%s'\n", pdf.c_str());
    return 1;
  }
  std::fwrite(*text, 1, static_cast<size_t>(GetHandleSize(text)), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int Remove(const std::string& pdf) {
  std::string message;
  if (RemoveSettingsFromPDF(pdf, &message) == PDFStoreResult::kStored) return 0;
  std::fprintf(stderr, "korvalin_pdfsettings: '%s' not changed: %s\n", pdf.c_str(), message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallApplicationHooks();
  const std::string pdf = Absolute(argv[2]);
  if (!std::strcmp(argv[1], "write")) return Write(pdf, argc == 4 ? argv[3] : nullptr);
  if (argc == 3 && !std::strcmp(argv[1], "read")) return Read(pdf);
  if (argc == 3 && !std::strcmp(argv[1], "remove")) return Remove(pdf);
  std::fputs(kUsage, stderr);
  return 2;
}
