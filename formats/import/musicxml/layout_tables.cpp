// The source's page layout, kept in millimetres for one import: page and
// system templates from `defaults`, the pages and systems that `print`
// elements open, staff distances and heights, and bar widths.
#include "formats/import/musicxml/layout_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"

// Page size and margins here are whole tenths of a millimetre, ten times the values in gLayout:
// 2100 by 2970 is a page of 210 by 297 mm. ResetImportTables puts these values back when it gets a
// document, and PublishPageLayout overwrites them.
ImportPageLayout gImportPageLayout = {1.0f, 0.15f, 2100, 2970, 50, 50};

namespace {

// The functions below share this one object. Lengths are converted with mmPerTenth as they are
// read and are not rescaled afterwards, so a changed scale affects just the lengths read after it.
ImportLayoutTables gLayout;

// A length in tenths from an element's text, as millimetres; absent
// (kNotGiven) when there is no finite number below 1e20.
float TenthsText(const MusicXMLNode* element) {
  if (!element || !element->text) return kNotGiven;
  char* end = nullptr;
  const double v = std::strtod(element->text, &end);
  // strtod leaves `end` at the start when it finds no number, and it accepts "inf" and "nan",
  // which isfinite turns away. The limit applies to the tenths, before scaling; at 0.15 mm per
  // tenth, "70" then becomes 10.5 mm.
  if (end == element->text || !std::isfinite(v) || std::fabs(v) >= 1e20) return kNotGiven;
  return static_cast<float>(v * gLayout.mmPerTenth);
}

float ChildTenths(const MusicXMLNode* element, const char* name) {
  return TenthsText(FindXMLChild(element, name, 0));
}

// Looks at the first character alone, so "3a" passes and strtol later reads 3, while null, an
// empty text or "yes" fails and the caller takes its default instead of strtol's 0.
bool StartsLikeNumber(const char* text) {
  return text && (std::isdigit(static_cast<unsigned char>(*text)) || *text == '-' || *text == '+');
}

// A side without an element keeps what the array already holds, which lets templates show through.
// A side whose element has no usable number becomes absent: 1e30 times the scale stays above
// kNotGiven even at the smallest accepted scale, 1e-6, which gives 1e24.
void ReadPageMargins(const MusicXMLNode* element, float margins[4]) {
  static const char* const kSides[4] = {"left-margin", "top-margin", "right-margin", "bottom-margin"};
  for (int i = 0; i < 4; ++i)
    if (const MusicXMLNode* side = FindXMLChild(element, kSides[i], 0)) {
      const float v = TenthsText(side);
      margins[i] = v < kNotGiven ? v : kAbsentReal * gLayout.mmPerTenth;
    }
}

void ReadPageLayout(const MusicXMLNode* element, ImportPage* page) {
  // The sheet's corner is the origin, so the right and bottom edges are the width and height
  // themselves. A size that is not given keeps the page's earlier one.
  page->paper[0] = page->paper[1] = 0;
  const float width = ChildTenths(element, "page-width"), height = ChildTenths(element, "page-height");
  if (width < kNotGiven) page->paper[2] = width;
  if (height < kNotGiven) page->paper[3] = height;
  for (int32_t i = 0; i < element->childCount; ++i) {
    const MusicXMLNode* child = element->children[i];
    if (std::strcmp(child->name, "page-margins") != 0) continue;
    const char* type = GetXMLAttr(child, "type");
    // Margins without a type count as "both" and fill the even and the odd set; a later element
    // overwrites the sides it names.
    if (!type || std::strcmp(type, "both") == 0 || std::strcmp(type, "even") == 0)
      ReadPageMargins(child, page->evenMargins);
    if (!type || std::strcmp(type, "both") == 0 || std::strcmp(type, "odd") == 0)
      ReadPageMargins(child, page->oddMargins);
  }
}

void ReadSystemLayout(const MusicXMLNode* element, ImportSystem* system) {
  if (const MusicXMLNode* margins = FindXMLChild(element, "system-margins", 0)) ReadPageMargins(margins, system->margins);
  const float distance = ChildTenths(element, "system-distance");
  const float top = ChildTenths(element, "top-system-distance");
  if (distance < kNotGiven) system->systemDistance = distance;
  if (top < kNotGiven) system->topSystemDistance = top;
}

void ReadAppearance(const MusicXMLNode* element) {
  for (int32_t i = 0; i < element->childCount; ++i) {
    const MusicXMLNode* child = element->children[i];
    const char* type = GetXMLAttr(child, "type");
    if (!type || !child->text) continue;
    const float v = static_cast<float>(std::strtod(child->text, nullptr));
    // Tested after the narrowing to float, so a number too large for a float is skipped too. Text
    // without a number reads as 0 and goes on.
    if (!std::isfinite(v)) continue;
    ImportAppearance& a = gLayout.appearance;
    if (std::strcmp(child->name, "note-size") == 0) {
      if (strcasecmp(type, "grace") == 0) a.graceNoteSize = v;
      continue;
    }
    if (std::strcmp(child->name, "line-width") != 0) continue;
    // Stem and light barline are held to 1 to 8 tenths and the heavy barline to 5 to 25, so a stem
    // of 0.8 is stored as 1. The other widths are kept as read.
    if (strcasecmp(type, "stem") == 0) a.stem = std::clamp(v, 1.0f, 8.0f);
    else if (strcasecmp(type, "staff") == 0) a.staff = v;
    else if (strcasecmp(type, "beam") == 0) a.beam = v;
    else if (strcasecmp(type, "light barline") == 0) a.lightBarline = std::clamp(v, 1.0f, 8.0f);
    else if (strcasecmp(type, "heavy barline") == 0) a.heavyBarline = std::clamp(v, 5.0f, 25.0f);
    else if (strcasecmp(type, "leger") == 0) a.leger = v;
    else if (strcasecmp(type, "enclosure") == 0) a.enclosure = v;
  }
}

// Creates a page when there is none and writes the clamped index back. The reference points into
// gLayout.pages, so it must not be used after AddImportPage, whose push_back can move the pages.
ImportPage& CurrentPage() {
  if (gLayout.pages.empty()) AddImportPage();
  gLayout.currentPage = std::clamp<int32_t>(gLayout.currentPage, 0, static_cast<int32_t>(gLayout.pages.size()) - 1);
  return gLayout.pages[gLayout.currentPage];
}

ImportSystem& CurrentSystem() {
  ImportPage& page = CurrentPage();
  if (page.systems.empty()) StartSystemAt(0);
  // Fetched anew because StartSystemAt can make another page current, when measure 0 already
  // starts a system there. Either way that page now has a system, so the upper bound of the clamp
  // below is at least 0.
  ImportPage& again = CurrentPage();
  gLayout.currentSystem =
      std::clamp<int32_t>(gLayout.currentSystem, 0, static_cast<int32_t>(again.systems.size()) - 1);
  return again.systems[gLayout.currentSystem];
}

// What the credits and the driver read of the layout.
void PublishPageLayout() {
  gImportPageLayout.millimetres = gLayout.mmPerTenth;
  const ImportPage& page = gLayout.pageTemplate;
  // Clamped before the cast, since converting a float outside the integer's range is undefined and
  // an absent length is far outside it. A width of 210 mm gives 2100.
  gImportPageLayout.pageWidth = static_cast<int32_t>(std::clamp(page.paper[2] * 10.0f, 1.0f, 100000.0f));
  gImportPageLayout.pageHeight = static_cast<int32_t>(std::clamp(page.paper[3] * 10.0f, 1.0f, 100000.0f));
  gImportPageLayout.leftMargin = static_cast<int32_t>(std::clamp(page.oddMargins[0] * 10.0f, 0.0f, 100000.0f));
  gImportPageLayout.topMargin = static_cast<int32_t>(std::clamp(page.oddMargins[1] * 10.0f, 0.0f, 100000.0f));
}

}  // namespace

