// A staff's parameter curves: values between and after points, editing,
// simplification, removing a range of ticks, controller values and the
// values playback reads at a tick.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace param_curves_test {

// Builds parameter curves on staves and reads them back either as points or as the value at a
// tick. Curve makes the curves, and PointsOf and ValueAt turn the results into something a table
// can hold. The tests go from reading and editing points to controller input, and then to
// playback, where ApplyParamCurvesAtTime carries values from the curves to the staves and a master
// record. A curve's override takes precedence over its points until ClearCurveOverrides is called.
constexpr int32_t kQuarter = 40320;
constexpr uint32_t kVolu = FourCharCode("Volu");
constexpr uint32_t kSter = FourCharCode("Ster");

struct Point {
  int32_t tick;
  int value;
  // Leaves a gap without values between this point and the next.
  bool breakAfter = false;
};

// Points may come in any order: SetCurvePoint returns the index where the point ended up, and the
// break flag is set on that one. A second point at the same tick replaces the first.
int Curve(Portee staff, uint32_t key, std::initializer_list<Point> points) {
  int c = FindOrAddPorteeParamCurve(staff, key);
  EXPECT_GE(c, 0);
  for (const Point& p : points) {
    int i = SetCurvePoint(staff, c, p.tick, p.value);
    EXPECT_GE(i, 0);
    CurvePoints(PorteeParamCurves(staff) + c)[i].breakFlag = p.breakAfter;
  }
  return c;
}

std::vector<std::pair<int32_t, int>> PointsOf(Portee staff, int c) {
  std::vector<std::pair<int32_t, int>> v;
  const ParamCurve* curve = PorteeParamCurves(staff) + c;
  for (int i = 0; i < curve->pointCount; ++i) v.push_back({CurvePoints(curve)[i].tick, CurvePoints(curve)[i].value});
  return v;
}

// The curve's value at a tick, or -999 for none.
int ValueAt(Portee staff, int c, int32_t t) {
  int16_t v = 0;
  // -999 cannot be mistaken for a value, as the curves here stay within 0 and 200.
  return GetCurveValue(staff, c, t, &v) ? v : -999;
}

TEST(CurveValues, BetweenBeforeAndAfterThePoints) {
  ModelFixture f;
  Portee staff = f.Staff();
  // A value belongs to the segment that ends at the tick, so tick 0 has none and tick 1 has 10.
  // Halfway, 20160 gives 20. Stepwise, the old value 10 still holds at the second point's own
  // tick, and 30 starts one tick later and lasts to the end, where the plain curve has no value.
  int c = Curve(staff, kVolu, {{0, 10}, {kQuarter, 30}});
  const struct {
    int32_t tick;
    int plain;
    int stepwise;
  } cases[] = {{-1, -999, -999}, {0, -999, -999}, {1, 10, 10}, {20160, 20, 10},
               {kQuarter, 30, 10}, {kQuarter + 1, -999, 30}, {INT32_MAX, -999, 30}};
  for (const auto& k : cases) EXPECT_EQ(ValueAt(staff, c, k.tick), k.plain) << k.tick;
  PorteeParamCurves(staff)[c].globalStepwise |= kCurveStepwise;
  for (const auto& k : cases) EXPECT_EQ(ValueAt(staff, c, k.tick), k.stepwise) << "stepwise " << k.tick;
}

TEST(CurveValues, BreakMuteAndOverride) {
  ModelFixture f;
  Portee staff = f.Staff();
  int c = Curve(staff, kVolu, {{0, 10, true}, {kQuarter, 30}, {2 * kQuarter, 50}});
  EXPECT_EQ(ValueAt(staff, c, 20160), -999);
  EXPECT_EQ(ValueAt(staff, c, kQuarter + 20160), 40);
  PorteeParamCurves(staff)[c].override = 7;
  // The override answers even inside the gap after the broken point.
  EXPECT_EQ(ValueAt(staff, c, 20160), 7);
  // Cleared first, so that the missing value below can only come from the mute.
  ClearCurveOverrides(f.score);
  PorteeParamCurves(staff)[c].muted = 1;
  EXPECT_EQ(ValueAt(staff, c, kQuarter + 20160), -999);
}

