// The notes and rests of a staff in a measure: beam groups with the rests
// and grace notes inside them, chords, and the time cursor moved with
// backup and forward.
#include <algorithm>
#include <cmath>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognition/document_driver.h"
#include "recognition/records/clef_pitch.h"
#include "toolbox/core/log.h"

namespace {

constexpr const char* kModule = "pdfsavemusicxml";
// Stands for a note or rest whose height on the staff is unknown: WritePitch then falls back to
// step C without asking the clef, and WriteRest leaves out the display pitch.
constexpr int16_t kNoPosition = -9999;
constexpr int32_t kGraceSlashGlyph = 201;
constexpr const char* kSteps[7] = {"C", "D", "E", "F", "G", "A", "B"};

struct TypeName {
  int32_t ticks;
  const char* name;
};
// Must stay sorted from longest to shortest, because DurationTypeName returns the first entry that
// is not longer than the given ticks.
constexpr TypeName kTypeNames[] = {{645120, "long"}, {322560, "breve"}, {161280, "whole"}, {80640, "half"},
                                   {40320, "quarter"}, {20160, "eighth"}, {10080, "16th"},  {5040, "32nd"},
                                   {2520, "64th"},     {1260, "128th"},  {630, "256th"}};

// Accidentals by code; the codes between have none.
constexpr const char* kAccidentals[6] = {"natural", "sharp", nullptr, "flat", "sharp-sharp", "flat-flat"};

struct Notehead {
  int32_t glyph;
  const char* name;
};
constexpr Notehead kNoteheads[] = {
    {158, "slash"},    {159, "slash"},   {177, "triangle"}, {0x1004, "triangle"}, {0x7000, "triangle"},
    {226, "diamond"},  {0x1005, "diamond"}, {0x1006, "square"}, {0x1007, "square"}, {0x7001, "square"},
    {0x7002, "cross"}, {0x1008, "x"},     {0x600, "circle-x"}, {0x7003, "do"},     {133, "re"},
    {0x7004, "re"},    {0x7005, "mi"},    {202, "fa"},       {204, "fa"},         {0x7006, "fa"},
    {0x7007, "so"},    {0x7008, "la"},    {253, "ti"},       {0x7009, "ti"},
};

// Several glyph codes share one name, and null means the code has no special head.
// WriteNoteElement then writes no notehead element, unless parentheses call for one.
const char* NoteheadName(int32_t glyph) {
  for (const Notehead& head : kNoteheads)
    if (head.glyph == glyph) return head.name;
  return nullptr;
}

RecSymbol* Symbol(MeasureWriting* measure, long index) { return SymbolAt(measure->bar->symbols, index); }
long SymbolCount(const MeasureWriting* measure) { return CountSymbols(measure->bar->symbols); }

// Clamps the staff into the range of writing.clefs, so the result can index that vector; a
// negative staff becomes 0. The vector must hold at least one entry, as the upper bound is its
// size minus one.
int32_t StaffOf(const RecSymbol* symbol, const PartWriting& writing) {
  return std::clamp<int32_t>(symbol->staff, 0, int32_t(writing.clefs.size()) - 1);
}

// Builds the record that GetPitchStepOctave reads from the clef state now in force on the staff.
// The result depends on when it is called: a clef change has to be written before the notes it
// governs.
ClefRecord ClefOf(const PartWriting& writing, int32_t staff) {
  const ClefState& state = writing.clefs[size_t(staff)];
  ClefRecord clef{};
  // Before any clef, and for shapes without pitch, a staff reads as a G
  // clef.
  clef.clefKind = state.kind >= kClefG && state.kind <= kClefC ? state.kind : kClefG;
  clef.offsetLigne = state.line;
  clef.offsetOctave = state.octave;
  clef.clefAnchor = state.extra;
  clef.offsetStep = state.step;
  return clef;
}

// Staves outside the table have no shift. The table lives in gXml, so the value is the one in
// force at the moment a note is written, which makes the order of shift marks and notes matter.
int OctaveShiftOf(int32_t staff) { return staff >= 0 && staff < kOctaveShiftStaves ? gXml.octaveShift[staff] : 0; }

// MusicXML knows octaves 0 to 9.
int WrittenOctave(int octave) { return std::clamp(octave, 0, 9); }

// The divisions a note or rest is written with; the cursor follows them.
long WrittenDuration(const RecSymbol* symbol) {
  // A cue note takes its printed length; other symbols take compatibleDuration, with realDuration
  // as the fallback when that is 0. The division drops the remainder, so a length below one
  // division gives 0, which makes a note a grace note and drops a rest.
  const int32_t ticks = symbol->isCue && symbol->kind == kSymbolNote ? symbol->displayedDuration
                        : symbol->compatibleDuration != 0          ? symbol->compatibleDuration
                                                                   : symbol->realDuration;
  return ticks > 0 ? ticks / kTicksPerDivision : 0;
}

// The type comes from the printed length, not from the duration that moves time, so a note inside
// a tuplet keeps its visible value. Lengths under 630 ticks get no type, but their dots are still
// written.
void WriteTypeAndDots(const RecSymbol* symbol) {
  if (symbol->displayedDuration > 0) {
    if (const char* type = DurationTypeName(symbol->displayedDuration)) PrintXMLLine("<type>%s</type>", type);
  }
  for (int16_t d = 0; d < symbol->dots; ++d) WriteXMLLine("<dot/>");
}

// The first number is how many notes are played and the second how many they replace: a triplet
// with multiplicateur 3 and diviseur 2 reads as three in the time of two. A multiplicateur of 0 or
// less means no tuplet.
void WriteTimeModification(const RecSymbol* symbol) {
  if (symbol->multiplicateur <= 0) return;
  PrintXMLLineOpen("<time-modification>");
  PrintXMLLine("<actual-notes>%d</actual-notes>", int(symbol->multiplicateur));
  PrintXMLLine("<normal-notes>%d</normal-notes>", std::max(0, int(symbol->diviseur)));
  CloseXMLLine("</time-modification>");
}

// The element is left out for a part with one staff. MusicXML counts staves from 1, hence the
// added one.
void WriteStaffNumber(const PartWriting& writing, const RecSymbol* symbol) {
  if (writing.part->staffCount > 1) PrintXMLLine("<staff>%d</staff>", StaffOf(symbol, writing) + 1);
}

// The height of the stem's end above the staff's top line, in tenths.
float StemEndHeight(const RecBar* bar, const RecSymbol* note, int32_t staff) {
  // The interline is the divisor below and has to be positive; the negated test also turns away a
  // NaN.
  if (!(bar->interline > 0)) return 0;
  float top = bar->yTop;
  for (int32_t k = 1; k <= staff; ++k) {
    // Staves below the second take the second's distance: the bar keeps
    // no more.
    top += bar->staffDistance[std::min(k, kMaxPartStaves - 1)] + 4 * bar->interline;
  }
  // Page coordinates grow downwards, so a stem pointing down adds its length. One interline is ten
  // tenths: with the top line at 100, an interline of 5, a note at 110 and an upward stem of 17.5,
  // the end lies at 92.5 and the height is 15.
  const float end = note->note.stemDown ? note->yPage + note->note.stemLength : note->yPage - note->note.stemLength;
  const float height = (top - end) * 10 / bar->interline;
  return std::isfinite(height) ? height : 0;
}

// Beam state 1 writes begin, 2 continue and 3 end. Open groups are kept in gXml.beamSlots, where a
// slot holds the group's id or INT32_MIN when free, and the slot index plus one is the beam
// number. A state that disagrees with the slots is corrected in the note itself.
void WriteBeams(PartWriting* writing, MeasureWriting* measure, RecSymbol* note) {
  if (gXml.debug)
    PrintXMLLine("<!--===Beam #%ld [%ld,%ld]===-->", long(note->beamUniqueId), long(writing->partIndex) + 1,
                 long(measure->barIndex) + 1);
  int slot = -1;
  for (int s = 0; s < kWriterSlotCount; ++s)
    if (gXml.beamSlots[s] == note->beamUniqueId) slot = s;
  // A group that is not open can't continue or end, so this note opens it. The tuplet state is
  // moved along with it, before WriteNoteElement hands the note to WriteNotations.
  if (slot < 0 && (note->beamState == 3 || note->beamState == 2)) {
    LogWarning(kModule, __LINE__, "Correction on %s symbol #%ld",
                      note->beamState == 3 ? "BEAM_END" : "BEAM_CONT", long(note->pdfIndex));
    note->beamState = 1;
    // Only a tuplet state of 2 is changed; a note that already starts or ends a tuplet by its own
    // mark keeps that mark.
    if (note->tupletState == 2) note->tupletState = 1;
  } else if (slot >= 0 && note->beamState == 1) {
    // The group's id already holds a slot, so a second begin is turned into the end, which writes
    // the closing beam and frees the slot.
    LogWarning(kModule, __LINE__, "Correction on BEAM_BEGIN symbol #%ld", long(note->pdfIndex));
    note->beamState = 3;
    if (note->tupletState == 2) note->tupletState = 3;
  }
  if (note->beamState == 1) {
    // Takes the lowest free slot. When all are in use no beam is written, and the next note of the
    // group, finding no slot for its id, tries to begin again.
    for (int s = 0; s < kWriterSlotCount; ++s) {
      if (gXml.beamSlots[s] != INT32_MIN) continue;
      gXml.beamSlots[s] = note->beamUniqueId;
      PrintXMLLine("<beam number=\"%d\">begin</beam>", s + 1);
      return;
    }
    LogWarning(kModule, __LINE__, "Too many levels in beam\n");
  } else if (note->beamState == 2 && slot >= 0) {
    PrintXMLLine("<beam number=\"%d\">continue</beam>", slot + 1);
  } else if (note->beamState == 3 && slot >= 0) {
    PrintXMLLine("<beam number=\"%d\">end</beam>", slot + 1);
    // Gives the beam number back for later groups; the slots are shared state in gXml and outlive
    // this call.
    gXml.beamSlots[slot] = INT32_MIN;
  } else {
    LogWarning(kModule, __LINE__, "Can't find beam level Part %ld Bar %ld\n", long(writing->partIndex) + 1,
                      long(measure->barIndex) + 1);
    if (gXml.debug)
      PrintXMLLine("<!--===Beam level error [%ld,%ld]===-->", long(writing->partIndex) + 1,
                   long(measure->barIndex) + 1);
  }
}

void WritePitch(const PartWriting& writing, const RecSymbol* note, int32_t staff) {
  const char* step = "C";
  int octave = 0;
  if (note->note.PosVerticale != kNoPosition) {
    const ClefRecord clef = ClefOf(writing, staff);
    int32_t diatonicStep = 0, diatonicOctave = 0;
    // diatonicStep is used directly as an index into kSteps, so it has to lie between 0 and 6.
    GetPitchStepOctave(&clef, note->note.PosVerticale, &diatonicStep, &diatonicOctave, 0);
    step = kSteps[diatonicStep];
    // The octave returned counts one higher than the MusicXML octave. A returned 5 on a staff
    // without a shift gives 4, and with a shift of 1 it gives 5.
    octave = std::clamp(int(diatonicOctave), 1, 10) + OctaveShiftOf(staff) - 1;
  } else {
    octave = OctaveShiftOf(staff);
  }
  if (ShowsPercussionClef(writing, staff)) {
    // Read as on a G clef, the MusicXML way of placing unpitched notes.
    PrintXMLLineOpen("<unpitched>");
    PrintXMLLine("<display-step>%s</display-step>", step);
    PrintXMLLine("<display-octave>%d</display-octave>", WrittenOctave(octave));
    CloseXMLLine("</unpitched>");
    return;
  }
  PrintXMLLineOpen("<pitch>");
  PrintXMLLine("<step>%s</step>", step);
  // An alteration of 0 is left out, since MusicXML takes a missing alter as no alteration.
  // Unpitched notes have returned before this point and carry none.
  if (note->accidentalShift != 0) PrintXMLLine("<alter>%d</alter>", int(note->accidentalShift));
  PrintXMLLine("<octave>%d</octave>", WrittenOctave(octave));
  CloseXMLLine("</pitch>");
}

// Writes a note; `inChord` when the previous note of its chord asked for
// it. Returns the new cursor.
void WriteNoteElement(PartWriting* writing, MeasureWriting* measure, RecSymbol* note, bool inChord) {
  // The child elements below follow the sequence the MusicXML schema prescribes for a note, so a
  // new one has to go in at its schema position.
  const int32_t staff = StaffOf(note, *writing);
  const long duration = WrittenDuration(note);
  // A note without duration can only be a grace note.
  const bool grace = note->isGrace || duration == 0;
  // For later members of a chord this writes nothing, because the cursor was left at their common
  // start by the member before.
  SetTimePosition(measure, note);
  // Lyrics copied from another part are not shown twice.
  WriteXMLLine(note->lyricsShared ? "<note print-lyric=\"no\">" : "<note>");
  // The opening tag went out as an ordinary line, so the depth is raised by hand for the child
  // elements.
  ++gXml.depth;
  if (grace) PrintXMLLine("<grace%s/>", note->graceSlash || note->glyphCode == kGraceSlashGlyph ? " slash=\"yes\"" : "");
  // A grace note can not be a cue note too.
  if (note->isCue && !grace) WriteXMLLine("<cue/>");
  if (inChord) WriteXMLLine("<chord/>");
  WritePitch(*writing, note, staff);
  if (!grace) PrintXMLLine("<duration>%ld</duration>", duration);
  // MusicXML allows no tie element in a cue note. A grace note that is also marked as a cue is
  // written as a plain grace note above, so it may have ties.
  if (!note->isCue || grace) {
    if (FindTieStop(note)) WriteXMLLine("<tie type=\"stop\"/>");
    if (FindTieStart(note)) WriteXMLLine("<tie type=\"start\"/>");
  }
  // Voices are stored from 0 and written from 1.
  PrintXMLLine("<voice>%d</voice>", note->voice + 1);
  WriteTypeAndDots(note);
  // Codes outside the table are skipped, as is the null entry inside it.
  if (note->accidental >= 0 && note->accidental < 6 && kAccidentals[note->accidental])
    PrintXMLLine("<accidental%s>%s</accidental>", note->precaution ? " editorial=\"yes\"" : "",
                 kAccidentals[note->accidental]);
  WriteTimeModification(note);
  if (!note->note.hasStem)
    WriteXMLLine("<stem>none</stem>");
  else if (note->note.stemLength != 0)
    PrintXMLLine("<stem default-y=\"%.2f\">%s</stem>", StemEndHeight(measure->bar, note, staff),
                 note->note.stemDown ? "down" : "up");
  else
    PrintXMLLine("<stem>%s</stem>", note->note.stemDown ? "down" : "up");
  const char* head = NoteheadName(note->glyphCode);
  // Parentheses need a notehead element to carry them, so an ordinary head is then named "normal".
  if (head || note->inParentheses)
    PrintXMLLine("<notehead%s>%s</notehead>", note->inParentheses ? " parentheses=\"yes\"" : "", head ? head : "normal");
  WriteStaffNumber(*writing, note);
  // Beams are written on the first note of a chord only. Calling WriteBeams for a second member
  // with the same id would find the slot just opened and turn its begin into an end.
  if (!inChord && note->beamState != 0) WriteBeams(writing, measure, note);
  WriteNotations(writing, measure->bar, note);
  WriteLyrics(writing, measure->bar, note);
  CloseXMLLine("</note>");
  // While another chord member follows, the cursor stays at the start so that no backup comes
  // between the members. Grace notes take no time, so they leave it there too.
  if (!note->chordWithNext && !grace) measure->cursor = int64_t(note->TimeInBar) + duration * kTicksPerDivision;
  else measure->cursor = note->TimeInBar;
}

// A whole rest alone in its voice and staff that lasts the bar: the rest of
// the whole bar, whatever the time signature.
bool RestsWholeBar(const RecBar* bar, const RecSymbol* rest) {
  if (rest->TimeInBar != 0 || rest->displayedDuration != kTicksPerWhole || bar->expectedDuration <= 0 ||
      rest->compatibleDuration != bar->expectedDuration)
    return false;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol* other = SymbolAt(bar->symbols, i);
    if (other != rest && (other->kind == kSymbolNote || other->kind == kSymbolRest) && !other->isGrace &&
        other->staff == rest->staff && other->voice == rest->voice)
      return false;
  }
  return true;
}

