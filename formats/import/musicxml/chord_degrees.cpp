// The degrees of a harmony symbol's chord: the alterations its engine
// chord kind implies, changed by the symbol's own degree elements.
#include "formats/import/musicxml/musicxml_texts.h"

namespace {

// Both markers lie far outside the small alterations used in the table, so 0 stays free to mean a
// degree that is present and unaltered.
constexpr int16_t kNone = -9997;
constexpr int16_t kUnset = -9999;

// One engine chord kind and its degrees. The values count from the major chord's own degrees, so
// the seventh is -1 in a plain 7, 0 in maj7 and -2 in dim7.
struct ChordKindRow {
  int32_t kind;
  int16_t third, fifth, sixth, seventh, ninth, eleventh, thirteenth;
};

constexpr ChordKindRow kChordKinds[] = {
    {32, kNone, kNone, kNone, kNone, kNone, kNone, kNone},  // alt
    {1, 0, 0, kNone, kNone, kNone, kNone, kNone},          // maj
    {2, -1, 0, kNone, kNone, kNone, kNone, kNone},         // m
    {23, -2, 0, kNone, kNone, kNone, kNone, kNone},        // sus2
    {24, 1, 0, kNone, kNone, kNone, kNone, kNone},         // sus4
    {4, -1, -1, kNone, kNone, kNone, kNone, kNone},        // dim
    {3, 0, 1, kNone, kNone, kNone, kNone, kNone},          // aug
    {12, 0, 0, 0, kNone, kNone, kNone, kNone},             // 6
    {8, -1, -1, kNone, -2, kNone, kNone, kNone},           // dim7
    {10, -1, -1, kNone, -1, kNone, kNone, kNone},          // m7-5
    {5, 0, 0, kNone, -1, kNone, kNone, kNone},             // 7
    {9, 0, 1, kNone, -1, kNone, kNone, kNone},             // aug7
    {16, -1, 0, kNone, -1, 0, kNone, kNone},               // m9
    {14, 0, 0, kNone, -1, 0, kNone, kNone},                // 9
    {17, 0, 0, kNone, -1, 0, 0, kNone},                    // 11
    {20, 0, 0, kNone, -1, 0, 0, 0},                        // 13
    {7, -1, 0, kNone, -1, kNone, kNone, kNone},            // m7
    {6, 0, 0, kNone, 0, kNone, kNone, kNone},              // maj7
    {11, -1, 0, kNone, 0, kNone, kNone, kNone},            // mMaj7
    {13, -1, 0, 0, kNone, kNone, kNone, kNone},            // m6
    {15, 0, 0, kNone, 0, 0, kNone, kNone},                 // maj9
    {18, 0, 0, kNone, 0, 0, 0, kNone},                     // maj11
    {19, -1, 0, kNone, -1, 0, 0, kNone},                   // m11
    {21, 0, 0, kNone, 0, 0, 0, 0},                         // maj13
    {22, -1, 0, kNone, -1, 0, 0, 0},                       // m13
    {30, kNone, 0, kNone, kNone, kNone, kNone, kNone},     // 5
};

bool Given(int16_t v) { return v != kNone && v != kUnset; }

}  // namespace

// The array is indexed by the degree itself, so the caller must supply 14 entries, and entry 0
// stays absent. A kind of 0 is written back to the record as 1, the major chord, before the
// lookup.
void ChordKindDegrees(HarmonyChordRecord* chord, int16_t alterations[14]) {
  if (chord->kind == 0) chord->kind = 1;
  for (int i = 0; i < 14; ++i) alterations[i] = kDegreeAbsent;
  // A kind with no row leaves the whole array absent, so the result then comes from the symbol's
  // own changes alone.
  for (const ChordKindRow& row : kChordKinds) {
    if (row.kind != chord->kind) continue;
    // The third's column also carries the suspended chords. For sus4 the value 1 puts an unaltered
    // 4 in the array and leaves 3 absent; for sus2 the value -2 does the same with 2.
    switch (row.third) {
      case 0:
      case -1: alterations[3] = row.third; break;
      case -2: alterations[2] = 0; break;
      case -3: alterations[2] = -1; break;
      case 1: alterations[4] = 0; break;
      default: break;
    }
    // Each pair holds a degree and its alteration, the degree serving as the array index.
    const int16_t others[6][2] = {{5, row.fifth},  {6, row.sixth},     {7, row.seventh},
                                  {9, row.ninth}, {11, row.eleventh}, {13, row.thirteenth}};
    for (const auto& degree : others)
      if (Given(degree[1])) alterations[degree[0]] = degree[1];
    break;
  }
  // The changes run in the symbol's order on top of the kind's degrees, so a later change sees the
  // result of an earlier one.
  for (const HarmonyDegree& change : chord->degrees) {
    // The degree comes from the file and is used as an index, so anything outside 1 to 13 is
    // dropped.
    if (change.degree < 1 || change.degree > 13) continue;
    int16_t& a = alterations[change.degree];
    if (change.type == 0) a = change.value;
    // Type 1 shifts what is already there: the fifth of a major chord, 0, changed by -1 becomes
    // -1. Type 0 replaces the value and type 2 takes the degree out.
    if (change.type == 1) a = static_cast<int16_t>(a + change.value);
    if (change.type == 2) a = kDegreeAbsent;
  }
}
