// A MusicXML `direction`: the jumps of its `sound`, then each of its
// direction types in order (dynamics, hairpins, pedals, rehearsal marks,
// octave lines, words, segno and coda signs), then the tempo mark its
// metronome or its `sound` gives, with the words around it.
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/model/dynamics_records.h"
#include "engine/model/jump_marks.h"
#include "engine/model/level_ramps.h"
#include "engine/model/rehearsal_marks.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "formats/import/musicxml/note_pass.h"
#include "formats/import/musicxml/page_pictures.h"
#include "toolbox/core/text_utilities.h"

namespace {

// The span given to marks that stand at one point, such as a dynamic or a pedal sign. It is half
// of the 40320 ticks that ReadPosition counts for a quarter note.
constexpr int32_t kSingleMarkLength = 20160;
constexpr int kSegnoTemplate = 11;
constexpr int kCodaTemplate = 12;
constexpr int32_t kAlCoda = 1;
constexpr int32_t kAlFine = 2;
constexpr int kDynamicsTextSize = 256;  // joined names: at most 255 characters

// The jumps of a `sound`, in the order they are added. rule: the jump rule
// the mark takes, -1 to keep the template's.
struct SoundJump {
  const char* attribute;
  int templateIndex;
  const char* labelKind;
  int32_t rule;
};
// The order matters: the last mark added becomes the one that the direction's words and signs then
// label. A sound with both segno and dacapo makes two marks, and the words go to the da capo.
constexpr SoundJump kSoundJumps[] = {
    {"segno", kSegnoTemplate, "SEGN", -1}, {"coda", kCodaTemplate, "CODA", -1}, {"dalsegno", 16, "SEGN", kAlFine},
    {"tocoda", 14, "CODA", -1},            {"dacapo", 15, "CAPO", -1},          {"fine", 13, "FINE", -1},
};

// A dynamic's written name with the record kind and the level it stands for.
struct DynamicText {
  const char* text;
  int32_t kind;
  int16_t level;
};
// From ppp to fff the levels rise from 20 to 200, while the accents and the longer names all hold
// 100.
constexpr DynamicText kDynamicTexts[] = {
    {"ppp", 3, 20},     {"pp", 4, 40},     {"p", 5, 60},       {"mp", 6, 80},     {"mf", 7, 100},
    {"f", 8, 120},      {"ff", 9, 160},    {"fff", 10, 200},   {"sf", 11, 100},   {"fz", 12, 100},
    {"fp", 13, 100},    {"fpp", 14, 100},  {"sfz", 15, 100},   {"sffz", 16, 100}, {"sfpp", 17, 100},
    {"sfp", 25, 100},   {"pppppp", 26, 100}, {"ppppp", 27, 100}, {"pppp", 28, 100}, {"ffffff", 29, 100},
    {"fffff", 30, 100}, {"ffff", 31, 100}, {"rf", 32, 100},    {"rfz", 33, 100},
};

bool Named(const MusicXMLNode* e, const char* name) { return e && e->name && std::strcmp(e->name, name) == 0; }

// Takes 64 bits so that a wider value can be limited before it is cut down, rather than wrap
// round.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// A child's decimal number less one (a 1-based number as an index); 0 when
// absent or unreadable.
int32_t ChildIndex(const MusicXMLNode* element, const char* name) {
  const int32_t v = GetXMLTextInt(FindXMLChild(element, name, 0));
  return v == kXMLMissingInt || v < 1 ? 0 : v - 1;
}

// The staff of the direction's part, staff and voice; none without that
// route.
Portee DirectionStaff(int32_t part, const MusicXMLNode* direction) {
  // Staff and voice count from 1 in the file, so staff 2 gives index 1, and a missing number means
  // the first.
  const int32_t staff = ChildIndex(direction, "staff");
  const int32_t voice = ChildIndex(direction, "voice");
  return ExactRouteStaff(part, staff, voice);
}

// An element's own placement, else its direction's.
int32_t PlacementOf(const MusicXMLNode* element) {
  const int32_t own = ReadPlacement(element);
  // The climb to the grandparent is made only below a direction-type, whose parent is the
  // direction.
  if (own != -1 || !element || !Named(element->parent, "direction-type")) return own;
  return ReadPlacement(element->parent->parent);
}

// A new record of the staff with its position; the caller sets the rest.
DynamicRecord* NewPlacedDynamic(Portee staff, int32_t kind, float tick) {
  // The null result means no record could be added; each caller then gives up its mark.
  const int i = NewDynamic(staff);
  if (i < 0) return nullptr;
  DynamicRecord* r = &Dynamics(staff)[i];
  r->kind = kind;
  // The ramp shape and the value a native file cannot store as 0; the
  // callers set the levels they read.
  InitDynamicDefaults(r);
  r->start = TruncatedPosition(tick);
  r->passMask = kAllPasses;
  return r;
}

// Both ends keep the direction's shift.
void SetOffsets(DynamicRecord* r, float start, float end) {
  r->startXOffset = Clamp16(TruncatedPosition(start));
  r->endXOffset = Clamp16(TruncatedPosition(end));
}

// Lets the readers turn an index that is out of range into -1, which ReadPosition takes as no
// note.
bool ValidObjet(Portee staff, int objet) { return staff && objet >= 0 && objet < (*staff)->objectCount; }

// The current score's jump mark of that template at the tick; -1 when the
// table cannot grow. A jump written at a bar's start stands on the bar line
// before it, a sign written late in a bar at the next bar's start.
int AddJumpMark(Partition score, int templateIndex, int32_t tick) {
  return AddRenvoiAtTime(score, templateIndex, tick, true);
}

// What the steps of one direction share. The lastMark field links them: ReadSoundJumps sets it,
// ReadSignMark reuses or sets it, and LabelJumpMark writes into the mark it names.
struct DirectionContext {
  MusicDocument* document;
  Partition score;
  Portee staff;
  int32_t tick;
  int32_t divisions;
  int32_t placement;
  int lastMark = -1;  // the last jump mark this direction made
};

// Adds a mark for each jump attribute present, whatever its value, and leaves the last one in
// lastMark.
void ReadSoundJumps(DirectionContext* c, const MusicXMLNode* sound) {
  const int32_t timeOnly = GetXMLAttrInt(sound, "time-only");
  for (const SoundJump& jump : kSoundJumps) {
    const char* value = GetXMLAttr(sound, jump.attribute);
    if (!value) continue;
    const int32_t label = JumpLabelIndex(jump.labelKind, value);
    const int m = AddJumpMark(c->score, jump.templateIndex, c->tick);
    // A mark that could not be added is passed over, and the remaining attributes are still tried.
    if (m < 0) continue;
    RenvoiRecord& mark = Renvois(c->score)[m];
    mark.number = Clamp16(label);
    // The segno starts without text. ReadSignMark fills it in when the direction also shows a
    // segno sign.
    if (jump.templateIndex == kSegnoTemplate) mark.text[0] = 0;
    if (jump.rule >= 0) mark.alTarget = jump.rule;
    c->lastMark = m;
  }
  // The pass number goes to the last mark alone, even when the sound made several. A time-only of
  // 2 gives it a count of 2.
  if (c->lastMark >= 0 && timeOnly != kXMLMissingInt) {
    RenvoiRecord& mark = Renvois(c->score)[c->lastMark];
    mark.passRule = kPassEveryNth;
    mark.count = Clamp16(timeOnly);
  }
}

// The words of a jump: its label, and "fine" or "coda" in a da capo or dal
// segno say where the jump goes on to.
void LabelJumpMark(DirectionContext* c, const MusicXMLNode* words) {
  // Needs a lastMark of 0 or more, which ReadDirection checks before the call.
  if (!words->text) return;
  RenvoiRecord& mark = Renvois(c->score)[c->lastMark];
  CopyUtf8Bounded(mark.text, words->text, sizeof mark.text);
  if (mark.kind != kRenvoiDaCapo && mark.kind != kRenvoiDalSegno) return;
  // "Fine" is tried before "coda", ignoring accents, so words with both lead to the fine. "D.C. al
  // Coda" gives kAlCoda, and words with neither leave the target as it was.
  if (FindTextNoAccent(words->text, "fine"))
    mark.alTarget = kAlFine;
  else if (FindTextNoAccent(words->text, "coda"))
    mark.alTarget = kAlCoda;
}

void ReadSignMark(DirectionContext* c, bool segno) {
  // A sign reuses the mark that the sound has just made, so a segno given both as a sound and as a
  // sign stays one mark. Without one it makes its own.
  if (c->lastMark < 0) c->lastMark = AddJumpMark(c->score, segno ? kSegnoTemplate : kCodaTemplate, c->tick);
  if (c->lastMark < 0) return;
  RenvoiRecord& mark = Renvois(c->score)[c->lastMark];
  // The number part is added only when the mark has a number other than 0.
  const char* text = segno ? (mark.number ? "$S$N" : "$S") : (mark.number ? "$C$N" : "$C");
  StrCopyBounded(mark.text, text, sizeof mark.text);
}

}  // namespace

