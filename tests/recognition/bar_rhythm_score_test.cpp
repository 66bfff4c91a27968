// The score of a bar's rhythm (correct from 900) and the time-order
// conflicts that keep a bar in the strategies.
#include <gtest/gtest.h>

#include <vector>

#include "tests/recognition/rhythm_bars.h"

namespace bar_rhythm_score_test {

// A timed symbol of a voice: x, onset, duration.
struct Timed {
  float x;
  // Both in ticks, 40320 to a quarter note.
  int32_t onset, duration;
  int16_t voice;
};

struct ScoreCase {
  const char* name;
  std::vector<Timed> symbols;
  int32_t expected;
  float score;
  // The bar's physicalDuration after scoring, the latest end of any symbol: 40320 + 80640 = 120960
  // in the case that is too long.
  int32_t physical;
};

TEST(BarRhythmScore, CountsHolesOverlapsInversionsAgreementAndLength) {
  // The same 20160 ticks cost 9 points as a hole but 45 as an overlap. Holes, overlaps and
  // inversions of this size stay above 900, while disagreeing voices and a wrong length fall below
  // it.
  const ScoreCase cases[] = {
      {"empty", {}, 80640, 1000, 0},
      {"right", {{10, 0, 40320, 0}, {50, 40320, 40320, 0}}, 80640, 1000, 80640},
      {"a length against nothing expected", {{10, 0, 40320, 0}}, 0, 500, 40320},
      {"too long", {{10, 0, 40320, 0}, {50, 40320, 80640, 0}}, 80640, 500, 120960},
      {"a hole", {{10, 0, 20160, 0}, {50, 40320, 40320, 0}}, 80640, 991, 80640},
      {"an overlap", {{10, 0, 40320, 0}, {50, 20160, 60480, 0}}, 80640, 955, 80640},
      {"voices disagree", {{10, 0, 80640, 0}, {10, 0, 40320, 1}}, 80640, 600, 80640},
      {"an inversion", {{50, 0, 40320, 0}, {10, 40320, 40320, 0}}, 80640, 998, 80640},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    // The bar stays empty because the scorer reads the symbols from the copies passed to it; the
    // bar only receives the physical duration.
    d.AddBar(p, {});
    SymbolCopies symbols;
    for (const Timed& t : c.symbols) {
      RecSymbol s = Note(t.x, t.duration).s;
      s.compatibleDuration = t.duration;
      s.TimeInBar = t.onset;
      s.voice = t.voice;
      s.XBar = t.x;
      symbols.push_back(s);
    }
    EXPECT_FLOAT_EQ(ScoreBarRhythm(d.document(), p, 0, symbols, c.expected), c.score);
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, c.physical);
  }
}

struct ConflictCase {
  const char* name;
  std::vector<Timed> notes;
  bool conflict;
};

TEST(BarRhythmScore, ALaterOnsetLeftOfAnEarlierNoteIsAConflict) {
  // Equal onsets may spread over x, but a later onset must lie strictly to the right, even in
  // another voice. The last case repeats the conflicting positions with a whole note first, which
  // takes that note out of the comparison.
  const ConflictCase cases[] = {
      {"in order", {{10, 0, 40320, 0}, {50, 40320, 40320, 0}, {50, 40320, 20160, 1}}, false},
      {"a chord spread over x", {{10, 0, 40320, 0}, {14, 0, 40320, 1}, {50, 40320, 40320, 0}}, false},
      {"later but left", {{50, 0, 40320, 0}, {10, 40320, 40320, 0}}, true},
      {"later on the same x", {{10, 0, 40320, 0}, {10, 40320, 40320, 1}}, true},
      {"whole notes do not count", {{50, 0, kWholeTicks, 0}, {10, 40320, 40320, 0}}, false},
  };
  for (const ConflictCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    std::vector<Sym> notes;
    for (const Timed& t : c.notes) notes.push_back(Note(t.x, t.duration));
    d.AddBar(p, notes);
    // Times are written into the stored symbols, since the check reads the document. Pairing by
    // index relies on the bar keeping the given order even where x decreases.
    for (long i = 0; i < d.count(p, 0); ++i) {
      d.at(p, 0, i).compatibleDuration = c.notes[i].duration;
      d.at(p, 0, i).TimeInBar = c.notes[i].onset;
    }
    EXPECT_EQ(HasTimeOrderConflict(d.document(), 0), c.conflict);
  }
}

}  // namespace bar_rhythm_score_test