void WriteRest(PartWriting* writing, MeasureWriting* measure, RecSymbol* rest) {
  const long duration = WrittenDuration(rest);
  // A rest without duration holds no time: MusicXML has no such rest.
  if (duration == 0) return;
  const int32_t staff = StaffOf(rest, *writing);
  SetTimePosition(measure, rest);
  PrintXMLLineOpen("<note>");
  const int16_t position = rest->note.PosVerticale;
  const char* wholeBar = RestsWholeBar(measure->bar, rest) ? WholeBarRestAttribute() : "";
  // The display pitch is written only for rests shorter than a half note (80640 ticks) whose
  // position is neither unknown nor -7; the rest go out as a plain rest element, leaving the
  // height to the reading program.
  if (position == -7 || position == kNoPosition || rest->compatibleDuration >= 80640) {
    PrintXMLLine("<rest%s/>", wholeBar);
  } else {
    PrintXMLLineOpen("<rest%s>", wholeBar);
    const ClefRecord clef = ClefOf(*writing, staff);
    int32_t step = 0, octave = 0;
    GetPitchStepOctave(&clef, position + 3, &step, &octave, 0);
    PrintXMLLine("<display-step>%s</display-step>", kSteps[step]);
    // As in WritePitch, the returned octave is one too high for MusicXML. No octave shift is added
    // to a rest.
    PrintXMLLine("<display-octave>%d</display-octave>", WrittenOctave(octave - 1));
    CloseXMLLine("</rest>");
  }
  PrintXMLLine("<duration>%ld</duration>", duration);
  PrintXMLLine("<voice>%d</voice>", rest->voice + 1);
  WriteTypeAndDots(rest);
  WriteTimeModification(rest);
  WriteStaffNumber(*writing, rest);
  WriteNotations(writing, measure->bar, rest);
  CloseXMLLine("</note>");
  measure->cursor = int64_t(rest->TimeInBar) + duration * kTicksPerDivision;
}

