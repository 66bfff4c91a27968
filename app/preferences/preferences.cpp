/*
 * Builds the global preferences record in layers: built-in defaults, a few start-up values, the
 * installation's file, then the user's file. A table ties each plain key to a field's offset and
 * value form, so that a key can be looked up and stored without code of its own. Once the files
 * are read, InitPreferences hands values on to the synthesizer, the alerts, the log and the page
 * view, and calls the change hook last.
 */
#include "app/preferences/preferences.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/preferences/page_presentation.h"
#include "app/preferences/preference_keys.h"
#include "app/preferences/recent_files.h"
#include "app/shell/application_folders.h"
#include "app/shell/engine_defaults.h"
#include "app/shell/stand_ins.h"
#include "audio/playback/output/audio_config_files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "toolbox/ui/alerts.h"

Preferences gPreferences;

namespace {


#define BOOL_KEY(name, field) {name, PreferenceValue::kBool, offsetof(Preferences, field), 1}
#define SHORT_KEY(name, field) {name, PreferenceValue::kShort, offsetof(Preferences, field), 2}
// The field must be an array inside the record: sizeof then gives the whole buffer, which bounds
// the text read into it. A pointer field would give only the pointer's size.
#define TEXT_KEY(name, field) \
  {name, PreferenceValue::kText, offsetof(Preferences, field), sizeof(Preferences::field)}

// The entries carry an offset but no field type, so nothing checks that the value form suits the
// field. A new key needs the form that matches its field's width: a short form on a byte switch
// would reach into the neighbouring field. Names must be unique, since the search stops at the
// first match.
constexpr PreferenceKey kPreferenceKeys[] = {
    BOOL_KEY("OuvrirSelecteurAuDemarrage", openDialogAtStart),
    BOOL_KEY("AutoLoad", autoLoad),
    BOOL_KEY("CheckUpdate", checkUpdate),
    BOOL_KEY("CacheGlyphes", glyphCache),
    BOOL_KEY("EffacerCacheGlyphes", exportGlyphCacheAtQuit),
    BOOL_KEY("useCoreText", useCoreText),
    BOOL_KEY("PreserverCorrectionsDocumentDansPDF", keepCorrectionsInPDF),
    BOOL_KEY("IgnorerCorrectionsDocumentDansPDF", ignoreCorrectionsInPDF),
    BOOL_KEY("BackupOriginalPDF", makePdfBackup),
    BOOL_KEY("AutoOpenDrawer", autoOpenDrawer),
    BOOL_KEY("OpenFullScreen", openFullScreen),
    BOOL_KEY("AutoActivateOrvanel", autoActivateSinging),
    BOOL_KEY("AutoActivateTlvSynth", autoActivateSynth),
    BOOL_KEY("AutoShowResult", autoShowResult),
    BOOL_KEY("PrevenirQuandPoliceNonTrouvee", warnMissingFont),
    BOOL_KEY("TitreCompletDocument", fullDocumentTitle),
    BOOL_KEY("LanceMusiqueAuto", autoPlay),
    SHORT_KEY("SignalSonore", signalJingle),
    BOOL_KEY("ModeLutrin", lecternMode),
    BOOL_KEY("PresentationHorizontale", horizontalLayout),
    BOOL_KEY("instantRecomputation", instantRecomputation),
    BOOL_KEY("AutoCloseAlert", autoCloseAlert),
    TEXT_KEY("pathSourceExportLot", batchSourceFolder),
    TEXT_KEY("pathDestExportLot", batchDestFolder),
    BOOL_KEY("processSubFolderExportLot", batchSubFolders),
    BOOL_KEY("exportSameFolder", batchSameFolder),
    BOOL_KEY("processSubFolderCreateHierarchy", batchCreateHierarchy),
    BOOL_KEY("onlyIfNotExistExportLot", batchOnlyIfNotExist),
    {"formatExportLotName", PreferenceValue::kExportKind, offsetof(Preferences, batchFormat), 4},
    BOOL_KEY("LogLot", batchLog),
    SHORT_KEY("MaxFileSize", batchMaxFileSize),
    BOOL_KEY("AllowMusicXMLExtensions", allowMusicXMLExtensions),
    BOOL_KEY("AlwaysCreateMusicXML", alwaysCreateMusicXML),
    BOOL_KEY("ExportFillRestAsEmptyBar", exportFillRestAsEmptyBar),
    BOOL_KEY("UseMusicXMLv2", useMusicXMLv2),
    BOOL_KEY("ExporterAutomatiquement", autoExport),
    {"formatExportAuto", PreferenceValue::kExportKind, offsetof(Preferences, autoExportFormat), 4},
    TEXT_KEY("DossierExportAuto", autoExportFolder),
    BOOL_KEY("OuvrirFichierExportes", openExportedFiles),
    BOOL_KEY("NePasExporterMiseEnPage", noLayoutExport),
    BOOL_KEY("configurationAvanceeTlvweb", webAdvancedSettings),
    {"ProxyType", PreferenceValue::kShortWide, offsetof(Preferences, proxyType), 4},
    SHORT_KEY("ProxyAuth", proxyAuth),
    SHORT_KEY("ProxyMethod", proxyMethod),
    TEXT_KEY("ProxyHost", proxyHost),
    TEXT_KEY("ProxyPort", proxyPort),
    TEXT_KEY("ProxyUser", proxyUser),
    TEXT_KEY("ProxyPassword", proxyPassword),
    TEXT_KEY("BrandelToken", brandelToken),
    TEXT_KEY("ApplicationsFolder", applicationsFolder),
    {"LogError", PreferenceValue::kLogLevel, offsetof(Preferences, logLevel), 2},
    BOOL_KEY("ErrorCroche", errorBeams),
    BOOL_KEY("ErrorEffect", errorEffects),
    BOOL_KEY("ErrorSlur", errorSlurs),
    BOOL_KEY("ErrorBarSymbol", errorBarSymbols),
    BOOL_KEY("ErrorTab", errorTablature),
    BOOL_KEY("ErrorBarDuration", errorBarDuration),
    SHORT_KEY("TailleIconesDocument", toolbarIconSize),
    BOOL_KEY("AfficheNomIcones", toolbarIconCaptions),
    SHORT_KEY("premierOctave", keyboardFirstOctave),
    SHORT_KEY("nombreOctave", keyboardOctaves),
    {"leftHandColor", PreferenceValue::kColor, offsetof(Preferences, leftHandColor), 4},
    {"rightHandColor", PreferenceValue::kColor, offsetof(Preferences, rightHandColor), 4},
    BOOL_KEY("invertKaraoke", karaokeInverted),
    BOOL_KEY("afficheNomIconesKaraoke", karaokeIconCaptions),
    BOOL_KEY("essayeInstrument", tryInstruments),
    BOOL_KEY("isTalvexHQEnabled", highQualityBank),
    SHORT_KEY("NbMesuresAvantJeu", countInBars),
};

#undef BOOL_KEY
#undef SHORT_KEY
#undef TEXT_KEY

// The -1 ends the list and is not copied; 17 icons stand before it.
constexpr int16_t kDefaultToolbarIcons[] = {0, 1, 2, 3, 4, 5, 6, 39, 7, 8, 9, 10, 11, 12, 13, 41, 14, -1};

// The path of a folder id into a preference field, or nothing when it does
// not fit: a cut path would name another folder.
void StoreFolderPath(int32_t folderID, const char* below, char* field, size_t size) {
  char path[kFolderPathSize];
  GetApplicationFolderPath(folderID, path);
  // Without a folder path the field keeps what it held.
  if (!path[0]) return;
  // snprintf returns the length the whole text needs, without its terminating zero. A result equal
  // to size is therefore already cut: a field of 256 bytes holds at most 255 characters.
  int length = std::snprintf(field, size, "%s%s", path, below);
  if (length < 0 || static_cast<size_t>(length) >= size) field[0] = 0;
}

// Splits the path of the program found for a kind into a folder, with its final slash, and a file
// name: "/usr/bin/play" becomes "/usr/bin/" and "play". A path without a slash gives an empty
// folder. When no program is found the entry stays as it was.
void StoreDefaultApplication(int32_t kind, ApplicationEntry* entry) {
  char path[kFolderPathSize] = "";
  if (FindExecutableForExtension(GetExportKindName(kind), path) != noErr || !path[0]) return;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  size_t folderLength = slash ? static_cast<size_t>(slash + 1 - path) : 0;
  const size_t nameLength = std::strlen(name);
  // Both lengths are checked before either copy, so an entry is never left with a new folder
  // beside an old name. An equal length is refused too, for want of room for the terminating zero.
  if (folderLength >= sizeof entry->folder || nameLength >= sizeof entry->fileName) return;
  std::memcpy(entry->folder, path, folderLength);
  entry->folder[folderLength] = 0;
  std::memcpy(entry->fileName, name, nameLength + 1);
}

void ReadShippedPreferences(Preferences* preferences) {
  char path[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.data, path);
  // Without a data folder the record simply keeps the values it has.
  if (!path[0]) return;
  std::string file = std::string(path) + kPreferencesFileName;
  ReadPreferencesFile(file.c_str(), preferences);
}

}  // namespace

