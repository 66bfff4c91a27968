/*
 * Returns the settings by value, so a later change of the preferences does not alter a record
 * already taken.
 */
#include "app/shell/export_settings.h"

#include "app/preferences/preferences.h"
#include "app/shell/language.h"

ExportSettings CurrentExportSettings() {
  ExportSettings settings{};
  GetVersionText(settings.versionText);
  // Ends the text inside its buffer even if it was filled completely.
  settings.versionText[kVersionTextCapacity - 1] = 0;
  settings.musicXml.useVersion2 = gPreferences.useMusicXMLv2;
  settings.musicXml.allowExtensions = gPreferences.allowMusicXMLExtensions;
  settings.musicXml.fillRestAsEmptyBar = gPreferences.exportFillRestAsEmptyBar;
  settings.musicXml.noLayoutExport = gPreferences.noLayoutExport;
  return settings;
}
