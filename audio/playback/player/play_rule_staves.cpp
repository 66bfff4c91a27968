/*
 * Gives the notes of a staff with play rules to hidden staves that stand for it on other
 * instruments. PrepareStaffChannels runs the voice split first, then SplitStaffByPlayRules on the
 * staves that have rules and objects. There a note travels as two working copies, object and
 * effect, which ApplyPlayRule changes rule by rule and InsertPlayedCopy writes into a rule's staff
 * or the standard one. The source keeps its notes: it falls silent through MarkSilentStaves, which
 * reads the owner and linkIndex set on the copies here, so both fields must be right before it
 * runs.
 */
#include "audio/playback/player/play_rule_staves.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <vector>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/chord_naming.h"
#include "audio/playback/player/play_state.h"
#include "engine/layout/objet_display.h"
#include "engine/model/accompaniment.h"
#include "engine/model/bar_repeats.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/param_curves.h"
#include "engine/model/play_rules.h"
#include "engine/model/playback_services.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/ties_and_slurs.h"
#include "toolbox/core/log.h"

namespace {

constexpr int32_t kLinkKeyStep = 65536;
constexpr int16_t kTrebleClef = 1;
constexpr int kFirstWeightedSymbol = 77;
constexpr int kLastWeightedSymbol = 82;

bool IsDeleted(const PorteeSoundRecord& r) { return r.flag == 0; }
bool HasOwnChannel(const PorteeSoundRecord& r) { return r.byte11 != 0; }
bool ReplacesSymbol(const PorteeSoundRecord& r) { return r.byte18 != 0 && r.symbolKind != 0; }

// The buffer is larger than the result so that two long names can be joined first; the zero at
// index 255 then cuts the joined name to 255 characters.
void SetCutName(Portee staff, const char* format, const char* a, const char* b) {
  char name[600];
  std::snprintf(name, sizeof name, format, a, b);
  name[255] = 0;
  SetPorteeName(staff, name);
}

// A hidden staff of the source's kind standing for it on another channel.
Portee AddRuleStaff(Partition score, Portee source, int32_t kind) {
  // Adding a hidden staff must not alter the score's pending value, so it is put back at once,
  // even when AddPortee fails.
  const uint16_t pending = (*score)->pending;
  Portee staff = AddPortee(score, kind, kTrebleClef);
  (*score)->pending = pending;
  if (!staff) return nullptr;
  PorteeRecord& p = **staff;
  p.kind = kPorteeNormal;
  p.shown = 0;
  p.owner = kOwnerPlayRuleCopy;
  // MarkSilentStaves finds the staff to silence through this link. It also silences an owner 6
  // staff that has the same link as a rule copy, so the link comes from FollowPorteeLink and not
  // from the source's own index.
  p.linkIndex = static_cast<int16_t>(FollowPorteeLink(score, source));
  p.flag = (*source)->flag;
  p.auxiliary = 1;
  // Each dynamics record that applies to every staff already sounds there.
  if ((*source)->dynamics && ((*staff)->dynamics = CopyHandle((*source)->dynamics))) {
    (*staff)->dynamicsCount = (*source)->dynamicsCount;
    for (int i = 0; i < (*staff)->dynamicsCount; ++i) {
      DynamicRecord& d = Dynamics(staff)[i];
      d.enabled = !d.allStaves;
    }
  }
  // The count is set only once the copied curves are in place, so a failed copy never leaves a
  // count without curves.
  if (PorteeParamCurveCount(source) > 0) {
    PorteeHeader* h = GetPorteeHeader(staff);
    if (h && (h->curves = CopyPorteeParamCurves(source))) h->curveCount = static_cast<int16_t>(PorteeParamCurveCount(source));
  }
  return staff;
}

// A routed copy shares the bus of the staff it is linked to, so linkIndex must already be set when
// this is called. Otherwise sharedStaff is -1 and the copy stands alone.
void RouteThroughSource(Portee staff, bool route) {
  (*staff)->sharesBus = route ? 1 : 0;
  (*staff)->sharedStaff = route ? (*staff)->linkIndex : -1;
}

// Removes the rule's articulation from the copy and undoes what it did to
// the note.
void ReplaceSymbol(const PorteeSoundRecord& rule, ParamEffet* effect, PorteeObjet* object) {
  // The number of steps is fixed before the first deletion, and i advances only past a symbol that
  // stays. With three symbols of which the second matches, i goes 0, 1, 1: the third has moved
  // down into the freed place and is still looked at.
  const int steps = CountObjetSymbols(effect->symbols);
  for (int i = 0, k = 0; k < steps; ++k) {
    const ObjetSymbol* s = ObjetSymbolAt(effect, i);
    if (s && s->kind == rule.symbolKind) {
      DeleteObjetSymbolAt(nullptr, effect->symbols, i);
      ResetObjetSymbolPlay(object, 0, 1, rule.symbolKind);
    } else {
      ++i;
    }
  }
  RecountParamEffet(effect);
}

// Maps linearly from the rule's input range to its output range. With input 40 to 80 and output 60
// to 120, velocity 50 gives 60 + 10 * 60 / 40 = 75. An input range of one value would divide by
// zero, so it gives the middle of the output range instead. The result is held within 0 to 127.
int MappedVelocity(const PorteeSoundRecord& r, int velocity) {
  const int inLow = r.velocityMinimum, inHigh = r.velocityMaximum;
  const int outLow = r.word14, outHigh = r.secondMaximum;
  const long v = inLow == inHigh ? (outLow + outHigh) / 2
                                 : outLow + static_cast<long>(velocity - inLow) * (outHigh - outLow) / (inHigh - inLow);
  return static_cast<int>(std::clamp(v, 0L, 127L));
}

// Only active symbols count. ApplyPlayRule asks before and after it adds the rule's symbols, to
// learn whether the rule brought the first one of these kinds.
bool HasWeightedSymbol(const ParamEffet* effect) {
  for (int i = 0; i < CountObjetSymbols(effect->symbols); ++i) {
    const ObjetSymbol* s = ObjetSymbolAt(effect, i);
    if (s && s->kind >= kFirstWeightedSymbol && s->kind <= kLastWeightedSymbol && s->active) return true;
  }
  return false;
}

// Both arrays must have the same length N, so a mismatch between two records' fields fails to
// compile.
template <typename T, size_t N>
void CopyValues(const T (&from)[N], T (&to)[N]) {
  std::copy(std::begin(from), std::end(from), std::begin(to));
}

// Every play-setting group the rule switches on replaces the note's.
void CopyEffectGroups(const ParamEffet& r, ParamEffet* e) {
  // A group that is off in the rule leaves the note's own values alone: a rule can add or replace
  // a group here but not switch one off.
  if (r.bendOn) {
    e->bendOn = r.bendOn;
    CopyValues(r.bend, e->bend);
  }
  if (r.modulationAOn) {
    e->modulationAOn = r.modulationAOn;
    CopyValues(r.modulationA, e->modulationA);
  }
  if (r.modulationBOn) {
    e->modulationBOn = r.modulationBOn;
    CopyValues(r.modulationB, e->modulationB);
  }
  if (r.trillOn) {
    e->trillOn = r.trillOn;
    e->trillKind = r.trillKind;
    e->trillOption = r.trillOption;
    e->trillNoteValue = r.trillNoteValue;
    e->trillValue = r.trillValue;
    e->trillLength = r.trillLength;
    e->trillNeighbour = r.trillNeighbour;
  }
  if (r.ornamentOn) {
    e->ornamentOn = r.ornamentOn;
    e->ornamentKind = r.ornamentKind;
    e->ornamentNoteValue = r.ornamentNoteValue;
    CopyValues(r.ornamentOffsets, e->ornamentOffsets);
  }
  if (r.tremoloOn) {
    e->tremoloOn = r.tremoloOn;
    e->tremoloNoteValue = r.tremoloNoteValue;
  }
  if (r.legatoTechniqueOn) e->legatoTechniqueOn = r.legatoTechniqueOn;
  if (r.accentCombinationOn) e->accentCombinationOn = r.accentCombinationOn;
  if (r.timingMarkOn) {
    e->timingMarkOn = r.timingMarkOn;
    e->firstTiming = r.firstTiming;
    e->secondTiming = r.secondTiming;
    e->unnamed2 = r.unnamed2;
  }
}

bool HasMarks(const ParamEffet& r) {
  return std::any_of(std::begin(r.marks), std::end(r.marks), [](const ObjetMark& m) { return m.used != 0; });
}

// Links made unique in the target staff.
void RenumberLinks(ParamEffet* record, int16_t target) {
  // Moves the link keys into a range of their own per target staff: key 5 in staff 3 becomes 3 *
  // 65536 + 5 = 196613. Copies of one note in several staves thus stop sharing a key. Key 0 means
  // no link and stays 0.
  for (int32_t* key : {&record->slur.startKey, &record->slur.endKey, &record->tie.startKey, &record->tie.endKey})
    if (*key != 0) *key += kLinkKeyStep * target;
}

}  // namespace

