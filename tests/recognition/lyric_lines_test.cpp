// Lyric lines per staff and per part: syllables under one note merge,
// staves whose lyrics read as none give their words back as directions,
// verse starts get line breaks, a part takes the lyrics of the part above
// when their notes line up, lines are renumbered from 0, and a note frees
// and copies the words its lyrics own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/symbols/symbols.h"
#include "tests/recognition/lyric_page.h"

namespace lyric_lines_test {

// The helpers here read the document's parts, while the page's bars and words come from the base
// fixture. Tests that build a part with AddLyricPart look at the results through part, note and
// Text.
class LyricLines : public LyricPage {
 protected:
  RecPart* part(long index) { return PartAt(document_->parts, index); }
  // The lookup starts from the document on each call, so a test needn't hold a pointer across a
  // step that edits the bar. The index counts symbols of every kind, not just notes.
  RecSymbol* note(long partIndex, long barIndex, long index) {
    return SymbolAt(BarAt(part(partIndex)->bars, barIndex)->symbols, index);
  }
  // ref is the place in the note's list of lyrics, not a verse line. The count is tested before
  // the entry is touched, and a missing entry or word gives "(none)", which fails a comparison
  // instead of crashing.
  std::string Text(long partIndex, long barIndex, long index, long ref = 0) {
    Handle lyrics = note(partIndex, barIndex, index)->lyrics;
    if (ref >= CountLyricRefs(lyrics) || !LyricRefAt(lyrics, ref)->word) return "(none)";
    return WordText(*LyricRefAt(lyrics, ref)->word);
  }
  // n notes 20 apart, one onset each, the first `sung` with the syllable.
  static std::vector<RecSymbol> SungNotes(int n, int sung, const char* syllable = "laa") {
    std::vector<RecSymbol> notes;
    // Note i stands at 110 + 12i and sounds at 40320i, so n notes give n separate onsets for the
    // share of sung notes to be measured against.
    for (int i = 0; i < n; ++i)
      notes.push_back(PartNote(110.0f + 12.0f * float(i), 40320 * i,
                               i < sung ? std::vector<LyricRef>{MakeLyric(syllable, 0)} : std::vector<LyricRef>{}));
    return notes;
  }
};

struct MergeCase {
  // The first word has size 10. A second word of size 10 is joined with a blank, one of size 12
  // without.
  float secondSize;
  const char* merged;
};

TEST_F(LyricLines, TwoWordsUnderOneNoteMergeWithABlankOnlyInTheSameStyle) {
  const MergeCase cases[] = {{10, "long ago"}, {12, "longago"}};
  float x = 200;
  for (const MergeCase& c : cases) {
    Notes({x});
    // Each case adds its own note 100 units further right, and the last symbol is taken as that
    // note, so the second case doesn't merge into the first one's lyrics.
    RecSymbol* target = SymbolAt(bar(0)->symbols, CountSymbols(bar(0)->symbols) - 1);
    RecStaff* staff = StaffAt(page_()->staves, 0);
    const long first = Word("long", x - 10, 160, 10, x + 10);
    ASSERT_TRUE(AddLyricToNote(staff, target, &word(first), 0));
    const long second = Word("ago", x + 12, 160, c.secondSize, x + 30);
    // Only the second word gets a hyphen, so the 1 found on the merged word must have come from
    // it.
    word(second).hyphens = 1;
    ASSERT_TRUE(AddLyricToNote(staff, target, &word(second), 0));
    ASSERT_EQ(CountLyricRefs(target->lyrics), 1);
    EXPECT_EQ(std::string(WordText(*LyricRefAt(target->lyrics, 0)->word)), c.merged);
    EXPECT_EQ(LyricRefAt(target->lyrics, 0)->word->hyphens, 1);
    // The second page word takes over the first one's id, so both page words lead to the same
    // syllable.
    EXPECT_EQ(word(second).id, word(first).id);
    x += 100;
  }
}

TEST_F(LyricLines, ABlankWordIsNoSyllable) {
  Notes({200});
  RecSymbol* target = SymbolAt(bar(0)->symbols, 0);
  // Refusal shows in two ways: the call returns false, and the note gets no empty entry.
  EXPECT_FALSE(AddLyricToNote(StaffAt(page_()->staves, 0), target, &word(Word("  ", 190, 160, 10)), 0));
  EXPECT_EQ(CountLyricRefs(target->lyrics), 0);
}

struct RealLyricsCase {
  int syllables;
  const char* text;
  bool real;
};

TEST_F(LyricLines, RealLyricsNeedMoreThanOneSyllableInThreeOnsetsAndAWordOfThreeBytes) {
  // With 30 onsets, 10 syllables are exactly one in three and not enough, while 11 are. Thirty
  // syllables of "la" fail on length alone, as that has two bytes.
  const RealLyricsCase cases[] = {{10, "laa", false}, {11, "laa", true}, {30, "la", false}};
  for (const RealLyricsCase& c : cases) {
    const long index = AddLyricPart(document_, {SungNotes(30, c.syllables, c.text)}, true);
    long count = 0;
    EXPECT_EQ(HasRealLyrics(part(index), 0, &count), c.real) << c.syllables << " " << c.text;
    // The count is filled in even when the answer is no.
    EXPECT_EQ(count, c.syllables);
  }
}

TEST_F(LyricLines, AStaffOfTwoByteSyllablesLosesThemAndADynamicBecomesOne) {
  // The words stand under staff 0 on the page; the part's bar 0 is their bar.
  const long mf = Word("mf", 200, 160, 10, 212);
  const long so = Word("so", 260, 160, 10, 272);
  // The ids tie the part's syllables to these page words. With them PruneLyricLines can find the
  // words again and change their category.
  const int32_t mfId = word(mf).id, soId = word(so).id;
  const long index = AddLyricPart(document_,
                                  {{PartNote(100, 0, {MakeLyric("mf", 0, mfId)}),
                                    PartNote(160, 40320, {MakeLyric("so", 0, soId)})}},
                                  true);
  PruneLyricLines(document_);
  std::vector<int32_t> codes;
  // The symbols are counted after the pruning, because the directions it makes are added to this
  // same bar.
  for (long i = 0; i < CountSymbols(BarAt(part(index)->bars, 0)->symbols); ++i) {
    const RecSymbol* s = SymbolAt(BarAt(part(index)->bars, 0)->symbols, i);
    EXPECT_EQ(CountLyricRefs(s->lyrics), 0);
    if (s->kind == kSymbolDirection) codes.push_back(s->direction.directionKind);
  }
  // The order follows the notes, "mf" before "so". The dynamic gets the code of its own text, the
  // other word the kind 40.
  EXPECT_EQ(codes, (std::vector<int32_t>{CvtDynamicTextToCode("mf"), 40}));
  EXPECT_EQ(word(mf).category, kWordDirection);
  EXPECT_EQ(word(so).category, kWordDirection);
}

TEST_F(LyricLines, PinnedSyllablesStay) {
  const long index = AddLyricPart(document_, {{PartNote(100, 0, {MakeLyric("ab", 0)})}}, true);
  // A lone two-byte syllable would be pruned like those in the test above. Only this flag on the
  // note keeps it.
  note(index, 0, 0)->lyricsPinned = 1;
  PruneLyricLines(document_);
  EXPECT_EQ(Text(index, 0, 0), "ab");
}

TEST_F(LyricLines, VersesOnlyTheLastPartHasOnAPageEndAreDropped) {
  auto verses = [](int lines) {
    std::vector<LyricRef> refs;
    for (int16_t l = 0; l < lines; ++l) refs.push_back(MakeLyric("laa", l));
    return refs;
  };
  const long upper = AddLyricPart(document_, {{PartNote(100, 0, verses(2))}}, true);
  const long lower = AddLyricPart(document_, {{PartNote(100, 0, verses(4))}}, true);
  (void)upper;
  // The bar has to be marked as the last on its page before the pruning, since the rule under test
  // is about page ends.
  BarAt(part(lower)->bars, 0)->lastOnPage = 1;
  PruneLyricLines(document_);
  EXPECT_EQ(CountLyricRefs(note(lower, 0, 0)->lyrics), 2);
  EXPECT_EQ(MaxLyricLine(document_, lower, 0), 1);
  EXPECT_EQ(CountLyricRefs(note(upper, 0, 0)->lyrics), 2);
}

struct BreakCase {
  std::vector<const char*> syllables;
  // One entry per syllable, true where its text must begin with a carriage return.
  std::vector<bool> breaks;
};

TEST_F(LyricLines, VerseStartsGetALineBreak) {
  const BreakCase cases[] = {
      // The first syllable of a part always; "2." after any text.
      {{"la", "la", "2.", "la"}, {true, false, true, false}},
      // A capital after more than 15 bytes, the first syllable counted
      // with its line break: 9 + 8, not 7 + 8.
      {{"abcdefgh", "abcdefgh", "Xy", "Zz"}, {true, false, true, false}},
      {{"abcdef", "abcdefgh", "Xy"}, {true, false, false}},
  };
  for (const BreakCase& c : cases) {
    std::vector<RecSymbol> notes;
    for (size_t i = 0; i < c.syllables.size(); ++i)
      notes.push_back(PartNote(110.0f + 20.0f * float(i), 40320 * int32_t(i), {MakeLyric(c.syllables[i], 0)}));
    const long index = AddLyricPart(document_, {notes}, true);
    // The count starts anew at a break. In the second case "Xy" gets one, and "Zz" stays on the
    // line although it also has a capital, as only a few bytes precede it there.
    MarkLyricLineBreaks(document_);
    for (size_t i = 0; i < c.syllables.size(); ++i)
      EXPECT_EQ(Text(index, 0, long(i))[0] == '\r', c.breaks[i]) << c.syllables[i];
    part(index)->hasLyrics = 0;  // the next case's part is marked alone
  }
}

struct ShareCase {
  int16_t staves;
  int matching;  // of 25 sung notes
  bool shared;
};

TEST_F(LyricLines, APartTakesTheLyricsAboveWhenMoreThan88PercentOfTheNotesLineUp) {
  document_->options.sharedLyrics = 1;
  // Of 25 notes, 23 are 92 percent and enough, while 22 are exactly 88 and not more. A part of two
  // staves takes nothing even when all 25 line up.
  const ShareCase cases[] = {{1, 23, true}, {1, 22, false}, {2, 25, false}};
  for (const ShareCase& c : cases) {
    // Each case starts from an empty list, so its parts are numbers 0 and 1. The pointer is
    // cleared because the freed list must not be used again.
    FreePartList(document_->parts);
    document_->parts = nullptr;
    std::vector<RecSymbol> silent;
    // Notes that shouldn't match stand 5 units to the right. The silent notes share onset 0 while
    // the sung ones don't, so it is their x that makes them line up.
    for (int i = 0; i < 25; ++i) silent.push_back(PartNote(110.0f + 12.0f * float(i) + (i < c.matching ? 0 : 5), 0));
    AddLyricPart(document_, {SungNotes(25, 25)}, true);
    AddLyricPart(document_, {silent}, false, c.staves);
    ShareLyrics(document_);
    EXPECT_EQ(part(1)->hasLyrics, c.shared) << c.matching;
    EXPECT_EQ(CountLyricRefs(note(1, 0, 0)->lyrics) > 0, c.shared) << c.matching;
    if (c.shared) {
      EXPECT_EQ(note(1, 0, 0)->lyricsShared, 1);
      // The lower note needs its own copy of the word. With a shared pointer, disposing of both
      // notes would free the same word twice.
      EXPECT_NE(LyricRefAt(note(1, 0, 0)->lyrics, 0)->word, LyricRefAt(note(0, 0, 0)->lyrics, 0)->word);
    }
  }
}

// All 25 notes line up in single-staff parts, which would be enough for sharing, so the switch is
// the only thing that prevents it.
TEST_F(LyricLines, NothingIsSharedWithoutTheSwitch) {
  document_->options.sharedLyrics = 0;
  AddLyricPart(document_, {SungNotes(25, 25)}, true);
  AddLyricPart(document_, {SungNotes(25, 0)}, false);
  ShareLyrics(document_);
  EXPECT_EQ(part(1)->hasLyrics, 0);
}

TEST_F(LyricLines, LinesAreRenumberedFromTheFirstEntryOfTheirNote) {
  const long index = AddLyricPart(
      document_,
      {{PartNote(100, 0, {MakeLyric("a", 2), MakeLyric("b", 3)}), PartNote(120, 1, {MakeLyric("c", 1), MakeLyric("d", 2)}),
        PartNote(140, 2, {MakeLyric("e", 0), MakeLyric("f", 4)})}},
      true);
  RenumberLyricLines(document_);
  auto lines = [&](long n) {
    std::vector<int16_t> found;
    for (long r = 0; r < CountLyricRefs(note(index, 0, n)->lyrics); ++r)
      found.push_back(LyricRefAt(note(index, 0, n)->lyrics, r)->line);
    return found;
  };
  EXPECT_EQ(lines(0), (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(lines(1), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(lines(2), (std::vector<int16_t>{0, 4}));
}

TEST_F(LyricLines, APartsSyllablesAreCollectedAsText) {
  const long index = AddLyricPart(
      document_, {{PartNote(100, 0, {MakeLyric("Ky", 0)}), PartNote(120, 1, {MakeLyric("ri", 0), MakeLyric("e", 1)})}},
      true);
  Handle text = NewHandleBudget(0);
  ASSERT_TRUE(CollectPartLyrics(part(index), text));
  // Entries come note by note, then in their order within the note, whatever their line, with a
  // blank after each, the last included. The length comes from the handle, not from a terminator.
  EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "Ky ri e ");
  DisposeHandleBudget(text);
}

TEST_F(LyricLines, ANoteFreesAndCopiesTheWordsOfItsLyrics) {
  // The limit of 2^40 is far above what this test needs. The budget is armed for its running
  // total, which shows whether each allocation was given back.
  ArmAllocationBudget(int64_t(1) << 40, nullptr, nullptr);
  const int64_t before = AllocationBudget.total;
  RecSymbol symbol = PartNote(100, 0, {MakeLyric("Glo", 0), MakeLyric("ri", 1)});
  // Plain assignment copies only the handle, so both symbols hold the same lyrics until
  // CloneSymbolData gives the copy its own.
  RecSymbol copy = symbol;
  ASSERT_TRUE(CloneSymbolData(&copy));
  ASSERT_NE(LyricRefAt(copy.lyrics, 0)->word, LyricRefAt(symbol.lyrics, 0)->word);
  // The original goes first, and the copy is read afterwards: "ri" is still there only if its word
  // was really copied.
  DisposeSymbol(&symbol);
  EXPECT_EQ(std::string(WordText(*LyricRefAt(copy.lyrics, 1)->word)), "ri");
  DisposeSymbol(&copy);
  EXPECT_EQ(AllocationBudget.total, before);
  // The budget is shared state, so it is disarmed before other tests run.
  DisarmAllocationBudget();
}

TEST_F(LyricLines, SelectingANotesLyricsSelectsTheSyllablesOfItsStaff) {
  Notes({200, 260});
  Word("Ky", 195, 160, 10, 210);
  Word("ri", 255, 160, 10, 270);
  Word("other", 200, 260, 10, 230);  // under staff 1
  Attach();
  // The word under the other staff is made a lyric too. Its staff is then the reason it stays
  // unselected, not its category.
  word(2).category = kWordLyric;
  SelectStaffLyrics(document_, SymbolAt(bar(0)->symbols, 0));
  // Both start at -1, so a word that isn't found fails its check instead of passing as unselected.
  long kySelected = -1, otherSelected = -1;
  for (long i = 0; i < CountWords(page_()->words); ++i) {
    if (std::string(WordText(word(i))) == "Ky") kySelected = word(i).selected;
    if (std::string(WordText(word(i))) == "other") otherSelected = word(i).selected;
  }
  EXPECT_EQ(kySelected, 1);
  EXPECT_EQ(otherSelected, 0);
}

}  // namespace lyric_lines_test
