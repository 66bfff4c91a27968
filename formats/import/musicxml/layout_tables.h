// The import's layout tables: the source's pages, systems, staff distances
// and heights, bar widths and appearance, in millimetres, for one import.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "formats/import/musicxml/xml_tree.h"

constexpr float kNotGiven = 1e20f;    // a length at or above it is not given
constexpr float kAbsentReal = 1e30f;  // the file's absent real
constexpr int32_t kAbsentInt = 2147483647;

struct StaffLayoutSlot {
  int32_t part;
  int32_t staffNumber;  // 1-based
  float value;          // staff distance in a system
  float left = 0, top = 0, right = 0, bottom = 0, topLimit = 0, bottomLimit = 0;
};

struct ImportSystem {
  int32_t firstMeasure = 0;
  int32_t lastMeasure = 0;
  float frame[4] = {0, 0, 0, 0};
  float margins[4] = {0, 0, 0, 0};  // left, top, right, bottom
  float systemDistance = 0;
  float topSystemDistance = 0;
  std::vector<StaffLayoutSlot> staves;
};

struct ImportPage {
  int32_t pageNumber = kAbsentInt;
  float paper[4] = {0, 0, 0, 0};  // left, top, right, bottom
  float content[4] = {0, 0, 0, 0};
  float evenMargins[4] = {0, 0, 0, 0};
  float oddMargins[4] = {0, 0, 0, 0};
  std::vector<ImportSystem> systems;
};

// Line widths and the grace note size, in tenths as read.
struct ImportAppearance {
  float stem = 0, staff = 0, beam = 0, lightBarline = 0, heavyBarline = 0, leger = 0, enclosure = 0;
  float graceNoteSize = 0;
};

struct ImportLayoutTables {
  float mmPerTenth = 0.1f;
  ImportPage pageTemplate;
  ImportSystem systemTemplate;
  std::vector<ImportPage> pages;
  int32_t currentPage = 0;
  int32_t currentSystem = 0;
  std::map<std::pair<int32_t, int32_t>, float> staffHeights;  // by part and staff number
  std::vector<float> barWidths;  // by frame, kNotGiven when unset
  // By frame, its first engine bar. A pickup or a split bar has no number
  // of its own, so bar numbers do not tell frames apart.
  std::vector<int32_t> frameBars;
  float defaultStaffDistance = 9.0f;
  ImportAppearance appearance;
  int32_t smallestMultipleRest = 0;
};

const ImportLayoutTables& ImportLayout();
// The tables as the page setup completes them.
ImportLayoutTables& EditImportLayout();

int32_t AddImportPage();
bool FindSystemOfMeasure(int32_t frame, int32_t* page, int32_t* system);
void StartSystemAt(int32_t frame);
// number -1: none given.
void StartPageAt(int32_t frame, int32_t number);
void StoreStaffDistance(int32_t part, int32_t staffNumber, const MusicXMLNode* staffLayout);
// The height a part's staff was given, null when none was.
const float* FindStaffHeight(int32_t part, int32_t staffNumber);
float StaffHeightOf(int32_t part, int32_t staffNumber);
// The height of the page with that number (pages without a number count
// one more than the page before) and its margins for the number's parity,
// in millimetres; the page template's without such a page.
void GetImportedPageFrame(int32_t pageNumber, float* height, float* leftMargin, float* topMargin);
