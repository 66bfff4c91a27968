#include "app/shell/application_hooks.h"

#include <cstdio>
#include <vector>

#include "app/annotations/annotation_rendering.h"
#include "app/preferences/preferences.h"
#include "app/server/server_mode.h"
#include "app/shell/application_folders.h"
#include "app/shell/application_startup.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/document_window.h"
#include "app/shell/progress_window.h"
#include "app/shell/installation.h"
#include "app/shell/interface_back_end.h"
#include "app/shell/language.h"
#include "app/shell/log_window.h"
#include "app/shell/stored_settings_hooks.h"
#include "audio/export/midi_export.h"
#include "audio/export/score_saving.h"
#include "audio/export/open_and_play.h"
#include "audio/instruments/audio_decoders.h"
#include "audio/instruments/instrument_sound_lookup.h"
#include "audio/instruments/sample_filters.h"
#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_base_loading.h"
#include "audio/instruments/synth_sample_services.h"
#include "audio/playback/model_playback_services.h"
#include "audio/playback/output/audio_config_files.h"
#include "audio/playback/score_instrument_services.h"
#include "engine/files/lzw.h"
#include "engine/files/packed_blocks.h"
#include "engine/layout/staff_kinds.h"
#include "engine/model/score_instruments.h"
#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/output_services.h"
#include "recognised/page_exports.h"
#include "recognition/application_services.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"

namespace {

// The toolbox's start-up makes the drawing globals and the font table.
void InitGraphicsGlobals() {
  InitQuickDrawGlobals();
  SetDefaultFontNames();
}

int16_t CurrentInterfaceLanguage() { return gInterfaceLanguage; }
OSErr LoadUserSoundBase(const char* name) { return LoadSoundBanks(name) ? OSErr{noErr} : OSErr{fnfErr}; }
OSErr LoadSoundBaseHere(const char* name) { return LoadSoundBankFolder(name) ? OSErr{noErr} : OSErr{fnfErr}; }

// "FontReplace.txt" is a short text list; anything larger is no such list.
void ReadFontReplacements(FILE* file) {
  constexpr size_t kLargest = 1 << 20;
  std::vector<char> text(kLargest);
  const size_t length = std::fread(text.data(), 1, kLargest, file);
  if (length == kLargest) return;
  LoadFontReplacements(text.data(), length);
}

// Until the application's main loop exists only the server mode has idle
// work to run.
void HeadlessMainLoop() {
  if (gServerMode.on) {
    RunServerIdleLoop();
    return;
  }
  std::fprintf(stderr, "Korvalin: the interactive application is not available yet; use -c\n");
}

MusicXMLPreferences CurrentMusicXMLPreferences() {
  MusicXMLPreferences preferences{};
  preferences.useVersion2 = gPreferences.useMusicXMLv2;
  preferences.allowExtensions = gPreferences.allowMusicXMLExtensions;
  preferences.fillRestAsEmptyBar = gPreferences.exportFillRestAsEmptyBar;
  preferences.noLayoutExport = gPreferences.noLayoutExport;
  return preferences;
}

MidiFileSettings CurrentMidiFileSettings() {
  const Preferences& p = gPreferences;
  return MidiFileSettings{p.midiTextEncoding, p.midiWriteLyrics, p.midiLyricCrToSpace, p.midiJoinLinkedStaves,
                          p.midiNoProgress};
}

// A page of the SVG export is as high as the window's tallest page at the
// export's scale.
void WriteAnnotationsOfSvgPage(DocumentWindow* window, long page, float height, float xOffset) {
  if (window && window->pageHeight > 0) WritePageAnnotationsSVG(window, page, height, window->pageHeight, xOffset);
}

}  // namespace

void StartSoundFolders() {
  gSoundBankSettings.InterfaceLanguage = CurrentInterfaceLanguage;
  gSoundBankSettings.userCacheFolder = gApplicationFolders.cache;
  gSoundBankSettings.temporaryFolder = gApplicationFolders.temporary;
  InitCheminDigitUser();
}

void InstallApplicationHooks() {
  // The application's name, and the single-instance check left to the
  // application, which runs it once it knows it is interactive.
  SetApplicationName("Korvalin Pro");
  gSingleInstanceCheck = 0;
  gLogSettings.productCode = GetProductCode();
  InstallUserInterface();

  gApplicationServices.SetUpApplicationFolders = SetUpApplicationFolders;
  gApplicationServices.InitApplication = InitApplication;
  gApplicationServices.SetInterfaceLanguage = SetInterfaceLanguage;
  gApplicationServices.MainEventLoop = HeadlessMainLoop;
  gApplicationServices.StartServerMode = StartServerMode;

  gToolboxInitHooks.InitGraphicsGlobals = InitGraphicsGlobals;
  gStartupServices.ReadFontReplacements = ReadFontReplacements;
  gStartupServices.LoadUserTuningParameters = LoadUserExpertParameters;
  gStartupServices.UnloadSoundBanks = UnloadSoundBanks;
  gStartupServices.LoadSoundBanks = LoadUserSoundBase;
  gStartupServices.LoadSoundBankFolder = LoadSoundBaseHere;
  gPreferenceServices.LoadAudioConfigFiles = LoadAudioConfigFiles;
  // The score model's instrument table reaches playback and the loaded
  // banks through these.
  InstallScoreInstrumentServices();
  gScoreInstrumentServices.DeleteInstrumentTempFile = DeleteInstrumentTempFile;
  gScoreInstrumentServices.LoadInstrumentPresets = LoadInstrumentPresets;
  InstallModelPlaybackServices();
  InstallSynthSoundServices();
  // Coded audio tracks of native files.
  InstallDigitalTrackDecoders();

  InstallLZWStreamHooks();
  // Scores the engine opens are laid out as the engine's own tools lay them out.
  InstallLayoutServices();
  InstallScoreFileRows();
  InstallCaptureServices();
  InstallDocumentWindowServices();
  InstallStoredSettingsHooks();
  InstallProgressServices();
  InstallPageExports();
  InstallMusicXMLExport();
  InstallMidiExport(CurrentMidiFileSettings);
  InstallDocumentPlayback();
  gRecognisedOutputServices.GetVersionText = GetVersionText;
  gRecognisedOutputServices.MusicXMLPreferencesNow = CurrentMusicXMLPreferences;
  gRecognisedOutputServices.WritePageAnnotationsSVG = WriteAnnotationsOfSvgPage;
  gRecognisedOutputServices.DrawPageAnnotationsForExport = DrawPageAnnotationsForExport;
  gRecognisedOutputServices.PackBlock = PackBlock;
  // The hand-drawn shapes of exported pages need the path builder in a job too.
  InstallAnnotationScreenRoutines();
  InstallGlyphDrawing();
  InstallGraphicsServices();
}
