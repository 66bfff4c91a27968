// The export entries that load a score into the engine's scratch document
// and write its web page.
#include <cstdio>
#include <string>

#include "app/webexport/web_export.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

// The engine's scratch document of the export, emptied after each run.
MusicDocument gWebDocument{};

}  // namespace

bool ExportTlvWebFromMusicXML(TlvWebOptions* options, void* context, int32_t pageCount, int32_t uniqueId,
                              const char* folderPath, const char* documentName, Handle musicXml,
                              const TlvWebProviders& providers, const char* pagePath) {
  if (!options) {
    ReportErrorAlert("Error: ExportTlvWebFromMusicXML: config null");
    return false;
  }
  options->pageCount = pageCount;
  options->pagePath[0] = 0;
  FreeMusicDocument(&gWebDocument);
  gWebDocument = MusicDocument{};
  if (musicXml && !OpenPartitionFile(&gWebDocument, nullptr, musicXml, "", 1, 0)) {
    std::snprintf(options->errorText, sizeof options->errorText, "The recognised score could not be read");
    FreeMusicDocument(&gWebDocument);
    gWebDocument = MusicDocument{};
    return false;
  }
  std::string folder = folderPath ? folderPath : "";
  if (!folder.empty() && folder.back() != kPathSeparator) folder += kPathSeparator;
  std::snprintf(gWebDocument.file.fileName, sizeof gWebDocument.file.fileName, "%s%s", folder.c_str(),
                documentName ? documentName : "");
  std::snprintf(gWebDocument.folder.path, sizeof gWebDocument.folder.path, "%s", folder.c_str());
  gWebDocument.file.uniqueId = static_cast<uint32_t>(uniqueId);
  if (!gWebDocument.currentScore) NewPartition(&gWebDocument);
  const std::string page = pagePath && pagePath[0] == kPathSeparator ? std::string(pagePath) : folder + pagePath;
  const bool ok = WriteTlvWebPage(options, &gWebDocument, providers, page.c_str(), context);
  FreeMusicDocument(&gWebDocument);
  gWebDocument = MusicDocument{};
  return ok;
}
