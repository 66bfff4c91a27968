#include "app/shell/application_startup.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/annotations/annotation_record.h"
#include "app/preferences/preferences.h"
#include "app/preferences/recent_files.h"
#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/crash_report.h"
#include "app/shell/engine_defaults.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "app/shell/shutdown.h"
#include "app/shell/stand_ins.h"
#include "audio/instruments/sound_base_loading.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "audio/voice/singing_startup.h"
#include "pdfcapture/capture.h"
#include "platform/process.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/ui/alerts.h"

uint8_t gSoundBaseLoaded = 0;

const RGBColor kInterfaceColorTable[kInterfaceColorCount] = {
    {0xB600, 0xE200, 0x9700}, {0x2000, 0x6000, 0x2000}, {0xDA00, 0xCD00, 0x9000},
    {0xA900, 0xBA00, 0x6000}, {0x5000, 0x9800, 0x4800}, {0xC500, 0xD500, 0xBB00},
    {0x4000, 0x8000, 0x4000}, {0x0000, 0x8000, 0x0000}, {0x7500, 0xAD00, 0x8700},
    {0xAB00, 0xE200, 0xBA00}, {0x5F00, 0xB900, 0x8100}, {0x4000, 0x9900, 0x7100},
    {0x2800, 0x7000, 0x4800}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x3900, 0x8B00, 0x5900},
    {0x9100, 0xD200, 0xA700}, {0x8C00, 0xEA00, 0xCE00},
};
const RGBColor* InterfaceColors = nullptr;

namespace {

constexpr char kModule[] = "application_startup";
constexpr int16_t kDebugMenuBar = 128;
constexpr int16_t kMenuBar = 129;
constexpr int16_t kTuningChangedString = 40;
constexpr int16_t kDefaultLanguage = 1;
// The window layer's "show normally" and "hide" commands.
constexpr int16_t kShowFrame = 1;
constexpr int16_t kHideFrame = 0;

// The music font ships in the installation's "Fonts" folder and is made
// available to this process only.
bool LoadShippedMusicFont() {
  char folder[kFolderPathSize];
  if (gApplicationFolders.fonts == 0 || !FolderPathFromID(gApplicationFolders.fonts, folder)) return false;
  const size_t length = std::strlen(folder);
  if (length == 0 || length + 1 >= sizeof folder) return false;
  if (folder[length - 1] != '/') std::strcat(folder, "/");
  return LoadMusicFontFile(folder);
}

// "FontReplace.txt" is a short text list; anything larger is no such list.
void ReadFontReplacements(FILE* file) {
  constexpr size_t kLargest = 1 << 20;
  std::vector<char> text(kLargest);
  const size_t length = std::fread(text.data(), 1, kLargest, file);
  if (length == kLargest) return;
  LoadFontReplacements(text.data(), length);
}

void ReportFolderError(OSErr error) { ReportErrorAlert("PBHGetVol : error# %d", error); }

OSErr AcceptAll(Handle, void*, intptr_t) { return noErr; }

}  // namespace

void InitToolboxManagers(bool interactive) {
  LoadUnicodeApi();
  if (gToolboxInitCount == 0) InitToolbox(interactive ? kShowFrame : kHideFrame);
  InitGrayRegion();
}

void InstallApplicationHandlers(bool interactive) {
  if (!interactive) return;
  gOpenDocumentsHandler = HandleOpenDocumentsEvent;
  gPrintDocumentsHandler = AcceptAll;
  // The frame window asks before the system closes the application.
  gWindowLayerHooks.PrepareToQuit = PrepareToQuit;
}

bool ReadOpenDocumentsRequest(Handle request, DocumentSpec* spec) {
  if (!request || GetHandleSize(request) < static_cast<Size>(sizeof(DocumentRequest))) return false;
  const DocumentRequest* documents = reinterpret_cast<const DocumentRequest*>(*request);
  Handle specHandle = documents->spec;
  if (!specHandle || GetHandleSize(specHandle) < static_cast<Size>(sizeof(DocumentSpec))) return false;
  std::memcpy(spec, *specHandle, sizeof *spec);
  spec->name[sizeof spec->name - 1] = 0;
  const char* dot = std::strrchr(spec->name, '.');
  return dot && strcasecmp(dot + 1, "pdf") == 0;
}