// Gives 1 for above, 0 for below and -1 when there is no element, no attribute or another value.
// Since 0 is a real answer, callers must test for -1.
int32_t ReadPlacement(const MusicXMLNode* element) {
  const char* placement = element ? GetXMLAttr(element, "placement") : nullptr;
  if (!placement) return -1;
  if (std::strcmp(placement, "above") == 0) return 1;
  if (std::strcmp(placement, "below") == 0) return 0;
  return -1;
}

// The order of the steps counts. The jumps come first, since words and signs may label their
// marks; the search for a tempo comes before the direction types are read, since it decides what
// the words are for; the tempo mark comes last, when its words are known.
void ReadDirection(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event) {
  Partition score = document ? document->currentScore : nullptr;
  const MusicXMLNode* direction = event.element;
  if (!score || !direction || event.frame < 0 || event.frame >= static_cast<int32_t>(frames.size())) return;
  DirectionContext c{document, score, DirectionStaff(event.part, direction), 0, event.divisions,
                     ReadPlacement(direction)};
  // Without a staff the whole direction is dropped, its jumps and tempo included.
  if (!c.staff) return;
  // The bar's start and the position inside it are added in 64 bits, then limited, so neither an
  // overflow nor a negative tick gets through.
  c.tick = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(frames[event.frame].start) + event.position, 0, INT32_MAX));

  // The jumps are read from the first sound, whereas the search for a tempo below goes through all
  // of them.
  if (const MusicXMLNode* sound = FindXMLChild(direction, "sound", 0)) ReadSoundJumps(&c, sound);

  // The tempo: the last metronome, else the last `sound` with a tempo.
  const MusicXMLNode* metronome = nullptr;
  const MusicXMLNode* tempoSound = nullptr;
  float tempo = 0;
  for (int32_t i = 0; i < direction->childCount; ++i) {
    const MusicXMLNode* child = direction->children[i];
    if (Named(child, "direction-type")) {
      for (int32_t k = 0; k < child->childCount; ++k)
        if (Named(child->children[k], "metronome")) metronome = child->children[k];
    } else if (Named(child, "sound")) {
      const float value = GetXMLAttrFloat(child, "tempo");
      // A missing tempo reads as a huge number, so a sound without one does not replace an earlier
      // sound that has it.
      if (value < 1e20f) {
        tempo = value;
        tempoSound = child;
      }
    }
  }
  // A metronome wins over a sound as the source of the mark, but the sound's tempo is still passed
  // along below.
  const MusicXMLNode* tempoElement = metronome ? metronome : tempoSound;

  // These point into the element tree and are not copies, so the tree must stay alive until
  // ReadMetronome has run.
  const char* before = nullptr;
  const char* after = nullptr;
  int32_t wordsSeen = 0;
  for (int32_t i = 0; i < direction->childCount; ++i) {
    const MusicXMLNode* type = direction->children[i];
    if (!Named(type, "direction-type")) continue;
    for (int32_t k = 0; k < type->childCount; ++k) {
      const MusicXMLNode* e = type->children[k];
      const int32_t own = ReadPlacement(e);
      // The mark's own placement comes first, then the direction's, which may itself be -1 for
      // none.
      const int32_t placement = own != -1 ? own : c.placement;
      if (Named(e, "dynamics")) {
        // A direction hangs on no note, so -1 is passed as the objet here and to the readers that
        // follow.
        ReadDynamicsMark(e, c.staff, c.tick, -1, c.divisions, placement);
      } else if (Named(e, "wedge")) {
        ReadWedge(e, c.staff, c.tick, -1, c.divisions, placement);
      } else if (Named(e, "pedal")) {
        ReadPedal(e, c.staff, c.tick, -1, c.divisions, placement);
      } else if (Named(e, "rehearsal")) {
        ReadRehearsal(e, c.staff, c.tick, -1, c.divisions, placement);
      } else if (Named(e, "octave-shift")) {
        ReadOctaveShift(e, c.staff, c.tick, -1, c.divisions, placement);
      } else if (Named(e, "words")) {
        // Words have three uses, tried in this order: text around a tempo mark, the label of a
        // jump, and plain staff text. With a tempo, the first words go before the mark and the
        // next ones after it.
        if (tempoElement) {
          (wordsSeen++ == 0 ? before : after) = e->text;
        } else if (c.lastMark >= 0) {
          LabelJumpMark(&c, e);
        } else {
          ReadDirectionWords(e, c.staff, c.tick, c.divisions, placement);
        }
      } else if (Named(e, "segno") || Named(e, "coda")) {
        ReadSignMark(&c, Named(e, "segno"));
      } else if (Named(e, "image")) {
        ReadDirectionImage(document, e, c.staff, c.tick, c.divisions, placement);
      }
    }
  }
  // A sound has no placement of its own here, so it takes the direction's. The last argument is 0
  // when no sound gave a tempo.
  if (tempoElement) {
    const int32_t own = metronome ? PlacementOf(metronome) : -1;
    ReadMetronome(c.staff, c.tick, c.divisions, own != -1 ? own : c.placement, tempoElement, before, after,
                  tempoSound ? tempo : 0);
  }
}

