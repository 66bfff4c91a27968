// The voice search's context: what it works out once per search (which
// symbols are voiced, which earlier symbols forbid a voice, the voices'
// notes so far) must answer as the symbols themselves do, whatever order
// the voices are set in and after a scoring has cleared the measure-rest
// kinds of the work list.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "recognition/rhythm/late_voices.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "recognition/rhythm/voice_search.h"
#include "tests/recognition/rhythm_bars.h"

namespace voice_search_test {

bool VoicedDirectly(const SymbolCopies& w, long i, int staffFilter) {
  return OnStaff(w[i], staffFilter) && IsTimedNote(w[i]) &&
         !IsWholeBarRest(w.data(), i, static_cast<long>(w.size()));
}

// The rule read off the symbols before `index`, each time.
bool AllowedDirectly(int voice, const SymbolCopies& w, long index, int staffFilter, bool followStems) {
  const RecSymbol& s = w[index];
  if (s.tiedVoice >= 0 && voice != s.tiedVoice) return false;
  int voiceStem = -1;
  bool otherVoice = false;
  for (long k = 0; k < index; ++k) {
    const RecSymbol& p = w[k];
    if (!VoicedDirectly(w, k, staffFilter)) continue;
    const bool sameX = p.XBar == s.XBar;
    if (p.kind == kSymbolRest || s.kind == kSymbolRest) {
      if (sameX && p.voice == voice) return false;
    } else if (sameX) {
      const bool sameStem = p.note.stemUniqueId == s.note.stemUniqueId;
      const bool sameDuration = p.compatibleDuration == s.compatibleDuration;
      const bool chord = sameStem && sameDuration;
      const bool apart = !sameDuration || (p.note.hasStem && s.note.hasStem && !sameStem);
      if ((p.voice == voice && apart) || (p.voice != voice && chord)) return false;
    } else if (p.voice != voice && p.beamState != 0 && s.beamState != 0 && p.beamUniqueId == s.beamUniqueId) {
      return false;
    }
    if (p.kind != kSymbolNote) continue;
    if (p.voice == voice) {
      if (p.note.hasStem) voiceStem = p.note.stemDown;
    } else {
      otherVoice = true;
    }
  }
  return !(followStems && otherVoice && voiceStem >= 0 && s.kind == kSymbolNote && s.note.hasStem &&
           s.note.stemDown != voiceStem);
}

Sym Kind(Sym s, int16_t measureRestKind) {
  s.s.measureRestKind = measureRestKind;
  return s;
}

// A bar of two staves with every bond the search knows: a chord (1, 2), a
// note of another duration and a rest at its x (3, 4), a beam across two
// x (1, 5), a grace note, a tied note, a note without a stem. Two rests
// change sides when the scoring clears their measure-rest kinds: one
// marked a whole-bar rest beside the notes of staff 0 (11), one of a whole
// bar's length alone on staff 1 marked as no measure rest (9).
SymbolCopies BondedBar() {
  std::vector<Sym> symbols = {
      Time(2, 4, 4),
      Note(10).stem(1, false).beam(1, 7),
      Note(10).stem(1, false).beam(1, 7).y(25),
      Note(10, kHalfTicks).stem(2, true).y(40),
      Rest(10),
      Note(30).stem(3, false).beam(3, 7),
      Note(30).stem(4, true).y(40),
      Note(40).grace().stem(5, false),
      Note(50).stem(6, true),
      Kind(Rest(50, kWholeTicks).staff(1), 1),
      Note(70),
      Kind(Rest(70, kWholeTicks), 3),
      Note(90).stem(7, false).y(40),
  };
  symbols[8].s.tiedVoice = 1;
  SymbolCopies w;
  for (const Sym& symbol : symbols) {
    RecSymbol s = symbol.s;
    s.XBar = s.XBarInitial = s.xPage;
    s.compatibleDuration = s.isGrace ? 0 : s.displayedDuration;
    if (s.kind != kSymbolTimeSignature && s.measureRestKind == 0) s.measureRestKind = 1;
    w.push_back(s);
  }
  return w;
}

// Voices set in a random order, each change followed by every question the
// search may ask, agree with the rule read directly.
void ExpectAgreement(SymbolCopies* w, int staffFilter, VoiceSearchContext* search, std::mt19937* random) {
  const long n = static_cast<long>(w->size());
  for (long i = 0; i < n; ++i)
    ASSERT_EQ(search->Voiced()[static_cast<size_t>(i)] != 0, VoicedDirectly(*w, i, staffFilter)) << i;
  std::uniform_int_distribution<long> symbol(0, n - 1);
  std::uniform_int_distribution<int> voice(-1, kVoiceCount);  // a bar may hold voices out of range
  for (int round = 0; round < 300; ++round) {
    SetSearchVoice(w, symbol(*random), voice(*random), search);
    for (long i = 0; i < n; ++i) {
      if (!search->Voiced()[static_cast<size_t>(i)]) continue;
      for (int v = 0; v < kVoiceCount; ++v)
        ASSERT_EQ(VoiceAllowed(v, *w, i, search), AllowedDirectly(v, *w, i, staffFilter, search->followStems))
            << "round " << round << " symbol " << i << " voice " << v;
    }
  }
}

TEST(VoiceSearchContext, AnswersAsTheSymbolsDoBeforeAndAfterTheFirstScoring) {
  for (const int staffFilter : {-1, 0, 1}) {
    for (const bool followStems : {true, false}) {
      SCOPED_TRACE(testing::Message() << "staff " << staffFilter << " stems " << followStems);
      std::mt19937 random(7);
      SymbolCopies w = BondedBar();
      VoiceSearchContext search;
      PrepareVoiceSearch(w, staffFilter, &search);
      search.followStems = followStems;
      search.voiceCount = 3;
      search.expected = kWholeTicks;
      ExpectAgreement(&w, staffFilter, &search, &random);
      // A search scores assignments, which clears the measure-rest kinds:
      // the two rests then change sides.
      SymbolCopies best;
      RunVoiceSearch(&w, &search, &best, 0);
      ASSERT_TRUE(search.timed);
      for (const RecSymbol& s : w) ASSERT_EQ(s.measureRestKind, 0);
      // The timing marks the voiced symbols, only they, in the list and in
      // the best assignment kept.
      for (size_t i = 0; i < w.size(); ++i) {
        ASSERT_EQ(w[i].visited != 0, search.Voiced()[i] != 0) << i;
        ASSERT_EQ(best[i].visited != 0, search.Voiced()[i] != 0) << i;
      }
      EXPECT_FALSE(search.Voiced()[9]);
      EXPECT_EQ(search.Voiced()[11] != 0, staffFilter != 1);
      ExpectAgreement(&w, staffFilter, &search, &random);
    }
  }
}

// A rest of a whole bar's length beside a note, another note later, a time
// signature and a last note, all on one staff.
SymbolCopies RestThenNotes() {
  SymbolCopies w;
  for (const Sym& symbol : {Rest(10, kWholeTicks), Note(10), Note(30), Time(40, 2, 4), Note(50)}) {
    RecSymbol s = symbol.s;
    s.XBar = s.XBarInitial = s.xPage;
    s.compatibleDuration = s.displayedDuration;
    if (s.kind != kSymbolTimeSignature) s.measureRestKind = 1;
    w.push_back(s);
  }
  w[0].voice = 0;
  w[1].voice = w[4].voice = 1;
  return w;
}

struct RestVoiceCase {
  const char* name;
  int16_t laterVoice;  // of the note at x 30
  int32_t later, signature, last;  // the onsets of the note, the signature, the last note
};

// The rest ends its voice unless a later note takes that voice: which it
// is follows the voices of each assignment, in whatever order the search
// sets them, and the timing leaves its marks on the voiced symbols alone.
TEST(VoiceTiming, AWholeBarRestEndsItsVoiceOnlyWhileNoLaterNoteOfItsVoiceFollows) {
  constexpr int32_t kQ = kQuarterTicks, kW = kWholeTicks;
  const RestVoiceCase cases[] = {
      {"the later note in the other voice: the rest ends its own", 1, kQ, 2 * kQ, 2 * kQ},
      {"the later note in the rest's voice: it starts after the rest", 0, kW, kW + kQ, kW + kQ},
      {"the later note in a voice of its own: it enters late", 2, kQ, 2 * kQ, kQ},
  };
  SymbolCopies w = RestThenNotes();
  VoiceSearchContext search;
  PrepareVoiceSearch(w, -1, &search);
  search.voiceCount = 3;
  for (const bool timed : {false, true}) {
    search.timed = timed;
    for (const RestVoiceCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (timed ? ", once timed" : ", as given"));
      SetSearchVoice(&w, 2, c.laterVoice, &search);
      ScoreVoiceAssignment(&w, &search);
      EXPECT_EQ(w[0].TimeInBar, 0);
      EXPECT_EQ(w[1].TimeInBar, 0);
      EXPECT_EQ(w[2].TimeInBar, c.later);
      EXPECT_EQ(w[3].TimeInBar, c.signature);
      EXPECT_EQ(w[4].TimeInBar, c.last);
      for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].measureRestKind, 0) << i;
        EXPECT_EQ(w[i].visited, i == 3 ? 0 : 1) << i;
      }
    }
  }
}

