// The MusicXML export kind and the result that recognition writes into the
// document, both with the user's MusicXML preferences.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/output_services.h"
#include "recognition/command_line.h"
#include "recognition/records/part_records.h"
#include "recognition/result_export.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

namespace {

int16_t WriteResultMusicXML(PDFDocument* document, Handle output) {
  const MusicXMLPreferences& preferences = ExportSettingsOf(document).musicXml;
  return SaveMusicXML(document, nullptr, kProductName, output, preferences.useVersion2 != 0, false, nullptr,
                      preferences.noLayoutExport == 0, false);
}

// Reduced to the bars and their bar lines, without layout: what the played
// bars are read from.
int16_t WriteMeasureListSource(PDFDocument* document, Handle output) {
  const MusicXMLPreferences& preferences = ExportSettingsOf(document).musicXml;
  return SaveMusicXML(document, nullptr, kProductName, output, preferences.useVersion2 != 0, false, nullptr, false,
                      true);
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
  const MusicXMLPreferences& preferences = ExportSettingsOf(document).musicXml;
  if (SaveMusicXML(document, path.c_str(), kProductName, nullptr, preferences.useVersion2 != 0, false, nullptr,
                   preferences.noLayoutExport == 0, false))
    return 1;
  std::snprintf(message, kExportMessageCapacity, "%s could not be written", path.c_str());
  return 0;
}

// A private folder of the program's temporary folder, else of the
// destination, made for one export; "" when none can be made.
std::string MakeExportFolder(const char* destinationFolder) {
  std::string base;
  char folder[kFolderPathSize];
  char resolved[4096];
  const int32_t temporary = CaptureFolderId(kCaptureTemporaryFolder);
  if (temporary != 0 && FolderPathFromID(temporary, folder) && ResolveLayerPath(folder, resolved, sizeof resolved))
    base = resolved;
  if (base.empty()) base = destinationFolder && *destinationFolder ? destinationFolder : "./";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "mxl-XXXXXX";
  // mkdtemp makes it 0700.
  if (!mkdtemp(pattern.data())) return std::string();
  return pattern;
}

// Removes what this export put in its folder, then the folder.
void RemoveExportFolder(const std::string& folder, const std::string& score, const std::string& images) {
  std::remove(score.c_str());
  if (DIR* listing = opendir(images.c_str())) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(listing);
    for (const std::string& name : names) std::remove((images + "/" + name).c_str());
  }
  rmdir(images.c_str());
  rmdir(folder.c_str());
}

int16_t WriteCompressedFile(PDFDocument* document, const char* destinationFolder, const char* fileName,
                            char* message) {
  message[0] = 0;
  if (!HasBars(document)) {
    std::snprintf(message, kExportMessageCapacity, "no music was recognised");
    return 0;
  }
  const std::string destination = std::string(destinationFolder ? destinationFolder : "") + fileName;
  const std::string folder = MakeExportFolder(destinationFolder);
  if (folder.empty()) {
    std::snprintf(message, kExportMessageCapacity, "no temporary folder could be made for %s", destination.c_str());
    return 0;
  }
  std::string base = fileName;
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  const std::string score = folder + "/" + base + ".xml";
  const std::string images = folder + "/images";
  int16_t result = 0;
  const MusicXMLPreferences& preferences = ExportSettingsOf(document).musicXml;
  if (mkdir(images.c_str(), 0700) != 0) {
    std::snprintf(message, kExportMessageCapacity, "no images folder could be made for %s", destination.c_str());
  } else if (!SaveMusicXML(document, score.c_str(), kProductName, nullptr, preferences.useVersion2 != 0, true,
                           images.c_str(), preferences.noLayoutExport == 0, false)) {
    std::snprintf(message, kExportMessageCapacity, "%s could not be written", destination.c_str());
  } else if (const int16_t packed = SaveCompressedMusicXML(score.c_str(), destination.c_str(), images.c_str());
             packed != 0) {
    std::snprintf(message, kExportMessageCapacity, "%s could not be written (error %d)", destination.c_str(),
                  int(packed));
  } else {
    result = 1;
  }
  RemoveExportFolder(folder, score, images);
  return result;
}

}  // namespace

void InstallMusicXMLExport() {
  gResultWriters[kExportMusicXML] = WriteMusicXMLFile;
  gResultWriters[kExportCompressedMusicXML] = WriteCompressedFile;
  gWriteResultMusicXML = WriteResultMusicXML;
  gWriteMeasureListSource = WriteMeasureListSource;
}