// Velocity is mapped from the source note, not from the working copy, so a later rule in a chain
// does not map the result of an earlier one. The other settings are written over whatever the
// earlier rules left.
bool ApplyPlayRule(const PorteeSoundRecord* rule, ParamEffet* effect, const PorteeObjet* source, PorteeObjet* object) {
  if (rule->flags & kRuleVelocityMap)
    object->velocity = static_cast<uint8_t>(MappedVelocity(*rule, source->velocity));
  else if (rule->object.velocity != kNoFixedVelocity)
    object->velocity = rule->object.velocity;
  // The display byte and the link go together: a rule that has only one of them changes neither.
  const uint8_t display = rule->object.display[objet_display::kDisplayByte];
  if (display != 0 && rule->object.link > 0) {
    object->display[objet_display::kDisplayByte] = display;
    object->link = rule->object.link;
  }
  if (rule->object.playedLength != kNoPlayedLength) object->playedLength = rule->object.playedLength;
  if (rule->object.startOffset != kNoStartOffset) object->startOffset = rule->object.startOffset;
  const ParamEffet& r = rule->effect;
  // The object may have changed by now, but false tells the caller that the effect did not, so a
  // plain note needs no effect record for this rule.
  if (r.owner == kNoEffectChanges) return false;
  CopyEffectGroups(r, effect);
  // Taken before the rule's symbols are added. If the note already had an active weighted symbol,
  // its own alteration stays; the rule's is used only when the rule brings the first one.
  const bool weighted = HasWeightedSymbol(effect);
  for (int i = 0; i < CountObjetSymbols(r.symbols); ++i) {
    const ObjetSymbol* s = ObjetSymbolAt(&r, i);
    const int slot = s ? NewObjetSymbolSlot(effect) : -1;
    // When no further slot can be had, the rule's remaining symbols are dropped and the note keeps
    // those added so far.
    if (slot < 0) break;
    *ObjetSymbolAt(effect, slot) = *s;
  }
  if (!weighted && HasWeightedSymbol(effect)) effect->alteration = r.alteration;
  if (HasMarks(r)) {
    effect->graceShare = r.graceShare;
    CopyValues(r.unnamedBytes, effect->unnamedBytes);
    effect->graceCurve = r.graceCurve;
    effect->graceSlash = r.graceSlash;
    effect->graceStemDown = r.graceStemDown;
    for (const ObjetMark& mark : r.marks) {
      if (!mark.used) continue;
      // The note's own marks stay, and the rule's fill the free places in order. Once the array is
      // full the rest are dropped.
      ObjetMark* free = std::find_if(std::begin(effect->marks), std::end(effect->marks),
                                     [](const ObjetMark& m) { return !m.used; });
      if (free == std::end(effect->marks)) break;
      *free = mark;
    }
  }
  return true;
}

