// Storing and reading a document's settings: into its PDF, or into the
// side files of the user's "Correction" and "Annotations" folders when the
// PDF is to stay untouched or cannot take them.
#include "recognition/settings/stored_settings.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "recognition/document_driver.h"
#include "recognition/parts/part_table.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_classes.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/user_interface.h"

namespace {

// The count of 0 sends WriteSideFiles into its branch without annotations, so it does not call the
// write hook.
long HeadlessCountAnnotations(DocumentWindow*) { return 0; }
bool HeadlessWriteAnnotations(DocumentWindow*) { return true; }
void HeadlessWindowNotice(DocumentWindow*) {}
// An empty folder becomes an empty path in InFolder, which ReadBoundedFile and ReplaceWithText
// both refuse: with these hooks no side file is read or written.
std::string HeadlessFolder() { return {}; }

// The key that names the PDF a side file was written for.
constexpr char kPDFPathKey[] = "PDFPath";
// realpath needs room for PATH_MAX bytes; the path read back from a side file gets the same room.
constexpr int kPathBufferSize = PATH_MAX + 1;

// The path as a quoted string carries it.
std::string QuotedPath(const std::string& path) {
  // Quotes and control characters would break the quoted string, so each becomes one '?': a"b.pdf
  // is written as a?b.pdf. The cast keeps UTF-8 bytes above 127 from counting as negative and
  // being replaced. ReadSideFile puts its path through the same change before comparing.
  std::string out = path;
  for (char& c : out)
    if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

std::string SideFileName(const std::string& pdfPath) {
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name. Only the
  // last extension goes: "/x/scan.v2.pdf" gives "scan.v2.txt". PDFs of the same name in different
  // folders share this file name, which is why the text inside names its PDF.
  std::string name = pdfPath.substr(pdfPath.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".txt";
}

std::string InFolder(const std::string& folder, const std::string& pdfPath) {
  if (folder.empty()) return {};
  return folder + (folder.back() == '/' ? "" : "/") + SideFileName(pdfPath);
}

// The whole file in a handle, bounded; null when it cannot be read.
Handle ReadBoundedFile(const std::string& path) {
  FILE* file = path.empty() ? nullptr : OpenFileUtf8(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat info;
  Handle text = nullptr;
  // The size is taken from the open stream and checked before memory is reserved for it. An empty
  // file gives an empty handle, not null.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kStoredSettingsLimit) {
    text = NewHandleGuarded(static_cast<Size>(info.st_size));
    // A short read counts as a failure, so no caller sees half a text.
    if (text && std::fread(*text, 1, static_cast<size_t>(info.st_size), file) != static_cast<size_t>(info.st_size)) {
      DisposeHandleGuarded(text);
      text = nullptr;
    }
  }
  std::fclose(file);
  return text;
}

// A handle holding the keyed text written by the work.
template <typename Work>
Handle WrittenText(Work work, bool* ok) {
  // The handle starts empty and is the stream's target while the work runs. It is returned even
  // when the work fails, so the caller disposes of it whatever `ok` says.
  Handle text = NewHandleGuarded(0);
  *ok = text != nullptr;
  if (text) WithCfgStream({text, nullptr, 0, 0, 0}, [&] { *ok = work(); });
  return text;
}

bool WriteHandleToFile(FILE* file, void* text) {
  const Handle h = static_cast<Handle>(text);
  const size_t size = static_cast<size_t>(GetHandleSize(h));
  return size == 0 || std::fwrite(*h, 1, size, file) == size;
}

bool ReplaceWithText(const std::string& path, Handle text) {
  return !path.empty() && text && ReplaceFileContents(path.c_str(), WriteHandleToFile, text);
}

void Tell(const char* format, const std::string& a, const std::string& b) {
  char text[2048];
  // The format must take its strings in the order a, b; text beyond the buffer is cut off. The
  // finished text is logged through "%s", so a percent sign in a path is not read as a format.
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  LogPrintf(1, "%s", text);
  ShowMessage(text);
}

// The settings file without annotations and the annotation file, each
// naming the PDF. True when both were written (or the annotation file,
// having nothing to hold, removed).
bool WriteSideFiles(PDFDocument* document, DocumentWindow* window, const std::string& pdfPath) {
  const std::string quoted = QuotedPath(pdfPath);
  bool ok;
  Handle settings = WrittenText(
      [&] { return WriteCfgKeyString(kPDFPathKey, quoted.c_str()) && WriteSettingsBody(document, window, false, nullptr); },
      &ok);
  const std::string settingsFile = SettingsSideFilePath(pdfPath);
  // A failed write of the text stops here, before the existing settings file is touched.
  ok = ok && ReplaceWithText(settingsFile, settings);
  if (settings) DisposeHandleGuarded(settings);
  if (!ok) Tell("The settings of '%s' could not be written to '%s'", pdfPath, settingsFile);

  const std::string annotationFile = AnnotationSideFilePathOf(pdfPath);
  // An annotation file from an earlier save has to go, or the next ReadDocumentSettings would
  // bring its annotations back. With no annotations folder the result is false even though there
  // was nothing to write.
  if (gStoredSettingsHooks.CountAnnotations(window) == 0) {
    if (!annotationFile.empty()) RemoveFileUtf8(annotationFile.c_str());
    return ok && !annotationFile.empty();
  }
  // The annotations are tried even when the settings file failed; the result needs both.
  bool written;
  Handle annotations = WrittenText(
      [&] { return WriteCfgKeyString(kPDFPathKey, quoted.c_str()) && gStoredSettingsHooks.WriteAnnotations(window); },
      &written);
  written = written && ReplaceWithText(annotationFile, annotations);
  if (annotations) DisposeHandleGuarded(annotations);
  if (!written) Tell("The annotations of '%s' could not be written to '%s'", pdfPath, annotationFile);
  return ok && written;
}

std::string Resolved(const std::string& path) {
  char buffer[kPathBufferSize];
  // A path that cannot be resolved, such as one of a missing file, is used as given.
  return !path.empty() && realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

StoredSettingsHooks HeadlessStoredSettingsHooks() {
  StoredSettingsHooks hooks{};
  hooks.CountAnnotations = HeadlessCountAnnotations;
  hooks.WriteAnnotations = HeadlessWriteAnnotations;
  hooks.ReadAnnotationBlock = HeadlessWindowNotice;
  hooks.ForgetAnnotations = HeadlessWindowNotice;
  hooks.DeselectAnnotations = HeadlessWindowNotice;
  hooks.ClearSettingsModified = HeadlessWindowNotice;
  hooks.CorrectionFolder = HeadlessFolder;
  hooks.AnnotationsFolder = HeadlessFolder;
  return hooks;
}
StoredSettingsHooks gStoredSettingsHooks = HeadlessStoredSettingsHooks();

std::string SettingsSideFilePath(const std::string& pdfPath) {
  return InFolder(gStoredSettingsHooks.CorrectionFolder(), pdfPath);
}
std::string AnnotationSideFilePathOf(const std::string& pdfPath) {
  return InFolder(gStoredSettingsHooks.AnnotationsFolder(), pdfPath);
}

Handle ReadSideFile(const std::string& sideFile, const std::string& pdfPath) {
  Handle text = ReadBoundedFile(sideFile);
  if (!text) return nullptr;
  // The text after the path line; a file that names no PDF is taken whole.
  bool forThisPDF = true;
  // Stays 0 when the first token is not the path key, which keeps the whole text.
  int32_t rest = 0;
  WithCfgStream({text, nullptr, 0, 0, 0}, [&] {
    char token[kCfgTokenMax + 1];
    if (!ReadCfgToken(token, sizeof token) || std::strcmp(token, kPDFPathKey) != 0) return;
    static char named[kPathBufferSize];
    ReadCfgString(named, sizeof named);
    forThisPDF = QuotedPath(pdfPath) == named;
    // Taken inside the lambda, while gCfgStream still stands just behind the path string.
    rest = gCfgStream.position;
  });
  if (!forThisPDF) {
    LogPrintf(1, "'%s' was written for another PDF: not applied", sideFile.c_str());
    DisposeHandleGuarded(text);
    return nullptr;
  }
  const Size size = GetHandleSize(text);
  // The ranges overlap, hence memmove. With 100 bytes and rest 30, the last 70 move to the front
  // and the handle shrinks to 70.
  if (rest > 0 && rest <= size) {
    std::memmove(*text, *text + rest, static_cast<size_t>(size - rest));
    SetHandleSizeGuarded(text, size - rest);
  }
  return text;
}

Handle OpenStoredSettings(const std::string& pdfPath, bool* fromPDF) {
  *fromPDF = false;
  if (pdfPath.empty()) return nullptr;
  // An object in the PDF wins over the side file, even when its text is empty. The caller disposes
  // of the handle from either source.
  if (Handle text = StoredTextOfPDF(pdfPath)) {
    *fromPDF = true;
    return text;
  }
  return ReadSideFile(SettingsSideFilePath(pdfPath), pdfPath);
}

std::string DocumentPDFPath(PDFDocument* document) { return Resolved(PDFPathOf(document)); }

bool StoreDocumentSettings(PDFDocument* document, DocumentWindow* window, const std::string& givenPath, bool intoPDF,
                           bool backup) {
  if (!document || givenPath.empty()) return false;
  // Side files record the resolved path and are compared with it, so opening the PDF through a
  // symbolic link still finds them.
  const std::string pdfPath = Resolved(givenPath);
  bool stored = false;
  std::string why;
  if (intoPDF) {
    bool written;
    Handle body = WrittenText([&] { return WriteSettingsBody(document, window, true, nullptr); }, &written);
    // When the text could not be built the PDF is not touched, and `why` stays empty, which
    // selects the "no memory" message below.
    const PDFStoreResult result =
        written ? StoreSettingsInPDF(pdfPath, body, backup, &why) : PDFStoreResult::kFailed;
    if (body) DisposeHandleGuarded(body);
    if (result == PDFStoreResult::kStored) {
      stored = true;
    } else if (result == PDFStoreResult::kNotModifiable) {
      // Only a PDF that must not be changed falls back to side files. After kFailed nothing else
      // is tried and the settings stay marked as modified.
      Tell("'%s' is left as it is (%s): its settings go to side files", pdfPath, why);
      stored = WriteSideFiles(document, window, pdfPath);
    } else {
      Tell("The settings could not be stored in '%s': %s", pdfPath, why.empty() ? "no memory" : why);
    }
  } else {
    // The object has to leave the PDF, since OpenStoredSettings would prefer it to the side files
    // written next. A PDF holding none also returns kStored.
    if (RemoveSettingsFromPDF(pdfPath, &why) != PDFStoreResult::kStored)
      Tell("The settings stored in '%s' stay there: %s", pdfPath, why);
    stored = WriteSideFiles(document, window, pdfPath);
  }
  if (stored) gStoredSettingsHooks.ClearSettingsModified(window);
  return stored;
}

bool WriteSettingsIntoPDF(PDFDocument* document, bool intoPDF, bool backup) {
  DocumentWindow* window = document ? document->documentWindow : nullptr;
  return StoreDocumentSettings(document, window, DocumentPDFPath(document), intoPDF, backup);
}

void ReadDocumentSettings(PDFDocument* document, DocumentWindow* window, const std::string& givenPath) {
  if (!document) return;
  const std::string pdfPath = Resolved(givenPath);
  // Done before reading, so that the blocks read below do not add to annotations already there.
  gStoredSettingsHooks.ForgetAnnotations(window);
  bool fromPDF = false;
  if (Handle text = OpenStoredSettings(pdfPath, &fromPDF)) {
    WithCfgStream({text, nullptr, 0, 0, 0}, [&] { ReadSettingsBlocks(document, window); });
    DisposeHandleGuarded(text);
  }
  // Text in the PDF is written with its annotations included, so their own file is read only when
  // the PDF held none, whether or not a settings side file was found.
  if (!fromPDF) {
    if (Handle text = ReadSideFile(AnnotationSideFilePathOf(pdfPath), pdfPath)) {
      WithCfgStream({text, nullptr, 0, 0, 0}, [&] {
        while (FindCfgKey("AnnotationsBegin", nullptr)) gStoredSettingsHooks.ReadAnnotationBlock(window);
      });
      DisposeHandleGuarded(text);
    }
  }
  // Comes after the reading because it drops what was just read into the document; the window's
  // annotations are not among it.
  if (document->captureSettings.ignoreStoredSettings) ForgetStoredSettings(document);
  gStoredSettingsHooks.DeselectAnnotations(window);
  // Comes last, so that loading does not leave the document marked as modified.
  gStoredSettingsHooks.ClearSettingsModified(window);
}

void ReadSettingsFromPDF(PDFDocument* document) {
  DocumentWindow* window = document ? document->documentWindow : nullptr;
  ReadDocumentSettings(document, window, DocumentPDFPath(document));
}

void ReadFontConfig(PDFDocument* document, Handle snapshot) {
  if (!document) return;
  auto readBlocks = [&] {
    while (FindCfgKey("ConfigFontBegin", nullptr)) ReadCfgBlock("ConfigFontEnd", ReadFontBlock, document);
  };
  // A snapshot remains the caller's: it is not disposed of here, and the modified mark is left
  // alone.
  if (snapshot) {
    WithCfgStream({snapshot, nullptr, 0, 0, 0}, readBlocks);
    return;
  }
  bool fromPDF;
  if (Handle text = OpenStoredSettings(DocumentPDFPath(document), &fromPDF)) {
    WithCfgStream({text, nullptr, 0, 0, 0}, readBlocks);
    DisposeHandleGuarded(text);
  }
  gStoredSettingsHooks.ClearSettingsModified(document->documentWindow);
}

// Pointers are set to null after their memory is released, so the document can be read into again
// or forgotten twice.
void ForgetStoredSettings(PDFDocument* document) {
  if (!document) return;
  if (document->corrections) DisposeHandleBudget(document->corrections);
  document->corrections = nullptr;
  FreeInstrumentList(document->storedInstruments);
  document->storedInstruments = nullptr;
  FreeFontClassLists(document);
  if (document->zones) DisposeHandleBudget(document->zones);
  document->zones = nullptr;
}
