// Unrolling a score's repeats, endings and jumps into its played-bar
// sequence: sweeps over the bars with return points and ending groups, and
// the deferred jumps taken between sweeps.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/model/jump_marks.h"
#include "engine/model/played_order.h"
#include "engine/model/score_model.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"

namespace {

// Entries grow in steps of 16 while the count is 9999 or less.
constexpr int kGrowthStep = 16;
constexpr int kGrowthLimit = 9999;
constexpr int kLastSweepStart = 9998;
constexpr int kMaxSweeps = 20;
constexpr uint32_t kJumpErrorQuiet = 600;  // sixtieths of a second
constexpr const char* kJumpError = "Numero de mesure incorrect lors d'un renvoi";

// The error report about a jump to a negative bar: once per score every ten
// seconds, so a score that is unrolled at every edit does not flood the user.
struct JumpErrorMemory {
  Partition score = nullptr;
  uint32_t tick = 0;
} gJumpError;

void ReportJumpError(Partition score) {
  uint32_t now = TickCount();
  if (gJumpError.score == score && now - gJumpError.tick <= kJumpErrorQuiet) return;
  gJumpError.score = score;
  gJumpError.tick = now;
  ReportError("%s", kJumpError);
}

struct EndingSlot {
  int16_t bar = -1;
  uint8_t open = 0;
  uint8_t done = 0;
};

struct EndingGroup {
  int16_t passIndex = 0;
  int16_t jumpedOver = 0;
  EndingSlot slots[16];
};

struct ReturnPoint {
  int16_t bar;
  int16_t value;  // -1 unused repeat start, -2 return point of endings, n >= 0 repeats left
};

// One unrolling of a score's marks into its sequence.
class Unrolling {
 public:
  explicit Unrolling(Partition score) : score_(score) {}
  void Run();

 private:
  Partition score_;
  int n_bars_ = 0;
  int startBar_ = 0;
  int bar_ = 0;
  int n_ = 0;
  int segStart_ = 0;
  int played_ = 0;  // the sequence's capacity in entries
  bool jumped_ = false, armFine_ = false, afterDaCapo_ = false, returnPushed_ = false, error_ = false;
  bool stop_ = false, armCoda_ = false, stopNow_ = false, capLogged_ = false;
  int currentEnding_ = -1;
  std::vector<EndingGroup> groups_;  // newest last
  int current_ = -1;                 // index into groups_
  std::vector<ReturnPoint> returns_;  // newest last
  int lastReturnBar_ = 0;
  int lastEndCount_ = 0;
  int finishedRepeatBar_ = -1;  // the repeat end whose repeats were used up last
  int finishedPasses_ = 0;      // how often its section was played
  std::vector<uint8_t> takenBack_;  // jumps back already taken once

  RenvoiRecord* Marks() { return Renvois(score_); }
  int MarkCount() { return RenvoiCount(score_); }
  int MarkAt(int bar, int32_t kind) {
    RenvoiRecord* m = Marks();
    for (int i = 0, c = MarkCount(); i < c; ++i)
      if (m[i].bar == bar && m[i].kind == kind) return i;
    return -1;
  }
  PlayedMesure* Entries() { return reinterpret_cast<PlayedMesure*>(*(*score_)->playedSequence); }