const ImportLayoutTables& ImportLayout() { return gLayout; }
ImportLayoutTables& EditImportLayout() { return gLayout; }

void ResetImportTables(MusicDocument* document) {
  // A negative value survives the reset; zero or a positive one starts again at 0.
  const int32_t smallestRest = gLayout.smallestMultipleRest < 0 ? gLayout.smallestMultipleRest : 0;
  // The appearance outlives the tables freed after the bars: the line
  // widths are scaled once the staves have their sizes.
  const ImportAppearance appearance = gLayout.appearance;
  gLayout = ImportLayoutTables{};
  gLayout.mmPerTenth = 0.1f;
  gLayout.smallestMultipleRest = smallestRest;
  if (!document) {
    gLayout.appearance = appearance;
    return;
  }
  ImportPage& page = gLayout.pageTemplate;
  page.pageNumber = kAbsentInt;
  page.paper[2] = 210;
  page.paper[3] = 297;
  std::fill(std::begin(page.evenMargins), std::end(page.evenMargins), 5.0f);
  std::fill(std::begin(page.oddMargins), std::end(page.oddMargins), 5.0f);
  gLayout.systemTemplate.margins[0] = 5;
  gLayout.systemTemplate.systemDistance = 10;
  gLayout.systemTemplate.topSystemDistance = 20;
  // Sixty tenths at 0.15 mm, thus 9 mm; ReadMusicXMLDefaults starts from the same distance.
  gLayout.defaultStaffDistance = 60 * 0.15f;
  gImportPageLayout = ImportPageLayout{1.0f, 0.15f, 2100, 2970, 50, 50};
}