OSErr HandleOpenDocumentsEvent(Handle request, void*, intptr_t) {
  DocumentSpec spec;
  if (!ReadOpenDocumentsRequest(request, &spec)) return noErr;

  if (spec.longFolderID > 0) SetCurrentFolderID(spec.longFolderID);
  char folder[kFolderPathSize] = "";
  FolderParamBlock block = {0, 0, folder};
  OSErr error = PBHGetVol(&block);
  if (error != noErr) ReportFolderError(error);
  OpenDocumentWindow(spec.name, folder, true);
  return noErr;
}

bool LoadSoundBase() {
  UnloadSoundBanks();
  char folder[kFolderPathSize] = "";
  FolderParamBlock saved = {0, 0, folder};
  OSErr folderError = PBHGetVol(&saved);
  if (folderError != noErr) ReportFolderError(folderError);

  bool loaded = LoadSoundBanks("Ambrel.sdb");
  if (!loaded && gProgramFolders.zazevud != 0 && SetCurrentFolderID(gProgramFolders.zazevud) == noErr)
    loaded = LoadSoundBankFolder("GMKGHBASE.RSR");
  if (loaded) {
    gSoundBaseLoaded = 1;
    LogDebugString("Sound base loaded");
  }
  else if (!gSoundBaseLoaded)
    ReportErrorAlert("Can't find soundbase");

  if (folderError == noErr) PBHSetVol(&saved);
  return gSoundBaseLoaded != 0;
}

void LoadFontReplacementFile() {
  FILE* file = OpenNewestDataFile("FontReplace.txt");
  if (!file) return;  // no replacements: not an error
  ReadFontReplacements(file);
  std::fclose(file);
}

char* BuildTextOf(const char* date, const char* time, char* buffer) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int month = 12;
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(date, kMonths + 3 * m, 3) == 0) month = m;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(date + 3, "%d %d", &day, &year);
  std::sscanf(time, "%d:%d:%d", &hour, &minute, &second);
  long build = hour + 24L * (day + 32L * (month + 12L * year - 24071L));
  std::snprintf(buffer, 16, "%lX", build);
  return buffer;
}

char* GetBuildText(char* buffer) { return BuildTextOf(__DATE__, __TIME__, buffer); }

void InitApplication(bool interactive, SoundBaseAtStart soundBase) {
  static bool started = false;
  if (started) return;
  started = true;

  InstallCrashFilter();
  InitToolboxManagers(interactive);

  CreateProgramFolders();
  StartSoundFolders();
  LoadNeckDefinitions();
  // Start-up knows no preference yet: the shared "Common" icons only.
  DisposeIconTable();
  SetIconTable(LoadMaskPictures("", ""));

  // Without its strings and dialogs the program cannot say anything
  // sensible: the missing file has been reported, and the run fails.
  if (!OpenApplicationResources()) PlatformExit(-1);
  if (!OpenLanguageResources() && !SetInterfaceLanguage(kDefaultLanguage)) PlatformExit(-1);

  // The music font is not fetched from the network: without the shipped
  // copy the program goes on without it.
  if (!LoadShippedMusicFont())
    LogWarning(kModule, __LINE__, "The music font 'SBrisola' is not installed");
  LoadFontReplacementFile();

  if (interactive) {
    LoadIconTables();
    LoadAppCursors();
  }
  SetDefaultOutputConfig(&LiveOutputConfig());
  if (soundBase == SoundBaseAtStart::kLoad) LoadSoundBase();
  InitSinging();
  InterfaceColors = kInterfaceColorTable;

  InitPreferences(interactive);
  // The learned glyph base outlives captures: it takes the preference once.
  SetGlyphBaseKept(gPreferences.glyphCache != 0);
  gCountInPreference = gPreferences.countInBars;
  LoadUserExpertParameters();
  LoadFontClassLists();
  if (interactive) LoadSkinPictures();
  InstallApplicationHandlers(interactive);
  if (interactive) {
    InstallMenuBar(gDebugMode ? kDebugMenuBar : kMenuBar);
    InitAnnotationTemplate();
  }
  if (!AreRecognitionParamsDefault()) ShowNoteAlertString(kTuningChangedString);
  LoadRecentFilesAtStart();
}
