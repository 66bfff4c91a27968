// The note pass: every note and rest of every part becomes a staff object
// on the staff its part, staff, voice and instrument route to; measure
// repeats and slash bars fill whole bars; the notations of each note are
// read, and the ends of its ties, slurs, beams and grace notes queued.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "formats/import/musicxml/note_pass.h"
#include "toolbox/core/log.h"

namespace {

// Walks the part list in order and turns each part's measures into staff objects. ReadNotes sets
// up one NoteWalk, ReadPart finds each measure's time frame and applies its slash and repeat
// styles, and ReadNote routes, times, spells and inserts a note before reading its notations.
// Links to other notes go into the pending lists as copies of the object, and ties, slurs and
// beams are resolved when their stop arrives. Lyrics, grace notes and chord spreads wait until all
// parts are in, because they work on finished staves.
constexpr uint16_t kAllStaves = 0x7FFF;
constexpr int kSlashHead = 6;
constexpr uint8_t kSlashAccidental = 32;
constexpr uint8_t kEditorialAccidental = 0x10;
constexpr uint8_t kNeededNotPrinted = 0x20;
constexpr uint8_t kPrintedNotNeeded = 0x08;
constexpr uint8_t kStraightBracket = 0x02;
constexpr uint8_t kCurvedBracket = 0x04;
constexpr int8_t kRepeatSignShift = 100;

// A lyric is remembered by staff and tick rather than by object index, since later insertions can
// shift the indexes.
struct QueuedLyric {
  Portee staff;
  int32_t tick;
  const MusicXMLNode* lyric;
};

// State of one run over the score. ReadPart resets the slash mask and repeat mode for each part,
// while the lyrics gather across all of them.
struct NoteWalk {
  MusicDocument* document;
  Partition score;
  std::vector<MeasureFrame> frames;
  // Indexed by a note element's seq number; ReadNote skips a note whose seq falls outside it.
  const NoteTimings* timings;
  std::vector<QueuedLyric> lyrics;
  int32_t part = 0;
  bool lyricPart = false;
  // Bit n stands for staff index n, so the file's staff 1 is bit 0. A set bit makes ReadNote drop
  // the staff's written notes.
  uint16_t slashMask = 0;
  bool repeatMode = false;
  bool tupletRun = false;  // kept across notes, measures and parts until a tuplet stops
};

// Keeps the octave-folding message to one per import; ReadNotes clears it at the start.
bool gToldPitchFold = false;

// The clamp is done in double, before a cast that would be undefined for a value outside the
// target type. A fraction is cut off, so callers that want rounding do it first.
template <typename T>
T ClampTo(double v) {
  return static_cast<T>(std::clamp<double>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

bool Named(const MusicXMLNode* e, const char* name) { return std::strcmp(e->name, name) == 0; }

const char* ChildText(const MusicXMLNode* e, const char* name) {
  const MusicXMLNode* c = FindXMLChild(e, name, 0);
  return c ? c->text : nullptr;
}

int32_t ChildInt(const MusicXMLNode* e, const char* name) {
  const MusicXMLNode* c = FindXMLChild(e, name, 0);
  return c ? GetXMLTextInt(c) : kXMLMissingInt;
}

// A pitch the engine cannot hold is moved by octaves into 0..127.
int FoldPitch(int64_t pitch) {
  // Pitches in range return before the message is logged. The steps below move by whole octaves,
  // so the note keeps its letter: 130 is 3 too high, (3 + 11) / 12 = 1 octave, giving 118, and -5
  // becomes 7.
  if (pitch >= 0 && pitch <= 127) return static_cast<int>(pitch);
  if (!gToldPitchFold) {
    gToldPitchFold = true;
    LogPrintf(2, "MusicXML: a pitch outside the MIDI range is moved by octaves into it");
  }
  if (pitch > 127) pitch -= ((pitch - 127 + 11) / 12) * 12;
  if (pitch < 0) pitch += ((-pitch + 11) / 12) * 12;
  return static_cast<int>(pitch);
}

int StepSemitone(const char* step) {
  static const char kLetters[] = "CDEFGAB";
  static const int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};
  // Only a single capital letter from A to G counts; a missing, longer or unknown step reads as C.
  if (!step || !step[0] || step[1]) return 0;
  const char* at = std::strchr(kLetters, step[0]);
  return at ? kSemitones[at - kLetters] : 0;
}

// The MIDI pitch of a note and the accidental its `alter` implies.
int ReadNotePitch(const MusicXMLNode* note, uint8_t* accidental) {
  const MusicXMLNode* unpitched = FindXMLChild(note, "unpitched", 0);
  const MusicXMLNode* pitch = unpitched ? nullptr : FindXMLChild(note, "pitch", 0);
  const char* step = unpitched ? ChildText(unpitched, "display-step") : ChildText(pitch, "step");
  const int32_t octave = unpitched ? ChildInt(unpitched, "display-octave") : ChildInt(pitch, "octave");
  int32_t alter = unpitched ? 0 : ChildInt(pitch, "alter");
  if (alter == kXMLMissingInt) alter = 0;
  // MIDI octave numbering puts C4 at 60, so the octave is raised by one before multiplying: (4 +
  // 1) * 12 = 60. A missing octave gives 4 here, as if the file said 3. The wide type keeps a
  // damaged octave from overflowing before FoldPitch brings it into range.
  const int64_t octaveTerm = octave == kXMLMissingInt ? 4 : static_cast<int64_t>(octave) + 1;
  *accidental = alter == 1 ? kSharp : alter == 2 ? kDoubleSharp : alter == -1 ? kFlat : alter == -2 ? kDoubleFlat
                                                                                                      : kNoAccidental;
  return FoldPitch(StepSemitone(step) + static_cast<int64_t>(alter) + 12 * octaveTerm);
}

// Normal notes in the high four bits, actual notes in the low four.
bool TupletRatio(int32_t code, uint8_t* ratio) {
  // The code packs actual notes in the hundreds and normal notes in the last two digits. A triplet
  // is 302, three in the time of two, and comes out as 0x23. On false the ratio is left untouched,
  // so callers must test the result before using it.
  if (code <= 0) return false;
  int32_t actual = code / 100, normal = code % 100;
  if (actual <= 0 || normal <= 0) return false;
  if (actual > 15 || normal > 15) {
    while (actual % 2 == 0 && normal % 2 == 0) actual /= 2, normal /= 2;
    // Reduction runs only when a number does not fit in four bits. 2016 is halved to 5 and 4; 1824
    // is halved to 9 and 12, then divided by three to 3 and 4. What is still too large is shifted
    // down, which only approximates the ratio.
    if (actual % 3 == 0)
      while (actual % 3 == 0 && normal % 3 == 0) actual /= 3, normal /= 3;
    while (actual > 15 || normal > 15) actual >>= 1, normal >>= 1;
  }
  *ratio = static_cast<uint8_t>(normal << 4 | actual);
  return true;
}

// A percussion staff keeps the default clef, and a negative bar, as for a time before the first
// one, is read as bar 0.
ClefSpec ClefAtBar(Portee staff, int bar) {
  ClefSpec clef;
  DefaultClef(&clef);
  if ((*staff)->kind != kPorteePercussion) GetClefAt(staff, std::max(bar, 0), &clef);
  return clef;
}

// A score without a bar table, or a signature with a zero in it, gives a whole note, which also
// avoids dividing by zero. A bar past the table takes the last entry. 6/8 gives six eighths of a
// whole note.
int32_t BarLength(Partition score, int bar) {
  if ((*score)->barTableCount <= 0) return TICKS_PER_WHOLE;
  TimeSignature sig;
  GetMesureInfo(score, std::clamp(bar, 0, (*score)->barTableCount - 1), &sig);
  if (sig.numerator == 0 || sig.denominator == 0) return TICKS_PER_WHOLE;
  return static_cast<int32_t>(static_cast<int64_t>(sig.numerator) * TICKS_PER_WHOLE / sig.denominator);
}

// The first route of the part that fits the note wins. In a part with lyrics only the staff's
// voice 0 route is considered, so all voices of a staff land together. Otherwise the voice must
// match, and the instrument too when the note names one. A note that fits no route goes to the
// part's first staff, which may itself be missing.
Portee NoteRoute(const NoteWalk& walk, int32_t staff, int32_t voice, int32_t instrument) {
  for (size_t i : PartRoutes(walk.part)) {
    const StaffRoute& r = StaffRoutes()[i];
    if (r.staff != staff) continue;
    if (walk.lyricPart ? r.voice == 0 : (r.voice == voice && (instrument < 0 || r.instrument == instrument)))
      return r.portee;
  }
  return ExactRouteStaff(walk.part, 0, 0);
}

// The first match of attributes/measure-style/<name> in the measure.
const MusicXMLNode* MeasureStyle(const MusicXMLNode* measure, const char* name) {
  // The result is the inner element, such as `slash`; its parent is the measure-style that carries
  // the staff number.
  for (int32_t a = 0; a < measure->childCount; ++a) {
    const MusicXMLNode* attributes = measure->children[a];
    if (!Named(attributes, "attributes")) continue;
    for (int32_t s = 0; s < attributes->childCount; ++s) {
      const MusicXMLNode* style = attributes->children[s];
      if (!Named(style, "measure-style")) continue;
      if (const MusicXMLNode* found = FindXMLChild(style, name, 0)) return found;
    }
  }
  return nullptr;
}

void ReadMeasureStyles(NoteWalk* walk, const MusicXMLNode* measure) {
  if (const MusicXMLNode* slash = MeasureStyle(measure, "slash")) {
    const int32_t n = GetXMLAttrInt(slash->parent, "number");
    // Without a number the style covers all fifteen staves the mask can hold. Staff 2 gives 1 << 1
    // = 2, and a number outside 1 to 15 gives no bits, so nothing changes.
    const uint16_t bits = n == kXMLMissingInt ? kAllStaves : (n >= 1 && n <= 15) ? 1u << (n - 1) : 0;
    const char* type = GetXMLAttr(slash, "type");
    if (type && std::strcmp(type, "start") == 0)
      walk->slashMask |= bits;
    else
      walk->slashMask &= static_cast<uint16_t>(~bits);
  }
  // The mode outlasts this measure: later bars stay in repeat mode until a stop arrives. A type
  // that is neither start nor stop changes nothing.
  if (const MusicXMLNode* repeat = MeasureStyle(measure, "measure-repeat")) {
    const char* type = GetXMLAttr(repeat, "type");
    if (type && std::strcmp(type, "start") == 0) walk->repeatMode = true;
    if (type && std::strcmp(type, "stop") == 0) walk->repeatMode = false;
  }
}

// A note that sounds: a pitch or a percussion note, not a rest.
bool HasWrittenNotes(const MusicXMLNode* measure) {
  // A bar holding only rests counts as unwritten, so in repeat mode it gets the sign and its rests
  // are not read.
  for (int32_t n = 0; n < measure->childCount; ++n) {
    const MusicXMLNode* note = measure->children[n];
    if (Named(note, "note") && (FindXMLChild(note, "pitch", 0) || FindXMLChild(note, "unpitched", 0))) return true;
  }
  return false;
}

// The sign is one object as long as the bar, on the part's first staff. It goes in with pitch 0
// and takes the special pitch once its index is known, in both the current and the saved field.
void InsertRepeatSign(NoteWalk* walk, const MeasureFrame& frame) {
  Portee staff = ExactRouteStaff(walk->part, 0, 0);
  if (!staff) return;
  PorteeObjet o;
  InitObjet(&o, 0, BarLength(walk->score, GetMesureAtTime(walk->score, frame.start)));
  ObjetXOffset(o) = kRepeatSignShift;
  const int i = InsertObjetAtTime(staff, &o, frame.start);
  if (i < 0 || i >= (*staff)->objectCount) return;
  Objets(staff)[i].pitch = kOneBarRepeatPitch;
  Objets(staff)[i].savedPitch = kOneBarRepeatPitch;
}

void FillSlashBars(NoteWalk* walk, const MeasureFrame& frame) {
  Partition score = walk->score;
  const int bar = std::max(GetMesureAtTime(score, frame.start), 0);
  const int32_t length = BarLength(score, bar);
  // The number of slashes comes from the signature's beat grouping, at least one, so the divisions
  // by it below are sound. A score without bars gets a single slash.
  int beats = 1;
  if ((*score)->barTableCount > 0) {
    TimeSignature sig;
    GetMesureInfo(score, std::min(bar, (*score)->barTableCount - 1), &sig);
    beats = std::max(GetBeatGrouping(sig.numerator), 1);
  }
  for (int s = 0; s < 4; ++s) {
    if (!(walk->slashMask & (1u << s))) continue;
    Portee staff = ExactRouteStaff(walk->part, s, 0);
    if (!staff) continue;
    ClefSpec clef = ClefAtBar(staff, bar);
    // The slash head's height is derived from the clef and the number of lines, so it follows the
    // staff. With a line space count of 4 the offset is 5 * 7 / 4 = 8 semitones above the clef's
    // reference pitch.
    const int pitch = GetClefReferencePitch(&clef) + ((*staff)->metrics.lineSpaceCount + 1) * 7 / 4;
    if (pitch < 0 || pitch > 127) continue;
    int previous = -1;
    for (int i = 0; i < beats; ++i) {
      PorteeObjet o;
      InitObjet(&o, pitch, length / beats);
      // Slashes are silent: they take part in the bar with zero velocity.
      o.velocity = 0;
      ObjetAccidental(o) = kSlashAccidental;
      ObjetNotehead(o) = kSlashHead;
      ObjetStemLength(o) = 2;
      ObjetStemSetting(o) = 2;
      // Each start is computed from the bar's full length, so the remainder lost in length / beats
      // does not add up from slash to slash.
      const int64_t start = frame.start + NearInt(static_cast<float>(i) * static_cast<float>(length) / beats);
      const int index = InsertObjetAtTime(staff, &o, ClampTo<int32_t>(static_cast<double>(start)));
      if (index < 0) continue;
      // Consecutive slashes are tied together. The order test skips the link when the new object
      // did not land after the previous one, and a failed insertion leaves the earlier slash as
      // the one to tie from.
      if (previous >= 0 && previous < index) LinkObjets(staff, previous, staff, index, kTieSlot);
      previous = index;
    }
  }
}

// The rest's line from its display step and octave, against the clef.
void PlaceRest(Partition score, Portee staff, int32_t tick, const MusicXMLNode* rest, PorteeObjet* o) {
  const char* step = ChildText(rest, "display-step");
  const int32_t octave = ChildInt(rest, "display-octave");
  static const char kLetters[] = "CDEFGAB";
  // Both step and octave are needed to place a rest; if either is missing or unreadable, the
  // offset InitObjet gave stays.
  if (!step || !step[0] || step[1] || octave == kXMLMissingInt) return;
  const char* at = std::strchr(kLetters, step[0]);
  if (!at) return;
  ClefSpec clef = ClefAtBar(staff, GetMesureAtTime(score, tick));
  const int b = GetClefReferencePitch(&clef);
  // The octave is taken relative to the clef. With a reference pitch of 64, (64 + 7) / 12 = 5, so
  // display octave 4 gives 0 and octave 5 gives 1. The line below adds seven steps per octave and
  // counts three units per step, cut to what the byte holds.
  const int64_t o2 = static_cast<int64_t>(octave) - (b + 7) / 12 + 1;
  const int64_t line = 3 * (7 * o2 + (at - kLetters) - kSharpDiatonic[((b + 7) % 12 + 12) % 12]);
  ObjetRestOffset(*o) = ClampTo<int8_t>(static_cast<double>(line));
}

void ReadRest(NoteWalk* walk, const MusicXMLNode* note, Portee staff, int32_t tick, const NoteTiming& timing) {
  PorteeObjet o;
  InitObjet(&o, kRestPitch, timing.duration);
  uint8_t ratio;
  if (TupletRatio(timing.tuplet, &ratio)) ObjetTuplet(o)[0] = ratio;
  if (const MusicXMLNode* rest = FindXMLChild(note, "rest", 0)) PlaceRest(walk->score, staff, tick, rest, &o);
  o.flags2 |= kRestElementMark;
  MarkSungVoiceStale(staff);
  // Grid staves take the rest as an object of its own, while other staves may join it to a chord
  // at the same tick.
  const int i = (*staff)->kind == kPorteeGrid ? InsertObjet(staff, &o, tick) : InsertObjetInChord(staff, &o, tick);
  if (i < 0 || i >= (*staff)->objectCount) return;
  const MusicXMLNode* notations = FindXMLChild(note, "notations", 0);
  if (!notations) return;
  if (const MusicXMLNode* tuplet = FindXMLChild(notations, "tuplet", 0)) {
    const char* bracket = GetXMLAttr(tuplet, "bracket");
    // A missing bracket attribute counts as yes. The tuplet's start and stop types are not read
    // here, so a rest does not begin or end the run that ReadNote follows.
    if (!bracket || std::strcmp(bracket, "yes") == 0) {
      ObjetTupletBracket(Objets(staff)[i]) |= kStraightBracket;
      Objets(staff)[i].flags |= kGroupedWithNext;
    }
  }
  // Of the symbol notations only a fermata is read for a rest.
  for (int32_t c = 0; c < notations->childCount; ++c)
    if (Named(notations->children[c], "fermata")) ReadFermata(notations->children[c], staff, i);
}

uint8_t NoteheadCode(Portee staff, const char* text) {
  static const struct {
    const char* name;
    uint8_t code;
    bool shapeNote;
  } kHeads[] = {{"slash", 6, false},   {"cross", 4, false},   {"triangle", 1, false}, {"diamond", 2, false},
                {"square", 5, false},  {"x", 3, false},       {"circle-x", 22, false}, {"none", 7, false},
                {"do", 1, true},       {"re", 9, true},       {"mi", 2, true},         {"fa", 8, true},
                {"so", 0, true},       {"la", 5, true},       {"ti", 10, true}};
  if (!text) return 0;
  for (const auto& h : kHeads) {
    if (std::strcmp(text, h.name) != 0) continue;
    // A shape-note head also switches the whole staff to singing value 2, and a later ordinary
    // head does not switch it back. Ordinary heads leave the staff alone.
    if (h.shapeNote) (*staff)->singingValue = 2;
    return h.code;
  }
  return 0;
}

// The grace note waits for its main note; only its first slur is read.
void QueueGraceNote(const MusicXMLNode* note, Portee staff, int32_t divisions, int32_t tick, const PorteeObjet& o) {
  // The grace note is queued as a copy and not inserted; AttachGraceNotes places it once the
  // staves are complete.
  AppendPendingLink(kPendingGraces, kLinkGrace, note, staff, divisions, tick, &o, nullptr);
  const MusicXMLNode* notations = FindXMLChild(note, "notations", 0);
  const MusicXMLNode* slur = notations ? FindXMLChild(notations, "slur", 0) : nullptr;
  const char* type = slur ? GetXMLAttr(slur, "type") : nullptr;
  if (!type) return;
  const char* number = GetXMLAttr(slur, "number");
  if (std::strcmp(type, "start") == 0) {
    // The null element marks a slur whose end is not known yet. GiveSlurToGraceGroup looks for
    // that and fills in the end when a matching stop comes.
    AppendPendingLink(kPendingGraces, kLinkSlurFromGrace, nullptr, staff, divisions, tick, &o, number);
  } else if (std::strcmp(type, "stop") == 0) {
    PendingLink taken{};
    // A tick of -1 means no slur was found, since a queued one carries its note's time.
    taken.tick = -1;
    PendingLink r;
    // Matches come off the list newest first until a start is reached, so continues queued after
    // it are dropped and its record is the one kept. A missing number matches any slur. The start
    // then moves to the grace list, to be joined when the grace note exists.
    while (TakePendingLink(kPendingSlurs, staff, -2, number, &r)) {
      taken = r;
      if (r.state == kLinkStart) break;
    }
    if (taken.tick >= 0)
      AppendPendingLink(kPendingGraces, kLinkSlurToGrace, taken.element, staff, taken.divisions, taken.tick,
                        &taken.object, number);
  }
}

void QueueTies(const MusicXMLNode* notations, Portee staff, int32_t divisions, int32_t tick, const PorteeObjet& o) {
  const MusicXMLNode* first = FindXMLChild(notations, "tied", 0);
  if (!first) return;
  // Two `tied` elements mean the note ends one tie and begins another, so it is queued once as a
  // link in the middle.
  if (FindXMLChild(notations, "tied", 1)) {
    AppendPendingLink(kPendingTies, kLinkContinue, first, staff, divisions, tick, &o, nullptr);
    return;
  }
  const char* type = GetXMLAttr(first, "type");
  if (type && std::strcmp(type, "start") == 0) {
    AppendPendingLink(kPendingTies, kLinkStart, first, staff, divisions, tick, &o, "start");
  } else if (type && std::strcmp(type, "stop") == 0) {
    // The stop is queued before resolving so that ResolveTie finds both ends in the list. Starts
    // and continues just wait, and FlushPendingTies deals with what is left at the end of the
    // part.
    AppendPendingLink(kPendingTies, kLinkStop, first, staff, divisions, tick, &o, "stop");
    ResolveTie(staff, o.pitch);
  } else {
    AppendPendingLink(kPendingTies, kLinkContinue, first, staff, divisions, tick, &o, "cont");
  }
}

// A slur stop after grace notes may end a slur that starts on one of them.
bool GiveSlurToGraceGroup(Portee staff, const char* number, const MusicXMLNode* slur, const PorteeObjet& o) {
  for (int32_t i = 0; i < CountPendingLinks(kPendingGraces); ++i) {
    PendingLink* r = PendingLinkAt(kPendingGraces, i);
    // Only a slur begun on a grace note of this staff and still without an end qualifies. Filling
    // in the element takes it out of later searches, so one stop closes one slur.
    if (r->state != kLinkSlurFromGrace || r->element || r->staff != staff) continue;
    if (number && !MatchPendingLink(kPendingGraces, i, nullptr, -2, number)) continue;
    // The queued object, until now the grace note, becomes the note where the slur ends.
    r->object = o;
    r->element = slur;
    return true;
  }
  return false;
}

void QueueSlurs(const MusicXMLNode* notations, Portee staff, int32_t divisions, int32_t tick, const PorteeObjet& o) {
  for (int32_t c = 0; c < notations->childCount; ++c) {
    const MusicXMLNode* slur = notations->children[c];
    if (!Named(slur, "slur")) continue;
    const char* type = GetXMLAttr(slur, "type");
    const char* number = GetXMLAttr(slur, "number");
    if (!type) continue;
    if (std::strcmp(type, "start") == 0) {
      // A start without a number meets only the slurs without one.
      const char* same = number ? number : "";
      // A slur still open under the same number is closed before the new one starts, so that the
      // two do not mix. The empty string is used for a missing number because a null would match
      // and close every queued slur.
      if (HasPendingLink(kPendingSlurs, same)) ResolveSlur(same);
      AppendPendingLink(kPendingSlurs, kLinkStart, slur, staff, divisions, tick, &o, number);
    } else if (std::strcmp(type, "continue") == 0) {
      AppendPendingLink(kPendingSlurs, kLinkContinue, slur, staff, divisions, tick, &o, number);
    } else if (std::strcmp(type, "stop") == 0) {
      // A stop is resolved in the usual way when a slur with its number is queued or no grace
      // notes wait. Otherwise it is offered to a slur begun on a grace note, and only if none
      // takes it is it queued as an ordinary stop.
      if (HasPendingLink(kPendingSlurs, number) || CountPendingLinks(kPendingGraces) == 0 ||
          !GiveSlurToGraceGroup(staff, number, slur, o)) {
        AppendPendingLink(kPendingSlurs, kLinkStop, slur, staff, divisions, tick, &o, number);
        ResolveSlur(number);
      }
    }
  }
}

void QueueBeams(const MusicXMLNode* note, int32_t part, int32_t voice, Portee staff, int32_t divisions, int32_t tick,
                const PorteeObjet& o) {
  for (int32_t c = 0; c < note->childCount; ++c) {
    const MusicXMLNode* beam = note->children[c];
    if (!Named(beam, "beam") || !beam->text) continue;
    // The key joins part index, voice index and beam number, so voices and parts never share a
    // beam: part 0, second voice, beam 1 gives "0-1-1". A beam without a number ends in the bare
    // dash.
    const char* number = GetXMLAttr(beam, "number");
    // The number is cut as every pending key is.
    std::string key = std::to_string(part) + "-" + std::to_string(voice) + "-";
    key.append(number ? number : "", number ? std::min<size_t>(std::strlen(number), kPendingKeySize) : 0);
    if (std::strcmp(beam->text, "begin") == 0) {
      // A new beam discards what an earlier one under this key left unfinished; otherwise its
      // notes would be joined to the new group.
      while (TakePendingLink(kPendingBeams, nullptr, -2, key.c_str(), nullptr)) {
      }
      AppendPendingLink(kPendingBeams, kLinkStart, beam, staff, divisions, tick, &o, key.c_str());
    } else if (std::strcmp(beam->text, "continue") == 0) {
      AppendPendingLink(kPendingBeams, kLinkContinue, beam, staff, divisions, tick, &o, key.c_str());
    } else if (std::strcmp(beam->text, "end") == 0) {
      AppendPendingLink(kPendingBeams, kLinkStop, beam, staff, divisions, tick, &o, key.c_str());
      // Resolving waits for the end, when all notes of the beam are in the list.
      ResolveBeam(key.c_str());
    }
  }
}

void ReadNotationsOf(NoteWalk* walk, const MusicXMLNode* notations, Portee staff, int index, int32_t divisions,
                     int32_t tick) {
  static const struct {
    const char* name;
    void (*read)(const MusicXMLNode*, Portee, int);
  } kReaders[] = {{"ornaments", ReadOrnaments},     {"technical", ReadTechnical},
                  {"articulations", ReadArticulations}, {"fermata", ReadFermata},
                  {"arpeggiate", ReadArpeggiate},   {"accidental-mark", ReadAccidentalMark},
                  {"other-notation", ReadOtherNotation}};
  for (int32_t c = 0; c < notations->childCount; ++c)
    for (const auto& reader : kReaders)
      if (Named(notations->children[c], reader.name)) reader.read(notations->children[c], staff, index);
  // Taken only after the readers above have run, so that it refers to the object as it stands with
  // its symbols added.
  PorteeObjet& o = Objets(staff)[index];
  if (const MusicXMLNode* tuplet = FindXMLChild(notations, "tuplet", 0)) {
    const char* bracket = GetXMLAttr(tuplet, "bracket");
    const char* shape = GetXMLAttr(tuplet, "line-shape");
    // An explicit bracket value other than yes clears both shapes. Otherwise a missing or
    // "straight" line shape gives the straight bracket, and any other shape the curved one.
    if (bracket && std::strcmp(bracket, "yes") != 0)
      ObjetTupletBracket(o) &= static_cast<uint8_t>(~(kStraightBracket | kCurvedBracket));
    else
      ObjetTupletBracket(o) |= !shape || std::strcmp(shape, "straight") == 0 ? kStraightBracket : kCurvedBracket;
    const char* type = GetXMLAttr(tuplet, "type");
    // The run starts on the first note of the tuplet and ends on the last. ReadNote checks it
    // after this function returns, so the last note is not grouped with the one that follows.
    if (type && std::strcmp(type, "start") == 0) walk->tupletRun = true;
    if (type && std::strcmp(type, "stop") == 0) walk->tupletRun = false;
  }
  // The links get a copy taken after symbols and bracket are set. It stays as read even if
  // resolving a tie or slur changes objects on the staff.
  const PorteeObjet copy = Objets(staff)[index];
  QueueTies(notations, staff, divisions, tick, copy);
  QueueSlurs(notations, staff, divisions, tick, copy);
  for (int32_t c = 0; c < notations->childCount; ++c) {
    const MusicXMLNode* child = notations->children[c];
    if (Named(child, "dynamics")) ReadDynamicsMark(child, staff, tick, index, divisions, ReadPlacement(child));
    if (Named(child, "wedge")) ReadWedge(child, staff, tick, index, divisions, ReadPlacement(child));
  }
}

void ReadStem(const MusicXMLNode* note, Portee staff, int* index) {
  const MusicXMLNode* stem = FindXMLChild(note, "stem", 0);
  if (!stem) return;
  PorteeObjet* o = &Objets(staff)[*index];
  bool doubled = false;
  if (stem->text && std::strcmp(stem->text, "down") == 0) {
    o->flags |= kStemDown;
    ObjetStemSetting(*o) = 1;
  } else if (stem->text && (std::strcmp(stem->text, "up") == 0 || std::strcmp(stem->text, "double") == 0)) {
    // A double stem starts as an up stem; the duplicate made at the end supplies the stem in the
    // other direction.
    o->flags &= static_cast<uint8_t>(~kStemDown);
    ObjetStemSetting(*o) = 2;
    doubled = std::strcmp(stem->text, "double") == 0;
  }
  const float relative = GetXMLAttrFloat(stem, "relative-y");
  const float absolute = GetXMLAttrFloat(stem, "default-y");
  if (relative < 1e20f) {
    // A relative length starts from 18 units: relative-y 10 gives 10 * 0.7 + 18 = 25. When both
    // attributes are present this one wins.
    ObjetStemLength(*o) = ClampTo<int8_t>(std::trunc(relative * 0.7 + 18));
  } else if (absolute < 1e20f) {
    // An absolute stem end is measured from the top line, so the note's own step is taken off. On
    // the middle line, step -4, default-y 10 gives 6 + 12 = 18. For a down stem default-y -50
    // gives -30 + 12 = -18, negated to 18, so the length is positive either way.
    const int step = GetObjetStaffStep(staff, *index, nullptr);
    // The pointer is fetched again after the call rather than trusted across it.
    o = &Objets(staff)[*index];
    double length = std::trunc(absolute * 0.6 - 3.0 * step);
    if (o->flags & kStemDown) length = -length;
    ObjetStemLength(*o) = ClampTo<int8_t>(length);
  }
  if (doubled) {
    int source = *index;
    // Adding the duplicate can move the original, so the caller's index follows it; everything
    // ReadNote does afterwards uses that index.
    if (DuplicateChordObjet(staff, *index, true, &source) >= 0) *index = source;
  }
}

// A staff or voice number counted from 0; 0 when absent, -1 for any number
// below 1.
int32_t NumberToIndex(int32_t number) {
  if (number == kXMLMissingInt) return 0;
  return number < 1 ? -1 : number - 1;
}

// Order matters throughout: route and timing first, then the object's own values, then insertion,
// and only then the steps that need an index. Rests and grace notes leave early by their own
// paths.
void ReadNote(NoteWalk* walk, const MusicXMLNode* note, const MeasureFrame& frame) {
  const int32_t staffNumber = ChildInt(note, "staff");
  const int32_t staffIndex = NumberToIndex(staffNumber);
  // Notes of a slashed staff are dropped here, and FillSlashBars puts slashes in their place after
  // the bar's notes are read. A note without a staff number counts as being on the first staff.
  if (staffIndex >= 0 && staffIndex < 15 && (walk->slashMask & (1u << staffIndex))) return;
  const MusicXMLNode* instrumentChild = FindXMLChild(note, "instrument", 0);
  const int32_t instrument = instrumentChild ? InstrumentIndexForId(GetXMLAttr(instrumentChild, "id")) : -1;
  const int32_t voiceNumber = ChildInt(note, "voice");
  const int32_t voice = NumberToIndex(voiceNumber);
  Portee staff = NoteRoute(*walk, staffIndex, voice, instrument);
  const NoteTimings& timings = *walk->timings;
  // The timings are looked up by the element's sequence number, which is checked first because it
  // indexes the table directly.
  if (!staff || note->seq < 0 || static_cast<size_t>(note->seq) >= timings.size()) return;
  const NoteTiming& timing = timings[note->seq];
  const int32_t duration = timing.duration;
  // A length cut to the engine's longest time comes only from a damaged
  // duration: the note is left out. An onset cut so stands for none.
  if (!timing.timed || duration < 0 || duration == INT32_MAX) return;
  const int32_t position = timing.position == INT32_MAX ? 0 : timing.position;
  const int32_t tick = ClampTo<int32_t>(static_cast<double>(position) + frame.start);
  if (FindXMLChild(note, "rest", 0)) {
    ReadRest(walk, note, staff, tick, timing);
    return;
  }
  uint8_t alterAccidental = kNoAccidental;
  const int pitch = ReadNotePitch(note, &alterAccidental);
  PorteeObjet o;
  InitObjet(&o, pitch, duration);
  uint8_t ratio;
  if (TupletRatio(timing.tuplet, &ratio)) ObjetTuplet(o)[0] = ratio;
  const float shift = GetXMLAttrFloat(note, "relative-x");
  // Rounded to the nearest unit at four per unit of the file, then cut to a byte: 2.6 gives 10.4,
  // stored as 10.
  if (shift < 1e20f) ObjetXOffset(o) = ClampTo<int8_t>(std::floor(shift * 4.0 + 0.5));
  const float dynamics = GetXMLAttrFloat(note, "dynamics");
  // The file gives loudness as a percentage of the engine's full velocity: 100 becomes 127, and
  // larger values stop there.
  if (dynamics < 1e20f) o.velocity = static_cast<uint8_t>(std::clamp(NearInt(dynamics * 127.0 * 0.01), 0, 127));
  // Divisions cut to the longest count read as none.
  const int32_t divisions = timing.divisions == INT32_MAX ? 8 : timing.divisions;
  if (divisions > 0) {
    const float attack = GetXMLAttrFloat(note, "attack");
    // Attack counts in divisions of a quarter and is stored in 1/256 of a quarter: 1 with 8
    // divisions gives 32.
    if (attack < 1e20f) o.startOffset = ClampTo<int16_t>(std::floor(attack * 256.0 / divisions + 0.5));
    const float release = GetXMLAttrFloat(note, "release");
    if (release < 1e20f && duration > 0) {
      // The sounding length in ticks is the written one less the late start plus the release, at
      // 40320 ticks a quarter. For a quarter with 8 divisions, attack 1 and release -1, that is
      // 40320 - 5040 - 5040 = 30240, stored below as 75 percent.
      const float sounding = static_cast<float>(duration) - std::floor(o.startOffset * 40320.0f / 256.0f + 0.5f) +
                             release * 40320.0f / static_cast<float>(divisions);
      o.playedLength = ClampTo<int16_t>(std::trunc(static_cast<double>(sounding) * 100.0 / duration));
      // A release that would end the note before it starts leaves a length of zero, not a negative
      // one.
      o.playedLength = std::max<int16_t>(o.playedLength, 0);
    }
  }
  if (FindXMLChild(note, "cue", 0)) ObjetSize(o) = 70;
  // This holds the accidental the file prints, kept apart from the one implied by `alter`, because
  // the checks after insertion need to know whether anything was printed.
  uint8_t code = kNoAccidental, flags = 0;
  if (const MusicXMLNode* accidental = FindXMLChild(note, "accidental", 0)) {
    if (accidental->text) code = AccidentalCode(accidental->text);
    const char* editorial = GetXMLAttr(accidental, "editorial");
    const char* parentheses = GetXMLAttr(accidental, "parentheses");
    if ((editorial && std::strcmp(editorial, "yes") == 0) || (parentheses && std::strcmp(parentheses, "yes") == 0))
      flags = kEditorialAccidental;
  }
  // The printed accidental wins, and the implied one is used when none is printed or its name is
  // unknown.
  ObjetAccidental(o) = static_cast<uint8_t>((code == kNoAccidental ? alterAccidental : code) | flags);
  ObjetNotehead(o) = NoteheadCode(staff, ChildText(note, "notehead"));
  // A zero duration marks a grace note. It is queued instead of inserted, so its stem, lyrics,
  // beams and most notations are not read here.
  if (duration == 0) {
    QueueGraceNote(note, staff, divisions, tick, o);
    return;
  }
  // The note is inserted with a placeholder pitch and gets the real one below, once its index is
  // known. That must happen before GetObjetStaffStep, which spells the note from its pitch.
  o.pitch = 1;
  int index = InsertChordMemberAtTime(staff, &o, tick);
  if (index < 0 || index >= (*staff)->objectCount) return;
  Objets(staff)[index].pitch = static_cast<int8_t>(pitch);
  Objets(staff)[index].savedPitch = static_cast<int8_t>(pitch);
  uint8_t required = kNoAccidental;
  GetObjetStaffStep(staff, index, &required);
  // The low three bits hold the accidental that key and earlier notes call for. The two flags
  // record where the file differs: needed but not printed, or printed but not needed.
  const bool needed = (required & 7) != kNoAccidental;
  if (code == kNoAccidental && needed) ObjetAccidental(Objets(staff)[index]) |= kNeededNotPrinted;
  if (code != kNoAccidental && !needed) ObjetAccidental(Objets(staff)[index]) |= kPrintedNotNeeded;
  // Comes before the lyrics, notations and beams because a double stem can change the index they
  // rely on.
  ReadStem(note, staff, &index);
  for (int32_t c = 0; c < note->childCount; ++c)
    if (Named(note->children[c], "lyric")) walk->lyrics.push_back({staff, tick, note->children[c]});
  for (int32_t c = 0; c < note->childCount; ++c)
    if (Named(note->children[c], "notations")) ReadNotationsOf(walk, note->children[c], staff, index, divisions, tick);
  // Done for each note while a tuplet is open, including notes without notations of their own.
  if (walk->tupletRun) Objets(staff)[index].flags |= kGroupedWithNext;
  // Last, so that the copy queued for each beam carries the stem, symbols and flags set above.
  QueueBeams(note, walk->part, voice, staff, divisions, tick, Objets(staff)[index]);
}

// The whole part is scanned up front because one lyric changes the routing of all its notes,
// including those before it.
bool HasLyric(const MusicXMLNode* part) {
  for (int32_t m = 0; m < part->childCount; ++m) {
    const MusicXMLNode* measure = part->children[m];
    if (!Named(measure, "measure")) continue;
    for (int32_t n = 0; n < measure->childCount; ++n)
      if (Named(measure->children[n], "note") && FindXMLChild(measure->children[n], "lyric", 0)) return true;
  }
  return false;
}

// A measure's frame, found as the measure pass finds it, without searching
// every frame for each of a long score's measures.
class FrameFinder {
 public:
  // When several frames share a number the first one is kept, as emplace does not replace an
  // existing key. Only a reference to the frames is held, so they must outlive the finder and stay
  // unchanged.
  explicit FrameFinder(const std::vector<MeasureFrame>& frames) : frames_(frames) {
    for (size_t i = 0; i < frames.size(); ++i) first_.emplace(Key(frames[i].number), static_cast<int32_t>(i));
  }
  int32_t Find(int32_t position, const char* number) const {
    const int32_t count = static_cast<int32_t>(frames_.size());
    // A measure without a number takes the first frame, or none when there are no frames.
    if (!number) return count ? 0 : -1;
    // The frame at the measure's own position is tried first, which settles the usual case and
    // keeps repeated numbers apart. The map serves measures whose number does not fit their
    // position.
    if (position >= 0 && position < count && MeasureIndexForNumber(frames_, position, number) == position)
      return position;
    const auto found = first_.find(Key(number));
    return found == first_.end() ? -1 : found->second;
  }

 private:
  // Numbers compare on the bytes a frame keeps of them.
  static std::string Key(const char* number) { return std::string(number, strnlen(number, kMeasureNumberSize - 1)); }
  const std::vector<MeasureFrame>& frames_;
  std::unordered_map<std::string, int32_t> first_;
};

void ReadPart(NoteWalk* walk, const MusicXMLNode* part) {
  walk->lyricPart = HasLyric(part);
  walk->slashMask = 0;
  walk->repeatMode = false;
  const int32_t frameCount = static_cast<int32_t>(walk->frames.size());
  const FrameFinder frames(walk->frames);
  for (int32_t m = 0, position = 0; m < part->childCount; ++m) {
    const MusicXMLNode* measure = part->children[m];
    if (!Named(measure, "measure")) continue;
    const int32_t frame = frames.Find(position, GetXMLAttr(measure, "number"));
    // Counted for each measure element, even one whose frame is not found, so that later measures
    // keep their place.
    ++position;
    if (frame < 0 || frame >= frameCount) continue;
    // Styles are read before the notes because a slash or repeat that starts in this measure
    // already applies to it.
    ReadMeasureStyles(walk, measure);
    // A measure-repeat bar whose notes are written out plays those notes,
    // as every reader plays them; only a bar without notes gets the sign.
    if (walk->repeatMode && !HasWrittenNotes(measure)) {
      InsertRepeatSign(walk, walk->frames[frame]);
      continue;
    }
    for (int32_t n = 0; n < measure->childCount; ++n)
      if (Named(measure->children[n], "note")) ReadNote(walk, measure->children[n], walk->frames[frame]);
    // A style that stopped in this measure has already cleared its bits, so the bar keeps its
    // written notes and gets no slashes.
    if (walk->slashMask) FillSlashBars(walk, walk->frames[frame]);
  }
}

}  // namespace

// Returns false only when the tree, document or current score is missing, before anything is
// changed. A tree without a part list yields no notes but still runs the closing passes and
// returns true.
bool ReadNotes(const MusicXMLRoot* tree, const PartElements& parts, MusicDocument* document, Handle measureTable,
               const NoteTimings& timings) {
  if (!tree || !document || !document->currentScore) return false;
  NoteWalk walk;
  walk.document = document;
  walk.score = document->currentScore;
  walk.frames = UnpackMeasureFrames(measureTable);
  walk.timings = &timings;
  gToldPitchFold = false;
  // Links left over from an earlier import would point into its tree and staves, so the lists are
  // emptied before reading.
  FreePendingLinks();
  int32_t count = 0;
  MusicXMLNode** lists = QueryXMLTree(tree, "@part-list", &count);
  const MusicXMLNode* partList = count > 0 ? lists[0] : nullptr;
  // Only the result array is released; the node itself belongs to the tree and stays usable.
  if (lists) DisposePtr(lists);
  // Notes go in bar after bar, each spelled against the ones before it:
  // the replay of a bar goes on from note to note.
  KeepBarReplay(true);
  // A chord's members are sorted once the chord is read, not at each one.
  WaitChordSorts(true);
  for (int32_t c = 0; partList && c < partList->childCount; ++c) {
    const MusicXMLNode* scorePart = partList->children[c];
    // A group is read with the index of the part that comes next, as the index moves on only after
    // a score-part.
    if (Named(scorePart, "part-group")) ReadPartGroup(walk.score, walk.part, scorePart);
    if (!Named(scorePart, "score-part")) continue;
    const char* id = GetXMLAttr(scorePart, "id");
    const auto part = id ? parts.find(id) : parts.end();
    if (part != parts.end()) ReadPart(&walk, part->second);
    // The index advances even when the file has no music for the part, which keeps it in step with
    // the routes.
    ++walk.part;
    // Ties do not cross from one part to the next, so what is still open is settled here.
    FlushPendingTies();
  }
  // Both modes are switched off before the passes below work on the staves. The early return comes
  // before they are switched on, so no path leaves them set.
  WaitChordSorts(false);
  KeepBarReplay(false);
  Partition score = walk.score;
  if ((*score)->lock == 0) RequestUpdate(score, kUpdateTimes);
  // Lyrics are attached in reading order once all the notes they may refer to exist.
  for (const QueuedLyric& q : walk.lyrics) ReadLyric(q.staff, q.tick, q.lyric);
  // Uses the pending list of grace notes, so it has to run before FreePendingLinks.
  AttachGraceNotes();
  ApplyImportedChordSpreads(document);
  MarkFillerRests(document);
  FreePendingLinks();
  ApplyOctaveShifts(document);
  return true;
}