// Changes just what the file gives, so ResetImportTables has to fill the templates with the A4
// values first. Without a `defaults` element the loop is skipped and those values are published.
void ReadMusicXMLDefaults(const MusicXMLRoot* tree) {
  gLayout.mmPerTenth = 0.15f;
  gLayout.defaultStaffDistance = 60 * gLayout.mmPerTenth;
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree, "@defaults", &count);
  const MusicXMLNode* defaults = count > 0 ? found[0] : nullptr;
  // Frees the array of results; `defaults` points to a node of the tree and is still used below.
  if (found) DisposePtr(found);
  for (int32_t i = 0; defaults && i < defaults->childCount; ++i) {
    const MusicXMLNode* child = defaults->children[i];
    if (std::strcmp(child->name, "scaling") == 0) {
      const MusicXMLNode* mm = FindXMLChild(child, "millimeters", 0);
      const MusicXMLNode* tenths = FindXMLChild(child, "tenths", 0);
      // A missing or unreadable number counts as 0, which fails the test below and leaves the
      // scale at 0.15. With 7 millimetres for 40 tenths the scale becomes 0.175.
      const double a = mm && mm->text ? std::strtod(mm->text, nullptr) : 0;
      const double b = tenths && tenths->text ? std::strtod(tenths->text, nullptr) : 0;
      // A scale of 0 or below would put every length at one point.
      if (a > 0 && b > 0 && a < 1e20 && b < 1e20 && std::isfinite(a / b) && a / b > 1e-6 && a / b < 1e6)
        gLayout.mmPerTenth = static_cast<float>(a / b);
    } else if (std::strcmp(child->name, "page-layout") == 0) {
      ReadPageLayout(child, &gLayout.pageTemplate);
    } else if (std::strcmp(child->name, "system-layout") == 0) {
      ReadSystemLayout(child, &gLayout.systemTemplate);
    } else if (std::strcmp(child->name, "staff-layout") == 0) {
      const float d = ChildTenths(child, "staff-distance");
      gLayout.defaultStaffDistance = d < kNotGiven ? d : 60 * gLayout.mmPerTenth;
    } else if (std::strcmp(child->name, "appearance") == 0) {
      ReadAppearance(child);
    }
  }
  PublishPageLayout();
}

void StoreImportedBarWidth(int32_t frame, float tenths) {
  if (frame < 0 || frame >= kMaxMesures) return;
  // An absent width is passed on unscaled: 1e20 times 0.15 would be 1.5e19, below kNotGiven, and
  // would pass for a given width.
  const float width = tenths < kNotGiven ? tenths * gLayout.mmPerTenth : tenths;
  // Frames skipped on the way are filled with kNotGiven, so they read as unset rather than as
  // width 0.
  if (gLayout.barWidths.size() <= static_cast<size_t>(frame)) gLayout.barWidths.resize(frame + 1, kNotGiven);
  float& entry = gLayout.barWidths[frame];
  if (entry < kNotGiven && entry != width)
    std::fprintf(stderr, "Inconsistency in bar width, bar #%ld\n", static_cast<long>(frame));
  entry = width;
}

