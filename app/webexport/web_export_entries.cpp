// The export entries that load a score into the engine's scratch document
// and write its web page.
#include <cstdio>
#include <string>

#include "app/webexport/web_export.h"
#include "app/webexport/web_export_dialog.h"
#include "audio/export/player_controls.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/document_variants.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

// The engine's scratch document of the export, emptied after each run.
MusicDocument gWebDocument{};

// Freeing releases what the document holds; the fresh record then clears the name, folder and id,
// so nothing of one export shows up in the next.
void EmptyWebDocument() {
  FreeMusicDocument(&gWebDocument);
  gWebDocument = MusicDocument{};
}

// Has to run after EmptyWebDocument, which would wipe the names again. A missing separator is
// added to the folder, but an empty folder gets none, so the file name then stands alone. Null
// texts count as empty, and names too long for their fields are cut.
void NameWebDocument(const char* folderPath, const char* documentName, int32_t uniqueId) {
  std::string folder = folderPath ? folderPath : "";
  if (!folder.empty() && folder.back() != kPathSeparator) folder += kPathSeparator;
  std::snprintf(gWebDocument.file.fileName, sizeof gWebDocument.file.fileName, "%s%s", folder.c_str(),
                documentName ? documentName : "");
  std::snprintf(gWebDocument.folder.path, sizeof gWebDocument.folder.path, "%s", folder.c_str());
  gWebDocument.file.uniqueId = static_cast<uint32_t>(uniqueId);
}

}  // namespace

bool ExportTlvWebFromMusicXML(TlvWebOptions* options, void* context, int32_t pageCount, int32_t uniqueId,
                              const char* folderPath, const char* documentName, Handle musicXml,
                              const TlvWebProviders& providers, const char* pagePath) {
  if (!options) {
    ReportErrorAlert("Error: ExportTlvWebFromMusicXML: config null");
    return false;
  }
  options->pageCount = pageCount;
  // Stays empty unless WriteTlvWebPage succeeds, so a path here means that a page was written.
  options->pagePath[0] = 0;
  EmptyWebDocument();
  if (musicXml && !OpenPartitionFile(&gWebDocument, nullptr, musicXml, "", 1, 0)) {
    std::snprintf(options->errorText, sizeof options->errorText, "The recognised score could not be read");
    EmptyWebDocument();
    return false;
  }
  NameWebDocument(folderPath, documentName, uniqueId);
  // Without MusicXML there may be no score yet; a new one gives the page writer something to work
  // on.
  if (!gWebDocument.currentScore) NewPartition(&gWebDocument);
  // A pagePath that starts with the separator is used as it is; any other is put behind the folder
  // NameWebDocument has just stored, which already ends in a separator.
  const std::string page = pagePath && pagePath[0] == kPathSeparator ? std::string(pagePath)
                                                                      : gWebDocument.folder.path + std::string(pagePath);
  const bool ok = WriteTlvWebPage(options, &gWebDocument, providers, page.c_str(), context);
  // Runs after success and failure alike, so no score stays in memory between exports.
  EmptyWebDocument();
  return ok;
}

bool ExportTlvWebWithSettings(TlvWebOptions* options, bool fullMode, const char* kind, const char* optionFile,
                              int positionMode, const char* folderPath, const char* documentName, Handle musicXml,
                              int16_t /*voices*/, int16_t tempo, int16_t transposition, int32_t uniqueId,
                              void* context, const TlvWebProviders& providers) {
  EmptyWebDocument();
  // A score that cannot be read returns false just as a cancelled dialog does.
  if (musicXml && !OpenPartitionFile(&gWebDocument, nullptr, musicXml, "", 1, 0)) {
    EmptyWebDocument();
    return false;
  }
  // Done before the tempo and the transposition, so that both act on the score that is current
  // after the switch.
  if (gWebDocument.currentVariant != -1) SelectVariant(&gWebDocument, -1);
  NameWebDocument(folderPath, documentName, uniqueId);
  if (tempo > 0 && gWebDocument.currentScore) (*gWebDocument.currentScore)->tempo = tempo;
  if (transposition != 0 && gWebDocument.currentScore) {
    TransposeScoreInstruments(gWebDocument.currentScore, transposition);
    ApplyStaffTranspositions(&gWebDocument);
  }
  // Makes the size estimate include the script and the Base64 growth.
  options->pageFlag = 1;
  // 0 lets EstimateTlvWebSize count the pages itself once the score is laid out.
  options->pageCount = 0;
  // The caller exports afterwards, from the document as left here.
  return TlvWebOptionsDialog(fullMode, options, kind, optionFile, &gWebDocument, positionMode, context, providers);
}

// The pointer stays the same for the whole run of the program, but the next call of any entry
// above or of ExportTlvWebDialog empties what it points to.
MusicDocument* WebExportDocument() { return &gWebDocument; }

bool ExportTlvWebDialog(TlvWebOptions* options, bool fullMode, const char* placeholderName, const char* optionFile) {
  EmptyWebDocument();
  NameWebDocument("", placeholderName, 0);
  options->pageFlag = 1;
  // There is no score whose pages could be counted, so the estimate is given one page.
  options->pageCount = 1;
  return TlvWebOptionsDialog(fullMode, options, nullptr, optionFile, &gWebDocument, 0, nullptr, TlvWebProviders{});
}