// Used with or without a note: a valid objet makes a relative height count from that note.
void ReadDynamicsMark(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
                      int32_t placement) {
  if (!element || !staff) return;
  float at = 0, y = 0, shift = 0;
  ReadPosition(element, staff, ValidObjet(staff, objet) ? objet : -1, tick, divisions, &at, &y, placement, &shift);
  // The names of the child elements are joined to form the mark, so an f followed by a p becomes
  // "fp" and is found in the table as one dynamic.
  std::string joined;
  for (int32_t i = 0; i < element->childCount; ++i)
    if (!Named(element->children[i], "other-dynamics")) joined += element->children[i]->name;
  char text[kDynamicsTextSize];
  CopyUtf8Bounded(text, joined.c_str(), sizeof text);

  // The values of mf, kept for a name that is not in the table; such a mark then shows its own
  // label.
  int32_t kind = 7;
  int16_t level = 100;
  std::string label;
  const DynamicText* found = nullptr;
  for (const DynamicText& d : kDynamicTexts)
    if (std::strcmp(d.text, text) == 0) found = &d;
  // A known dynamic leaves the label empty, since its kind alone says what it is.
  if (found) {
    kind = found->kind;
    level = found->level;
  } else {
    // Shown as written: each character after a "$".
    for (const char* p = text; *p; ++p) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character and get no "$" of their own. So "pf"
      // becomes "$p$f", and a character of several bytes gets a single "$".
      if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) label += '$';
      label += *p;
    }
  }
  DynamicRecord* r = NewPlacedDynamic(staff, kind, at);
  if (!r) return;
  CopyUtf8Bounded(r->text, label.c_str(), sizeof r->text);
  r->end = r->start + kSingleMarkLength;
  // The box reaches 8 units either side of the height: the standing height below the staff, 16,
  // gives 8 to 24.
  r->top = TruncatedPosition(y) - 8;
  r->bottom = TruncatedPosition(y) + 8;
  SetOffsets(r, shift, shift);
  r->level = level;
  r->enabled = 1;
  r->marker = 1;
}