// Writes one symbol by its kind; other kinds, and directions of kind 0, produce no output here.
// Clefs and time signatures go through WriteAttributes instead.
void WriteNote(PartWriting* writing, MeasureWriting* measure, RecSymbol* symbol, bool inChord) {
  if (gXml.debug)
    PrintXMLLine("<!--===PDFRef #%ld [%ld,%ld]===-->", long(symbol->pdfIndex), long(writing->partIndex) + 1,
                 long(measure->barIndex) + 1);
  if (symbol->kind == kSymbolNote) WriteNoteElement(writing, measure, symbol, inChord);
  if (symbol->kind == kSymbolRest) WriteRest(writing, measure, symbol);
  if (symbol->kind == kSymbolDirection && symbol->direction.directionKind != 0) {
    SetTimePosition(measure, symbol);
    WriteDirection(writing, measure->bar, symbol);
  }
  if (symbol->kind == kSymbolHarmony) {
    SetTimePosition(measure, symbol);
    WriteHarmony(writing, measure->bar, symbol);
  }
}

// Two notes belong to one chord when they start together and share a stem id. Only `a` is checked
// for being a note, so the caller must pass a note as `b`.
bool Matches(const RecSymbol* a, const RecSymbol* b) {
  return a->kind == kSymbolNote && a->TimeInBar == b->TimeInBar && a->note.stemUniqueId == b->note.stemUniqueId;
}