// A staff of eighths, some pairs at one x, with a grace note and a time
// signature among them: many small groups and no rest of a whole bar.
SymbolCopies EighthsBar() {
  std::vector<Sym> symbols;
  for (int k = 0; k < 10; ++k) {
    const float x = 10 + 20 * k;
    symbols.push_back(Note(x, kQuarterTicks / 2).stem(k + 1, k % 2 == 0));
    if (k % 3 == 0) symbols.push_back(Note(x, kQuarterTicks).stem(20 + k, k % 2 != 0).y(40));
    if (k == 4) symbols.push_back(Note(x + 8).grace().stem(40, false));
    if (k == 6) symbols.push_back(Time(x + 10, 3, 4));
  }
  SymbolCopies w;
  for (const Sym& symbol : symbols) {
    RecSymbol s = symbol.s;
    s.XBar = s.XBarInitial = s.xPage;
    s.compatibleDuration = s.isGrace ? 0 : s.displayedDuration;
    if (s.kind != kSymbolTimeSignature) s.measureRestKind = 1;
    w.push_back(s);
  }
  return w;
}

// The search changes voices from some symbol on and times again; a timing
// that takes up where the one before left off must leave the list and
// score as a timing from scratch of the same voices does.
TEST(VoiceTiming, ATimingAfterLaterVoicesChangeAgreesWithOneFromScratch) {
  for (SymbolCopies w : {BondedBar(), EighthsBar()}) {
    for (const int staffFilter : {-1, 0}) {
      SCOPED_TRACE(testing::Message() << w.size() << " symbols, staff " << staffFilter);
      VoiceSearchContext search;
      PrepareVoiceSearch(w, staffFilter, &search);
      search.expected = kWholeTicks;
      const VoiceSearchContext fresh = search;
      const long n = static_cast<long>(w.size());
      std::mt19937 random(11);
      std::uniform_int_distribution<long> symbol(0, n - 1);
      std::uniform_int_distribution<int> voice(-1, kVoiceCount);
      for (int round = 0; round < 200; ++round) {
        if (round == 100) search.timed = true;
        // From a symbol on, as the search backs up; now and then one alone.
        const long from = symbol(random);
        for (long i = from; i < (round % 5 == 0 ? from + 1 : n); ++i)
          if (search.Voiced()[static_cast<size_t>(i)]) SetSearchVoice(&w, i, voice(random), &search);
        SymbolCopies scratch = w;
        VoiceSearchContext once = fresh;
        once.timed = search.timed;
        const float expected = ScoreVoiceAssignment(&scratch, &once);
        ASSERT_EQ(ScoreVoiceAssignment(&w, &search), expected) << "round " << round;
        for (long i = 0; i < n; ++i) {
          ASSERT_EQ(w[i].TimeInBar, scratch[i].TimeInBar) << "round " << round << " symbol " << i;
          ASSERT_EQ(w[i].visited, scratch[i].visited) << "round " << round << " symbol " << i;
          ASSERT_EQ(w[i].measureRestKind, scratch[i].measureRestKind) << "round " << round << " symbol " << i;
        }
      }
    }
  }
}

