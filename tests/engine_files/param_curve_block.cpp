// The block of a staff's parameter curves in a native file: every curve
// with its points, read back as written, and damaged blocks refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/param_curves.h"
#include "tests/engine_files/memory_stream_support.h"

namespace param_curve_block {

// Owns the table that a read hands back, so a test can stop at a failed ASSERT without leaking it.
// Both members start empty, and the destructor passes them on even when the read refused the
// block.
struct CurveTable {
  int16_t count = 0;
  Handle curves = nullptr;
  ~CurveTable() { FreeParamCurveTable(curves, count); }
};

// Builds a curve whose points handle belongs to the caller. The memset leaves every field not set
// below at zero, override among them. Ticks rise by 7, values repeat from 0 to 499 and so stay
// under the maximum of 500, and the second point alone carries the break flag.
ParamCurve MakeCurve(uint32_t key, int points, bool stepwise) {
  ParamCurve c;
  std::memset(&c, 0, sizeof c);
  c.key = static_cast<int32_t>(key);
  c.minimum = -5;
  c.maximum = 500;
  c.display = 35;
  c.globalStepwise = static_cast<uint8_t>(1 | (stepwise ? kCurveStepwise : 0));
  std::strcpy(c.name, "swell");
  c.points = NewHandleClear(static_cast<Size>(points * sizeof(ParamCurvePoint)));
  c.pointCount = points;
  auto* p = reinterpret_cast<ParamCurvePoint*>(*c.points);
  for (int i = 0; i < points; ++i) p[i] = {i * 7, static_cast<int16_t>(i % 500), static_cast<uint8_t>(i == 1)};
  return c;
}

// The table is a shallow copy: its entries share their points handles with the caller's curves.
// That is why DisposeHandle frees the table alone here. FreeParamCurveTable would be the wrong
// call, because the caller still compares and disposes of the points.
std::string Write(const ParamCurve* curves, int count) {
  Handle table = NewHandle(static_cast<Size>(count * sizeof(ParamCurve)));
  std::memcpy(*table, curves, count * sizeof(ParamCurve));
  memory_stream::BeginWriting();
  EXPECT_TRUE(WritePorteeParamCurves(table, count));
  std::string bytes = memory_stream::Written();
  memory_stream::End();
  DisposeHandle(table);
  return bytes;
}

// Clears the stream's read end before each block, so that a block refused earlier in the same test
// does not decide this one.
bool Read(const std::string& bytes, CurveTable* out) {
  gReadFileVersion = kCurrentFileVersion;
  ClearStreamReadEnd();
  memory_stream::BeginReading(bytes);
  bool ok = ReadPorteeParamCurves(&out->count, &out->curves);
  memory_stream::End();
  return ok;
}

// The curve without points stands between two that have some, so dropping it must move VI12 from
// index 2 to index 1. The last tick of the first curve is 65534 * 7 = 458738, which does not fit
// in 16 bits.
TEST(ParamCurveBlock, CurvesComeBackAsWritten) {
  ParamCurve written[3] = {MakeCurve(FourCharCode("Volu"), 65535, false), MakeCurve(FourCharCode("Ster"), 0, false),
                           MakeCurve(FourCharCode("VI12"), 3, true)};
  std::string bytes = Write(written, 3);
  CurveTable read;
  ASSERT_TRUE(Read(bytes, &read));
  ASSERT_EQ(read.count, 2);  // a curve without points is not stored
  const auto* c = reinterpret_cast<const ParamCurve*>(*read.curves);
  EXPECT_EQ(c[0].pointCount, 65535);
  EXPECT_EQ(c[1].key, static_cast<int32_t>(FourCharCode("VI12")));
  EXPECT_TRUE(IsCurveStepwise(c[1]));
  EXPECT_TRUE(IsCurveGlobal(c[1]));
  EXPECT_STREQ(c[1].name, "swell");
  // MakeCurve left override at zero, so kUnsetParam here is set by the reader and not carried over
  // from the written curve.
  EXPECT_EQ(c[1].override, kUnsetParam);
  const auto* p = CurvePoints(&c[0]);
  EXPECT_EQ(p[65534].tick, 65534 * 7);
  EXPECT_EQ(p[1].breakFlag, 1);
  // Field by field: a point's padding byte is never written.
  const auto* w = reinterpret_cast<const ParamCurvePoint*>(*written[0].points);
  int32_t differing = 0;
  // Differences are counted and checked once, so that a broken format gives one failure and not up
  // to 65535.
  for (int32_t i = 0; i < 65535; ++i)
    differing += w[i].tick != p[i].tick || w[i].value != p[i].value || w[i].breakFlag != p[i].breakFlag;
  EXPECT_EQ(differing, 0);
  for (ParamCurve& w : written) DisposeHandle(w.points);
}

TEST(ParamCurveBlock, DamagedBlocksAreRefused) {
  ParamCurve one = MakeCurve(FourCharCode("Volu"), 2, false);
  const std::string good = Write(&one, 1);
  DisposeHandle(one.points);
  // The point count sits after the key, three values, two bytes and the name.
  const size_t countAt = 4 + 6 + 2 + 1 + std::strlen("swell");
  // With the name "swell" the count starts at byte 4 + 6 + 2 + 1 + 5 = 18. A longer name in
  // MakeCurve would move it, which is why the offset is computed from the name.
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The count is four bytes, high byte first: these read as -2, and those of the next case as
  // 65535. The explicit length 4 matters there, as a plain C string would end at its first zero
  // byte.
  std::string negative = good;
  negative.replace(countAt, 4, std::string("\xff\xff\xff\xfe", 4));
  std::string huge = good;
  huge.replace(countAt, 4, std::string("\x00\x00\xff\xff", 4));
  const Case cases[] = {{"empty", ""},
                        {"no end key", good.substr(0, good.size() - 4)},
                        {"cut in a point", good.substr(0, countAt + 6)},
                        {"negative count", negative},
                        {"65535 points declared, two stored", huge}};
  for (const Case& c : cases) {
    CurveTable read;
    EXPECT_FALSE(Read(c.bytes, &read)) << c.what;
  }
  // Four zero bytes are an end key with no curve before it. That is a valid empty block and gives
  // a null handle, unlike the empty string above, which lacks the end key and is refused.
  CurveTable none;
  ASSERT_TRUE(Read(std::string(4, '\0'), &none));
  EXPECT_EQ(none.curves, nullptr);
}

}  // namespace param_curve_block