// A hairpin becomes a record when its stop arrives. Until then its start waits in the pending list
// with the staff, tick, divisions and note needed to place it later.
void ReadWedge(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
               int32_t placement) {
  if (!element || !staff) return;
  const char* type = GetXMLAttr(element, "type");
  const char* number = GetXMLAttr(element, "number");
  if (!type || std::strcmp(type, "stop") != 0) {
    AppendPendingLink(kPendingWedges, kLinkStart, element, staff, divisions, tick,
                      ValidObjet(staff, objet) ? &Objets(staff)[objet] : nullptr, number ? number : "");
    return;
  }
  PendingLink start;
  // A stop with no waiting start on this staff makes nothing.
  if (!TakePendingLink(kPendingWedges, staff, -2, number, &start)) return;
  // The start's note is looked up again by tick and pitch. A pitch of 0 means there was no note,
  // and the -1 then makes ReadPosition use the standing height.
  const int startObjet = start.object.pitch != 0 ? FindObjetAtTimePitch(staff, start.tick, start.object.pitch) : -1;
  float t0 = 0, y0 = 0, x0 = 0, t1 = 0, y1 = 0, x1 = 0;
  // The start is placed with its own divisions and placement, which may differ from those at the
  // stop.
  ReadPosition(start.element, staff, startObjet, start.tick, start.divisions, &t0, &y0, PlacementOf(start.element),
               &x0);
  ReadPosition(element, staff, ValidObjet(staff, objet) ? objet : -1, tick, divisions, &t1, &y1, placement, &x1);

  const char* startType = GetXMLAttr(start.element, "type");
  const bool crescendo = startType && std::strcmp(startType, "crescendo") == 0;
  // The spread of the hairpin's open end.
  const float spread = GetXMLAttrFloat(crescendo ? element : start.element, "spread");
  const float scale = gImportPageLayout.scale;
  // Twelve units unless the file gives a usable spread. At scale 1 a spread of 15 gives 15 * 0.6 =
  // 9; a spread of 0 keeps the 12, and the test on scale avoids dividing by zero.
  int32_t opening = 12;
  if (spread < 1e20f && spread > -1e20f && spread != 0 && scale > 0)
    opening = std::clamp(TruncatedPosition(spread * 0.6f / scale), -32768, 32767);

  const int32_t startTick = TruncatedPosition(t0);
  // Read before the new record joins the staff, so the level cannot come from this hairpin itself.
  const int level = GetDynamicLevelAt(staff, startTick);
  DynamicRecord* r = NewPlacedDynamic(staff, crescendo ? kDynamicCrescendo : kDynamicDiminuendo, t0);
  if (!r) return;
  r->end = TruncatedPosition(t1);
  r->top = TruncatedPosition(y0);
  r->bottom = r->top + opening;
  SetOffsets(r, x0, x1);
  // A negative level means none was found, and the hairpin then runs between 50 and 100.
  if (level < 0) {
    r->level = crescendo ? 50 : 100;
    r->endLevel = crescendo ? 100 : 50;
  } else {
    r->level = Clamp16(level);
    // The end is a quarter louder or a fifth softer than the start: from 80, a crescendo ends at
    // 100 and a diminuendo at 64.
    r->endLevel = Clamp16(static_cast<int64_t>(level * (crescendo ? 1.25f : 0.8f)));
  }
  r->enabled = 1;
  r->marker = 1;
}