// The search's own walk, with every voice asked of the rule read off the
// symbols: the same candidates in the same order, the same 30000-call cut;
// after a cut, every stretch of eight voiced symbols, four apart, walked
// again with 30000 calls, the others keeping the best's voices, the result
// kept only if it brings the bar to its length where the cut did not.
struct DirectSearch {
  int staffFilter = -1;
  bool followStems = true;
  int voiceCount = 1;
  VoiceSearchContext scoring;
  long calls = 0;
  long windowEnd = 1L << 30;
  bool scored = false;
  float bestScore = 0;
  bool bestFilled = false;
  SymbolCopies best;

  void Search(SymbolCopies* w) {
    Walk(w, 0);
    if (calls <= 30000 || bestScore <= 0) return;
    const long n = static_cast<long>(w->size());
    std::vector<long> voiced;
    for (long i = 0; i < n; ++i)
      if (VoicedDirectly(*w, i, staffFilter)) voiced.push_back(i);
    const auto count = static_cast<long>(voiced.size());
    const SymbolCopies cutBest = best;
    const float cutScore = bestScore;
    const bool cutFilled = bestFilled;
    for (long first = 0; first < count; first += 4) {
      for (long i = 0; i < n; ++i)
        if ((*w)[static_cast<size_t>(i)].voice != best[static_cast<size_t>(i)].voice)
          SetSearchVoice(w, i, best[static_cast<size_t>(i)].voice, &scoring);
      windowEnd = first + 8 < count ? voiced[static_cast<size_t>(first + 8)] : n;
      calls = 0;
      Walk(w, voiced[static_cast<size_t>(first)]);
      if (first + 8 >= count) break;
    }
    if (scoring.expected > 0 && (cutFilled || !bestFilled)) {
      best = cutBest;
      bestScore = cutScore;
    }
  }

