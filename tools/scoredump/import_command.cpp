// scoredump [--skeleton] FILE: a MusicXML or MXL file imported through the
// open dispatch, as the program opens it, and dumped with its bar map.
#include <cstdio>
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/bar_map.h"
#include "formats/import/musicxml/measure_records.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/collections.h"
#include "toolbox/core/log.h"
#include "tools/scoredump/commands.h"

namespace {

// Given to DumpScore as its moreKeys callback, so the text opens with a comma to continue the top
// object. Ids are tried from 0 upwards and the first one not found ends the list.
void PrintBarMap(Partition score) {
  std::printf(",\n  \"barmap\": [");
  Collection collection = (*score)->collection;
  int32_t id = 0;
  for (uint8_t bytes[kMeasureRecordSize];; ++id) {
    // Set again on each pass, because GetCollectionItem gets its address and may change it.
    Size size = kMeasureRecordSize;
    if (!collection || GetCollectionItem(collection, kBarMapTag, id, &size, bytes) != noErr) break;
    ImportMeasureRecord record;
    UnpackMeasureRecord(bytes, &record);
    std::printf("%s\n    {\"id\": %d, \"bar\": %d, \"start\": %d, \"length\": %d, \"hidden\": %d}", id ? "," : "",
                id, record.bar, record.start, record.length, record.hidden);
  }
  // Here id equals the number of records printed; with 0, also when the score has no collection,
  // the key is an empty array.
  std::printf("%s]", id ? "\n  " : "");
}

}  // namespace

int ImportCommand(int argc, char** argv, bool (*beforeDump)(Partition score)) {
  bool skeleton = false;
  if (argc >= 1 && std::strcmp(argv[0], "--skeleton") == 0) {
    skeleton = true;
    --argc;
    ++argv;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: scoredump [--skeleton] FILE.xml|FILE.musicxml|FILE.mxl\n");
    return 2;
  }
  SendAlertsToStandardError();
  UseInstalledFonts();
  MusicDocument document{};
  int code = 1;
  // The order matters: beforeDump runs only on a score that exists, and when it returns false
  // nothing is dumped and code stays 1.
  if (OpenPartitionFile(&document, argv[0], nullptr, nullptr, 0, skeleton ? 1 : 0) && document.currentScore &&
      (!beforeDump || beforeDump(document.currentScore))) {
    DumpScore(&document, document.currentScore, PrintBarMap);
    code = 0;
  }
  // Reached after a failed open too, so the document is released on both paths.
  FreeMusicDocument(&document);
  return code;
}
