// What a document and a score keep only so that their native file is
// written back as it was read: options, author, writer and dates of the
// document, and the score header's stored values that nothing in this
// engine interprets.
#pragma once

#include <cstdint>

#include "toolbox/appearance/font_spec.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

struct DocumentFileFields {
  uint16_t version;  // of the file last read
  uint8_t formatFamily;
  uint8_t writerProduct;
  uint16_t soundBankIndex;  // 0xFFFF when the file did not say
  uint8_t options[7];
  uint32_t optionValue;
  uint32_t authorValues[3];
  char url[128];
  char email[64];
  uint8_t optionBytes[4];
  uint8_t pageOptions[4];
  Rect paperRect;
  Rect pageRect;
  uint8_t setting1;
  int32_t setting2;
  int16_t setting3;
  int16_t documentValue;
  uint16_t writerVersion;
  uint8_t scoreSetting;  // stored in every score record
  uint8_t trailerFlag;
  // Seconds since 1904.
  uint32_t created;
  uint32_t editingTime;  // accumulated, seconds
  uint32_t saved;
  uint32_t editingStart;  // not stored: the time of the last load or save
  uint16_t revision;
  int16_t extraWord;
  Handle extraData;  // null when none
  uint32_t uniqueId;
  char fileName[1024];
};

// The chord-name notation and a few more settings kept with a score.
struct ScoreSettings2 {
  uint8_t byte1;
  uint16_t value1;
  uint8_t byte2;
  FontSpec font;
  uint16_t value2;
  uint16_t value3;
};

struct ScoreFileFields {
  uint16_t value1;
  uint8_t byte1;
  uint16_t values2[2];
  uint16_t byte2;
  uint16_t value4;
  uint8_t byte3;
  uint16_t byte4;
  uint8_t gridPlays;  // the chord grid is played as accompaniment
  uint8_t flag1;
  uint8_t bytes5[2];
  uint8_t byte7;
  uint8_t byte8;
  uint8_t byte9;
  uint8_t byte10;
  uint32_t value5;
  uint16_t value6;
  uint8_t flags2[3];  // score flags 2 to 4 of files 2128 to 2319
  uint8_t byte11;
  uint8_t byte12;
  uint8_t byte13;
  ScoreSettings2 settings2;
  uint8_t loadedFromFile;
};

// Frees what the fields own.
void FreeDocumentFileFields(DocumentFileFields* fields);