void ReadPedal(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
               int32_t placement) {
  if (!element || !staff) return;
  float at = 0, y = 0, shift = 0;
  ReadPosition(element, staff, ValidObjet(staff, objet) ? objet : -1, tick, divisions, &at, &y, placement, &shift);
  const char* type = GetXMLAttr(element, "type");
  // A pedal without a type counts as pressed, and the comparison ignores case.
  const bool down = !type || strcasecmp(type, "start") == 0;
  DynamicRecord* r = NewPlacedDynamic(staff, down ? kDynamicPedalDown : kDynamicPedalUp, at);
  if (!r) return;
  r->end = r->start + kSingleMarkLength;
  // The box is 16 units high and starts 10 above the height: at 16 it runs from 6 to 22.
  r->top = TruncatedPosition(y) - 10;
  r->bottom = r->top + 16;
  SetOffsets(r, shift, shift);
  r->marker = 1;
  // Playback presses and lifts the pedal by the mark's level, and only for
  // an enabled mark.
  r->enabled = 1;
  r->level = down ? 100 : 0;
}

// The mark belongs to the bar that holds the tick, so the position inside the bar, the note and
// the placement play no part.
void ReadRehearsal(const MusicXMLNode* element, Portee staff, int32_t tick, int, int32_t, int32_t) {
  if (!element || !element->text || !element->text[0] || !staff) return;
  Partition score = (*staff)->score;
  MusicDocument* document = score ? (*score)->document : nullptr;
  // The bar's label is asked of the document, so the staff's score must be the document's current
  // one; otherwise the mark is dropped.
  if (!document || document->currentScore != score) return;
  const int i = GetBarLabelRecord(document, GetMesureAtTime(score, tick));
  if (i < 0) return;
  RehearsalMark& label = RehearsalMarksOf((*score)->rehearsalMarks)[i];
  CopyUtf8Bounded(label.text, element->text, sizeof label.text);
  (*score)->rehearsalFlag = 1;
}

