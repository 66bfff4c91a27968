// The effect listing of the symbol description and the removal of
// fingerings before the word pass runs again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/recognition/modifier_page.h"

namespace effect_listing_test {

// Builds effects with AddEffect and checks what is read back: the text DescribeEffects appends,
// the name EffectKindName gives a number, and what RemoveFingeringEffects leaves behind. The first
// two tests need only a bare symbol or plain numbers; the removal test uses the page fixture
// because that pass takes a whole document.
TEST(EffectListing, NamesEveryEffectWithTheNumberOfAFretOrString) {
  RecSymbol note{};
  note.kind = kSymbolNote;
  ASSERT_TRUE(AddEffect(&note, ARTICULATION_STACCATO, 46, {}, 0, 1));
  ASSERT_TRUE(AddEffect(&note, TECHNICAL_FRET, 0, {}, 7, 2));
  ASSERT_TRUE(AddEffect(&note, TECHNICAL_STRING, 0, {}, 3, 3));
  // Kind 22 has no name, and its value 9 must not be printed either: only the fret and the string
  // show theirs, 7 and 3.
  ASSERT_TRUE(AddEffect(&note, 22, 0, {}, 9, 4));
  ASSERT_TRUE(AddEffect(&note, ARPEGGIO, 0, {}, 0, 5));
  // Starting with text in the string shows that the listing is appended and does not replace it.
  std::string text = "before\n";
  DescribeEffects(&text, note.effects);
  EXPECT_EQ(text,
            "before\nEffects : ARTICULATION_STACCATO TECHNICAL_FRET 7 TECHNICAL_STRING 3 Unknown effect ARPEGGIO \n");
  // A null list still gives the heading and the line end.
  std::string none;
  DescribeEffects(&none, nullptr);
  EXPECT_EQ(none, "Effects : \n");
  DisposeSymbol(&note);
}

// The unnamed numbers lie next to named ones: 0 just below 1, 36 just after 35 and 65 just after
// 64, so a table shifted by one entry fails.
TEST(EffectListing, KindNamesFollowTheirNumbers) {
  const struct {
    int32_t kind;
    const char* name;
  } cases[] = {{1, "ARTICULATION_MARCATO"},   {21, "ARTICULATION_STACCATISSIMO_MARTELLATO_UP"},
               {23, "ARTICULATION_LONG_PAUSE"}, {35, "TREMOLO_4BARRE"},
               {59, "TECHNICAL_FINGERNAILS"},   {64, "ACCIDENTAL_MARK_NATURAL"},
               {0, "Unknown effect"},           {36, "Unknown effect"},
               {65, "Unknown effect"},          {-1, "Unknown effect"}};
  for (const auto& c : cases) EXPECT_STREQ(EffectKindName(c.kind), c.name) << c.kind;
}

using FingeringRemoval = ModifierPage;

TEST_F(FingeringRemoval, RemovesOnlyFingeringsOfNotesAndRestsEverywhere) {
  RecSymbol* note = AddNote(0, 1, 350, 120);
  RecSymbol* rest = AddRest(1, 3, 750, 220);
  for (RecSymbol* s : {note, rest}) {
    // The fingering goes in first, so the tenuto has to survive the removal of the record before
    // it.
    ASSERT_TRUE(AddEffect(s, TECHNICAL_FINGERING, 0, {}, 1, 1));
    ASSERT_TRUE(AddEffect(s, ARTICULATION_TENUTO, 45, {}, 0, 2));
  }
  // A second page shows that the removal does not stop at the first.
  const long second = AddPage(1);
  ASSERT_NE(AddStaffBar(1, StaffAt(page_(second)->staves, 0), 100, 900), nullptr);
  RecSymbol other{};
  other.kind = kSymbolNote;
  ASSERT_TRUE(AddEffect(&other, TECHNICAL_FINGERING, 0, {}, 4, 3));
  ASSERT_TRUE(AppendSymbolToBar(BarAt(StaffAt(page_(second)->staves, 0)->bars, 0), other));
  RemoveFingeringEffects(document_);
  EXPECT_EQ(EffectKinds(note), std::vector<int32_t>{ARTICULATION_TENUTO});
  EXPECT_EQ(EffectKinds(rest), std::vector<int32_t>{ARTICULATION_TENUTO});
  EXPECT_TRUE(EffectKinds(SymbolAt(BarAt(StaffAt(page_(second)->staves, 0)->bars, 0)->symbols, 0)).empty());
}

}  // namespace effect_listing_test