// Symbol `index` with the notes of its chord; voice -1 keeps each note's
// own.
void WriteSymbolWithChord(PartWriting* writing, MeasureWriting* measure, long index, int voice) {
  // The written flags are the shared record of what is done. They are set here before the symbol
  // is output, and the other functions skip flagged symbols, so nothing goes out twice when
  // groups, chords and directions overlap.
  RecSymbol* symbol = Symbol(measure, index);
  if (symbol->kind != kSymbolNote) {
    if (voice >= 0) symbol->voice = int16_t(voice);
    measure->written[size_t(index)] = 1;
    WriteNote(writing, measure, symbol, false);
    return;
  }
  const long count = SymbolCount(measure);
  const int32_t staff = symbol->staff;
  auto onStaffOrStemmed = [&](const RecSymbol* other) { return other->staff == staff || other->note.hasStem; };
  // Counts the unwritten chord members of the same voice and grace kind. This number caps the two
  // collecting passes below, which don't compare voices.
  long members = 0;
  for (long i = index; i < count; ++i) {
    const RecSymbol* other = Symbol(measure, i);
    if (!measure->written[size_t(i)] && Matches(other, symbol) && other->voice == symbol->voice &&
        other->isGrace == symbol->isGrace && onStaffOrStemmed(other))
      ++members;
  }
  std::vector<long> chord;
  // Notes on the symbol's own staff come first. With three members, two here and one on the other
  // staff, this pass collects two and the next one adds the third.
  for (long i = index; i < count && long(chord.size()) < members; ++i) {
    const RecSymbol* other = Symbol(measure, i);
    if (!measure->written[size_t(i)] && Matches(other, symbol) && other->staff == staff &&
        other->isGrace == symbol->isGrace)
      chord.push_back(i);
  }
  // Fills the remaining places from other staves, where only notes with a stem qualify.
  for (long i = index; i < count && long(chord.size()) < members; ++i) {
    const RecSymbol* other = Symbol(measure, i);
    if (!measure->written[size_t(i)] && Matches(other, symbol) && onStaffOrStemmed(other) &&
        std::find(chord.begin(), chord.end(), i) == chord.end())
      chord.push_back(i);
  }
  // The symbol itself is always written, so that every call moves on.
  if (std::find(chord.begin(), chord.end(), index) == chord.end()) chord.insert(chord.begin(), index);
  bool inChord = false;
  for (size_t n = 0; n < chord.size(); ++n) {
    RecSymbol* note = Symbol(measure, chord[n]);
    if (voice >= 0) note->voice = int16_t(voice);
    // Has to be set before WriteNote, because WriteNoteElement reads it to decide whether the
    // cursor may move past the note.
    note->chordWithNext = n + 1 < chord.size() ? 1 : 0;
    measure->written[size_t(chord[n])] = 1;
    WriteNote(writing, measure, note, inChord);
    inChord = note->chordWithNext != 0;
  }
  // A chord takes the time of its first note: the notes marked as chord
  // members move no time in MusicXML.
  const long first = WrittenDuration(symbol);
  // If the first member is a quarter and the last a half, WriteNoteElement has left the cursor
  // 80640 ticks after the start; this sets it to 40320.
  if (chord.size() > 1 && !symbol->isGrace && first > 0)
    measure->cursor = int64_t(symbol->TimeInBar) + first * kTicksPerDivision;
}

