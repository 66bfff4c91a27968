#include <cstring>

#include "engine/layout/graphic_objects.h"
#include "engine/layout/symbol_geometry.h"
#include "tests/engine_layout/layout_fixture.h"

namespace symbol_geometry_test {

constexpr int32_t kQuarter = 40320;

// Frame of the fixture's staff: bottom line at 148, spacing 6, head width
// 10; the middle line's B at 136. A stem of the default 21 units gives the
// stem offset c = trunc(21 x 6 x 0.16129...) = 20.
struct SymbolFixture : LayoutFixture {
  Portee staff = nullptr;
  int note = -1;
  explicit SymbolFixture(int pitch = 71, bool stemDown = false) {
    Bars({{4, 4}});
    staff = FramedStaff();
    note = Add(staff, Note(pitch, kQuarter), 0);
    PorteeObjet& o = Objets(staff)[note];
    ObjetSize(o) = 100;
    ObjetStemSetting(o) = stemDown ? 1 : 2;
    if (stemDown) o.flags |= kStemDown;
  }
  // A symbol of the note; its index.
  int Symbol(int kind, uint8_t placement, int8_t dx = 0, int8_t dy = 0, bool flip = false) {
    const int slot = AddObjetSymbol(staff, note, kind, dx, dy, placement);
    EXPECT_GE(slot, 0);
    ObjetSymbolAt(Record(), slot)->displayFlag = flip ? 1 : 0;
    return slot;
  }
  ParamEffet* Record() { return GetObjetParamEffet(staff, note); }
  bool Anchor(int symbol, int32_t x, int32_t y, int32_t* ax, int32_t* ay) {
    return GetObjetSymbolAnchor(staff, &Objets(staff)[note], note, static_cast<int16_t>(symbol), x, y, ax, ay,
                                Objets(staff)[note].paramIndex);
  }
};

TEST(SymbolAnchor, ByPlacementCode) {
  const struct {
    const char* what;
    int pitch;
    bool stemDown;
    int kind;
    uint8_t code;
    int8_t dx, dy;
    bool flip;
    int32_t x, y;
  } cases[] = {
      {"staccato above a stem-up note", 71, false, 60, 0x00, 0, 0, false, 5, 136 - 20 - 5},
      {"above a stem-down note: no stem to clear", 71, true, 60, 0x00, 0, 0, false, 5, 136 - 5},
      {"flipped on a stem-down note: below, past the stem", 71, true, 60, 0x00, 0, 0, true, 5, 136 + 20 + 6},
      {"below a stem-up note: one spacing down", 71, false, 60, 0x40, 0, 0, false, 5, 136 + 6},
      {"below a stem-down note, not flipped", 71, true, 102, 0x40, 0, 0, false, 5, 136 + 20 + 5},
      {"flip on a stem-up note changes nothing", 71, false, 60, 0x00, 0, 0, true, 5, 136 - 20 - 5},
      {"left of the note", 71, false, 77, 0x20, 0, 0, false, -7, 136},
      {"right of the note", 71, false, 1, 0x60, 0, 0, false, 16, 136},
      {"above the staff ignores the note's y", 60, false, 49, 0x80, 0, 0, false, 5, 148 - 30},
      {"above the staff from a high note", 84, false, 49, 0x80, 0, 0, false, 5, 148 - 30},
      {"above the staff, raised by the offset", 60, false, 49, 0x80, 0, 4, false, 5, 148 - 30 - 4},
      {"below the staff", 84, false, 50, 0xC0, 0, 0, false, 5, 148 + 6},
      {"any other code: the horizontal offset only", 71, false, 60, 0x10, 3, 9, false, 3, 136},
      {"offsets move the symbol", 71, false, 60, 0x00, 2, 3, false, 5 + 2, 136 - 20 - 8},
  };
  for (const auto& c : cases) {
    SymbolFixture f(c.pitch, c.stemDown);
    const int s = f.Symbol(c.kind, c.code, c.dx, c.dy, c.flip);
    const int32_t y = c.pitch == 71 ? 136 : 0;
    int32_t ax = -1, ay = -1;
    ASSERT_TRUE(f.Anchor(s, 0, y, &ax, &ay)) << c.what;
    EXPECT_EQ(ax, c.x) << c.what;
    EXPECT_EQ(ay, c.y) << c.what;
  }
}

TEST(SymbolAnchor, SymbolsWithoutABox) {
  SymbolFixture f;
  const int none = f.Symbol(11, 0);
  const int hammer = f.Symbol(1, 0x60);
  const int dp = f.Symbol(6, 0x60);
  int32_t x = 0, y = 0;
  EXPECT_FALSE(f.Anchor(none, 0, 0, &x, &y));
  EXPECT_TRUE(f.Anchor(hammer, 0, 0, &x, &y)) << "no link: a box of its own";
  f.Record()->slur.startKey = 17;
  EXPECT_FALSE(f.Anchor(hammer, 0, 0, &x, &y)) << "the link draws it";
  EXPECT_TRUE(f.Anchor(dp, 0, 0, &x, &y)) << "kind 6 is not link-borne";
  x = y = 99;
  EXPECT_TRUE(GetObjetSymbolAnchor(f.staff, &Objets(f.staff)[f.note], f.note, 0, 0, 0, &x, &y, -1));
  EXPECT_EQ(x, 99) << "no record: outputs untouched";
}

TEST(SymbolBox, ByKind) {
  const struct {
    const char* what;
    int kind;
    bool withRecord;
    SymbolBox want;
  } cases[] = {
      {"staccato", 60, false, {98, 102, 198, 202}},
      {"fermata spans two heads", 49, false, {90, 110, 190, 202}},
      {"trill without a record", 31, false, {100, 114, 188, 204}},
      {"trill with one length step", 31, true, {100, 114 + 13, 188, 204}},
      {"arpeggio with four steps", 98, true, {106, 110, 200, 204 + 28}},
      {"staccatissimo downward", 102, false, {100, 104, 200, 206}},
      {"kind 0 has the default box", 0, false, {100, 112, 196, 204}},
      {"kind 255 has the default box", 255, false, {100, 112, 196, 204}},
      {"picture without its object", 106, false, {100, 112, 196, 204}},
  };
  for (const auto& c : cases) {
    SymbolFixture f;
    ObjetSymbol s{};
    s.kind = static_cast<uint8_t>(c.kind);
    ParamEffet record{};
    InitParamEffet(f.staff, &record);
    SymbolBox b{};
    GetObjetSymbolBox(f.staff, &s, 100, 200, &b, c.withRecord ? &record : nullptr);
    EXPECT_EQ(b.left, c.want.left) << c.what;
    EXPECT_EQ(b.right, c.want.right) << c.what;
    EXPECT_EQ(b.top, c.want.top) << c.what;
    EXPECT_EQ(b.bottom, c.want.bottom) << c.what;
  }
}

TEST(SymbolBox, LinesAndPictures) {
  const struct {
    const char* what;
    int kind;
    int8_t dx, dy;
    float scale;
    SymbolBox want;
  } cases[] = {
      {"line down and right", 110, 4, 8, 0, {100, 104, 200, 208}},
      {"line with negative extents starts at its end", 110, -4, -8, 0, {96, 100, 192, 200}},
      {"built-in figure at half size", 106, 0, 0, 0.5f, {100, 160, 200, 204}},
      {"negative scale: no crash, reversed box", 106, 0, 0, -1.0f, {100, 100 - 120, 200, 200 - 8}},
  };
  for (const auto& c : cases) {
    SymbolFixture f;
    const int i = NewGraphicObject(f.staff);
    GraphicObjects(f.staff)[i].resourceId = 999;
    GraphicObjects(f.staff)[i].symbolId = 5;
    ObjetSymbol s{};
    s.kind = static_cast<uint8_t>(c.kind);
    if (c.kind == 110) {
      s.kindData[12] = static_cast<uint8_t>(c.dx);
      s.kindData[13] = static_cast<uint8_t>(c.dy);
    } else {
      const int32_t id = 5;
      std::memcpy(s.kindData, &id, 4);
      std::memcpy(s.kindData + 4, &c.scale, 4);
    }
    SymbolBox b{};
    GetObjetSymbolBox(f.staff, &s, 100, 200, &b, nullptr);
    EXPECT_EQ(b.left, c.want.left) << c.what;
    EXPECT_EQ(b.right, c.want.right) << c.what;
    EXPECT_EQ(b.top, c.want.top) << c.what;
    EXPECT_EQ(b.bottom, c.want.bottom) << c.what;
  }
}

TEST(SymbolExtent, HighestTopAndLowestBottomFromTheNote) {
  {
    SymbolFixture f;
    int16_t top = 1, bottom = 1;
    GetObjetSymbolsExtent(f.staff, f.note, &top, &bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
  }
  {
    SymbolFixture f;
    ObjetSymbolAt(f.Record(), f.Symbol(60, 0x00))->hidden = 1;
    f.Symbol(11, 0x00);
    int16_t top = 1, bottom = 1;
    GetObjetSymbolsExtent(f.staff, f.note, &top, &bottom);
    EXPECT_EQ(top, 0) << "hidden and boxless symbols count for nothing";
    EXPECT_EQ(bottom, 0);
  }
  {
    SymbolFixture f;
    f.Symbol(60, 0x00);  // anchor 111: box 109..113
    f.Symbol(50, 0xC0);  // anchor 154: box 150..158
    int16_t top = 0, bottom = 0;
    GetObjetSymbolsExtent(f.staff, f.note, &top, &bottom);
    EXPECT_EQ(top, 109 - 136);
    EXPECT_EQ(bottom, 158 - 136);
  }
}

TEST(SymbolExtent, ManySymbolsOfEveryKindMeasureWithoutHarm) {
  SymbolFixture f;
  f.Symbol(60, 0);
  constexpr int kCount = 10000;
  DisposeHandleAndClear(&f.Record()->symbols);
  f.Record()->symbols = NewHandleClear(kCount * static_cast<Size>(sizeof(ObjetSymbol)));
  ASSERT_NE(f.Record()->symbols, nullptr);
  for (int k = 0; k < kCount; ++k) {
    ObjetSymbol* s = ObjetSymbolAt(f.Record(), k);
    s->kind = static_cast<uint8_t>(k % 256);
    s->placement = static_cast<uint8_t>(k * 37);
    s->xOffset = static_cast<int8_t>(k);
    s->yOffset = static_cast<int8_t>(k * 3);
    s->displayFlag = static_cast<uint8_t>(k & 1);
    std::memset(s->kindData, 'x', sizeof s->kindData);  // no terminator
    s->size = static_cast<uint8_t>(k);
  }
  int16_t top = 0, bottom = 0;
  GetObjetSymbolsExtent(f.staff, f.note, &top, &bottom);
  EXPECT_LE(top, 0);
  EXPECT_GE(bottom, 0);
}

}  // namespace symbol_geometry_test
