/*
 * Exports a recognised document as a file of one kind and, when asked, opens the result. The name
 * helpers first strip an old extension and then append the new one, so chosen names and PDF names
 * can both be passed in. ExportDocumentFile builds the target name, lets ExportBatchResult write
 * it, and then either shows one alert with the reason or hands the written file or page files to
 * OpenExportedFile.
 */
#include "app/shell/document_export.h"

#include <cstring>
#include <vector>

#include "app/shell/document_window.h"
#include "app/shell/export_applications.h"
#include "app/shell/language.h"
#include "app/shell/result_bytes.h"
#include "app/shell/stand_ins.h"
#include "engine/model/lyric_lines.h"
#include "pdfcapture/capture.h"
#include "recognised/page_exports.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/svg.h"

namespace {

constexpr int16_t kApplicationList = 1000;
constexpr int16_t kExportFailedText = 8;

// The text with each "%s" replaced by the next of the values, in order;
// nothing else of a resource text is read as a format.
std::string FillIn(const char* text, const std::vector<std::string>& values) {
  std::string result;
  size_t next = 0;
  for (const char* p = text; *p; ++p) {
    // Only the template is scanned, so a "%s" inside a value is copied as it is. Once the values
    // run out, further "%s" stay in the text.
    if (p[0] == '%' && p[1] == 's' && next < values.size()) {
      result += values[next++];
      ++p;
    } else {
      result += *p;
    }
  }
  return result;
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/song" stays whole, while "song.pdf"
  // becomes "song". Only the last extension goes, so "x.tar.gz" becomes "x.tar".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

std::string WithFileExtension(const std::string& name, const char* extension) {
  return WithoutExtension(name) + "." + extension;
}

std::string PartFileName(const std::string& chosenName, int part, const char* partName, const char* extension) {
  // For "song.pdf", part 2, "Violin" and "mid" the result is "song-2 (Violin).mid"; with a null or
  // empty part name it is "song-2.mid".
  std::string name = WithoutExtension(chosenName) + "-" + std::to_string(part);
  if (partName && partName[0]) {
    std::vector<char> kept(std::strlen(partName) + 1);
    FamilyToFileName(partName, kept.data(), int32_t(kept.size()));
    name += std::string(" (") + kept.data() + ")";
  }
  return name + "." + extension;
}

void ExportDocumentFile(PDFDocument* pdf, int32_t kind, const char* folder, const char* name, bool open) {
  const std::string target = WithFileExtension(name, ExportKindExtension(kind));
  char error[kExportMessageCapacity];
  if (!ExportBatchResult(pdf, folder, target.c_str(), kind, error)) {
    const char* text = InterfaceString(kApplicationList, kExportFailedText);
    const char* documentName = pdf->documentWindow ? pdf->documentWindow->fileName.c_str() : target.c_str();
    // The filled text is passed as an argument to "%s", so a percent sign in a file name or error
    // is not read as a format. The built-in wording serves when the resource text is missing or
    // empty, and its three places take the values in this order.
    ReportErrorAlert(
        "%s", FillIn(text && text[0] ? text : "Can't open '%s' in the folder '%s': %s", {documentName, folder, error})
                  .c_str());
    return;
  }
  // A job opens nothing: its results are for the process that runs it.
  if (!open || gCommandLineJob || (pdf->documentWindow && pdf->documentWindow->batch)) return;
  // Kinds other than these two have a single result file, named by target itself.
  if (kind != kExportBmp && kind != kExportSvgPages) {
    OpenExportedFile((std::string(folder) + target).c_str());
    return;
  }
  // Page numbers start at 1, and each path is derived from the same target name. A document
  // without page records opens nothing.
  const long pages = CountPageRecords(pdf->pages);
  for (long page = 1; page <= pages; ++page) {
    const std::string path = std::string(folder) + PageFileName(target.c_str(), page, ExportKindExtension(kind));
    if (!OpenExportedFile(path.c_str())) break;
  }
}

bool WriteDocumentResult(DocumentWindow* doc) {
  // Tested from left to right, so a null record or one without a document yields false before
  // musicXml is reached.
  return doc && doc->document && WriteResultBytes(doc->document->musicXml);
}

void SetSingingForDocument(PDFDocument* pdf) {
  SetSynthesizerSwitches(1);
  gSingingEnabled = pdf->singingEnabled;
}