// The start or end of an octave shift: kinds 29 to 36.
bool IsOctaveShiftMark(const RecSymbol& symbol) {
  const int32_t kind = symbol.direction.directionKind;
  return symbol.kind == kSymbolDirection && kind >= kDirection8va && kind <= kDirection15mb + 1;
}

// Writes the pending directions and harmonies of a staff before the note they sound with,
// including those that fall inside it or exactly at its end. For a note at 0 lasting 40320, a
// direction at 20160 is written first: the cursor goes forward for it and back again for the note.
void WriteDirectionsUpTo(PartWriting* writing, MeasureWriting* measure, long index, int32_t staff) {
  const RecSymbol* target = Symbol(measure, index);
  const int64_t limit = int64_t(target->TimeInBar) + target->compatibleDuration;
  const long count = SymbolCount(measure);
  for (long i = 0; i < count; ++i) {
    const RecSymbol* symbol = Symbol(measure, i);
    if (measure->written[size_t(i)] || StaffOf(symbol, *writing) != staff ||
        (symbol->kind != kSymbolDirection && symbol->kind != kSymbolHarmony))
      continue;
    // Stopping here relies on the symbols being ordered by time within the bar.
    if (symbol->TimeInBar > limit) break;
    // A note keeps the octave in force where it starts: a shift that begins
    // or ends within it is written after it.
    if (IsOctaveShiftMark(*symbol) && symbol->TimeInBar > target->TimeInBar) continue;
    WriteSymbolWithChord(writing, measure, i, -1);
  }
}

