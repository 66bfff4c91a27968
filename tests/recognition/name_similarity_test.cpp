// How well one staff label stands for another: equal names, case, empty
// names, abbreviations, Roman numerals, the other spellings of a few
// instruments and the part after the last "/".
#include <gtest/gtest.h>

#include "recognition/parts/staff_matching.h"

namespace name_similarity_test {

struct SimilarityCase {
  const char* a;
  const char* b;
  int32_t expected;
};

const SimilarityCase kExact[] = {
    {"Violin", "Violin", 100},
    {"Violin", "VIOLIN", 98},
    {"", "", 100},
    {"", "Flute", 1},
    {"Flute", "", 1},
    {"Flute", "Oboe", 0},
    // Different numbers are different parts, whether digits or numerals.
    {"Violin 3", "Violin 2", 0},
    {"Violin III", "Violin 2", 0},
    // The digit of one stands for the whole-word numeral of the other.
    {"Violin II", "Violin 2", 87},
    {"Violin 2", "Violin II", 77},
    // A numeral inside a word is no numeral.
    {"Violin IIa", "Violin 2", 0},
    // Letters found only inside words score below half the similarity of
    // the parts after the last "/", which then wins.
    {"xabxcdxefxghxij/Oboe", "ab cd ef gh ij/Oboe", 50},
    // A letter found nowhere gives 0 whatever follows the "/".
    {"Ob/Fl", "Flute", 0},
};

TEST(NameSimilarity, GivesTheExpectedScore) {
  for (const SimilarityCase& c : kExact)
    EXPECT_EQ(NameSimilarity(c.a, c.b), c.expected) << '"' << c.a << "\" against \"" << c.b << '"';
}

TEST(NameSimilarity, NullLabelsAreEmpty) {
  EXPECT_EQ(NameSimilarity(nullptr, nullptr), 100);
  EXPECT_EQ(NameSimilarity(nullptr, "Flute"), 1);
}

// Pairs that must be found in at least one direction, as the matching asks.
const SimilarityCase kFound[] = {
    {"Vl. I", "VIOLIN 1", 0},
    {"Cello", "Violoncello", 0},
    {"Piano", "Pf", 0},
    {"Sax", "Sas.", 0},
    {"Fl.", "Flute", 0},
};

TEST(NameSimilarity, AbbreviationsAndOtherSpellingsAreFound) {
  for (const SimilarityCase& c : kFound) {
    const int32_t best = std::max(NameSimilarity(c.a, c.b), NameSimilarity(c.b, c.a));
    EXPECT_GT(best, 0) << '"' << c.a << "\" against \"" << c.b << '"';
  }
}

TEST(NameSimilarity, RewritesApplyOnlyWhenTheDirectMatchFails) {
  // Without the rewrite "Cello" holds no "VIOLON" and "Piano" no "F".
  EXPECT_GT(NameSimilarity("Cello", "Violoncello"), 0);
  EXPECT_GT(NameSimilarity("Piano", "Pf"), 0);
  EXPECT_EQ(NameSimilarity("Horn", "Pf"), 0);
}

TEST(NameSimilarity, WordStartsInsideAWordCostMore) {
  // "Cl." against the start of "Clarinet" scores better than against a
  // word that only holds the letters inside it.
  EXPECT_GT(NameSimilarity("Clarinet", "Cl."), NameSimilarity("Bass clarinet", "Cl."));
}

}  // namespace name_similarity_test
