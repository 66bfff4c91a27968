// The document's zone list: the minimum size, the order hit tests rely on,
// the pages a zone marks for recognition, and the keyed block that stores
// the list, also when the block is damaged.
#include <cmath>
#include <string>

#include "recognition/recognition_pipeline.h"
#include "tests/recognition/zone_document.h"
#include "tests/support/alert_capture.h"
#include "toolbox/core/settings.h"

namespace zone_list_test {

constexpr int32_t kBoth = kZoneActsOnSymbols | kZoneActsOnLines;

using ZoneList = ZoneDocument;

TEST_F(ZoneList, AZoneSmallerThanFourUnitsIsWidenedAndHeightened) {
  Zone(kBoth, kZoneExclusion, 0, 0, {10, 20, 11, 21});
  const PageZone* zone = PageZoneAt(document_, 0);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->rect.left, 10);
  EXPECT_EQ(zone->rect.top, 20);
  EXPECT_EQ(zone->rect.right, 14);
  EXPECT_EQ(zone->rect.bottom, 24);
}

TEST_F(ZoneList, LaterFirstPagesComeFirstAndOnOnePageTheSmallerZone) {
  Zone(kBoth, kZoneExclusion, 0, 0, {0, 0, 100, 100});  // area 10000
  Zone(kBoth, kZoneExclusion, 2, 2, {0, 0, 300, 300});
  Zone(kBoth, kZoneExclusion, 0, 0, {10, 10, 30, 30});  // area 400
  Zone(kBoth, kZoneExclusion, 0, 0, {50, 50, 60, 60});  // area 100
  Zone(kBoth, kZoneExclusion, 0, 0, {70, 70, 80, 80});  // area 100, came later
  const float expectedLeft[] = {0 /* page 2 */, 50, 70, 10, 0};
  ASSERT_EQ(CountPageZones(document_), 5);
  for (long i = 0; i < 5; ++i) EXPECT_EQ(PageZoneAt(document_, i)->rect.left, expectedLeft[i]) << i;
  EXPECT_EQ(PageZoneAt(document_, 0)->firstPage, 2);
  DeletePageZone(document_, 1);
  DeletePageZone(document_, 7);
  ASSERT_EQ(CountPageZones(document_), 4);
  EXPECT_EQ(PageZoneAt(document_, 1)->rect.left, 70);
}

TEST_F(ZoneList, ApplyingZonesMarksTheirPagesOnlyWhenTheyActOnSomething) {
  Zone(0, kZoneExclusion, 0, 0, {0, 0, 100, 100});
  ApplyZones(document_);
  EXPECT_EQ(document_->restructurePending, 0);
  for (long p = 0; p < 3; ++p) EXPECT_EQ(page(p)->processed, 1) << p;

  Zone(kZoneActsOnLines, kZoneInclusion, 1, kZoneLastPageOfAll, {0, 0, 100, 100});
  ApplyZones(document_);
  EXPECT_EQ(document_->restructurePending, 1);
  EXPECT_EQ(page(0)->processed, 1);
  EXPECT_EQ(page(1)->processed, 0);
  EXPECT_EQ(page(2)->processed, 0);
}

// ---- The keyed block ----

