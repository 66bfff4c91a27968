// The records of the page layout: the settings a document lays its pages
// out with, the print information they are laid out for, and a score's
// pages, each holding its systems, each system its staves.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// One of the three parts (left, centre, right) of a page header or footer.
struct PageHeaderPart {
  const char* text;  // styled text, or null
  int16_t font;
  uint8_t face;
  int16_t size;  // points; 0 counts as 12
};

struct PageHeaderFooter {
  PageHeaderPart parts[3];
  int16_t leftMargin;    // hundredths of a centimetre
  int16_t rightMargin;
  int16_t edgeDistance;  // from the page's top or bottom edge
};

// A document's page layout settings; lengths in hundredths of a centimetre.
struct PageLayoutSettings {
  float scale;  // layout lengths are divided by it
  int16_t firstBar;  // 1-based; 0 counts as 1
  int16_t lastBar;   // read unsigned: -1 runs to the last bar
  int32_t variantCode = 0;  // 1: the title texts' second offsets
  int16_t margins[4] = {};  // left, top, right, bottom
  int16_t firstSystemIndent = 0;
  int16_t systemDistance = 0;
  PageHeaderFooter header{};
  PageHeaderFooter footer{};
  int16_t startBar = 0;  // computed: 0-based first bar, exclusive end
  int16_t endBar = 0;
  uint8_t titleBlock = 0;
  uint8_t lyricsPages = 0;
  uint8_t spaceAbove = 0;
  uint8_t keepWhole = 0;
  uint8_t justify = 0;
  uint8_t multiBarRests = 0;  // bit 0: empty bars, bit 1: bars of special objects only
  int16_t multiBarMinimum = 2;
  uint8_t relayout = 0;        // the bars are laid out again at every system start
  uint8_t courtesyWhole = 0;   // courtesy width of the whole start attributes
  uint8_t hideEmptyStaves = 0;
  uint8_t showUntilAppeared = 0;
  uint8_t spread = 0;
  uint8_t spreadExceptLast = 0;
  uint8_t omitEmptySystems = 0;
  uint8_t justifyLast = 0;
  uint8_t mirroredMargins = 0;
  int16_t reservedPages = 0;
  int32_t orientation = 0;  // 1 portrait, other nonzero landscape, 0 as given
};

// The print information a layout works from.
struct PrintPageInfo {
  int16_t device;
  int16_t vResolution;
  int16_t hResolution;
  Rect page;
};

// System kinds.
constexpr int32_t kMusicSystem = 0;
constexpr int32_t kTitleSystem1 = 1;  // 1, 2, 3: the document's title texts
constexpr int32_t kLyricsPageSystem = 4;
constexpr int32_t kSpecialPageSystem = 5;
constexpr int32_t kPageHeaderSystem = 6;
constexpr int32_t kPageFooterSystem = 7;
constexpr int32_t kPageObjectSystem = 8;

struct SystemStaff {
  uint8_t joined;
  uint8_t firstOfGroup;
  int16_t staff;
  int16_t height;  // points
  int16_t distance;
  int16_t distanceA;
  int16_t familyDistance;
  int16_t distanceP;
  int16_t distanceN;
  int16_t layoutField;
  int32_t barlineJoins[4];
  Rect rect;  // layout coordinates
  Rect viewRect;
  float namePosition[2];
  Rect nameRect;  // window coordinates
  int16_t nameValue;  // the name's display value
  int16_t nameJustification;
  uint8_t compact;  // the staff only carries dollar texts here
  uint8_t nameShown;
};

struct LayoutSystem {
  int32_t kind;
  Rect rect;
  Rect viewRect;
  int16_t style;
  int16_t startBar;
  int16_t endBar;  // exclusive
  Handle staves;   // SystemStaff
  int16_t pageNumber;  // lyrics pages: 1-based page of the text
  uint8_t firstSystem;
  uint8_t lastSystem;
  int32_t pageObject;
  uint8_t firstOfPage;
};

// Long rectangles: left, right, top, bottom.
struct LayoutPage {
  const PageLayoutSettings* settings;
  uint8_t visible;
  int32_t paperView[4];
  int32_t pageView[4];
  int32_t page[4];  // layout coordinates
  Rect windowRects[3];
  int32_t nextTop;         // next free position
  int32_t firstMusicSystem;  // -1 none
  int16_t topOffset;        // of the first music system
  Handle systems;  // LayoutSystem
};

// The score's pages; null while it has none.
Handle GetPageList(Partition score);
int LayoutPageCount(Partition score);
LayoutPage* GetLayoutPage(Partition score, int page);
int PageSystemCount(const LayoutPage* page);
LayoutSystem* GetPageSystem(const LayoutPage* page, int system);
int SystemStaffCount(const LayoutSystem* system);
SystemStaff* GetSystemStaff(const LayoutSystem* system, int staff);
// Frees the pages with their systems and staves, and the bar tables of
// view modes 3, 1 and 2.
void FreePageLayout(Partition score);
