/*
 * Passes a recognised document to writers that other layers install through the global function
 * pointers, all null at start. Batch exports pick their writer from a table by kind, and a missing
 * writer becomes a message for the caller. The MusicXML result is built separately, and building
 * it also discards the played-measure data derived from the previous one.
 */
#include "recognition/result_export.h"

#include <cstdio>
#include <initializer_list>

#include "pdfcapture/capture.h"
#include "recognition/command_line.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

// Kinds index the three arrays directly, from 0 to kExportSvgAllPages, so a kind added after it
// fails here until the count is raised.
static_assert(kExportSvgAllPages + 1 == kResultExportKindCount, "one writer and one name per export kind");

int32_t BatchExportKind = kExportNone;
char BatchDestinationFolder[kBatchFolderCapacity] = "";
ResultWriter gResultWriters[kResultExportKindCount] = {};
int16_t (*gWriteResultMusicXML)(PDFDocument* document, Handle output) = nullptr;
int16_t (*gWriteMeasureListSource)(PDFDocument* document, Handle output) = nullptr;
Handle (*gGetPlayedMesureList)(Handle musicXml) = nullptr;
Handle (*gSetPlayedMesureList)(Handle musicXml, Handle barRanges) = nullptr;

namespace {

// The order must match the export kinds and kKindNames; a shorter list would still compile and
// leave null entries at the end.
constexpr const char* kExtensions[kResultExportKindCount] = {"xml", "mxl", "tlv", "mid", "kar", "wav", "aif",
                                                             "mp3", "ogg", "bmp", "tlvweb.html", "svg", "svg"};

constexpr const char* kKindNames[kResultExportKindCount] = {
    "MusicXML", "compressed MusicXML", "native score", "MIDI",           "karaoke MIDI",       "WAV",
    "AIFF",     "MP3",                 "OGG",          "BMP",            "web-score page",     "SVG pages",
    "one SVG of all pages"};

}  // namespace

const char* ExportKindExtension(int32_t kind) {
  return kind >= 0 && kind < kResultExportKindCount ? kExtensions[kind] : "";
}

// The range test comes first because kind then indexes both the writers and the names.
int16_t ExportBatchResult(PDFDocument* document, const char* destinationFolder, const char* fileName,
                          int32_t kind, char* message) {
  message[0] = 0;
  if (kind < 0 || kind >= kResultExportKindCount) {
    std::snprintf(message, kExportMessageCapacity, "unknown export kind %d", int(kind));
    return 0;
  }
  if (!gResultWriters[kind]) {
    std::snprintf(message, kExportMessageCapacity, "the %s format is not available yet", kKindNames[kind]);
    return 0;
  }
  return gResultWriters[kind](document, destinationFolder, fileName, message);
}

int16_t BuildResultMusicXML(PDFDocument* document) {
  // Both were made from the previous result: a repeat added since would
  // otherwise be missing from the played bars.
  for (Handle* made : {&document->measureListSource, &document->playedMeasureList}) {
    // This runs before the writer test below, so the old source and list are dropped even when no
    // new MusicXML can be written.
    if (!*made) continue;
    DisposeHandleBudget(*made);
    *made = nullptr;
  }
  if (!gWriteResultMusicXML) {
    LogPrintf(2, "BuildResultMusicXML: no MusicXML writer, skipped");
    return 1;
  }
  PreservePath();
  // An existing handle is passed to the writer again, and it stays in the document even when the
  // writer fails.
  if (!document->musicXml) document->musicXml = NewHandleBudget(0);
  int16_t result = 0;
  if (document->musicXml) result = gWriteResultMusicXML(document, document->musicXml);
  RestorePath();
  return result;
}
