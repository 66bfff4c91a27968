// Cursors as the display back-end receives them: the cache that builds a
// cursor once, the standard cursors of the kinds, resize cursors over a
// window's edges, colour cursors scaled to the system size, and broken
// cursor resources that leave the arrow.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window_system_table.h"
#include "tests/toolbox_ui/window_manager_support.h"
#include "toolbox/core/resources.h"
#include "toolbox/ui/cursors.h"

namespace cursors_test {

constexpr int32_t kArrowShape = 32512, kIBeamShape = 32513, kWaitShape = 32514, kSizeNWSEShape = 32642;

void Put16(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = uint8_t(v >> 8);
  (*b)[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v >> 16));
  Put16(b, at + 2, uint16_t(v));
}

// A 'crsr' of 8-bit pixels all of colour 1 (red), its mask full, its hot
// spot at h 4, v 8.
std::vector<uint8_t> ColourCursorResource() {
  constexpr size_t kMap = 96, kPixels = kMap + 50, kTable = kPixels + 256;
  std::vector<uint8_t> b(kTable + 8 + 2 * 8, 0);
  Put16(&b, 0, 0x8001);
  Put32(&b, 2, kMap);
  Put32(&b, 6, kPixels);
  for (size_t row = 0; row < 16; ++row) Put16(&b, 52 + 2 * row, 0xFFFF);
  Put16(&b, 84, 8);
  Put16(&b, 86, 4);
  Put16(&b, kMap + 4, 0x8010);
  Put16(&b, kMap + 10, 16);  // bottom
  Put16(&b, kMap + 12, 16);  // right
  Put16(&b, kMap + 32, 8);   // pixel size
  Put32(&b, kMap + 42, kTable);
  for (size_t i = 0; i < 256; ++i) b[kPixels + i] = 1;
  Put16(&b, kTable + 6, 1);
  Put16(&b, kTable + 8, 0);
  for (size_t c = 0; c < 3; ++c) Put16(&b, kTable + 10 + 2 * c, 0xFFFF);
  Put16(&b, kTable + 16, 1);
  Put16(&b, kTable + 18, 0xFFFF);
  return b;
}

class Cursors : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    ResetCursors();
    char folder[] = "/tmp/korvalin-cursors-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    char path[512];
    ASSERT_TRUE(CreateTemporaryResFile(folder_.c_str(), path));
    file_ = OpenResFile(path);
    ASSERT_GT(file_, 0);
  }
  void TearDown() override {
    if (file_ > 0) CloseResFile(file_);
    ResetCursors();
    std::system(("rm -rf " + folder_).c_str());
    WindowManagerTest::TearDown();
  }
  static void AddBytes(const char (&type)[5], int16_t id, const std::vector<uint8_t>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    ASSERT_NE(h, nullptr);
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, FourCharCode(type), id, "");
  }

  std::string folder_;
  int16_t file_ = 0;
};

TEST_F(Cursors, SystemKindsCacheAndResizeEdges) {
  const HeadlessCursorState& shown = HeadlessCursor();
  Cursor blackWhite;
  std::memset(&blackWhite, 0, sizeof blackWhite);
  blackWhite.data[3] = 0x0FF0;
  blackWhite.mask[3] = 0x0FF0;
  SetCursor(&blackWhite);
  SetCursor(&blackWhite);
  EXPECT_EQ(shown.imagesBuilt, 1u) << "the same record twice builds one cursor";

  struct Row {
    int16_t kind;
    int32_t shape;
  } const rows[] = {{4, kIBeamShape}, {7, kWaitShape}, {1, kArrowShape}, {20, kSizeNWSEShape}, {99, kArrowShape}};
  for (const Row& row : rows) {
    SetCursor(GetCursor(row.kind));
    EXPECT_EQ(shown.systemCursor, row.shape) << row.kind;
  }

  ToolboxWindow* w = Make("Sized", 8, kFrontOfAll, true, Rect{100, 100, 300, 400});
  ASSERT_TRUE(w->hilited && (w->attributes & kWindowResizable));
  SetCursor(GetCursor(kIBeamCursor));
  UpdateCursorForMouse(Point{int16_t(w->strucBox.bottom - 1), int16_t(w->strucBox.right - 1)});
  EXPECT_EQ(shown.systemCursor, kSizeNWSEShape) << "the bottom-right corner";
  UpdateCursorForMouse(Point{200, 200});
  EXPECT_EQ(shown.systemCursor, kIBeamShape) << "back in the content";
}

TEST_F(Cursors, EdgeCodesAndKindMapping) {
  struct Row {
    uint16_t edges;
    int16_t kind;
  } const edges[] = {{1, 14}, {2, 15}, {3, 18}, {4, 16}, {6, 19}, {8, 17}, {9, 21}, {12, 20}, {5, 13}, {0, 0}};
  for (const Row& row : edges) EXPECT_EQ(FrameEdgeCursorKind(row.edges), row.kind) << row.edges;
  struct Mapped {
    int16_t kind, standard;
  } const kinds[] = {{1, 0}, {2, 0}, {6, 5}, {10, 8}, {14, 22}, {17, 23}, {20, 25}, {21, 24}, {7, 7}, {-3, -3}};
  for (const Mapped& row : kinds) EXPECT_EQ(MapCursorKind(row.kind), row.standard) << row.kind;
}

