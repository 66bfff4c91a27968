// The application's preferences: one record filled with defaults at start,
// overlaid by the installation's default file and then by the user's
// "Preferences.cfg", and written back whole on every save.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/playback/export_kinds.h"
#include "recognition/command_line.h"
#include "recognition/recognition_options.h"
#include "toolbox/core/folders.h"

constexpr char kPreferencesFileName[] = "Preferences.cfg";
constexpr char kPreferencesBlockStart[] = "DebutConfig";
constexpr char kPreferencesBlockEnd[] = "FinConfig";

constexpr int kToolbarIconCapacity = 53;
constexpr int16_t kToolbarButtonCount = 43;  // button ids 0 to 42
constexpr int kFileSelectorSlotCount = 6;
constexpr size_t kPreferencePathSize = 512;
constexpr size_t kApplicationNameSize = 255;
constexpr size_t kProxyTextSize = 64;
constexpr size_t kServerTokenSize = 256;

// The program chosen to open the files of one export kind; an empty file
// name means none.
struct ApplicationEntry {
  char folder[kPreferencePathSize];
  char fileName[kApplicationNameSize];
};

// The log file of a running folder batch is not part of the record: it is
// gBatchLogFile of the log window. The two recognition option blocks are
// the globals prmBatchProcess and prmDefaultDoc.
struct Preferences {
  uint8_t openDialogAtStart;
  uint8_t autoLoad;
  uint8_t checkUpdate;
  uint8_t glyphCache;
  uint8_t exportGlyphCacheAtQuit;
  uint8_t useCoreText;
  uint8_t keepCorrectionsInPDF;
  uint8_t ignoreCorrectionsInPDF;
  uint8_t makePdfBackup;
  uint8_t autoOpenDrawer;
  uint8_t openFullScreen;
  uint8_t autoActivateSinging;
  uint8_t autoActivateSynth;
  uint8_t autoShowResult;
  uint8_t warnMissingFont;
  uint8_t fullDocumentTitle;
  uint8_t autoPlay;
  int16_t signalJingle;  // negative: none
  uint8_t lecternMode;
  uint8_t horizontalLayout;
  uint8_t instantRecomputation;
  uint8_t autoCloseAlert;
  char batchSourceFolder[kPreferencePathSize];
  char batchDestFolder[kPreferencePathSize];
  uint8_t batchSubFolders;
  uint8_t batchSameFolder;
  uint8_t batchCreateHierarchy;
  uint8_t batchOnlyIfNotExist;
  int32_t batchFormat;  // export kind
  uint8_t batchLog;
  int16_t batchMaxFileSize;  // KiB, 0 = no limit
  uint8_t allowMusicXMLExtensions;
  uint8_t alwaysCreateMusicXML;
  uint8_t exportFillRestAsEmptyBar;
  uint8_t useMusicXMLv2;
  uint8_t autoExport;
  int32_t autoExportFormat;  // export kind
  char autoExportFolder[kPreferencePathSize];
  uint8_t openExportedFiles;
  uint8_t noLayoutExport;
  // MIDI files: the text encoding of their texts (13 Windows Latin 1), lyric
  // tracks in standard files, carriage returns of lyrics as spaces, linked
  // staves sharing a track, no progress display.
  int16_t midiTextEncoding;
  uint8_t midiWriteLyrics;
  uint8_t midiLyricCrToSpace;
  uint8_t midiJoinLinkedStaves;
  uint8_t midiNoProgress;
  ApplicationEntry applications[kExportKindCount];
  // The folder of the last application chosen; the file dialog starts there.
  char applicationsFolder[kPreferencePathSize];
  uint8_t webAdvancedSettings;
  int32_t proxyType;  // 0: no proxy
  int16_t proxyAuth;
  int16_t proxyMethod;
  char proxyHost[kProxyTextSize];
  char proxyPort[kProxyTextSize];
  char proxyUser[kProxyTextSize];
  char proxyPassword[kProxyTextSize];
  // The score-sharing server's token: the server mode runs only with one.
  char brandelToken[kServerTokenSize];
  int16_t logLevel;  // 0 to 2
  uint8_t errorBeams;
  uint8_t errorEffects;
  uint8_t errorSlurs;
  uint8_t errorBarSymbols;
  uint8_t errorTablature;
  uint8_t errorBarDuration;
  int16_t toolbarIconSize;
  uint8_t toolbarIconCaptions;
  int16_t toolbarIconCount;
  int16_t toolbarIcons[kToolbarIconCapacity];
  char fileSelectorFolders[kFileSelectorSlotCount][kFolderPathSize];
  int16_t keyboardFirstOctave;
  int16_t keyboardOctaves;
  int32_t leftHandColor;  // 0xRRGGBB
  int32_t rightHandColor;
  float karaokeZoom;
  uint8_t karaokeInverted;
  uint8_t karaokeIconCaptions;
  uint8_t tryInstruments;
  uint8_t highQualityBank;
  int16_t countInBars;
};
extern Preferences gPreferences;

constexpr float kMinKaraokeZoom = 0.5f;
constexpr float kMaxKaraokeZoom = 5.0f;

// The start-up's step: defaults, the start-up extras, the default tool bar,
// the installation's "Preferences.cfg" in the Data folder, the user's file,
// then the engine's own defaults and the synthesizer switches. The
// interactive log level becomes the preference; a job keeps its "-v".
void InitPreferences(bool interactive);
// Clears the record and stores the defaults that InitPreferences does not
// set itself, the two recognition option blocks included.
void FillPreferenceDefaults(Preferences* preferences);
// The tool-bar button list becomes the default list.
void ResetToolbarButtons(Preferences* preferences);

// Reads the user's "Preferences.cfg" of the settings folder into the record
// (every "DebutConfig" block in order, so that a later value wins), then the
// web-score option files. A missing file leaves the record as it is. False
// when there was no file to read.
bool LoadPreferences(Preferences* preferences);
// Reads the blocks of one preferences file; false when it cannot be opened
// or is not a regular file.
bool ReadPreferencesFile(const char* path, Preferences* preferences);
// Told each time the preferences take new values (read at start, or
// written): the layers above that keep a copy of some (the network's
// proxy) install it. Null: nobody is told.
extern void (*gPreferencesChanged)();

// Writes the whole record to "Preferences.cfg" in the settings folder,
// readable by its owner only, through a new file renamed over the old one.
// False, with the old file left as it was, when it cannot be written.
bool SavePreferences();
// The writer alone, into the current output of the settings writer.
bool WritePreferences(const Preferences* preferences);
// The preference "EffacerCacheGlyphes": the learned glyph cache goes at
// quit.
bool ExportGlyphCacheAtQuit();
// The remembered folder of a file-dialog slot, a buffer of kFolderPathSize
// bytes; null for a slot outside the table.
char* FileSelectorFolder(int16_t slot);

// The per-key callback of the "DebutConfig" block (context: the record);
// unknown keys are skipped. Always true.
bool ReadPreferenceKey(const char* key, void* preferences);
// The per-key callback of an "ApplicationBegin" block (context: the entry).
bool ReadApplicationEntry(const char* key, void* entry);