TEST(CurveEditing, PointsAreClampedReplacedAndKeptInOrder) {
  ModelFixture f;
  Portee staff = f.Staff();
  // 900 is cut to the maximum of 200 and -3 is raised to 0. The second point at 100 replaces the 5
  // with 6, so four calls leave three points.
  int c = Curve(staff, kVolu, {{100, 5}, {0, 900}, {50, -3}, {100, 6}});
  EXPECT_EQ(PointsOf(staff, c), (std::vector<std::pair<int32_t, int>>{{0, 200}, {50, 0}, {100, 6}}));
  DeleteCurvePoint(staff, c, 1);
  DeleteCurvePoint(staff, c, 7);
  EXPECT_EQ(PointsOf(staff, c), (std::vector<std::pair<int32_t, int>>{{0, 200}, {100, 6}}));
  // Past the last point the search returns the point count, the place where a new point would go.
  EXPECT_EQ(FindCurvePointAt(PorteeParamCurves(staff), c, 101), 2);
  const CurveKeyInfo* vi05 = FindCurveKeyInfo(FourCharCode("VI17"));
  ASSERT_NE(vi05, nullptr);
  EXPECT_EQ(vi05->stepwise, 1);
  // A key without key info still gets a curve, with a maximum of 0.
  int unknown = FindOrAddPorteeParamCurve(staff, FourCharCode("Zzzz"));
  EXPECT_EQ(PorteeParamCurves(staff)[unknown].maximum, 0);
}

TEST(CurveEditing, RemovingTicksKeepsTheValueThatHeldAfterThem) {
  ModelFixture f;
  Portee staff = f.Staff();
  int c = Curve(staff, kVolu, {{0, 0}, {60480, 100}, {100800, 50}});
  // Ticks 40320 to 80640 go. At 80640 the curve was halfway between 100 and 50, so 75 is set where
  // the cut closes. The point at 100800 moves back by 40320 to 60480.
  ShiftParamCurves(staff, kQuarter, 2 * kQuarter);
  EXPECT_EQ(PointsOf(staff, c), (std::vector<std::pair<int32_t, int>>{{0, 0}, {kQuarter, 75}, {60480, 50}}));
  // Nothing is set where the value already agrees.
  FreePorteeParamCurves(staff);
  int d = Curve(staff, kSter, {{0, 40}, {4 * kQuarter, 40}});
  ShiftParamCurves(staff, kQuarter, 2 * kQuarter);
  EXPECT_EQ(PointsOf(staff, d), (std::vector<std::pair<int32_t, int>>{{0, 40}, {3 * kQuarter, 40}}));
}

TEST(CurveEditing, SimplifyDropsPointsOnTheLineOnly) {
  ModelFixture f;
  Portee staff = f.Staff();
  // 10 and 20 lie on the line from 0 to 30 and go. The point at 30 stays, because the curve turns
  // there towards 100.
  int line = Curve(staff, kVolu, {{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 100}});
  int kink = Curve(staff, FourCharCode("Revp"), {{0, 0}, {10, 10}, {20, 0}});
  SimplifyAllCurves(f.score);
  EXPECT_EQ(PointsOf(staff, line), (std::vector<std::pair<int32_t, int>>{{0, 0}, {30, 30}, {40, 100}}));
  EXPECT_EQ(PointsOf(staff, kink).size(), 3u);
}