  void Sweep();
  bool BarStep();  // false: the sweep ends
  bool Write();
  bool PassRuleAllows(RenvoiRecord& mark);
  int TakeJump(int index, bool* jumped);
  void MarkGroupsInRange(int a, int b);
  int CurrentGroupPass();
  void AdvanceEndingGroup(const RenvoiRecord& m);
  void RegisterEnding(EndingGroup& g, const RenvoiRecord& m, bool open);
  bool SlotsAll(const EndingGroup& g, const RenvoiRecord& m, bool free);
  bool PopReturn(int* rb, int* rv);
  bool EndSweep();  // true: another sweep follows
  void Finish();
};

bool Unrolling::SlotsAll(const EndingGroup& g, const RenvoiRecord& m, bool free) {
  for (int i = 0; i < 16; ++i)
    if (m.passFlags[i] && (free ? g.slots[i].bar != -1 : g.slots[i].bar != m.bar)) return false;
  return true;
}

void Unrolling::RegisterEnding(EndingGroup& g, const RenvoiRecord& m, bool open) {
  for (int i = 0; i < 16; ++i) {
    if (!m.passFlags[i]) continue;
    g.slots[i].bar = m.bar;
    g.slots[i].done = 0;
    if (open) g.slots[i].open = 1;
  }
}

void Unrolling::AdvanceEndingGroup(const RenvoiRecord& m) {
  EndingGroup& g = groups_[current_];
  for (const EndingSlot& s : g.slots) {
    if (s.bar == m.bar && s.open) {
      ++g.passIndex;
      for (EndingSlot& t : g.slots) t.open = 0;
      break;
    }
  }
  bool allDone = true;
  for (const EndingSlot& s : g.slots)
    if (s.bar != -1 && !s.done) allDone = false;
  if (allDone && g.jumpedOver) {
    for (EndingGroup& h : groups_) {
      h.passIndex = 0;
      h.jumpedOver = 0;
      for (EndingSlot& s : h.slots) s.done = s.open = 0;
    }
  }
  for (int i = 0; i < 16; ++i)
    if (m.passFlags[i]) g.slots[i].open = 1;
}

int Unrolling::CurrentGroupPass() {
  if (current_ < 0) return 0;
  EndingGroup& g = groups_[current_];
  if (afterDaCapo_) {
    // After a Da Capo the last ending of a group is played.
    RenvoiRecord* marks = Marks();
    for (int i = 0, c = MarkCount(); i < c; ++i) {
      const RenvoiRecord& m = marks[i];
      if (m.kind != kRenvoiEndingStart || m.barLineStyle != 0) continue;
      bool known = false;
      for (const EndingGroup& h : groups_)
        for (const EndingSlot& s : h.slots) known = known || s.bar == m.bar;
      if (known) continue;
      for (int k = 0; k < 16; ++k)
        if (m.passFlags[k] && g.slots[k].bar == -1) g.slots[k].bar = m.bar;
    }
    int p = -1;
    for (int k = 15; k >= 0 && p < 0; --k)
      if (g.slots[k].bar != -1) p = k;
    if (p < 0) return 0;
    g.slots[p].done = 0;
    g.passIndex = static_cast<int16_t>(p);
  }
  return g.passIndex;
}

void Unrolling::MarkGroupsInRange(int a, int b) {
  int low = std::min(a, b), high = std::max(a, b);
  for (EndingGroup& g : groups_)
    for (const EndingSlot& s : g.slots)
      if (s.bar != -1 && s.bar >= low && s.bar <= high) g.jumpedOver = 1;
}

bool Unrolling::PassRuleAllows(RenvoiRecord& mark) {
  int c = mark.evalCounter;
  bool pass;
  switch (mark.passRule) {
    case kPassCounted: pass = c <= mark.count; break;
    case kPassEveryNth:
      pass = c == mark.count;
      if (pass) mark.evalCounter = -1;  // restarts at 0 after the increment
      break;
    case kPassByFlags: pass = c >= 0 && c < 16 && mark.passFlags[c]; break;
    case kPassWhenArmed:
      pass = (mark.kind == kRenvoiFine && armFine_) || (mark.kind == kRenvoiToCoda && armCoda_);
      break;
    default: pass = true; break;
  }
  if (mark.evalCounter < INT16_MAX) ++mark.evalCounter;
  return pass;
}

int Unrolling::TakeJump(int index, bool* jumped) {
  *jumped = false;
  RenvoiRecord mark = Marks()[index];
  if (mark.alTarget == 1) armCoda_ = true;
  if (mark.alTarget == 2) armFine_ = true;
  int target = -1;
  switch (mark.kind) {
    case kRenvoiFine: stop_ = true; return -1;
    case kRenvoiGoToBar: target = mark.number; break;
    case kRenvoiDaCapo: target = 0; break;
    case kRenvoiGoToStart: target = startBar_; break;
    case kRenvoiDalSegno:
    case kRenvoiToCoda: {
      // The first sign in table order with the same number.
      RenvoiRecord* marks = Marks();
      int32_t wanted = mark.kind == kRenvoiDalSegno ? kRenvoiSegno : kRenvoiCoda;
      int sign = -1;
      for (int i = 0, c = MarkCount(); i < c && sign < 0; ++i)
        if (marks[i].kind == wanted && marks[i].number == mark.number) sign = i;
      if (sign < 0) return -1;
      target = marks[sign].bar;
      break;
    }
    default: return -1;
  }
  MarkGroupsInRange(mark.bar, target);
  *jumped = true;
  return target;
}

// Pops return points, skipping the return points of endings.
bool Unrolling::PopReturn(int* rb, int* rv) {
  while (!returns_.empty()) {
    ReturnPoint p = returns_.back();
    returns_.pop_back();
    if (p.value != -2) {
      *rb = p.bar;
      *rv = p.value;
      return true;
    }
  }
  return false;
}

bool Unrolling::Write() {
  if (n_ >= played_) {
    if (played_ <= kGrowthLimit) {
      if (!SetHandleSizeChecked((*score_)->playedSequence,
                                static_cast<Size>((played_ + kGrowthStep) * sizeof(PlayedMesure)))) {
        ReportMemError();
        stop_ = true;
        return false;  // the bar that could not be stored is left out
      }
      std::memset(Entries() + played_, 0, kGrowthStep * sizeof(PlayedMesure));
      played_ += kGrowthStep;
    } else {
      stop_ = true;
      --n_;
      if (!capLogged_) {
        LogPrintf(1, "Played order cut at %d entries", played_);
        capLogged_ = true;
      }
    }
  }
  Entries()[n_].bar = bar_;
  ++n_;
  return true;
}

bool Unrolling::BarStep() {
  bool enteredByJump = jumped_;
  jumped_ = false;
  RenvoiRecord* marks = Marks();
  int count = MarkCount();
  if (!returnPushed_ && !afterDaCapo_ && MarkAt(bar_, kRenvoiRepeatStart) >= 0)
    returns_.push_back({static_cast<int16_t>(bar_), -1});
  returnPushed_ = false;

  int ending = MarkAt(bar_, kRenvoiEndingStart);
  if (ending >= 0) {
    const RenvoiRecord& m = marks[ending];
    if (current_ >= 0 && SlotsAll(groups_[current_], m, false)) {
      AdvanceEndingGroup(m);
    } else if (current_ >= 0 && SlotsAll(groups_[current_], m, true)) {
      RegisterEnding(groups_[current_], m, true);
    } else {
      int found = -1;
      for (int g = static_cast<int>(groups_.size()) - 1; g >= 0 && found < 0; --g)
        if (SlotsAll(groups_[g], m, false)) found = g;
      if (found >= 0) {
        current_ = found;
        AdvanceEndingGroup(m);
      } else {
        groups_.emplace_back();
        current_ = static_cast<int>(groups_.size()) - 1;
        RegisterEnding(groups_[current_], m, true);
        // Endings right after a finished repeat whose first ending was
        // never met (its start is missing) go on at the pass that repeat
        // reached: a lone "2." after it is played.
        if (finishedRepeatBar_ >= 0 && finishedRepeatBar_ == bar_ - 1)
          groups_[current_].passIndex = static_cast<int16_t>(std::min(finishedPasses_ - 1, 15));
      }
    }
    int k = CurrentGroupPass();
    if (k >= 0 && k < 16 && m.passFlags[k]) {
      if (current_ >= 0 && groups_[current_].passIndex < 16) groups_[current_].slots[k].done = 1;
      currentEnding_ = ending;
    } else {
      // Skip the ending: on to the bar after its end or the next ending.
      // An ending that is never closed spans its one bar: skipping it must
      // not skip the rest of the piece.
      int b = bar_ + 1;
      while (b < n_bars_ && MarkAt(b - 1, kRenvoiEndingEnd) < 0 && MarkAt(b, kRenvoiEndingStart) < 0) ++b;
      if (b >= n_bars_) b = bar_ + 1;
      if (b < n_bars_) {
        jumped_ = true;
        currentEnding_ = -1;
        bar_ = b;
        return true;
      }
      bar_ = -1;
      stop_ = true;
      return false;
    }
  }

  for (int i = 0; i < count; ++i) {
    RenvoiRecord& m = marks[i];
    if (m.bar != bar_ || m.placement == kPlacedAtEnd) continue;
    if (!PassRuleAllows(m)) continue;
    if (m.alTarget == 1) armCoda_ = true;
    if (m.alTarget == 2) armFine_ = true;
    if (m.kind == kRenvoiCoda && !enteredByJump) stopNow_ = true;
  }
  if (stopNow_) return false;

  if (!Write()) return false;
  marks = Marks();

  bool tookJump = false;
  for (int i = 0; i < count && !tookJump; ++i) {
    RenvoiRecord& m = marks[i];
    if (m.bar != bar_ || m.placement != kPlacedAtEnd) continue;
    lastEndCount_ = m.count;
    if (!PassRuleAllows(m)) continue;
    // A jump back that fires on every arrival is taken once; later arrivals
    // play on, so a plain Dal Segno does not loop until the entry cap.
    bool back = m.kind == kRenvoiDaCapo || m.kind == kRenvoiDalSegno ||
                ((m.kind == kRenvoiGoToBar || m.kind == kRenvoiGoToStart) &&
                 (m.kind == kRenvoiGoToBar ? m.number : startBar_) <= m.bar);
    bool everyArrival = m.passRule == kPassAlways || m.passRule == kPassEveryNth;
    if (back && everyArrival && takenBack_[i]) continue;
    int t = TakeJump(i, &tookJump);
    lastReturnBar_ = t;
    if (tookJump && back && everyArrival) takenBack_[i] = 1;
    if (t >= 0) bar_ = t;
    if (tookJump && m.kind == kRenvoiDaCapo) afterDaCapo_ = true;
  }
  jumped_ = tookJump;

  stopNow_ = stop_;
  if (stop_) {
    if (!tookJump) ++bar_;
  } else if (!tookJump) {
    bool repeat = false;
    int rb = 0, rv = 0;
    bool insideEnding = false;
    bool plainRepeat = false;
    if (MarkAt(bar_, kRenvoiRepeatEnd) >= 0 && !afterDaCapo_) {
      if (currentEnding_ < 0) {
        // The endings that follow the repeat bar belong to the endings met
        // before it, also when the first ending closed before that bar.
        int next = MarkAt(bar_ + 1, kRenvoiEndingStart);
        if (current_ >= 0 && next >= 0 && SlotsAll(groups_[current_], marks[next], true))
          RegisterEnding(groups_[current_], marks[next], false);
        plainRepeat = true;
        if (PopReturn(&rb, &rv)) {
          lastReturnBar_ = rb;
        } else {
          rb = lastReturnBar_;
          rv = -1;
        }
        repeat = true;
      } else if (MarkAt(bar_, kRenvoiEndingEnd) >= 0 || MarkAt(bar_ + 1, kRenvoiEndingStart) >= 0) {
        int next = MarkAt(bar_ + 1, kRenvoiEndingStart);
        EndingGroup* g = current_ >= 0 ? &groups_[current_] : nullptr;
        if (g && next >= 0 && SlotsAll(*g, marks[next], true)) RegisterEnding(*g, marks[next], false);
        int flags = 0;
        for (uint8_t f : marks[currentEnding_].passFlags) flags += f ? 1 : 0;
        bool allDone = g != nullptr;
        if (g)
          for (const EndingSlot& s : g->slots)
            if (s.bar != -1 && !s.done) allDone = false;
        if (!(flags >= 2 && allDone) && !returns_.empty()) {
          ReturnPoint p = returns_.back();
          returns_.pop_back();
          returns_.push_back({p.bar, -2});
          returnPushed_ = true;
          currentEnding_ = -1;
          bar_ = p.bar;
          jumped_ = true;
          return bar_ < n_bars_;
        }
      } else if (!returns_.empty()) {
        // A repeat end inside an ending it does not close repeats only
        // with a return point of its own.
        ReturnPoint p = returns_.back();
        returns_.pop_back();
        rb = p.bar;
        rv = p.value;
        repeat = true;
        insideEnding = true;
      }
    }
    if (repeat) {
      bool jump = false;
      if (rv >= 0) {
        if (rv - 1 > 0) {
          returns_.push_back({static_cast<int16_t>(rb), static_cast<int16_t>(rv - 1)});
          jump = true;
        } else if (plainRepeat) {
          // Repeats used up: the section after this bar line starts here,
          // so a later backward repeat without a forward one returns to it.
          // A repeat still open around this one (the sweep's own start at
          // the bottom aside) keeps its return point.
          finishedRepeatBar_ = bar_;
          finishedPasses_ = std::max(lastEndCount_, 1) + 1;
          bool outerStart = false;
          for (size_t i = 1; i < returns_.size(); ++i) outerStart = outerStart || returns_[i].value != -2;
          if (!outerStart && bar_ + 1 < n_bars_ && MarkAt(bar_ + 1, kRenvoiRepeatStart) < 0)
            returns_.push_back({static_cast<int16_t>(bar_ + 1), -1});
        }
      } else if (rb >= 0) {
        returns_.push_back({static_cast<int16_t>(rb), static_cast<int16_t>(lastEndCount_)});
        jump = true;
      }
      if (jump) {
        if (!(rv < 0 && insideEnding)) MarkGroupsInRange(bar_, rb);
        bar_ = rb;
        returnPushed_ = true;
        jumped_ = true;
        return bar_ < n_bars_;
      }
    }
    if (MarkAt(bar_, kRenvoiEndingEnd) >= 0) currentEnding_ = -1;
    if (MarkAt(bar_, kRenvoiFinalBarLine) >= 0) {
      ++bar_;
      stop_ = stopNow_ = true;
    } else {
      ++bar_;
    }
  }
  if (bar_ >= n_bars_) {
    stop_ = true;
    return false;
  }
  return !stopNow_;
}

void Unrolling::Sweep() {
  stop_ = false;
  currentEnding_ = -1;
  armCoda_ = false;
  groups_.clear();
  current_ = -1;
  stopNow_ = false;
  finishedRepeatBar_ = -1;
  returns_.clear();
  returns_.push_back({0, -1});
  while (BarStep()) {
  }
}

bool Unrolling::EndSweep() {
  groups_.clear();
  current_ = -1;
  returns_.clear();
  jumped_ = false;
  RenvoiRecord* marks = Marks();
  int count = MarkCount();
  int armedAt[kRenvoiKindCount];
  std::fill(std::begin(armedAt), std::end(armedAt), -1);
  for (int e = n_ - 1; e >= segStart_; --e) {
    int b = Entries()[e].bar;
    for (int i = 0; i < count; ++i) {
      const RenvoiRecord& m = marks[i];
      if (m.bar != b || m.placement != kPlacedAtEnd || m.passRule != kPassWhenArmed) continue;
      if (m.kind == kRenvoiFine || (m.kind == kRenvoiToCoda && armCoda_)) continue;
      if (m.kind < 0 || m.kind >= kRenvoiKindCount) continue;
      if (armedAt[m.kind] == -1) armedAt[m.kind] = e;
    }
  }
  int k = -1;
  for (int kind = 0; kind < kRenvoiKindCount; ++kind)
    if (armedAt[kind] != -1 && (k < 0 || armedAt[kind] < armedAt[k])) k = kind;
  if (k >= 0) {
    int index = MarkAt(Entries()[armedAt[k]].bar, k);
    if (index >= 0) {
      bool tookJump = false;
      int t = TakeJump(index, &tookJump);
      if (tookJump) {
        bar_ = t;
        jumped_ = true;
        if (t < 0) {
          ReportJumpError(score_);
          error_ = true;
        }
        n_ = segStart_ = armedAt[k] + 1;
        if (error_) return false;
        if (n_ >= kLastSweepStart) return false;
        return true;
      }
    }
  }
  if (!armFine_) {
    for (int e = n_ - 1; e >= segStart_; --e) {
      if (MarkAt(Entries()[e].bar, kRenvoiFine) >= 0) {
        n_ = e + 1;
        break;
      }
    }
  }
  return false;
}

void Unrolling::Finish() {
  int n = std::max(n_, 0);
  Handle sequence = (*score_)->playedSequence;
  SetHandleSize(sequence, static_cast<Size>(n) * static_cast<Size>(sizeof(PlayedMesure)));
  (*score_)->playedCount = static_cast<int16_t>(n);
  FinishPlayedSequence(score_, sequence);
}

void Unrolling::Run() {
  n_bars_ = (*score_)->barsInUse;
  RenvoiRecord* marks = Marks();
  int count = MarkCount();
  for (int i = 0; i < count; ++i) marks[i].evalCounter = 0;
  takenBack_.assign(count, 0);
  if (!(*score_)->playedSequence) {
    (*score_)->playedSequence = NewHandleClear(0);
    if (!(*score_)->playedSequence) {
      ReportMemError();
      (*score_)->playedCount = 0;
      return;
    }
  }
  if (!SetHandleSizeChecked((*score_)->playedSequence,
                            static_cast<Size>(n_bars_) * static_cast<Size>(sizeof(PlayedMesure)))) {
    ReportMemError();
    DisposeHandleAndClear(&(*score_)->playedSequence);
    (*score_)->playedCount = 0;
    return;
  }
  std::memset(*(*score_)->playedSequence, 0, static_cast<size_t>(n_bars_) * sizeof(PlayedMesure));
  played_ = n_bars_;
  (*score_)->playedCount = static_cast<int16_t>(n_bars_);
  int first = FindRenvoi(score_, -1, kRenvoiStartBarLine, -1);
  startBar_ = first >= 0 ? marks[first].bar : 0;
  bar_ = startBar_;
  for (int sweep = 0;; ++sweep) {
    Sweep();
    if (!EndSweep() || sweep >= kMaxSweeps || bar_ < 0) break;
  }
  Finish();
}

}  // namespace

void UnrollRepeats(Partition score) {
  if (!score) return;
  ClearTempoMaps(score);
  if ((*score)->playedOrderGiven) {
    PlayedMesure* entries = PlayedMesures(score);
    int64_t sum = 0;
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) {
      entries[i].scoreStart = GetMesureStartTime(score, entries[i].bar);
      entries[i].playedStart = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
      sum += GetMesureLength(score, entries[i].bar);
    }
    return;
  }
  if (!(*score)->jumpMarks) {
    DisposeHandleAndClear(&(*score)->playedSequence);
    (*score)->playedCount = 0;
    return;
  }
  Unrolling(score).Run();
}

