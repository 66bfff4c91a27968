// Grace notes: queued by the note reader, they become grace marks of the
// note they ornament (before it, or after the note a slur comes from) once
// every part is read, with the time they steal from their neighbours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/note_pass.h"

namespace {

// Turns the queued grace notes into marks on the note they ornament. AttachGraceNotes walks the
// queue in order and gathers neighbouring graces of one staff and tick into a group; a slur entry
// met on the way names the main note and tells whether the group follows it. CloseGroup then looks
// up the main note, adds a mark per grace while slots are free, and stores in that note's effect
// record how much time the group takes. The lookup needs the staff's objects to be in place
// already.
struct GraceGroup {
  Portee staff = nullptr;
  int32_t tick = 0;
  std::vector<PendingLink> graces;
  const PendingLink* slur = nullptr;
  bool after = false;
};

// Rounds halves upward (2.5 gives 3, -2.5 gives -2) and holds the result in range before the cast,
// which would be undefined outside it.
int32_t Near(double x) { return static_cast<int32_t>(std::clamp(std::floor(x + 0.5), -2147483648.0, 2147483647.0)); }

// The code counts halvings from the eighth, so CloseGroup can use it as a shift; a missing or
// unlisted type counts as an eighth.
int GraceTypeCode(const MusicXMLNode* note) {
  const MusicXMLNode* type = FindXMLChild(note, "type", 0);
  const char* text = type ? type->text : nullptr;
  if (!text) return 0;
  static const char* const kNames[] = {"eighth", "16th", "32nd", "64th", "128th"};
  for (int k = 0; k < 5; ++k)
    if (std::strcmp(text, kNames[k]) == 0) return k;
  return 0;
}

bool IsYes(const MusicXMLNode* element, const char* name) {
  const char* v = element ? GetXMLAttr(element, name) : nullptr;
  return v && std::strcmp(v, "yes") == 0;
}

uint8_t GraceAccidental(const MusicXMLNode* note) {
  const MusicXMLNode* accidental = FindXMLChild(note, "accidental", 0);
  // 2 stands for a note without an accidental; the flag bits below are added only to a real one
  // and may both be set.
  if (!accidental) return 2;
  uint8_t code = AccidentalCode(accidental->text);
  if (IsYes(accidental, "editorial") || IsYes(accidental, "parentheses")) code |= 0x10;
  if (IsYes(accidental, "cautionary")) code |= 0x08;
  return code;
}

// A steal-time percentage; anything unreadable or out of 0..100 is held there.
int32_t StealPercent(const MusicXMLNode* grace, const char* name) {
  const int32_t v = grace ? GetXMLAttrInt(grace, name) : kXMLMissingInt;
  // Absent and an explicit 0 come out the same, so CloseGroup uses its default share for both.
  if (v == kXMLMissingInt) return 0;
  return std::clamp(v, 0, 100);
}

int FreeMarkSlot(Portee staff, int object) {
  const ParamEffet* r = GetObjetParamEffet(staff, object);
  // Without an effect record no slot is taken yet, so the first one is free; -1 below means all
  // are used.
  if (!r) return 0;
  for (int k = 0; k < kObjetMarkSlots; ++k)
    if (!r->marks[k].used) return k;
  return -1;
}

void CloseGroup(GraceGroup* group) {
  Portee staff = group->staff;
  if (!staff || group->graces.empty()) return;
  // The slur's own tick and pitch pick out one note, which matters when several objects share a
  // tick.
  const int main = group->slur ? FindObjetAtTimePitch(staff, group->slur->tick, group->slur->object.pitch)
                               : FindObjetAtTimePitch(staff, group->tick, -2);
  if (main < 0 || main >= (*staff)->objectCount) return;
  const int count = (*staff)->objectCount;
  int64_t stolen = 0, nominal = 0;
  bool slash = false, stemDown = false;
  int previousMark = -1;
  for (const PendingLink& g : group->graces) {
    const MusicXMLNode* note = g.element;
    const int type = GraceTypeCode(note);
    const int slot = FreeMarkSlot(staff, main);
    const int offset = g.object.pitch - Objets(staff)[main].pitch;
    // The mark is read back through the slot found just before, so AddObjetMark has to fill the
    // first free one.
    if (slot >= 0 && AddObjetMark(staff, main, group->after ? 1 : 0, offset, GraceAccidental(note))) {
      ObjetMark& mark = GetObjetParamEffet(staff, main)->marks[slot];
      mark.durationShift = static_cast<uint8_t>(type);
      const float dynamics = GetXMLAttrFloat(note, "dynamics");
      // The attribute is a percentage of velocity 90: 100 gives 90, 50 gives 45, and 150 would
      // give 135 and is held at 127.
      if (dynamics < 1e20f) mark.velocity = static_cast<uint8_t>(std::clamp(Near(dynamics * 90.0 * 0.01), 0, 127));
      // A `chord` child joins this note to the one before it, so the flag goes on the previous
      // mark.
      if (FindXMLChild(note, "chord", 0) && previousMark >= 0)
        GetObjetParamEffet(staff, main)->marks[previousMark].chordWithNext = 1;
      previousMark = slot;
    }
    const MusicXMLNode* grace = FindXMLChild(note, "grace", 0);
    const int32_t t = StealPercent(grace, "steal-time-previous");
    const int32_t u = StealPercent(grace, "steal-time-following");
    const int64_t mainLength = Objets(staff)[main].duration;
    if (t == 0 && u == 0) {
      // With no steal time given, each grace takes a sixteenth of a quarter.
      stolen += MulDivRound(kTicksPerQuarter, 16, 256);
    } else if (!group->after) {
      // Graces before the note take from the object before it and from the note itself; with no
      // earlier object a single tick stands in.
      stolen += main == 0 ? 1 : Near(Objets(staff)[main - 1].duration * t * 0.01);
      stolen += Near(mainLength * u * 0.01);
    } else {
      stolen += Near(mainLength * t * 0.01);
      stolen += main + 1 >= count ? 1 : Near(Objets(staff)[main + 1].duration * u * 0.01);
    }
    // Time is summed even for a grace that found no free slot.
    nominal += kTicksPerQuarter >> type;
    slash |= IsYes(grace, "slash");
    const MusicXMLNode* stem = FindXMLChild(note, "stem", 0);
    stemDown |= stem && stem->text && std::strcmp(stem->text, "down") == 0;
  }
  ParamEffet* r = GetObjetParamEffet(staff, main);
  if (!r) return;
  // The share is in 512ths of the nominal length: one eighth with the default steal gives 1/16 *
  // 512 = 32, one 16th gives 64.
  if (nominal != 0)
    r->graceShare = static_cast<int16_t>(std::clamp<double>(std::floor(stolen * 512.0 / nominal + 0.5), 0, 32767));
  r->graceCurve = group->slur ? 1 : 0;
  r->graceSlash = slash ? 1 : 0;
  r->graceStemDown = stemDown ? 1 : 0;
  r->unnamedBytes[0] = 32;
}

}  // namespace

void AttachGraceNotes() {
  GraceGroup group;
  for (int32_t i = 0; i < CountPendingLinks(kPendingGraces); ++i) {
    const PendingLink& r = *PendingLinkAt(kPendingGraces, i);
    if (r.state == kLinkSlurFromGrace || r.state == kLinkSlurToGrace) {
      if (r.element) {
        // Points into the queue, unlike the graces, which are copied, so the entry must stay valid
        // until CloseGroup has read it.
        group.slur = &r;
        group.after = r.state == kLinkSlurToGrace;
      }
      continue;
    }
    if (r.state != kLinkGrace) continue;
    if (!group.graces.empty() && (r.tick != group.tick || r.staff != group.staff)) {
      CloseGroup(&group);
      // A fresh group also drops the slur and the side, which would otherwise pass to the next
      // main note.
      group = GraceGroup();
    }
    group.staff = r.staff;
    group.tick = r.tick;
    group.graces.push_back(r);
  }
  // No later entry closes the last group; with an empty queue the staff is null and nothing
  // happens.
  CloseGroup(&group);
}
