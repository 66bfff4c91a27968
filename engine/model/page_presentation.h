// A document's page presentation: the page texts and the layout blocks
// (one working block and four of other layout kinds), each block with two
// sets of header and footer lines, and the defaults every new or freshly
// read document starts from.
#pragma once

#include <cstdint>

#include "toolbox/appearance/font_spec.h"

struct PageTextSet {
  uint8_t flag;
  char text1[512];
  char text2[512];
  char text3[513];
  FontSpec font1;
  FontSpec font2;
  FontSpec font3;
  uint8_t firstSwitch;
  uint8_t byte1;
  uint8_t byte2;  // the second byte after the first switch
  uint8_t byte3;
  uint16_t positions[3];
  uint8_t lastSwitch;
};

// Layout kinds of the document's five blocks, in record order.
constexpr int kLayoutBlockCount = 5;

struct LayoutBlock {
  int32_t kind;
  float factor;
  int32_t value1;
  int32_t value2;
  int16_t value3;
  int16_t value4;
  PageTextSet firstTexts;
  PageTextSet secondTexts;
  uint16_t firstPage;
  uint16_t lastPage;
  int32_t value5;
  int32_t value6;
  uint16_t value7;
  uint8_t byte1;
  uint8_t bytesA[4];
  uint8_t bytesB[4];
  int16_t value8;
};

struct PageText {
  char text[1024];  // styled text as the files store it
  FontSpec font;
  uint8_t justification;  // 0 left, 255 right, other values centred
  int16_t placement[4];
};

constexpr int kPageTextCount = 3;

struct MusicDocument;

void InitPageTextDefault(PageTextSet* set, bool flag);
void InitLayoutBlock(LayoutBlock* block, int32_t kind);
void InitPageTexts(MusicDocument* document);
void InitDefaultPageTexts(MusicDocument* document);
