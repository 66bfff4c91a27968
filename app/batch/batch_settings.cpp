/*
 * Copies the folder batch's preferences into one record, turning each numeric switch into a bool,
 * so that preferences changed afterwards don't alter a record already read.
 */
#include "app/batch/batch_settings.h"

#include "app/preferences/preferences.h"

FolderBatchSettings ReadFolderBatchSettings() {
  const Preferences& p = gPreferences;
  FolderBatchSettings settings;
  settings.sourceFolder = p.batchSourceFolder;
  settings.destinationFolder = p.batchDestFolder;
  settings.subFolders = p.batchSubFolders != 0;
  settings.sameFolder = p.batchSameFolder != 0;
  settings.createHierarchy = p.batchCreateHierarchy != 0;
  settings.onlyIfNotExist = p.batchOnlyIfNotExist != 0;
  settings.kind = p.batchFormat;
  settings.log = p.batchLog != 0;
  settings.maxFileSize = p.batchMaxFileSize;
  return settings;
}