void RemapLinkedStaff(const ParamEffet* record, int from, int to, ParamEffet* out) {
  *out = *record;
  struct End {
    int32_t* key;
    int16_t* partner;
  } ends[] = {{&out->slur.startKey, &out->slur.startPartner},
              {&out->slur.endKey, &out->slur.endPartner},
              {&out->tie.startKey, &out->tie.startPartner},
              {&out->tie.endKey, &out->tie.endPartner}};
  // With from 2 and to 7, a tie whose partner is staff 2 now points to 7, while a slur to staff 4
  // gets key 0 and partner -1. RenumberLinks skips a key of 0, so a cleared link stays cleared.
  for (End& e : ends) {
    if (*e.partner == from) {
      *e.partner = static_cast<int16_t>(to);
    } else {
      *e.key = 0;
      *e.partner = -1;
    }
  }
}

bool InsertPlayedCopy(const PorteeObjet* object, const ParamEffet* effect, Portee target, int16_t sourceIndex,
                      int32_t time) {
  // There is nothing to insert for a negative pitch, and that counts as success, so the caller
  // does not stop.
  if (object->pitch < 0) return true;
  PorteeObjet o = *object;
  // The index belongs to the source staff's effect records and would point at an unrelated one in
  // the target; a new index is set below if the note has an effect.
  o.paramIndex = -1;
  o.startCache = -1;
  if (effect) {
    const int index = NewPorteeParamEffet(target);
    if (index < 0) return false;
    ParamEffet remapped;
    RemapLinkedStaff(effect, sourceIndex, (*target)->index, &remapped);
    RenumberLinks(&remapped, (*target)->index);
    SetParamEffet(target, index, &remapped);
    o.paramIndex = static_cast<int16_t>(index);
  }
  if ((*target)->kind == kPorteeGrid) {
    (*target)->lyricsChanged[0] = 1;
    // startOffset counts 256ths of a quarter note, so 128 is half a quarter; here it is turned
    // into ticks.
    const int32_t offset = static_cast<int32_t>(std::lround(o.startOffset * static_cast<double>(kTicksPerQuarter) / 256));
    const int32_t wanted = time + offset;
    const int at = InsertObjet(target, &o, wanted);
    if (at < 0 || (at & 0x8000)) return false;
    const int32_t inserted = GetObjetTime(target, at);
    Objets(target)[at].startOffset =
        static_cast<int16_t>(std::clamp(std::lround((time - inserted) * 256.0 / kTicksPerQuarter), -32768L, 32767L));
    return true;
  }
  return InsertObjetAtTime(target, &o, time) >= 0;
}