  void Walk(SymbolCopies* w, long index) {
    if (calls++ > 30000) return;
    const long n = static_cast<long>(w->size());
    while (index < n && !VoicedDirectly(*w, index, staffFilter)) ++index;
    if (index >= n || index >= windowEnd) {
      for (long k = index; k < n; ++k)
        if (VoicedDirectly(*w, k, staffFilter) &&
            !AllowedDirectly((*w)[static_cast<size_t>(k)].voice, *w, k, staffFilter, followStems))
          return;
      scoring.timed = scored;
      const float score = ScoreVoiceAssignment(w, &scoring);
      scored = true;
      if (score > bestScore) {
        bestScore = score;
        best = *w;
        bestFilled = scoring.lastFilled;
      }
      return;
    }
    const RecSymbol& s = (*w)[static_cast<size_t>(index)];
    const int base = staffFilter < 0 ? 0 : (s.staff >= 1 ? 3 : 0);
    for (int v = 0; v < voiceCount; ++v) {
      const RecSymbol& tried = (*w)[static_cast<size_t>(index)];
      const bool stemFits = tried.kind == kSymbolRest || !tried.note.hasStem || !followStems || v == 2 ||
                            tried.note.stemDown == v % 2;
      if (!stemFits || base + v >= kVoiceCount || !AllowedDirectly(base + v, *w, index, staffFilter, followStems))
        continue;
      SetSearchVoice(w, index, base + v, &scoring);
      Walk(w, index + 1);
    }
  }
};

// A tied note and stems both ways in each bar: the voices the search tries
// for a symbol, worked out once a run, and its bonds, walked until no voice
// is left, must give the best assignment the rule gives, at every voice
// count, stems followed or not, on one staff and on each staff alone.
TEST(VoiceSearch, FindsTheBestAssignmentTheRuleReadOffTheSymbolsFinds) {
  for (const SymbolCopies& bar : {BondedBar(), EighthsBar()}) {
    for (const int staffFilter : {-1, 0, 1}) {
      for (const bool followStems : {true, false}) {
        for (const int voiceCount : {1, 2, 3, 4}) {
          SCOPED_TRACE(testing::Message() << bar.size() << " symbols, staff " << staffFilter << ", stems "
                                          << followStems << ", " << voiceCount << " voices");
          SymbolCopies w = bar;
          VoiceSearchContext search;
          PrepareVoiceSearch(w, staffFilter, &search);
          search.expected = kWholeTicks;
          search.followStems = followStems;
          search.voiceCount = voiceCount;
          SymbolCopies best;
          const float score = RunVoiceSearch(&w, &search, &best, 0);

          SymbolCopies direct = bar;
          DirectSearch reference;
          reference.staffFilter = staffFilter;
          reference.followStems = followStems;
          reference.voiceCount = voiceCount;
          PrepareVoiceSearch(direct, staffFilter, &reference.scoring);
          reference.scoring.expected = kWholeTicks;
          reference.Search(&direct);
          ASSERT_EQ(score, reference.bestScore);
          ASSERT_EQ(best.size(), reference.best.size());
          for (size_t i = 0; i < best.size(); ++i) {
            EXPECT_EQ(best[i].voice, reference.best[i].voice) << i;
            EXPECT_EQ(best[i].TimeInBar, reference.best[i].TimeInBar) << i;
          }
        }
      }
    }
  }
}

}  // namespace voice_search_test