// Appends a copy of the template and returns its index without making it current; the caller sets
// currentPage.
int32_t AddImportPage() {
  ImportPage page = gLayout.pageTemplate;
  page.pageNumber = kAbsentInt;
  page.systems.clear();
  gLayout.pages.push_back(page);
  return static_cast<int32_t>(gLayout.pages.size()) - 1;
}

// Needs first measures that ascend through pages and systems. With systems starting at 0, 4 and 9,
// frame 4 gives true and its place; frame 6 gives false and the place of the system at 4. When no
// system starts before the frame, both places are -1.
bool FindSystemOfMeasure(int32_t frame, int32_t* page, int32_t* system) {
  int32_t lastPage = -1, lastSystem = -1;
  for (size_t p = 0; p < gLayout.pages.size(); ++p)
    for (size_t s = 0; s < gLayout.pages[p].systems.size(); ++s) {
      const int32_t first = gLayout.pages[p].systems[s].firstMeasure;
      if (first == frame) {
        *page = static_cast<int32_t>(p);
        *system = static_cast<int32_t>(s);
        return true;
      }
      if (first > frame) {
        *page = lastPage;
        *system = lastSystem;
        return false;
      }
      lastPage = static_cast<int32_t>(p);
      lastSystem = static_cast<int32_t>(s);
    }
  *page = lastPage;
  *system = lastSystem;
  return false;
}

void StartSystemAt(int32_t frame) {
  if (gLayout.pages.empty()) gLayout.currentPage = AddImportPage();
  int32_t page = 0, system = 0;
  // A break at a measure that already starts a system, as when another part repeats it, just makes
  // that system current.
  if (FindSystemOfMeasure(frame, &page, &system)) {
    gLayout.currentPage = page;
    gLayout.currentSystem = system;
    return;
  }
  ImportPage& current = CurrentPage();
  // When the first break comes later than measure 0, the measures before it still need a system. A
  // first break at frame 4 thus gives two systems, from 0 and from 4, and the second becomes
  // current.
  if (gLayout.currentPage == 0 && current.systems.empty() && frame > 0) {
    ImportSystem first = gLayout.systemTemplate;
    first.firstMeasure = 0;
    current.systems.push_back(first);
  }
  ImportSystem added = gLayout.systemTemplate;
  added.firstMeasure = frame;
  current.systems.push_back(added);
  gLayout.currentSystem = static_cast<int32_t>(current.systems.size()) - 1;
}

void StartPageAt(int32_t frame, int32_t number) {
  int32_t page = 0, system = 0;
  if (!FindSystemOfMeasure(frame, &page, &system)) {
    // The new page must be current before StartSystemAt runs, because that appends the system to
    // the current page.
    gLayout.currentPage = AddImportPage();
    gLayout.currentSystem = 0;
    StartSystemAt(frame);
    if (number != -1) gLayout.pages[gLayout.currentPage].pageNumber = number;
    return;
  }
  gLayout.currentPage = page;
  gLayout.currentSystem = 0;
  if (number == -1) return;
  ImportPage& p = gLayout.pages[page];
  if (p.pageNumber != number) std::fprintf(stderr, "Inconsistency in page numbers\n");
  p.pageNumber = number;
}

void StoreStaffDistance(int32_t part, int32_t staffNumber, const MusicXMLNode* element) {
  if (staffNumber == kAbsentInt) staffNumber = 1;
  float d = kNotGiven;
  if (element) {
    d = ChildTenths(element, "staff-distance");
    // A `staff-layout` without a usable distance takes the default, while a null element leaves
    // the distance not given.
    if (!(d < kNotGiven)) d = gLayout.defaultStaffDistance;
  }
  ImportSystem& system = CurrentSystem();
  for (StaffLayoutSlot& slot : system.staves)
    if (slot.part == part && slot.staffNumber == staffNumber) {
      if (slot.value < kNotGiven && d < kNotGiven && slot.value != d)
        std::fprintf(stderr, "Inconsistency in staff top dist \n");
      if (d < kNotGiven) slot.value = d;
      return;
    }
  // A system's list begins with the first staff of part 0, so its slot is put in without a
  // distance when another staff comes first.
  if (system.staves.empty() && !(part == 0 && staffNumber == 1)) system.staves.push_back({0, 1, kNotGiven});
  system.staves.push_back({part, staffNumber, d});
}

