// The code predicates hold for exactly their sets, and the conversions of
// codes to digits and effect kinds.
#include <gtest/gtest.h>

#include <set>

#include "pdfcapture/identification/symbol_codes.h"

namespace symbol_codes_predicates_test {

using Predicate = bool (*)(int32_t);

// The first set is taken by value, so the insertion changes a copy and the named constants passed
// in stay as they are. Codes present in both sets merge into one: the row for IsNoteOrWholeCode
// adds 201 and 221 although kNote already holds them.
std::set<int32_t> Union(std::set<int32_t> a, const std::set<int32_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// These sets are built while the program starts, in the order they are declared. A set made with
// Union must therefore stay below the sets it is made from, or it would copy one that is not yet
// constructed.
const std::set<int32_t> kWhiteShaped = {134, 154, 155, 157, 173, 177, 182, 203, 205, 225, 252, 4101, 4102};
const std::set<int32_t> kWhite = Union(kWhiteShaped, {104, 111, 158, 250, 1280, 4097});
const std::set<int32_t> kBlackShaped = {133, 136, 153, 156, 192, 202, 204, 208, 209, 253, 4100, 4103};
const std::set<int32_t> kBlack = Union(kBlackShaped, {113, 159, 207, 226, 1281, 1536, 4104});
const std::set<int32_t> kStemmed = {59, 101, 113, 114, 120, 198, 201, 1282, 1283, 1284};
// 221 is in neither head set nor in kStemmed, so it has to be added by itself to count as a note.
const std::set<int32_t> kNote = Union(Union(Union(kBlack, kWhite), {221}), kStemmed);
const std::set<int32_t> kUpFlags = {106, 107, 251, 257, 258, 259, 1360, 1361, 1362, 1363};
// 1282, 1283 and 1284 are also in kStemmed, so IsNoteCode and IsFlagCode both hold for them.
// Callers cannot treat notes and flags as exclusive.
const std::set<int32_t> kDownFlags = {74,   75,   240,  260,  261,  262, 1282,
                                      1283, 1284, 1376, 1377, 1378, 1379};

// Every code of the 16-bit range is tried, so a code wrongly in a set fails
// as surely as one missing from it.
TEST(SymbolCodePredicates, TrueForExactlyTheirSets) {
  struct Case {
    const char* name;
    Predicate predicate;
    std::set<int32_t> codes;
  };
  // Each row names its predicate because the sweep below calls it through a pointer, and the
  // failure message has nothing else to identify it by.
  const Case cases[] = {
      {"IsClefCode", IsClefCode, {38, 63, 66, 1024, 1025, 1026, 1027, 1028, 32767}},
      {"IsTimeSigDigitCode", IsTimeSigDigitCode,
       {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 162, 163, 164, 165, 166, 170, 176, 187, 188,
        193, 99, 67}},
      {"IsWhiteShapedHeadCode", IsWhiteShapedHeadCode, kWhiteShaped},
      {"IsWhiteHeadCode", IsWhiteHeadCode, kWhite},
      {"IsBlackShapedHeadCode", IsBlackShapedHeadCode, kBlackShaped},
      {"IsBlackHeadCode", IsBlackHeadCode, kBlack},
      {"IsStemmedNoteCode", IsStemmedNoteCode, kStemmed},
      {"IsNoteCode", IsNoteCode, kNote},
      {"IsNoteOrWholeCode", IsNoteOrWholeCode, Union(kNote, {87, 88, 119, 201, 221})},
      {"IsAccidentalCode", IsAccidentalCode, {35, 98, 110, 186, 220, 308, 309, 310, 311, 312}},
      {"IsSlurCode", IsSlurCode, {148, 149, 4352}},
      {"IsParenthesisCode", IsParenthesisCode, {40, 41, 513}},
      {"IsUpFlagCode", IsUpFlagCode, kUpFlags},
      {"IsDownFlagCode", IsDownFlagCode, kDownFlags},
      {"IsFlagCode", IsFlagCode, Union(kUpFlags, kDownFlags)},
      {"IsDynamicCode", IsDynamicCode,
       {70, 80, 83, 90, 102, 112, 115, 122, 184, 185, 189, 196, 236, 243, 272, 273, 274, 275,
        276, 277, 278}},
  };
  for (const Case& c : cases) {
    // The range runs past both ends on purpose: -2 and -1 test negative codes, 32767 is itself a
    // clef code, and 32768 and 32769 lie just above the 16-bit maximum.
    for (int32_t code = -2; code <= 0x8001; ++code) {
      // A set's count is 0 or 1, so comparing it with 1 gives membership as a bool. The assertion
      // ends the whole test at the first mismatch, which avoids thousands of failure lines but
      // leaves the later predicates untried.
      ASSERT_EQ(c.predicate(code), c.codes.count(code) == 1) << c.name << " " << code;
    }
  }
}

// IsNoteCode is narrower than IsNoteOrWholeCode: 119 fails the first and passes the second, while
// 221 passes the first although it belongs to no head set.
TEST(SymbolCodePredicates, HeadsThatAreNoNotes) {
  for (int32_t code : {245, 247, 135, 254, 43, 171, 119, 87}) {
    EXPECT_FALSE(IsNoteCode(code)) << code;
  }
  EXPECT_TRUE(IsNoteOrWholeCode(119));
  EXPECT_TRUE(IsNoteCode(221));
}

TEST(SymbolCodeConversions, SmallAndTimeSignatureDigits) {
  struct Case {
    int32_t code;
    // A character code, not a value: 170 gives '2', which is 50, while its time signature digit is
    // the number 2. Codes that are no small digit must give exactly -1.
    int smallChar;
    int timeSigDigit;  // negative: not a digit
  };
  // Having a digit value and being accepted by IsTimeSigDigitCode are different things. 4096
  // converts to 1 although that predicate rejects it, and 99 and 67 are accepted there but convert
  // to no digit.
  const Case cases[] = {
      {188, '0', 0}, {193, '1', 1}, {170, '2', 2}, {163, '3', 3}, {162, '4', 4},
      {176, '5', 5}, {164, '6', 6}, {166, '7', 7}, {165, '8', 8}, {187, '9', 9},
      {48, -1, 0},   {55, -1, 7},   {57, -1, 9},   {4096, -1, 1}, {99, -1, -1},
      {67, -1, -1},  {47, -1, -1},  {58, -1, -1},  {0, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CvtSmallDigitToChar(c.code), c.smallChar) << c.code;
    // Only the sign is checked for codes without a digit, so the exact negative value is not part
    // of what this test fixes.
    if (c.timeSigDigit >= 0) {
      EXPECT_EQ(CvtTimeSigDigitCode(c.code), c.timeSigDigit) << c.code;
    } else {
      EXPECT_LT(CvtTimeSigDigitCode(c.code), 0) << c.code;
    }
  }
}

TEST(SymbolCodeConversions, EffectKinds) {
  // Different codes may share a kind, as 103 and 126 do with 66, or 288 and 512 with 33, so a kind
  // cannot be mapped back to a single code.
  const std::pair<int32_t, int> kinds[] = {
      {44, 10},  {45, 4},   {46, 3},   {62, 1},   {77, 28},  {84, 26},  {85, 37},  {94, 2},
      {96, 25},  {103, 66}, {109, 29}, {111, 41}, {117, 38}, {118, 9},  {126, 66}, {137, 7},
      {138, 8},  {160, 30}, {172, 17}, {178, 39}, {179, 40}, {181, 31}, {190, 34}, {232, 18},
      {249, 27}, {286, 13}, {288, 33}, {290, 35}, {512, 33},
  };
  std::set<int32_t> effects;
  for (const auto& [code, kind] : kinds) {
    EXPECT_EQ(CvtGlyphCodeToEffectKind(code), kind) << code;
    effects.insert(code);
  }
  // Every code not listed above must give 0, so a new effect code needs a row here or this sweep
  // fails on it.
  for (int32_t code = 0; code <= 0x8000; ++code) {
    if (!effects.count(code)) {
      ASSERT_EQ(CvtGlyphCodeToEffectKind(code), 0) << code;
    }
  }
  EXPECT_EQ(CvtGlyphCodeToEffectKind(219), 0);  // MEDIATOR_HAUT is no effect
}

}  // namespace symbol_codes_predicates_test