bool SplitStaffByPlayRules(Partition score, Portee source) {
  const int ruleCount = PorteeSoundRecordCount(source);
  // The standard staff is made before the rules are looked at, so a note that no rule takes always
  // has a place to go.
  Portee standard = AddRuleStaff(score, source, (*source)->kind);
  if (!standard) {
    ReportAlert("No more mem");
    return false;
  }
  (*standard)->ruleIndex = kStandardInstrumentRule;
  (*standard)->instrument = (*source)->instrument;
  RouteThroughSource(standard, true);
  char sourceName[256];
  GetPorteeName(source, sourceName);
  SetCutName(standard, "%s-%s", sourceName, "StdInstr");

  // The staff each rule plays on; rules past the first 64 make none.
  const int rules = std::min(ruleCount, kMaxRuleStaves);
  if (ruleCount > rules)
    LogPrintf(2, "Playback: staff %d has %d play rules; those after the first %d are ignored", (*source)->index,
              ruleCount, kMaxRuleStaves);
  std::vector<Portee> ruleStaves(static_cast<size_t>(rules), nullptr);
  for (int i = 0; i < rules; ++i) {
    // Copied out, so that no reference into the source's rule records is held while a staff is
    // being added.
    const PorteeSoundRecord rule = PorteeSoundRecords(source)[i];
    // A rule passed over here keeps a null entry. It can still match notes below and change them,
    // but they then sound on another rule's staff or the standard one.
    if (IsDeleted(rule) || rule.instrument < 0 || !IsPlayRuleUsed(source, i)) continue;
    Portee staff = AddRuleStaff(score, source, kPorteeNormal);
    if (!staff) {
      ReportAlert("No more mem");
      return false;
    }
    if ((*source)->effets && ((*staff)->effets = CopyHandle((*source)->effets))) (*staff)->effetCount = (*source)->effetCount;
    (*staff)->ruleIndex = static_cast<int16_t>(i);
    (*staff)->instrument = rule.instrument;
    RouteThroughSource(staff, !HasOwnChannel(rule));
    SetCutName(staff, "%s-%s", sourceName, rule.name);
    ruleStaves[static_cast<size_t>(i)] = staff;
  }

  const int16_t sourceIndex = (*source)->index;
  bool ok = true;
  for (int i = 0; i < (*source)->objectCount && ok; ++i) {
    const PorteeObjet original = Objets(source)[i];
    // Only objects with a pitch of 0 or more are copied; the others stay in the source alone.
    if (original.pitch < 0) continue;
    const int32_t time = GetObjetTime(source, i);
    PorteeObjet object = original;
    object.paramIndex = -1;
    ParamEffet effect;
    const bool hadEffect = original.paramIndex >= 0 && GetParamEffet(source, original.paramIndex, &effect);
    // The rules need a record to write into even if the note has none. It is stored only if the
    // note had an effect or a rule changed it.
    if (!hadEffect) InitParamEffet(standard, &effect);
    bool changed = false;
    // True while the note still has to go to the standard staff. If a first rule without an
    // instrument sets velocity 90 and goes on to a second with a staff, the copy with 90 lands on
    // that staff and due becomes false. If no rule with a staff matches, it stays true.
    bool due = true;
    for (int found = FindPlayRuleForObjet(source, 0, i, time); found >= 0 && found < rules && ok;) {
      const PorteeSoundRecord& rule = PorteeSoundRecords(source)[found];
      // The old articulation goes before the rule's settings are applied; the other way round, a
      // symbol of the same kind brought by the rule would be removed too.
      if (ReplacesSymbol(rule) && CountObjetSymbols(effect.symbols) > 0) {
        ReplaceSymbol(rule, &effect, &object);
        changed = true;
      }
      // The call stands left of the || so that it runs even when changed is already true.
      changed = ApplyPlayRule(&rule, &effect, &original, &object) || changed;
      Portee staff = ruleStaves[static_cast<size_t>(found)];
      if (staff) {
        ok = InsertPlayedCopy(&object, hadEffect || changed ? &effect : nullptr, staff, sourceIndex, time);
        due = false;
      } else if (rule.instrument >= 0) {
        due = true;
      }
      // The search resumes after the rule just used, so a note meets a rule at most once and the
      // loop ends.
      const bool more = rule.continueMatching && found + 1 < rules;
      found = more ? FindPlayRuleForObjet(source, found + 1, i, time) : -1;
    }
    if (ok && due) ok = InsertPlayedCopy(&object, hadEffect || changed ? &effect : nullptr, standard, sourceIndex, time);
    // Reached after a failed insertion as well, because ok is tested only by the loops, so the
    // symbols of the working copy are released either way.
    FreeParamEffetSymbols(&effect);
  }
  // Done last, when the rule staves hold their notes and the chords in them are complete.
  for (Portee staff : ruleStaves)
    if (staff) ApplyChordSpreads(staff);
  return ok;
}