// A time signature counts only when both of its numbers are positive; a clef counts in any case.
bool IsAttributeSymbol(const RecSymbol* symbol) {
  return symbol->kind == kSymbolClef || (symbol->kind == kSymbolTimeSignature &&
                                         symbol->timeSignature.numerator > 0 &&
                                         symbol->timeSignature.denominator > 0);
}

// The rests that fill a beam group from `end` up to the note's time.
void WriteRestsUpTo(PartWriting* writing, MeasureWriting* measure, int64_t* end, const RecSymbol* note, int voice) {
  const long count = SymbolCount(measure);
  // Each round looks for a rest that starts exactly at `end` and doesn't run past the note, then
  // moves `end` to its finish. With `end` at 10080 and the note at 30240, a rest of 20160 closes
  // the gap. The loop stops at the first gap no rest fits.
  for (bool found = true; found && *end < note->TimeInBar;) {
    found = false;
    // The first pass accepts only rests on the note's staff, the second those of any staff.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (long i = 0; i < count && !found; ++i) {
        const RecSymbol* rest = Symbol(measure, i);
        // Rests without a positive duration are refused, since they would not advance `end`.
        if (measure->written[size_t(i)] || rest->kind != kSymbolRest || rest->TimeInBar != *end ||
            int64_t(rest->TimeInBar) + rest->compatibleDuration > note->TimeInBar ||
            (pass == 0 && rest->staff != note->staff) || rest->compatibleDuration <= 0)
          continue;
        found = true;
        *end += rest->compatibleDuration;
        WriteSymbolWithChord(writing, measure, i, voice);
      }
    }
  }
}