// Null until someone installs a hook. The process entry does so before start-up runs, so the call
// at the end of InitPreferences already reaches the network's proxy settings.
void (*gPreferencesChanged)() = nullptr;

bool ExportGlyphCacheAtQuit() { return gPreferences.exportGlyphCacheAtQuit != 0; }

// The pointer leads into the global record itself, so writing through it changes the preferences.
// A slot out of range gives null, which the caller must test.
char* FileSelectorFolder(int16_t slot) {
  if (slot < 0 || slot >= kFileSelectorSlotCount) return nullptr;
  return gPreferences.fileSelectorFolders[slot];
}

// The match is exact, case included. The entry returned belongs to the constant table and stays
// valid for the whole run.
const PreferenceKey* FindPreferenceKey(const char* key) {
  for (const PreferenceKey& entry : kPreferenceKeys)
    if (std::strcmp(key, entry.key) == 0) return &entry;
  return nullptr;
}

void ResetToolbarButtons(Preferences* preferences) {
  int16_t count = 0;
  for (int16_t id : kDefaultToolbarIcons) {
    // Stops at the end mark or when the record's array is full, whichever comes first, so count
    // never passes the capacity. Slots beyond the count keep their old contents.
    if (id < 0 || count == kToolbarIconCapacity) break;
    preferences->toolbarIcons[count++] = id;
  }
  preferences->toolbarIconCount = count;
}

