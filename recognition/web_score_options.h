// The web-score export's options record: what the page shows, which audio
// and files it embeds, its background pictures and page parameters, and
// while an export runs, the writer's working state. The program keeps three
// records, read from their option files at start; the command-line job
// starts from the batch record and applies its "-tw_" options over it.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// The engine's score, which the providers are handed (engine/model).
struct PartitionRecord;
using Partition = PartitionRecord**;

constexpr int kTlvWebCommandsCapacity = 2000;
constexpr int kTlvWebPictureNameCapacity = 512;
constexpr int kTlvWebErrorCapacity = 255;
constexpr int kTlvWebPathCapacity = 1024;

// The three background pictures.
constexpr int kTlvWebPictBackground = 0;  // behind each score view
constexpr int kTlvWebPictDesktop = 1;     // behind the whole page
constexpr int kTlvWebPictLyrics = 2;      // behind the lyrics
constexpr int kTlvWebPictureCount = 3;

struct TlvWebPicture {
  int16_t firstItem;  // first dialog item of the entry's group
  uint8_t enabled;
  char fileName[kTlvWebPictureNameCapacity];
  int32_t repeatMode;  // 0 mosaic .. 7 scalable_fitboth
};

// The routines the recognition side hands to an export, called with its
// context. The page picture: an SVG of pages first..last one below the
// other, its frame (0, 0, width, height) out. The areas: one per bar,
// appended with AppendTabArea. The bar area: whether a "Time" is written
// for a played bar, and with which area number.
using TlvWebPagePictureProvider = Handle (*)(void* context, int32_t firstPage, int32_t lastPage, int32_t frame[4]);
using TlvWebAreaProvider = bool (*)(void* context);
using TlvWebBarAreaProvider = bool (*)(void* context, Partition score, int32_t playedBar, int32_t playedStart,
                                       int32_t ms, int32_t bar, int32_t barStart, int32_t* area);

// A page annotation of the document window as the web score shows it: its
// view (variant index, -1 the base), page, frame and playback fields.
struct TlvWebAnnotation {
  int16_t view;
  int16_t page;
  float frame[4];
  int16_t alphaMusicNo;
  int16_t alphaMusicYes;
  int16_t alphaMusicRange;
  int16_t alphaSpeed;
  int16_t firstBar;
  int16_t lastBar;
  int16_t repeat;
};
// The SVG document of annotation `index` and its scale; none when it has no
// drawing.
using TlvWebAnnotationRenderer = Handle (*)(void* context, int32_t index, float* scale);

struct TlvWebOptions {
  int16_t packingDepth;  // writer state, 0 outside packed containers
  uint8_t displayScore;
  uint8_t embedAllViews;
  uint8_t displayLyrics;
  uint8_t exportMp3;
  uint8_t exportOgg;
  uint8_t exportWav;
  uint8_t seeKeyboard;
  uint8_t embedOriginal;
  uint8_t embedMXL;
  uint8_t embedXML;
  uint8_t embedMID;
  uint8_t embedTLV;
  uint8_t embedPDF;
  uint8_t metronome;
  uint8_t compressData;
  int32_t exportQuality;
  int16_t autoGroups;
  TlvWebPicture pictures[kTlvWebPictureCount];
  char commands[kTlvWebCommandsCapacity];
  // Set by the export for its run; never stored.
  TlvWebPagePictureProvider pagePicture;
  TlvWebAreaProvider areaProvider;
  TlvWebBarAreaProvider barAreaProvider;
  void* providerContext;
  int32_t progressTotal;
  Handle pagePictureCache;  // SVG of the first "Picture", kept by the size estimate
  int32_t pagePictureSize;
  int32_t pagePictureFrame[4];
  int32_t pageCount;  // 0: not known yet
  uint8_t pageFlag;   // the page embeds script and data
  int32_t cutTick;    // 0, or where captures and audio stop
  char errorText[kTlvWebErrorCapacity];
  char pagePath[kTlvWebPathCapacity];  // the written page, set by the export
  // The recognised document's MusicXML text ("xml" and "mxl" embed it; null
  // without a recognition result), the application's version text, and
  // the document window's annotations with their renderer (none: every
  // "Anno" stays empty); set by the export.
  Handle musicXMLText;
  char appVersion[64];
  const TlvWebAnnotation* annotations;
  int32_t annotationCount;
  TlvWebAnnotationRenderer renderAnnotation;
};

// The defaults: displayScore, embedAllViews, displayLyrics, exportMp3,
// seeKeyboard, embedOriginal, embedTLV, metronome and compressData on, the
// others off, exportQuality 2, autoGroups 0, no pictures, no commands.
void InitTlvWebOptions(TlvWebOptions* options);
// exportMp3, exportOgg or exportWav.
bool WantsAudioExport(const TlvWebOptions* options);

// The option files, in the user-settings folder unless the name holds a
// '/'. Loading starts from the defaults and reads every block of the file;
// false when it cannot be opened (the record keeps the defaults). Saving
// replaces the file whole; false when it cannot be written.
bool LoadTlvWebOptions(const char* fileName, TlvWebOptions* options);
bool SaveTlvWebOptions(const char* fileName, const TlvWebOptions* options);
// One key of a block, its value read from the settings stream; unknown
// keys are skipped.
bool ReadTlvWebOption(const char* key, TlvWebOptions* options);

constexpr char kTlvWebStdFile[] = "TlvWebStd.setup";
constexpr char kTlvWebAutoFile[] = "TlvWebAuto.setup";
constexpr char kTlvWebBatchFile[] = "TlvWebBatch.setup";
// The three records: the export after a conversion, the automatic export,
// batch and command-line conversions. Defaults until loaded.
extern TlvWebOptions gTlvWebStdOptions;
extern TlvWebOptions gTlvWebAutoOptions;
extern TlvWebOptions gTlvWebBatchOptions;
// Reads the three option files into their records.
void LoadTlvWebOptionFiles();