class ZoneBlock : public ZoneDocument {
 protected:
  void SetUp() override {
    ZoneDocument::SetUp();
    saved_ = gCfgStream;
    previousAlerts_ = SetPlatformAlert(&AlertCapture::kOps);
    AlertCapture::Texts().clear();
  }
  void TearDown() override {
    if (gCfgStream.handle) DisposeHandleGuarded(gCfgStream.handle);
    gCfgStream = saved_;
    SetPlatformAlert(previousAlerts_);
    ZoneDocument::TearDown();
  }
  std::string Write() {
    gCfgStream = {NewHandleGuarded(0), nullptr, 0, 0, 0};
    EXPECT_TRUE(WriteZones(document_));
    std::string text(*gCfgStream.handle, static_cast<size_t>(GetHandleSize(gCfgStream.handle)));
    DisposeHandleGuarded(gCfgStream.handle);
    gCfgStream.handle = nullptr;
    return text;
  }
  // Reads the text as the settings reader does: up to "ZonesBegin", then
  // the block.
  bool Read(const std::string& text) {
    Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    gCfgStream = {h, nullptr, 0, 0, 0};
    const bool ended = FindCfgKey("ZonesBegin", nullptr) && ReadZones(document_);
    DisposeHandleGuarded(h);
    gCfgStream.handle = nullptr;
    return ended;
  }
  CfgStream saved_{};
  const PlatformAlertOps* previousAlerts_ = nullptr;
};

TEST_F(ZoneBlock, NoZoneWritesNothing) { EXPECT_EQ(Write(), ""); }

TEST_F(ZoneBlock, TheBlockIsWrittenKeyByKeyAndReadBackInListOrder) {
  Zone(kZoneMadeWithMouse, kZoneInclusion, 1, kZoneLastPageOfAll, {10.5f, 20, 110, 220.25f});
  Zone(kZoneActsOnSymbols, kZoneExclusion, 0, 0, {1, 2, 30, 40});
  const std::string text = Write();
  EXPECT_EQ(text,
            "\nZonesBegin "
            "\nBegin \n\t areaKind 65535 \n\t areaPageStart 1 \n\t areaPageEnd 9999 \n\t areaMode 1 "
            "\n\t areaRect 10.500000 20.000000 110.000000 220.250000 \nEnd "
            "\nBegin \n\t areaKind 1 \n\t areaPageStart 0 \n\t areaPageEnd 0 \n\t areaMode 0 "
            "\n\t areaRect 1.000000 2.000000 30.000000 40.000000 \nEnd "
            "\nZonessEnd ");
  FreeRecognisedDocument(document_);
  ZoneDocument::SetUp();
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(Write(), text);
}

TEST_F(ZoneBlock, DamagedZonesAreDroppedOrClampedWithoutHarm) {
  struct Case {
    const char* title;
    const char* block;
    long zones;
    int32_t firstPage, lastPage;
  };
  const std::string big(1 << 20, '7');
  const std::string hugeToken = "ZonesBegin Begin areaKind " + big + " areaRect 0 0 10 10 End ZonessEnd";
  const Case cases[] = {
      {"a NaN rectangle", "ZonesBegin Begin areaKind 3 areaRect nan 0 10 10 End ZonessEnd", 0, 0, 0},
      {"an infinite rectangle", "ZonesBegin Begin areaKind 3 areaRect 0 0 1e999 10 End ZonessEnd", 0, 0, 0},
      {"pages of 2^40 and -1", "ZonesBegin Begin areaPageStart 1099511627776 areaPageEnd -1 End ZonessEnd", 1,
       kZoneLastPageOfAll, 0},
      {"a missing End", "ZonesBegin Begin areaKind 3 areaRect 0 0 10 10", 0, 0, 0},
      {"a 1 MB token", hugeToken.c_str(), 1, 0, 0},
      {"an unknown key", "ZonesBegin Begin areaColour 5 areaPageEnd 2 End ZonessEnd", 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    FreeRecognisedDocument(document_);
    ZoneDocument::SetUp();
    Read(c.block);
    ASSERT_EQ(CountPageZones(document_), c.zones);
    if (c.zones == 0) continue;
    const PageZone* zone = PageZoneAt(document_, 0);
    EXPECT_EQ(zone->firstPage, c.firstPage);
    EXPECT_EQ(zone->lastPage, c.lastPage);
    EXPECT_TRUE(std::isfinite(zone->rect.right));
    EXPECT_GE(zone->rect.right, zone->rect.left + kZoneMinimumSide);
  }
}

}  // namespace zone_list_test
