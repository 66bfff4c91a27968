// The effects of notes and rests: one effect per kind, a rest's own list,
// nothing for other symbols, removal, the tremolo counter, and symbols
// found by the object an effect came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/support/test_interface.h"

namespace effect_records_test {

// Runs the effect functions on symbols built in memory and reads the resulting lists back. The
// fixture collects fatal reports as strings, so a refused call can be told from a reported one.
// Tests that fill the list of a lone symbol end with DisposeSymbol; the last test looks its
// symbols up in a small document instead.
class EffectRecords : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    // The list is static and outlives each fixture object, so messages from an earlier test have
    // to be dropped here.
    fatal_.clear();
    DiagnosticHooks::OnLetal() = [](const char* module, long, const char* text) {
      fatal_.push_back(std::string(module) + ": " + text);
    };
  }
  void TearDown() override { gCaptureFolders = saved_; }

  // Static so that the lambda in SetUp, which captures nothing, can write to it.
  static inline std::vector<std::string> fatal_;
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_{};
};

TEST_F(EffectRecords, OneEffectPerKindOnNotesAndRests) {
  for (int32_t kind : {kSymbolNote, kSymbolRest}) {
    SCOPED_TRACE(kind);
    RecSymbol s{};
    s.kind = kind;
    EXPECT_TRUE(AddEffect(&s, ARTICULATION_STACCATO, 46, {1, 2, 3, 4}, 0, 17));
    // The kind alone decides: a different box and object do not make a second staccato, and the
    // first record keeps its object 17.
    EXPECT_FALSE(AddEffect(&s, ARTICULATION_STACCATO, 46, {5, 6, 7, 8}, 0, 18));
    EXPECT_TRUE(AddEffect(&s, TECHNICAL_FRET, 0, {}, 5, 19));
    // A note keeps its effects in its own list, a rest in note.restMarks.
    Handle list = kind == kSymbolNote ? s.effects : s.note.restMarks;
    ASSERT_EQ(CountEffects(list), 2);
    const EffectRecord& first = *EffectAt(list, 0);
    EXPECT_EQ(first.objectIndex, 17);
    EXPECT_EQ(first.glyphCode, 46);
    EXPECT_EQ(first.ornamentAccidental, -1);
    EXPECT_FLOAT_EQ(first.box.right, 3);
    EXPECT_EQ(FindEffect(&s, TECHNICAL_FRET)->value, 5);
    EXPECT_EQ(FindEffect(&s, ARTICULATION_TENUTO), nullptr);
    DisposeSymbol(&s);
  }
  // Refusing a duplicate is an ordinary false, not a fatal report as for the clef below.
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(EffectRecords, AClefTakesNoEffect) {
  RecSymbol clef{};
  clef.kind = kSymbolClef;
  EXPECT_FALSE(AddEffect(&clef, FERMATA_UP, 0, {}, 0, 1));
  EXPECT_FALSE(HasEffect(&clef, FERMATA_UP));
  EXPECT_EQ(clef.effects, nullptr);
  EXPECT_EQ(fatal_, (std::vector<std::string>{"pdfeffect: AddEffect fatal err"}));
}

TEST_F(EffectRecords, RemovingMovesTheFollowingRecordsDown) {
  RecSymbol s{};
  s.kind = kSymbolNote;
  for (int32_t kind : {ARTICULATION_MARCATO, ARTICULATION_STACCATO, ARTICULATION_TENUTO})
    ASSERT_TRUE(AddEffect(&s, kind, 0, {}, 0, 0));
  // Indexes outside the list, 5 and -1 with three records, must change nothing; only the removal
  // at 0 brings the count to two.
  RemoveEffectAt(s.effects, 5);
  RemoveEffectAt(s.effects, -1);
  RemoveEffectAt(s.effects, 0);
  ASSERT_EQ(CountEffects(s.effects), 2);
  EXPECT_EQ(EffectAt(s.effects, 0)->kind, ARTICULATION_STACCATO);
  EXPECT_EQ(EffectAt(s.effects, 1)->kind, ARTICULATION_TENUTO);
  DisposeSymbol(&s);
}

TEST_F(EffectRecords, TremoloStrokesCountUpToFour) {
  RecSymbol s{};
  s.kind = kSymbolNote;
  // Each stroke changes the kind of the one tremolo record instead of adding another, and the
  // fifth stroke leaves it at four bars.
  const int32_t after[] = {TREMOLO_1BARRE, TREMOLO_2BARRE, TREMOLO_3BARRE, TREMOLO_4BARRE, TREMOLO_4BARRE};
  for (int32_t expected : after) {
    AddTremoloStroke(&s, {10, 20, 30, 25});
    ASSERT_EQ(CountEffects(s.effects), 1);
    EXPECT_EQ(EffectAt(s.effects, 0)->kind, expected);
  }
  EXPECT_FLOAT_EQ(EffectAt(s.effects, 0)->box.left, 10);
  DisposeSymbol(&s);
}

TEST_F(EffectRecords, ASymbolIsFoundByTheObjectOfOneOfItsEffects) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10), Note(20)});
  RecSymbol& second = d.at(p, 0, 1);
  // The symbol's own id, 500, differs from the object of its effect, 77, so each lookup shows
  // which of the two matched.
  second.pdfIndex = 500;
  ASSERT_TRUE(AddEffect(&second, ARTICULATION_STACCATO, 46, {}, 0, 77));
  EffectRecord* item = reinterpret_cast<EffectRecord*>(1);
  EXPECT_EQ(FindSymbolById(d.document(), 77, &item), &second);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->kind, ARTICULATION_STACCATO);
  EXPECT_EQ(FindSymbolById(d.document(), 77), nullptr);  // no item asked: plain ids only
  // The item still points at the staccato from the first lookup; a match on the symbol's own id
  // must reset it to null.
  EXPECT_EQ(FindSymbolById(d.document(), 500, &item), &second);
  EXPECT_EQ(item, nullptr);
}

}  // namespace effect_records_test
