// A recognised document whose pages hold staves, vertical lines and bars
// made in code: five-line staves 40 units high at spacing 10, one every
// 100 units from y = 100, left at 100 and right at 900.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/system_records.h"
#include "recognition/systems/systems.h"
#include "toolbox/core/memory.h"

constexpr float kStaffLeft = 100, kStaffRight = 900, kSpacing = 10;
inline float StaffTop(int staff) { return 100.0f + 100.0f * staff; }
inline float StaffBottom(int staff) { return StaffTop(staff) + 4 * kSpacing; }

using StaffRange = std::pair<int32_t, int32_t>;

// The part-group listing of the document, as written to a file.
inline std::string PartGroupListing(PDFDocument* document) {
  FILE* file = std::tmpfile();
  if (!file) return std::string();
  ListPartGroups(document, file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

class StaffPage : public testing::Test {
 protected:
  void SetUp() override { document_ = NewRecognisedDocument(nullptr, {"staves.pdf"}); }
  void TearDown() override { FreeRecognisedDocument(document_); }
  // A new page with that many staves; its index.
  long AddPage(int staves) {
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.document = document_;
    page.pageIndex = static_cast<int32_t>(CountPageRecords(document_->pages));
    page.pageWidth = 1000;
    page.pageHeight = 2000;
    page.meanInterline = kSpacing;
    EXPECT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
    const long index = page.pageIndex;
    for (int s = 0; s < staves; ++s) {
      RecStaff staff;
      std::memset(&staff, 0, sizeof staff);
      staff.staffIndex = s;
      staff.partIndex = static_cast<int16_t>(s);
      staff.left = kStaffLeft;
      staff.right = kStaffRight;
      staff.top = StaffTop(s);
      staff.bottom = StaffBottom(s);
      staff.interline = kSpacing;
      staff.lineCount = 5;
      EXPECT_TRUE(AppendRecord(&page_(index)->staves, &staff, sizeof staff));
    }
    return index;
  }
  RecPage* page_(long index = 0) { return PageAt(document_->pages, index); }
  void AddVerticalLine(long page, float x, float top, float bottom, int32_t pdfIndex = 0) {
    LineRecord line;
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = pdfIndex;
    line.active = 1;
    line.left = x;
    line.right = x + 1;
    line.top = top;
    line.bottom = bottom;
    EXPECT_TRUE(AppendRecord(&page_(page)->verticalLines, &line, sizeof line));
  }
  // Bars on a staff: each with its right end and the sharps of its key.
  void AddBars(long page, int staff, const std::vector<std::pair<float, int16_t>>& bars) {
    for (const auto& [xRight, sharps] : bars) {
      RecBar bar;
      std::memset(&bar, 0, sizeof bar);
      bar.xRight = xRight;
      bar.keyAtStart.keySharps = sharps;
      EXPECT_TRUE(AppendRecord(&StaffAt(page_(page)->staves, staff)->bars, &bar, sizeof bar));
    }
  }
  // An enabled object of that kind at the end of the page's objects.
  PDFObject* AddObject(long page, int32_t kind) {
    PDFObject object;
    std::memset(&object, 0, sizeof object);
    object.pdfIndex = ++document_->lastPdfIndex;
    object.enabled = 1;
    object.kind = kind;
    object.clip = {-32767, -32767, 32768, 32768};
    EXPECT_TRUE(AppendRecord(&page_(page)->objects, &object, sizeof object));
    return ObjectAt(page_(page)->objects, CountHandleRecords(page_(page)->objects, sizeof(PDFObject)) - 1);
  }
  std::string Listing() { return PartGroupListing(document_); }
  // The page's systems made from the given staff ranges, bounds computed.
  void SetSystems(long page, const std::vector<StaffRange>& ranges) {
    FreeSystemList(page_(page)->systems);
    page_(page)->systems = nullptr;
    for (const StaffRange& r : ranges) AddSystemRange(&page_(page)->systems, r.first, r.second);
    ComputeSystemBounds(page_(page), page_(page)->systems);
  }

  PDFDocument* document_ = nullptr;
};

inline std::vector<StaffRange> Ranges(Handle systems) {
  std::vector<StaffRange> ranges;
  for (long i = 0; i < CountSystemRecords(systems); ++i)
    ranges.emplace_back(SystemAt(systems, i)->firstStaff, SystemAt(systems, i)->lastStaff);
  return ranges;
}

// A UTF-16 text handle from ASCII or UTF-8 Latin-1 letters.
inline Handle TextHandle(const std::u16string& text) {
  Handle h = NewHandleBudget(static_cast<Size>(text.size() * 2));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size() * 2);
  return h;
}
