// Recognised records with values no recognition should leave (fields
// scrambled at random, a fixed seed) are still written without a crash,
// as well-formed MusicXML whose notes and measures all close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/recognised/score_document.h"

namespace musicxml_damaged_records_test {

// The value is narrowed to the field's type, so a 16-bit field gets other numbers than the table
// shows: 161280 becomes 30208, and INT32_MAX becomes -1.
template <typename T>
void Scramble(std::mt19937* random, T* field) {
  static const int64_t kValues[] = {0, 1, -1, 2, 7, -9999, 32767, -32768, 161280, 645120, INT32_MAX, INT32_MIN};
  const int64_t value = kValues[(*random)() % (sizeof kValues / sizeof kValues[0])];
  *field = static_cast<T>(value);
}

// The modulus has to match the number of values in the table. NaN and infinity matter most, since
// they survive arithmetic and would be printed as words.
void ScrambleFloat(std::mt19937* random, float* field) {
  static const float kValues[] = {0, -1, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 7};
  *field = kValues[(*random)() % 6];
}

// Changes one field per call, whatever the symbol's kind, so a rest may get a note's or a clef's
// value.
void ScrambleSymbol(std::mt19937* random, RecSymbol* s) {
  switch ((*random)() % 16) {
    case 0: {
      // A symbol of another kind owns other things: its kind block starts
      // empty, as the recognition would make it.
      s->kind = int32_t((*random)() % 8);
      // Clears as many bytes as the largest kind block has; the size of NoteArea alone could leave
      // old bytes at the end of a bigger one, to be read as values of the new kind.
      std::memset(&s->note, 0, std::max({sizeof(NoteArea), sizeof(ClefRecord), sizeof(TimeSignatureRecord),
                                          sizeof(DirectionArea), sizeof(ChordSymbol)}));
      break;
    }
    case 1: Scramble(random, &s->staff); break;
    case 2: Scramble(random, &s->voice); break;
    case 3: Scramble(random, &s->TimeInBar); break;
    case 4: Scramble(random, &s->compatibleDuration); break;
    case 5: Scramble(random, &s->realDuration); break;
    case 6: Scramble(random, &s->displayedDuration); break;
    case 7: Scramble(random, &s->note.PosVerticale); break;
    case 8: Scramble(random, &s->beamState); break;
    case 9: Scramble(random, &s->beamUniqueId); break;
    case 10: Scramble(random, &s->accidental); break;
    case 11: Scramble(random, &s->multiplicateur); break;
    // Gives -1 to 3. The generator is unsigned, so 0 - 1 wraps around, and the cast to 16 bits
    // turns it back into -1.
    case 12: s->dots = int16_t((*random)() % 5 - 1); break;
    case 13: ScrambleFloat(random, &s->yPage); break;
    case 14: ScrambleFloat(random, &s->note.stemLength); break;
    default: Scramble(random, &s->clef.clefKind); break;
  }
}

void ScrambleBar(std::mt19937* random, RecBar* bar) {
  switch ((*random)() % 8) {
    // Gives -2 to 4, so negative and zero counts occur as well.
    case 0: bar->multiRestCount = int16_t((*random)() % 7 - 2); break;
    case 1: Scramble(random, &bar->startStyle); break;
    case 2: Scramble(random, &bar->endStyle); break;
    case 3: Scramble(random, &bar->repeatCount); break;
    case 4: Scramble(random, &bar->endingAtStart.kind); break;
    case 5: ScrambleFloat(random, &bar->interline); break;
    case 6: Scramble(random, &bar->printedNumber); break;
    default: Scramble(random, &bar->expectedDuration); break;
  }
}

TEST(MusicXMLDamagedRecords, ScrambledFieldsAreWrittenWithoutBreakingTheDocument) {
  // The standard fixes the sequence of mt19937 for a seed, so a failure in a given round can be
  // repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 150; ++round) {
    ScoreDocument score;
    const long p = score.AddPart(2);
    for (int b = 0; b < 3; ++b) {
      RecBar* bar = score.AddBar(p);
      RecSymbol beamed = Note(0, kQuarter / 2, -1, 1);
      beamed.beamUniqueId = 2;
      beamed.beamState = 1;
      score.Add(bar, {Clef(kClefG), Time(4, 4), beamed, Note(kQuarter / 2, kQuarter / 2, 0, 1),
                      Rest(kQuarter, kQuarter), Note(0, kWhole, 3, 0, 1), Note(2 * kQuarter, 2 * kQuarter, -5)});
      // The bar above holds seven symbols, and the modulus must follow if that list changes. Four
      // draws may hit the same symbol more than once.
      for (int n = 0; n < 4; ++n) ScrambleSymbol(&random, score.symbol(p, b, long(random() % 7)));
      ScrambleBar(&random, score.bar(p, b));
    }
    for (bool version2 : {false, true}) {
      // Both versions are written from the same damaged score, with page layout in the even
      // rounds.
      const std::string text = score.Write(version2, round % 2 == 0);
      // The closing tag and its line end are 19 characters long. This shows that the writer
      // reached its end and did not stop halfway.
      EXPECT_EQ(text.substr(text.size() - 19), "</score-partwise>\r\n") << round;
      EXPECT_EQ(Occurrences(text, "<note>"), Occurrences(text, "</note>")) << round;
      EXPECT_EQ(Occurrences(text, "<measure "), Occurrences(text, "</measure>")) << round;
      // A NaN or an infinity that reaches the number formatting is printed as "nan" or "inf",
      // which is no MusicXML number.
      EXPECT_EQ(text.find("nan"), std::string::npos) << round;
      EXPECT_EQ(text.find("inf"), std::string::npos) << round;
      EXPECT_EQ(text.find("<duration>0</duration>"), std::string::npos) << round;
      EXPECT_EQ(text.find("<duration>-"), std::string::npos) << round;
    }
  }
}

}  // namespace musicxml_damaged_records_test
