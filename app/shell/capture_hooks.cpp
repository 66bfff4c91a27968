#include "app/shell/capture_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/export_settings.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "pdfcapture/capture.h"
#include "toolbox/core/folders.h"
#include "recognition/command_line.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_options.h"
#include "recognition/records/document_messages.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "recognition/window_hooks.h"

CaptureSettings CurrentCaptureSettings() {
  CaptureSettings settings = DefaultCaptureSettings();
  settings.tlvSynth = gPreferences.autoActivateSynth;
  settings.singing = gPreferences.autoActivateSinging;
  settings.warnMissingFont = gPreferences.warnMissingFont;
  settings.errorBarDuration = gPreferences.errorBarDuration;
  settings.errorEffect = gPreferences.errorEffects;
  settings.errorCroche = gPreferences.errorBeams;
  settings.errorSlur = gPreferences.errorSlurs;
  settings.errorTab = gPreferences.errorTablature;
  settings.ignoreStoredSettings = gPreferences.ignoreCorrectionsInPDF;
  settings.newDocumentOptions = BatchExportActive ? prmBatchProcess : prmDefaultDoc;
  settings.ratioPoliceMusicale = GetTuningParameterValue(RatioPoliceMusicale, settings.ratioPoliceMusicale);
  settings.tailleMaxImage = GetTuningParameterValue(TailleMaxImage, settings.tailleMaxImage);
  settings.exports = CurrentExportSettings();
  return settings;
}

namespace {

bool SelectDataFolder(const char* name, int32_t baseFolder) {
  return SelectDataFileFolder(name, baseFolder, false);
}

// The debug tree's folder of a kind of debug bitmap ("pages", "images",
// "paths"), set up only in debug mode.
const char* DebugFolder(const char* kind) {
  static constexpr struct {
    const char* kind;
    const char* folder;
  } kFolders[] = {{"pages", "Pages/"}, {"images", "Images/"}, {"paths", "Paths/"}};
  if (!gDebugMode || gApplicationFolders.debug == 0 || kind == nullptr) return nullptr;
  static char path[kFolderPathSize];
  for (const auto& entry : kFolders) {
    if (std::strcmp(entry.kind, kind) != 0) continue;
    char debug[kFolderPathSize];
    if (!GetApplicationFolderPath(gApplicationFolders.debug, debug)[0]) return nullptr;
    const int length = std::snprintf(path, sizeof path, "%s%s", debug, entry.folder);
    return length > 0 && static_cast<size_t>(length) < sizeof path ? path : nullptr;
  }
  return nullptr;
}

}  // namespace

void InstallCaptureServices() {
  ShareCaptureFolders();
  gCaptureHooks.SelectDataFileFolder = SelectDataFolder;
  gCaptureHooks.DebugFolder = DebugFolder;
  gCaptureHooks.TagDocument = TagClassifiedFont;
  InstallStaffLookUp();
  gRecognitionWindowHooks.CaptureSettingsNow = CurrentCaptureSettings;
}