bool PrepareStaffChannels(Partition score) {
  if (!score) return false;
  if (!SplitStaffVoices(score)) return false;
  const bool voice = gPlaybackServices.VoicePreference();
  // Counted after the voice split, so voice copies are visited, and before any rule split, so the
  // staves appended by this loop are not split again.
  const int staves = (*score)->porteeCount;
  for (int i = 0; i < staves; ++i) {
    Portee staff = (*score)->portees[i];
    if (PorteeSoundRecordCount(staff) == 0 || (*staff)->objectCount == 0) continue;
    if ((*staff)->playbackCopy || (voice && (*staff)->singing)) continue;
    if (!SplitStaffByPlayRules(score, staff)) break;
  }
  UpdateLiaisons(score);
  MarkSilentStaves(score);
  return true;
}

void ResetGridPartStaves(Partition score) {
  // Links to generated staves are cleared before the staves go, so that none keeps the index of a
  // deleted staff. A link to a staff with owner 0 is kept.
  for (int k = 0; k < StylePorteeLinkCount(score); ++k) {
    int16_t& staff = StylePorteeLinksOf(score)[k].generatedStaff;
    Portee generated = GetPortee(score, staff);
    if (generated && (*generated)->owner != 0) staff = -1;
  }
  DeletePorteesOfOwner(score, 2);
}

void RenumberLinkedStaves(Partition score, int from, int to) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    PorteeRecord& p = **(*score)->portees[i];
    if (p.owner != 4 && p.owner != 5 && p.owner != 6) continue;
    const int link = p.linkIndex;
    if (link == from) {
      p.linkIndex = static_cast<int16_t>(to);
      continue;
    }
    // Works as a removal followed by an insertion. For a move from 1 to 3, link 2 becomes 1 and
    // link 3 becomes 2, while 4 drops to 3 and is pushed back to 4. Link 0 does not change.
    const int d = link > from ? link - 1 : link;
    p.linkIndex = static_cast<int16_t>(d >= to ? d + 1 : d);
  }
}

void SortStaffEffets(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    const int n = (*staff)->effetCount;
    if (n < 2 || !(*staff)->effets) continue;
    auto* records = reinterpret_cast<EffetRecord*>(*(*staff)->effets);
    // The sort is stable, so records with the same start keep their stored order.
    std::stable_sort(records, records + n, [](const EffetRecord& a, const EffetRecord& b) { return a.start < b.start; });
  }
  if (score == GetPlayingScore() && gDigitalOutput.initialised) AllocateMixBuses(score, LiveOutputConfig());
}

bool IsInstrumentUsedForPlay(Partition score, int index) {
  for (int i = 0; score && i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    for (int k = 0; k < PorteeSoundRecordCount(staff); ++k) {
      const PorteeSoundRecord& rule = PorteeSoundRecords(staff)[k];
      // A rule counts as soon as it is not deleted and names the instrument, whether or not a note
      // matches it. A null score gives false.
      if (!IsDeleted(rule) && rule.instrument == index) return true;
    }
    const ChordLineSettings chords = GetChordLineSettings(staff);
    if ((*staff)->lyricLines2 && chords.playback && chords.instrument == index) return true;
  }
  return false;
}
