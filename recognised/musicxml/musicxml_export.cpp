// The MusicXML export kind and the result that recognition writes into the
// document, both with the user's MusicXML preferences.
#include <cstdio>
#include <string>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/output_services.h"
#include "recognition/command_line.h"
#include "recognition/records/part_records.h"
#include "recognition/result_export.h"

namespace {

int16_t WriteResultMusicXML(PDFDocument* document, Handle output) {
  const MusicXMLPreferences preferences = gRecognisedOutputServices.MusicXMLPreferencesNow();
  return SaveMusicXML(document, nullptr, kProductName, output, preferences.useVersion2 != 0, false, nullptr,
                      preferences.noLayoutExport == 0, false);
}

bool HasBars(PDFDocument* document) {
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p)
    if (CountBarRecords(PartAt(document->parts, p)->bars) > 0) return true;
  return false;
}

int16_t WriteMusicXMLFile(PDFDocument* document, const char* destinationFolder, const char* fileName,
                          char* message) {
  message[0] = 0;
  // Without a bar there is no music to hand over: the file would say
  // nothing more than that.
  if (!HasBars(document)) {
    std::snprintf(message, kExportMessageCapacity, "no music was recognised");
    return 0;
  }
  const std::string path = std::string(destinationFolder ? destinationFolder : "") + fileName;
  const MusicXMLPreferences preferences = gRecognisedOutputServices.MusicXMLPreferencesNow();
  if (SaveMusicXML(document, path.c_str(), kProductName, nullptr, preferences.useVersion2 != 0, false, nullptr,
                   preferences.noLayoutExport == 0, false))
    return 1;
  std::snprintf(message, kExportMessageCapacity, "%s could not be written", path.c_str());
  return 0;
}

}  // namespace

void InstallMusicXMLExport() {
  gResultWriters[kExportMusicXML] = WriteMusicXMLFile;
  gWriteResultMusicXML = WriteResultMusicXML;
}