TEST(CurveControllers, ControllerValuesBecomeCurvePoints) {
  ModelFixture f;
  Portee staff = f.Staff();
  // Controls run from 0 to 1000, and a volume becomes a percentage of the instrument's own: an
  // instrument at 100 needs 127 percent to reach 127. For pan, control 500 against an instrument
  // at 64 gives 0.
  const struct {
    uint32_t key;
    int instrumentValue;  // volume or pan of the instrument, -1 none
    int control;
    int value;
  } cases[] = {{kVolu, 127, 500, 50}, {kVolu, -1, 500, 50},    {kVolu, 100, 1000, 127},
               {kSter, 64, 500, 0},   {kSter, 0, 1000, 200},  {FourCharCode("Flap"), -1, 250, 25}};
  ASSERT_GE(NewScoreInstrument(f.score), 0);
  for (const auto& k : cases) {
    ScoreInstrument* instrument = GetScoreInstrument(f.score, 0);
    (*staff)->instrument = k.instrumentValue >= 0 ? 0 : -1;
    instrument->volumeEnabled = instrument->panEnabled = 1;
    instrument->volume = instrument->pan = static_cast<int16_t>(k.instrumentValue);
    int c = AddParamCurvePoint(staff, k.key, 1000, k.control);
    ASSERT_GE(c, 0);
    // The value holds as the curve's override until overrides are cleared.
    EXPECT_EQ(ValueAt(staff, c, 0), k.value) << k.control;
    EXPECT_EQ(PointsOf(staff, c), (std::vector<std::pair<int32_t, int>>{{1000, k.value}})) << k.control;
    ClearCurveOverrides(f.score);
    // Tick 0 lies before the only point, at 1000, so nothing but the override could have answered
    // there.
    EXPECT_EQ(ValueAt(staff, c, 0), -999);
    FreePorteeParamCurves(staff);
  }
}

TEST(CurvePlayback, ValuesAtATickReachTheStaffAndTheMasterRecord) {
  ModelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  Portee closed = f.Staff();
  // An empty table is enough, as the test only needs a and b to have driver ops while closed has
  // none. It is static so that it outlives the staves that point to it.
  static const DriverOps kOpen{};
  (*a)->driver.ops = &kOpen;
  (*b)->driver.ops = &kOpen;
  Curve(a, kSter, {{0, 100}, {kQuarter, 100}});
  Curve(a, FourCharCode("Mid1"), {{0, 100}, {kQuarter, 100}});
  int g = Curve(b, kVolu, {{0, 50}, {kQuarter, 50}});
  // The low bit makes b's volume curve global: its 50 goes to the master record and halves the
  // volume of the other staves too, 127 to 63.
  PorteeParamCurves(b)[g].globalStepwise |= 1;
  Curve(closed, kVolu, {{0, 10}, {kQuarter, 10}});
  ApplyParamCurvesAtTime(f.score, 100);
  EXPECT_EQ(GetPorteeSoundParam(a, kSter, 64), 127);
  EXPECT_EQ(GetPorteeSoundParam(a, kSter, kUnsetParam), 100);
  EXPECT_EQ(GetPorteeSoundParam(a, kVolu, 127), 63);  // from the master record
  EXPECT_EQ(GetChannelParam(&(*a)->channelParams, FourCharCode("Mid1")), kUnsetParam);
  // The closed staff's own curve, with the value 10, is not applied, yet the master volume still
  // reaches it on the next line.
  EXPECT_EQ((*closed)->channelParams.set, 0);
  EXPECT_EQ(GetPorteeSoundParam(closed, kVolu, 127), 63);
  Portee found = nullptr;
  int index = -1;
  EXPECT_FALSE(FindGlobalFreqCurve(f.score, &found, &index));

  (*f.score)->curvesOn = 0;
  // Applying with curves switched off must also take back the values set by the call above, so the
  // base of 64 returns.
  ApplyParamCurvesAtTime(f.score, 100);
  EXPECT_EQ(GetPorteeSoundParam(a, kSter, 64), 64);
  EXPECT_EQ(GetPorteeSoundParam(a, FourCharCode("Freq"), 0), 0);
}

TEST(CurveCopies, EveryCopyOwnsItsPoints) {
  ModelFixture f;
  Portee staff = f.Staff();
  Curve(staff, kVolu, {{0, 1}, {5, 2}});
  Curve(staff, kSter, {{0, 1}});
  // The copy is a bare handle that the test owns, so it is freed here with its curve count given
  // by hand.
  Handle copy = CopyPorteeParamCurves(staff);
  ASSERT_NE(copy, nullptr);
  auto* curves = reinterpret_cast<ParamCurve*>(*copy);
  EXPECT_NE(curves[0].points, PorteeParamCurves(staff)[0].points);
  FreeParamCurveTable(copy, 2);  // ASan sees a shared handle freed twice
}

}  // namespace param_curves_test
