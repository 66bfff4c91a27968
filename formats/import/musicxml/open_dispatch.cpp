// The open dispatch's MusicXML road: a memory handle, or a file opened on
// the engine's stream and imported by extension.
#include <sys/stat.h>

#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/page_pictures.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/shell_hooks.h"

uint8_t OpenPartitionFile(MusicDocument* document, const char* path, Handle source, const char* playedMeasures,
                          uint8_t rescale, uint8_t skeletonOnly) {
  uint8_t result = 0;
  if (source) {
    result = ImportMusicXML(document, source, rescale, skeletonOnly);
  } else {
    if (!path) return 0;
    const bool mxl = HasExtension(path, "mxl");
    if (!mxl && !HasExtension(path, "xml") && !HasExtension(path, "musicxml")) {
      ReportAlert("%s: this kind of file cannot be opened", path);
      return 0;
    }
    // Only a plain file: a FIFO or a device would block or never end.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || !OpenEngineFile(path, "rb")) {
      ReportAlert("Can't open the file %s", path);
      return 0;
    }
    Handle extracted = mxl ? OpenMXLContainer(path) : nullptr;
    SetImportArchive(mxl ? path : nullptr);
    result = ImportMusicXML(document, extracted, rescale, skeletonOnly);
    SetImportArchive(nullptr);
    if (extracted) DisposeHandle(extracted);
    CloseEngineFile();
  }
  if (result && playedMeasures && playedMeasures[0] && document->currentScore) {
    Partition score = document->currentScore;
    if (SetPlayedMesuresFromText(playedMeasures, score, static_cast<int32_t>(std::strlen(playedMeasures))))
      (*score)->playedOrderGiven = 1;
  }
  return result;
}
