// The web-score page: the template chosen among the user's own and the
// installed copies, the script and the data file encoded into it, written
// whole or not at all; and the preview page.
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "app/webexport/web_export.h"
#include "audio/export/web/web_page.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/appearance/styled_text.h"

namespace {

// fread ends the loop at the end of the file and on an error alike; ferror tells the two apart. An
// empty file is a success with empty text, and after a read error out may hold the part read so
// far.
bool ReadWholeFile(const std::string& path, std::string* out) {
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  out->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

std::string CurrentFolderPath() {
  char folder[kFolderPathSize] = "";
  GetCurrentFolder(nullptr, folder, nullptr);
  std::string path = folder;
  if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
  return path;
}

// Reads the newest copy of an installed data file; the user's own copy in
// the settings folder first when asked. The folder stack is kept.
bool ReadDataFile(const char* name, bool preferUserCopy, std::string* text) {
  // SelectDataFileFolder changes the current folder, from which the path is then built; the pop is
  // reached on failure as well.
  PushPath();
  bool ok = SelectDataFileFolder(name, gApplicationFolders.data, preferUserCopy) &&
            ReadWholeFile(CurrentFolderPath() + name, text);
  PopPath();
  return ok;
}

// An empty result stands for a failure as well as for empty input, so a caller has to look at the
// input to tell them apart.
std::string Base64(const std::string& bytes, int32_t lineLength) {
  Handle input = NewHandle(static_cast<Size>(bytes.size()));
  if (!input) return std::string();
  if (!bytes.empty()) std::memcpy(*input, bytes.data(), bytes.size());
  Handle encoded = EncodeBase64Handle(input, lineLength);
  if (!encoded) return std::string();
  std::string text(*encoded, static_cast<size_t>(GetHandleSize(encoded)));
  DisposeHandle(encoded);
  return text;
}

// Falls back to the current folder when no temporary folder is set or its path comes back empty. A
// result that is not empty ends in a separator, so a file name can be appended directly.
std::string TemporaryFolderPath() {
  char path[kFolderPathSize] = "";
  if (gApplicationFolders.temporary) GetApplicationFolderPath(gApplicationFolders.temporary, path);
  std::string folder = path;
  if (!folder.empty() && folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder.empty() ? CurrentFolderPath() : folder;
}

// "/scores/a.pdf" gives "a.pdf"; a path without a slash is returned whole.
std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The text is passed as an argument, never as the format, because it may contain a file name with
// a percent sign.
void Fail(TlvWebOptions* options, const char* text) {
  std::snprintf(options->errorText, sizeof options->errorText, "%s", text);
  ReportErrorAlert("%s", text);
}

// The callback ReplaceFileContents writes the page with; context is the page's std::string. A
// short write returns false and so fails the export.
bool WritePageText(FILE* file, void* context) {
  const auto* page = static_cast<const std::string*>(context);
  return page->empty() || std::fwrite(page->data(), 1, page->size(), file) == page->size();
}

// -1 means not read yet; 0 could not serve, as an empty script has that size.
int32_t gScriptSize = -1;

}  // namespace

void MakeTlvWebPageId(char out[9]) {
  uint32_t id = 0;
  if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
    // Without the system's source the id still differs from page to page.
    id = static_cast<uint32_t>(Random()) << 16 ^ static_cast<uint32_t>(TickCount());
  }
  // Eight digits with leading zeros and the closing null fill the nine characters exactly: 0x1a2b
  // becomes "00001a2b".
  std::snprintf(out, 9, "%08x", id);
}

bool WriteTlvWebPage(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                     const char* pagePath, void* context) {
  std::string page, script;
  // The template and the script are read before the data run, so a missing one is reported without
  // the long work of writing the data.
  if (!ReadDataFile(kTlvWebTemplateName, true, &page)) {
    char text[kTlvWebErrorCapacity];
    std::snprintf(text, sizeof text, "File '%s' not found", kTlvWebTemplateName);
    Fail(options, text);
    return false;
  }
  if (!ReadDataFile(kTlvWebScriptName, false, &script)) {
    Fail(options, kTlvWebNoScript);
    return false;
  }
  TlvWebPageMacros macros;
  macros.script = Base64(script, 76);
  // Empty output from a script that is not empty can only be a failed encoding.
  if (macros.script.empty() && !script.empty()) {
    Fail(options, "Not enough memory for the web page");
    return false;
  }
  const std::string dataPath = TemporaryFolderPath() + kTlvWebTemporaryData;
  if (!WriteTlvWebData(options, document, providers, dataPath.c_str(), context)) {
    // A failed run may leave a partly written file behind.
    RemoveFileUtf8(dataPath.c_str());
    // A cancel or a write error leaves no reason of its own; the caller
    // still has one to show.
    if (!options->errorText[0])
      std::snprintf(options->errorText, sizeof options->errorText, "The web page's data could not be written");
    return false;
  }
  std::string data;
  const bool read = ReadWholeFile(dataPath, &data);
  // Removed before the result of the read is looked at, so the temporary file goes in both cases.
  RemoveFileUtf8(dataPath.c_str());
  if (!read) {
    Fail(options, "The web page's data could not be read back");
    return false;
  }
  macros.data = Base64(data, 0);
  data.clear();
  const std::string name = BaseName(document->file.fileName);
  macros.fileName = name;
  macros.title = GetStyledTextPlainText(document->titles[0].text);
  // A score without a title shows its file name instead.
  if (macros.title.empty()) macros.title = name;
  char id[9];
  MakeTlvWebPageId(id);
  macros.pageId = id;
  page = ReplaceTlvWebMacros(std::move(page), macros);
  if (!ReplaceFileContents(pagePath, WritePageText, &page)) {
    char text[kTlvWebErrorCapacity];
    std::snprintf(text, sizeof text, "The web page '%.200s' could not be written", pagePath);
    Fail(options, text);
    return false;
  }
  // Set only once the page is in place; ExportTlvWebFromMusicXML relies on this after clearing the
  // field.
  std::snprintf(options->pagePath, sizeof options->pagePath, "%s", pagePath);
  return true;
}

int32_t GetTlvWebScriptSize() {
  if (gScriptSize < 0) {
    std::string script;
    // A missing script is not remembered: the size stays at -1 and the next call tries again.
    if (!ReadDataFile(kTlvWebScriptName, false, &script)) return 0;
    gScriptSize = static_cast<int32_t>(script.size());
  }
  return gScriptSize;
}

void ForgetTlvWebScriptSize() { gScriptSize = -1; }

void PreviewTlvWebPage(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                       void* context) {
  // The name is fixed, so each preview replaces the one before it.
  const std::string path = TemporaryFolderPath() + kTlvWebPreviewName;
  if (WriteTlvWebPage(options, document, providers, path.c_str(), context)) {
    ShellOpenFile(path.c_str());
  } else {
    ReportErrorAlert("The web page could not be made: %s", options->errorText);
  }
}