// Writes a whole beam group in one run, even if other symbols stand between its notes in the list.
// Its notes and the rests between them are given the voice of the starting note, so the beam isn't
// split over voices.
void WriteBeamGroup(PartWriting* writing, MeasureWriting* measure, long index, int32_t staff) {
  const RecSymbol* start = Symbol(measure, index);
  const int32_t id = start->beamUniqueId;
  const int voice = start->voice;
  const long count = SymbolCount(measure);
  bool begun = false;
  int64_t end = 0;
  for (;;) {
    long next = -1;
    // Finds the earliest unwritten note of the group; at equal times the first in the list wins.
    // The loop ends because WriteSymbolWithChord flags at least the note it is given.
    for (long i = 0; i < count; ++i) {
      const RecSymbol* symbol = Symbol(measure, i);
      if (measure->written[size_t(i)] || symbol->kind != kSymbolNote || symbol->beamState == 0 ||
          symbol->beamUniqueId != id)
        continue;
      if (next < 0 || symbol->TimeInBar < Symbol(measure, next)->TimeInBar) next = i;
    }
    if (next < 0) return;
    // A clef printed between two notes of the group changes the notes after
    // it. One printed after the group is the bar's to write in its place:
    // another voice's notes may stand before it.
    if (begun) {
      for (long i = 0; i < next; ++i) {
        const RecSymbol* symbol = Symbol(measure, i);
        if (!measure->written[size_t(i)] && IsAttributeSymbol(symbol) && StaffOf(symbol, *writing) == staff &&
            symbol->TimeInBar == end) {
          SetTimePosition(measure, symbol);
          WriteAttributes(writing, measure, i, false);
        }
      }
    }
    const RecSymbol* note = Symbol(measure, next);
    if (begun && end < note->TimeInBar) WriteRestsUpTo(writing, measure, &end, note, voice);
    // Grace notes standing directly before the note, at its time and on its staff, have to be
    // written ahead of it. The search walks back to the first of them and then writes them in list
    // order, in their own voices.
    if (!note->isGrace) {
      long first = next;
      while (first > 0 && Symbol(measure, first - 1)->kind == kSymbolNote && Symbol(measure, first - 1)->isGrace &&
             Symbol(measure, first - 1)->TimeInBar == note->TimeInBar && Symbol(measure, first - 1)->staff == note->staff)
        --first;
      for (long g = first; g < next; ++g)
        if (!measure->written[size_t(g)]) WriteSymbolWithChord(writing, measure, g, -1);
    }
    // Comes after the rests and any clef change, so that the directions are placed next to the
    // note they belong to.
    WriteDirectionsUpTo(writing, measure, next, staff);
    WriteSymbolWithChord(writing, measure, next, voice);
    begun = true;
    end = int64_t(note->TimeInBar) + note->compatibleDuration;
  }
}

}  // namespace

// Gives the longest type that fits, so a dotted quarter of 60480 ticks yields "quarter" and its
// dot is written separately. Returns null below 630 ticks; callers must check for it.
const char* DurationTypeName(int32_t ticks) {
  for (const TypeName& type : kTypeNames)
    if (ticks >= type.ticks) return type.name;
  return nullptr;
}