// Works in two steps as the hairpins do, with a pending list of its own: the start waits there,
// and the stop takes it out and makes the record.
void ReadOctaveShift(const MusicXMLNode* element, Portee staff, int32_t tick, int, int32_t divisions, int32_t) {
  if (!element || !staff) return;
  const char* type = GetXMLAttr(element, "type");
  const char* number = GetXMLAttr(element, "number");
  if (!type || std::strcmp(type, "stop") != 0) {
    AppendPendingLink(kPendingOctaveShifts, kLinkStart, element, staff, divisions, tick, nullptr,
                      number ? number : "");
    return;
  }
  PendingLink start;
  if (!TakePendingLink(kPendingOctaveShifts, staff, -2, number, &start)) return;
  float y = 0;
  // Only the height is wanted. The null pointers leave out the shifted tick and the sideways
  // shift, so the line uses the plain ticks of its two ends.
  ReadPosition(start.element, staff, -1, start.tick, start.divisions, nullptr, &y, PlacementOf(start.element),
               nullptr);
  const char* startType = GetXMLAttr(start.element, "type");
  const bool up = startType && std::strcmp(startType, "up") == 0;
  // A size of 15 means two octaves; any other size, or none, is taken as one.
  const bool fifteen = GetXMLAttrInt(start.element, "size") == 15;
  const int32_t kind = up ? (fifteen ? 21 : 19) : (fifteen ? 20 : 18);
  DynamicRecord* r = NewPlacedDynamic(staff, kind, static_cast<float>(start.tick));
  if (!r) return;
  // Set again from the whole number, because the start went through a float above. A float holds
  // whole numbers exactly up to 16777216, about 416 quarter notes, and a later tick could come out
  // rounded.
  r->start = start.tick;
  // Ends 2 ticks early, so that a note starting at the stop's tick lies outside the line.
  r->end = tick - 2;
  r->top = TruncatedPosition(y);
  r->bottom = r->top + 10;
  r->enabled = 1;
  r->marker = 1;
}

// Sets the flag on the dynamic records that exist at the time of the call, so it has to run after
// the directions have been read.
void MarkDynamicsStaves(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  const Handle table = (*score)->partGroups;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    // These add up over all the groups that hold the staff, so it may be the first of one group
    // and the last of another.
    bool inGroup = false, first = false, last = false;
    for (int k = 0; k < PartGroupCount(table); ++k) {
      const PartGroupRecord& g = PartGroupsOf(table)[k];
      if (s < g.firstStaff || s > g.lastStaff) continue;
      inGroup = true;
      first |= g.firstStaff == s;
      last |= g.lastStaff == s;
    }
    // The middle of the staff's lines, in the records' units (8 per step,
    // 0 on the middle line of five).
    const PorteeHeader* header = GetPorteeHeader(staff);
    // Line numbers that add up to 4, such as 0 and 4, give 0. Without a header the middle is taken
    // as 0.
    const float middle = header ? -32.0f + 8.0f * static_cast<float>(header->firstLine + header->lastLine) : 0.0f;
    for (int i = 0; i < DynamicCount(staff); ++i) {
      DynamicRecord& r = Dynamics(staff)[i];
      const float top = static_cast<float>(r.top);
      // Marks the dynamics that lie on the inner side of a group. Heights grow downwards, so the
      // first staff takes those at or below its middle, the last staff those above it, and a staff
      // in between takes all. A staff that is both first and last follows the rule for the first.
      r.braceFlag = inGroup && ((first && top >= middle) || (!first && !last) || (last && !first && top < middle));
    }
  }
}