void StoreStaffHeight(int32_t part, int32_t staffNumber, float tenths) {
  gLayout.staffHeights[{part, staffNumber}] = tenths * gLayout.mmPerTenth;
}

const float* FindStaffHeight(int32_t part, int32_t staffNumber) {
  const auto found = gLayout.staffHeights.find({part, staffNumber});
  return found != gLayout.staffHeights.end() ? &found->second : nullptr;
}

float StaffHeightOf(int32_t part, int32_t staffNumber) {
  const float* height = FindStaffHeight(part, staffNumber);
  // A staff without a height of its own is 40 tenths high, 6 mm at a scale of 0.15.
  return height ? *height : 40 * gLayout.mmPerTenth;
}

void GetImportedPageFrame(int32_t pageNumber, float* height, float* leftMargin, float* topMargin) {
  const ImportPage* found = &gLayout.pageTemplate;
  int64_t number = 0;
  for (const ImportPage& page : gLayout.pages) {
    // Pages numbered none, none, 5, none count as 1, 2, 5 and 6. The sum is 64-bit, so adding 1 to
    // a large number does not overflow.
    number = page.pageNumber != kAbsentInt ? page.pageNumber : number + 1;
    if (number == pageNumber) {
      found = &page;
      break;
    }
  }
  const float* margins = pageNumber % 2 == 0 ? found->evenMargins : found->oddMargins;
  if (height) *height = found->paper[3];
  if (leftMargin) *leftMargin = margins[0];
  if (topMargin) *topMargin = margins[1];
}

void ReadPrint(MusicDocument* document, const MeasureEvent& event) {
  const MusicXMLNode* print = event.element;
  const char* blank = GetXMLAttr(print, "blank-page");
  if (event.frame == 0 && StartsLikeNumber(blank))
    document->reservedPages = static_cast<int16_t>(std::clamp<long>(std::strtol(blank, nullptr, 10), -1, 999));
  const char* newPage = GetXMLAttr(print, "new-page");
  if (newPage && strcasecmp(newPage, "yes") == 0) {
    const char* number = GetXMLAttr(print, "page-number");
    StartPageAt(event.frame,
                StartsLikeNumber(number) ? static_cast<int32_t>(std::clamp<long>(std::strtol(number, nullptr, 10),
                                                                                  -1000000, 1000000))
                                         : -1);
  }
  const char* newSystem = GetXMLAttr(print, "new-system");
  // After a page break at the same measure this finds the system StartPageAt opened and adds no
  // second one.
  if (newSystem && strcasecmp(newSystem, "yes") == 0) StartSystemAt(event.frame);
  // The breaks come first because the layouts below are written to the current page and system,
  // which must already be the new ones.
  for (int32_t i = 0; i < print->childCount; ++i) {
    const MusicXMLNode* child = print->children[i];
    if (std::strcmp(child->name, "page-layout") == 0) {
      ReadPageLayout(child, &CurrentPage());
    } else if (std::strcmp(child->name, "system-layout") == 0) {
      ReadSystemLayout(child, &CurrentSystem());
    } else if (std::strcmp(child->name, "staff-layout") == 0) {
      const char* number = GetXMLAttr(child, "number");
      const int32_t staffNumber =
          StartsLikeNumber(number) ? static_cast<int32_t>(std::clamp<long>(std::strtol(number, nullptr, 10), -1000, 1000))
                                   : 1;
      StoreStaffDistance(event.part, staffNumber, child);
    }
  }
  const float spacing = GetXMLAttrFloat(print, "staff-spacing");
  // Set after the children, so a `staff-layout` of this element without a distance still took the
  // earlier default. Without a usable `staff-spacing` the default returns to 60 tenths.
  gLayout.defaultStaffDistance = gLayout.mmPerTenth * (spacing < 1e20f && std::isfinite(spacing) ? spacing : 60.0f);
}