TEST_F(Cursors, DataWithoutMaskInvertsAndMaskDecidesBlackOrWhite) {
  uint16_t data[16] = {0xC000}, mask[16] = {0x6000};
  SetCursorFromData(data, mask, 3, 5);
  const HeadlessCursorState& shown = HeadlessCursor();
  ASSERT_EQ(shown.width, 32);
  ASSERT_EQ(shown.andPlane.size(), 4u * 32u);
  // Pixel 0: data 1 mask 0; 1: 1/1; 2: 0/1; 3: 0/0.
  const char* expected[] = {"inverted", "black", "white", "transparent"};
  for (int x = 0; x < 4; ++x) {
    const bool a = (shown.andPlane[0] >> (7 - x)) & 1, o = (shown.xorPlane[0] >> (7 - x)) & 1;
    const char* seen = a ? (o ? "inverted" : "transparent") : (o ? "white" : "black");
    EXPECT_STREQ(seen, expected[x]) << x;
  }
  EXPECT_EQ(shown.hotX, 3);
  EXPECT_EQ(shown.hotY, 5);
  EXPECT_EQ(shown.andPlane[4] & 0xFF, 0xFF) << "rows past the mask show nothing";
}

TEST_F(Cursors, AColourCursorIsScaledToTheSystemSize) {
  AddBytes("crsr", 128, ColourCursorResource());
  CCrsrHandle cursor = GetCCursor(128);
  ASSERT_NE(cursor, nullptr);
  SetCCursor(cursor);
  const HeadlessCursorState& shown = HeadlessCursor();
  EXPECT_EQ(shown.width, 20);
  EXPECT_EQ(shown.height, 20);
  EXPECT_EQ(shown.hotX, 4 * 20 / 16);
  EXPECT_EQ(shown.hotY, 8 * 20 / 16);
  ASSERT_EQ(shown.pixels.size(), 400u);
  EXPECT_EQ(shown.pixels[10 * 20 + 10], 0xFFFF0000u);
  const uint32_t built = shown.imagesBuilt;
  SetCCursor(cursor);
  EXPECT_EQ(shown.imagesBuilt, built);
  DisposeCCursor(cursor);
}

TEST_F(Cursors, BrokenCursorResourcesLeaveTheArrow) {
  const std::vector<uint8_t> good = ColourCursorResource();
  std::vector<uint8_t> pixelsPast = good;
  Put16(&pixelsPast, 96 + 10, 4000);  // a map far taller than its data
  std::vector<uint8_t> tablePast = good;
  Put16(&tablePast, good.size() - 18, 200);  // more colours than stored
  std::vector<uint8_t> mapPast = good;
  Put32(&mapPast, 2, 0x7FFFFFF0);
  const std::vector<uint8_t> crsrs[] = {std::vector<uint8_t>(good.begin(), good.begin() + 60),
                                        std::vector<uint8_t>(good.begin(), good.begin() + 120), pixelsPast, tablePast,
                                        mapPast, {}};
  int16_t id = 200;
  for (const std::vector<uint8_t>& bytes : crsrs) {
    SCOPED_TRACE(id);
    AddBytes("crsr", id, bytes);
    CCrsrHandle cursor = GetCCursor(id);
    EXPECT_EQ(cursor, nullptr);
    SetCCursor(cursor);
    EXPECT_EQ(HeadlessCursor().systemCursor, kArrowShape);
    ++id;
  }
  for (size_t size : {0u, 10u, 67u}) {
    AddBytes("CURS", id, std::vector<uint8_t>(size, 0xFF));
    SetCursor(GetCursor(id));
    EXPECT_EQ(HeadlessCursor().systemCursor, kArrowShape) << size;
    EXPECT_EQ(HeadlessCursor().imagesBuilt, 0u);
    ++id;
  }
}

TEST_F(Cursors, TypingHidesTheCursorUntilTheMouseMoves) {
  gGlobalMouse = Point{50, 50};
  SetCursor(GetCursor(kIBeamCursor));
  ObscureCursor();
  EXPECT_TRUE(HeadlessCursor().hidden);
  SetCursor(GetCursor(kWaitCursor));
  EXPECT_TRUE(HeadlessCursor().hidden) << "set while obscured: kept, not shown";
  UnobscureIfMoved();
  EXPECT_TRUE(HeadlessCursor().hidden) << "the mouse has not moved";
  gGlobalMouse = Point{51, 50};
  UnobscureIfMoved();
  EXPECT_FALSE(HeadlessCursor().hidden);
  EXPECT_EQ(HeadlessCursor().systemCursor, kWaitShape);
}

}  // namespace cursors_test
