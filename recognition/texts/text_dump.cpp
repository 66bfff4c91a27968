// The page text dump of the word pass (a debug switch), and the karaoke
// window's lyrics text file.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "recognition/document_driver.h"
#include "recognition/parts/part_table.h"
#include "recognition/texts/texts.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"

namespace {

constexpr int16_t kCategoryLabels = 133;

void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out->append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string FontName(PDFDocument* document, int32_t font) {
  if (font < 0) return std::string();
  if (font == MusicFontIndex()) return "Brisola";
  if (const RecFont* record = GetFontRecord(document, font)) return record->fontName;
  return std::string();
}

bool WriteText(FILE* file, void* context) {
  const std::string& text = *static_cast<const std::string*>(context);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The folder the dump goes to: "Mots" in the debug folder, which exists
// only in debug mode; else the current folder.
std::string DumpFolder() {
  const int32_t debug = CaptureFolderId(kCaptureDebugFolder);
  char path[kFolderPathSize];
  if (debug == 0 || !FolderPathFromID(debug, path)) return std::string();
  std::string folder = path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "Mots/";
  mkdir(folder.c_str(), 0755);
  return folder;
}

}  // namespace

std::string WordCategoryLabel(int32_t category) {
  if (category == kWordUntreated) return "Non traite";
  if (category < 0 || category > 32767) return std::string();
  return InterfaceString(kCategoryLabels, static_cast<int16_t>(category));
}

std::string FormatPageWords(PDFDocument* document, RecPage* page, Handle lines) {
  std::string out;
  const long lineCount = CountTextLines(lines);
  AppendFormat(&out, "%ld valeurs\n", lineCount);
  for (long i = 0; i < lineCount; ++i) {
    const TextLine& line = *TextLineAt(lines, i);
    AppendFormat(&out, "#%ld PosY=%ld NbMots=%ld NbChord=%ld NbNumbers=%ld NbDynamics=%ld NbTirets=%d NbLettres=%d ",
                 i, long(line.PosY), long(line.NbMots), long(line.NbChord), long(line.NbNumbers),
                 long(line.NbDynamics), line.NbTirets, line.NbLettres);
    if (line.lyric) AppendFormat(&out, "[Lyric] Staff %d Line %d ", line.staff, line.lineNumber);
    if (line.chord) out += "[Chord] ";
    if (line.text) out.append(*line.text, strnlen(*line.text, static_cast<size_t>(GetHandleSize(line.text))));
    out += '\n';
  }
  for (long i = 0; i < CountWords(page->words); ++i) {
    const RecWord& word = *WordAt(page->words, i);
    AppendFormat(&out, "%s PDF=%ld %d Font=%ld size=%.2f (%s) X=%.2f LastX=%.2f Y=%.2f NbTirets %d nbUnderscore %d [",
                 WordCategoryLabel(word.category).c_str(), long(word.id), word.line, long(word.font), word.size,
                 FontName(document, word.font).c_str(), word.x, word.right, word.y, word.hyphens, word.extenders);
    const long units = word.chars ? static_cast<long>(GetHandleSize(word.chars) / 2) : 0;
    for (long u = 0; u < units; ++u) {
      char16_t unit;
      std::memcpy(&unit, *word.chars + 2 * u, 2);
      out += static_cast<char>(unit & 0xFF);
    }
    out += "]\n";
  }
  return out;
}

bool DumpPageWords(PDFDocument* document, RecPage* page, Handle lines) {
  if (!DebugSwitchOn(kDebugPageTextDump)) return false;
  char name[1024];
  std::snprintf(name, sizeof name, "%s page %ld.txt", PDFFileNameOf(document), long(page->pageIndex) + 1);
  const std::string path = DumpFolder() + name;
  std::string text = FormatPageWords(document, page, lines);
  if (!ReplaceFileContents(path.c_str(), WriteText, &text, ReplacedFileAccess::kKept)) {
    LogError("dumpoutputdev", 282, "*** Error : can't open %s", name);
    return false;
  }
  return true;
}

std::string MakeLyricsTextFileName(PDFDocument* document, Handle entries, long index, bool withExtension) {
  const long count = entries ? static_cast<long>(GetHandleSize(entries) / static_cast<Size>(sizeof(KaraokeTextEntry))) : 0;
  if (!entries || index < 0 || index >= count) return std::string();
  const KaraokeTextEntry& entry = reinterpret_cast<const KaraokeTextEntry*>(*entries)[index];
  std::string name = PDFFileNameOf(document);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  const std::string label = GetPartLabel(document, entry.partIndex);
  if (!label.empty()) name += " " + label;
  if (count > 1) AppendFormat(&name, " (%d-%d)", int(entry.partIndex) + 1, int(count));
  if (withExtension) name += ".txt";
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

bool WriteLyricsText(Handle entries, long index, const char* path) {
  const long count = entries ? static_cast<long>(GetHandleSize(entries) / static_cast<Size>(sizeof(KaraokeTextEntry))) : 0;
  if (index < 0 || index >= count || !path) return false;
  const KaraokeTextEntry& entry = reinterpret_cast<const KaraokeTextEntry*>(*entries)[index];
  std::string target = path;
  const size_t slash = target.rfind('/'), dot = target.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) target.resize(dot);
  target += ".txt";
  std::string text = "\xEF\xBB\xBF";
  if (entry.edit && entry.edit->text) {
    const long available = static_cast<long>(GetHandleSize(entry.edit->text));
    const long length = std::max(0L, std::min<long>(entry.edit->length, available));
    text.append(*entry.edit->text, static_cast<size_t>(length));
  }
  if (!ReplaceFileContents(target.c_str(), WriteText, &text, ReplacedFileAccess::kKept)) {
    LogPrintf(2, "Can't open file '%s'for writing.", target.c_str());
    return false;
  }
  return true;
}
