// The folder batch's settings as the preferences hold them, read into one
// record when a batch starts.
#pragma once

#include <cstdint>
#include <string>

struct FolderBatchSettings {
  std::string sourceFolder;       // "pathSourceExportLot"
  std::string destinationFolder;  // "pathDestExportLot"
  bool subFolders;                // "processSubFolderExportLot"
  bool sameFolder;                // "exportSameFolder"
  bool createHierarchy;           // "processSubFolderCreateHierarchy"
  bool onlyIfNotExist;            // "onlyIfNotExistExportLot"
  int32_t kind;                   // "formatExportLotName"
  bool log;                       // "LogLot"
  int16_t maxFileSize;            // "MaxFileSize", KiB, 0 = no limit
};

FolderBatchSettings ReadFolderBatchSettings();