// Brings the cursor to the symbol's start before it is written. Two nonzero durations that differ
// are recorded with TagDocument, which doesn't change where the cursor goes.
void SetTimePosition(MeasureWriting* measure, const RecSymbol* symbol) {
  if (symbol->compatibleDuration != 0 && symbol->realDuration != 0 &&
      symbol->compatibleDuration != symbol->realDuration)
    TagDocument(false, "ImpliedTupletChange.txt", "%s", "SetTimePosition non multipliee");
  MoveToTime(measure, symbol->TimeInBar);
}

void MoveToTime(MeasureWriting* measure, int64_t ticks) {
  // Both positions are rounded down to divisions before they are subtracted, and the cursor keeps
  // the exact ticks, so rounding losses don't add up over several moves. A move within one
  // division writes no element.
  const int64_t a = measure->cursor / kTicksPerDivision;
  const int64_t b = ticks / kTicksPerDivision;
  if (a > b) {
    PrintXMLLineOpen("<backup>");
    PrintXMLLine("<duration>%lld</duration>", static_cast<long long>(a - b));
    CloseXMLLine("</backup>");
  } else if (a < b) {
    PrintXMLLineOpen("<forward>");
    PrintXMLLine("<duration>%lld</duration>", static_cast<long long>(b - a));
    CloseXMLLine("</forward>");
  }
  measure->cursor = ticks;
}

void WriteStaffSymbol(PartWriting* writing, MeasureWriting* measure, long index, int32_t staff) {
  const RecSymbol* symbol = Symbol(measure, index);
  if (symbol->kind != kSymbolNote || symbol->beamState == 0) {
    WriteDirectionsUpTo(writing, measure, index, staff);
    // If the symbol is itself a direction or harmony, the call above may already have written it.
    if (!measure->written[size_t(index)]) WriteSymbolWithChord(writing, measure, index, -1);
    return;
  }
  WriteBeamGroup(writing, measure, index, staff);
}

// Shortens whole rests at the start of a bar that is shorter than a whole note to the end of its
// other notes and rests. The printed length is left alone, so such a rest still gets the type
// "whole".
void FitWholeBarRests(RecBar* bar) {
  const long count = CountSymbols(bar->symbols);
  auto isWholeRest = [](const RecSymbol* s) {
    return s->kind == kSymbolRest && s->TimeInBar == 0 && s->compatibleDuration == kTicksPerWhole;
  };
  int64_t end = 0;
  for (long i = 0; i < count; ++i) {
    const RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if ((symbol->kind != kSymbolNote && symbol->kind != kSymbolRest) || isWholeRest(symbol)) continue;
    end = std::max<int64_t>(end, int64_t(symbol->TimeInBar) + symbol->compatibleDuration);
  }
  // Nothing is changed when the bar holds only whole rests, or when its other symbols reach the
  // length of a whole or more.
  if (end < 1 || end >= kTicksPerWhole) return;
  for (long i = 0; i < count; ++i) {
    RecSymbol* rest = SymbolAt(bar->symbols, i);
    if (!isWholeRest(rest)) continue;
    rest->compatibleDuration = int32_t(end);
    // Scales realDuration by the same proportion, rounded to the nearest tick. With a whole of
    // 161280 and an end of 120960, a realDuration of 80640 becomes 60480.
    rest->realDuration = rest->realDuration > 0
                             ? int32_t(std::floor(double(end) / (double(kTicksPerWhole) / rest->realDuration) + 0.5))
                             : int32_t(end);
  }
}

// True for a staff with at most one rest and no notes, directions or harmonies; an empty staff
// qualifies too, and other kinds such as clefs are ignored. The staff is compared as stored,
// without the clamping of StaffOf.
bool IsStaffRestOnly(const RecBar* bar, int32_t staff) {
  const long count = CountSymbols(bar->symbols);
  int rests = 0;
  for (long i = 0; i < count; ++i) {
    const RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if (symbol->staff != staff) continue;
    if (symbol->kind == kSymbolNote || symbol->kind == kSymbolDirection || symbol->kind == kSymbolHarmony) return false;
    if (symbol->kind == kSymbolRest && ++rests >= 2) return false;
  }
  return true;
}