// Not confined to its argument: it also sets the application name and resets the two global sets
// of recognition options, whichever record is passed in.
void FillPreferenceDefaults(Preferences* preferences) {
  Preferences& p = *preferences;
  // Clears the record first, so a switch not named below starts at 0 and a text starts empty. The
  // helpers further down rely on this, as they leave a field alone when they find nothing to
  // store.
  p = Preferences{};
  p.openDialogAtStart = 1;
  p.autoLoad = 1;
  p.checkUpdate = 1;
  p.exportGlyphCacheAtQuit = 1;
  p.makePdfBackup = 1;
  p.autoOpenDrawer = 1;
  p.autoActivateSinging = 1;
  p.autoActivateSynth = 1;
  p.fullDocumentTitle = 1;
  p.autoCloseAlert = 1;
  p.batchFormat = kExportMusicXML;
  p.batchLog = 1;
  p.allowMusicXMLExtensions = 1;
  p.useMusicXMLv2 = 1;
  p.midiTextEncoding = 13;
  p.midiWriteLyrics = 1;
  p.midiJoinLinkedStaves = 1;
  p.autoExportFormat = kExportMusicXML;
  p.errorBeams = p.errorEffects = p.errorSlurs = 1;
  p.errorBarSymbols = p.errorTablature = p.errorBarDuration = 1;
  p.toolbarIconSize = 2;
  p.toolbarIconCaptions = 1;
  p.keyboardFirstOctave = 2;
  p.keyboardOctaves = 7;
  p.leftHandColor = 0xFF0000;
  p.rightHandColor = 0x0000FF;
  p.highQualityBank = 1;
  SetApplicationName("Korvalin Pro");

  StoreFolderPath(gApplicationFolders.exports, "", p.autoExportFolder, sizeof p.autoExportFolder);
  StoreFolderPath(gApplicationFolders.exports, "", p.batchDestFolder, sizeof p.batchDestFolder);
  StoreFolderPath(gApplicationFolders.userDocuments, "Talvex Documents/KorvalinDemos",
                  p.fileSelectorFolders[0], sizeof p.fileSelectorFolders[0]);
  // The kind is also the index into applications, so that array needs a place for each export
  // kind.
  for (int32_t kind = 0; kind < kExportKindCount; ++kind)
    StoreDefaultApplication(kind, &p.applications[kind]);

  SetDefaultRecognitionOptions(&prmBatchProcess);
  SetDefaultRecognitionOptions(&prmDefaultDoc);
}

void InitPreferences(bool interactive) {
  LoadAudioConfigFiles();
  Preferences& p = gPreferences;
  FillPreferenceDefaults(&p);
  // These values belong to start-up only. A record filled by FillPreferenceDefaults alone has
  // batchSubFolders and karaokeInverted at 0. They must be set before the files are read, or they
  // would overwrite what the user saved.
  p.batchSubFolders = 1;
  p.batchSameFolder = 0;
  p.batchCreateHierarchy = 1;
  p.batchOnlyIfNotExist = 1;
  p.karaokeZoom = 1.3f;
  p.karaokeInverted = 1;
  p.karaokeIconCaptions = 1;
  p.instantRecomputation = 1;
  ResetToolbarButtons(&p);

  // The installation's defaults first, so that the user's own file, read
  // next, overrides them key by key.
  ReadShippedPreferences(&p);
  LoadPreferences(&p);

  SetDefaultPreferences();
  // This and the steps below pass on values from the record, so they must follow both files. Done
  // earlier, the alerts would get the built-in 1 for autoCloseAlert even when the user's file says
  // 0.
  SetSynthesizerSwitches(p.highQualityBank);
  // The alerts read the preference as the toolbox keeps it.
  AutoCloseAlert = p.autoCloseAlert;
  // A start that is not interactive leaves the log's verbosity as it was, whatever level the
  // preferences hold.
  if (interactive) gLogSettings.verbosity = p.logLevel;
  SetPageViewFromPreferences(&p);
  // Called last, so that the hook finds the record filled and the other settings already handed
  // on.
  if (gPreferencesChanged) gPreferencesChanged();
}
