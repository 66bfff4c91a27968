// The music engine's global settings record and the values the application
// starts it with. The record is not stored: it is filled once at start,
// after the preferences file has been read.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

constexpr int kEngineTextStyleCount = 17;
constexpr int kEngineSymbolSizeCount = 111;

struct EngineTextStyle {
  int16_t font;
  int16_t size;
  uint8_t face;  // 0 plain
};

// One symbol kind's size and the two values derived from it.
struct EngineSymbolSize {
  int16_t size;
  int16_t derived[2];
};

// A page text the engine writes on the pages (title, footer...).
struct EnginePageText {
  uint8_t on;
  int16_t style;
};

struct EnginePreferences {
  int16_t viewResolution;               // dots per inch
  uint32_t newInstrumentOutputKinds[2];  // output code of new instrument entries
  int32_t audioBufferSize;              // bytes, audio tracks and offline rendering
  uint8_t chordNaming;                  // naming of chord symbols
  char lookFolders[2][kFolderPathSize];  // "2004" and "Aqua" below "Icons"
  EngineTextStyle textStyles[kEngineTextStyleCount];
  EngineSymbolSize symbolSizes[kEngineSymbolSizeCount];
  EnginePageText pageTexts[2];
};
extern EnginePreferences gEnginePreferences;

// The style slots that do not take the interface font of the first kind.
enum : int {
  kStyleInterfaceSecondA = 1,
  kStyleInterfaceSecondB = 2,
  kStyleTimesA = 3,
  kStyleTimesB = 4,
  kStyleChordSymbols = 16,
};

constexpr int32_t kEngineAudioBufferSize = 1048576;
constexpr int16_t kDefaultViewResolution = 72;
constexpr int16_t kDefaultTextSize = 11;
constexpr int16_t kTimesTextSize = 12;
constexpr int16_t kDefaultSymbolSize = 320;

// Every default of the record, then the styles, the sizes and both page texts.
void SetDefaultPreferences();
// The view resolution of a screen's: the smaller of its two, or the default
// for a resolution no real screen has.
int16_t ViewResolutionOf(int16_t horizontal, int16_t vertical);
// Sets one text style; an index outside the table is reported and ignored.
void SetEngineTextStyle(int index, int16_t font, int16_t size, uint8_t face);
void ForceStylePref();
void SetDefaultSizes();
// 0 for the languages 0, 2, 4 and 6, 1 for every other.
uint8_t ChordNamingForLanguage(int16_t language);
