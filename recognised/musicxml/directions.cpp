// Direction symbols as direction elements (words, tempo with metronome,
// dynamics, wedges, octave shifts, pedals, rehearsal marks, segno, coda and
// the jumps with their sound), and chord symbols as harmony elements with
// an optional chord-diagram frame.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognition/chords/chords.h"
#include "recognition/symbols/symbols.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Turns recognised symbols into MusicXML: WriteDirection writes text, signs and sound as a
// direction, and WriteHarmony writes a chord symbol as a harmony, with WriteFrame adding its
// diagram. Output goes out line by line through the shared writer state, so the order of the calls
// is the order of the elements. In WriteDirection a DirectionTypes object groups text and signs
// into direction-type elements, and it must be closed before offset, staff and sound follow. An
// octave shift also leaves its state per staff in gXml.
constexpr int32_t kDirectionRehearsal = 41;
constexpr int32_t kDirectionImage = 54;
// The tick unit has 40320 ticks to a quarter note; WriteSound uses this to turn a tempo per beat
// into quarters per minute.
constexpr double kQuartersPerTick = 2.4801588e-5;  // 1 / 40320

// A staff space counts as 10 tenths, and y grows downwards while MusicXML grows upwards, hence the
// minus: y = -12 with an interline of 6 gives 20. The negated test also catches a NaN interline,
// and a result that is not finite becomes 0, so no "inf" or "nan" reaches the XML.
float HeightInTenths(float y, const RecBar* bar) {
  if (!(bar->interline > 0)) return 0;
  const float tenths = -y * 10 / bar->interline;
  return std::isfinite(tenths) ? tenths : 0;
}

std::string DirectionPosition(const RecBar* bar, float x, float y) {
  return Format("relative-x=\"%.2f\" default-y=\"%.2f\"", x, HeightInTenths(y, bar));
}

// Takes the whole handle as UTF-16 units without looking for a terminator; an odd last byte is
// dropped by the division. A null handle gives an empty string, so callers can search the result
// without a test of their own.
std::u16string UnitsOf(Handle text) {
  if (!text) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(*text), size_t(GetHandleSize(text)) / sizeof(char16_t));
}

// A direction-type holds one kind of element (several words, or one
// wedge, ...): an element of another kind opens the next one.
class DirectionTypes {
 public:
  // The first direction-type is opened here, so the object must be created after the direction
  // element is opened, and Close must be called once at the end.
  DirectionTypes() { PrintXMLLineOpen("<direction-type>"); }
  // Words followed by words share one direction-type; with alone set, even a second element of the
  // same kind gets its own. The line must be finished and escaped, as it is written as it stands.
  void Element(const char* kind, bool alone, const std::string& line) {
    if (!current_.empty() && (current_ != kind || alone)) Next();
    current_ = kind;
    WriteXMLLine(line.c_str());
  }
  // An element written by the caller after Next().
  void Mark(const char* kind) { current_ = kind; }
  // Does nothing while the current direction-type is still empty, so calling it early cannot leave
  // an empty element behind. Afterwards the kind is empty again, and a caller that writes its own
  // element must call Mark, or Close would add an empty words after it.
  void Next() {
    if (current_.empty()) return;
    CloseXMLLine("</direction-type>");
    PrintXMLLineOpen("<direction-type>");
    current_.clear();
  }
  // A direction-type needs content: an empty words keeps the direction
  // (and its sound) valid.
  void Close() {
    if (current_.empty()) WriteXMLLine("<words/>");
    CloseXMLLine("</direction-type>");
  }

 private:
  std::string current_;
};

// Style and position are ready-made attribute strings, and text must already be escaped. Passing
// false for alone lets several words stand in one direction-type.
void WriteWords(DirectionTypes* types, const std::string& style, const std::string& position,
                const std::string& text) {
  types->Element("words", false, Format("<words %s %s>%s</words>", style.c_str(), position.c_str(), text.c_str()));
}

// Writes a nested element over several lines, so it calls Next itself instead of Element. It does
// not record the kind: the caller has to call Mark("dynamics") afterwards.
void WriteDynamics(DirectionTypes* types, const std::string& style, const std::string& position, int32_t code) {
  const char* name = GetDynamicName(code);
  // MusicXML has no element of its own for these.
  const bool other = !*name || std::strcmp(name, "fpp") == 0;
  types->Next();
  PrintXMLLineOpen("<dynamics %s %s>", style.c_str(), position.c_str());
  if (other)
    PrintXMLLine("<other-dynamics>%s</other-dynamics>", name);
  else
    PrintXMLLine("<%s/>", name);
  CloseXMLLine("</dynamics>");
}

// Splits the text at the "$T" marker into words, a metronome and more words: "Allegro $T ca."
// gives "Allegro ", the metronome and " ca.". Without a marker the whole text becomes one words
// element. The position of the last words written goes back through the pointer.
void WriteTempoText(DirectionTypes* types, const RecBar* bar, const RecSymbol* symbol, const std::u16string& units,
                    const std::string& style, float xOffset, std::string* position) {
  const DirectionArea& direction = symbol->direction;
  const size_t marker = units.find(u"$T");
  if (marker == std::u16string::npos) {
    *position = DirectionPosition(bar, xOffset, symbol->YBar);
    WriteWords(types, style, *position, EscapedUnits(units.data(), units.size()));
    return;
  }
  *position = DirectionPosition(bar, xOffset, symbol->YBar);
  // These words are written even when the marker comes first and there is no text before it.
  WriteWords(types, style, *position, EscapedUnits(units.data(), marker));
  types->Next();
  // The tempo edges are page coordinates; subtracting xPage makes them relative to the symbol, and
  // xOffset is added as for the words.
  const std::string metronome =
      DirectionPosition(bar, direction.tempoNoteRight + xOffset - symbol->xPage, symbol->YBar);
  PrintXMLLineOpen("<metronome %s %s>", style.c_str(), metronome.c_str());
  const char* unit = DurationTypeName(int32_t(direction.tempoBeat));
  // A beat length without a duration name falls back to a quarter, because a metronome needs a
  // beat-unit.
  PrintXMLLine("<beat-unit>%s</beat-unit>", unit ? unit : "quarter");
  if (direction.tempoDotted != 0) WriteXMLLine("<beat-unit-dot/>");
  PrintXMLLine("<per-minute>%d</per-minute>", int(direction.tempoBpm));
  CloseXMLLine("</metronome>");
  types->Mark("metronome");
  // Skips both units of the marker. With the marker at index 8 the rest starts at 10, and nothing
  // more is written if the text ends there.
  const size_t after = marker + 2;
  if (after < units.size()) {
    *position = DirectionPosition(bar, direction.tempoNumberRight - symbol->xPage + xOffset, symbol->YBar);
    WriteWords(types, style, *position, EscapedUnits(units.data() + after, units.size() - after));
  }
}

struct ShiftRow {
  int32_t code;
  const char* type;
  int size;
  int16_t shift;
};
// The shift is the signed number of octaves, 1 for size 8 and 2 for size 15; "down" rows are
// positive, "up" rows negative and "stop" rows 0, which ends the shift for the staff.
constexpr ShiftRow kOctaveShifts[] = {{29, "down", 8, 1},  {30, "stop", 8, 0},  {31, "up", 8, -1},
                                      {32, "stop", 8, 0},  {33, "down", 15, 2}, {34, "stop", 15, 0},
                                      {35, "up", 15, -2},  {36, "stop", 15, 0}};

// Adds the sign that belongs to the kind, after any text. Wedges and pedals use a freshly computed
// position with an x offset, while segno, coda and octave shifts take the position the caller
// ended up with. A kind found neither in the switch nor in the table adds nothing.
void WriteKindElement(DirectionTypes* types, const RecBar* bar, const RecSymbol* symbol, float xOffset,
                      const std::string& position) {
  const int32_t kind = symbol->direction.directionKind;
  const std::string fresh = DirectionPosition(bar, xOffset, symbol->YBar);
  switch (kind) {
    case 1:
      types->Element("wedge", true, Format("<wedge type=\"crescendo\" %s/>", fresh.c_str()));
      return;
    // Both cases have an open end, so they carry a spread; the stop of kind 4 has none. The value
    // is multiplied by 10 to give tenths, so 1.5 is written as 15.00.
    case 2:
    case 3:
      types->Element("wedge", true,
                     Format("<wedge type=\"%s\" %s spread=\"%.2f\"/>", kind == 2 ? "stop" : "diminuendo",
                            fresh.c_str(), symbol->direction.directionValue * 10));
      return;
    case 4:
      types->Element("wedge", true, Format("<wedge type=\"stop\" %s/>", fresh.c_str()));
      return;
    case kDirectionPedalOn:
    case kDirectionPedalOff:
      types->Element("pedal", true,
                     Format("<pedal type=\"%s\" %s/>", kind == kDirectionPedalOn ? "start" : "stop", fresh.c_str()));
      return;
    case kDirectionSegno:
      types->Element("segno", true, Format("<segno %s/>", position.c_str()));
      return;
    case kDirectionCoda:
      types->Element("coda", true, Format("<coda %s/>", position.c_str()));
      return;
    default:
      break;
  }
  for (const ShiftRow& row : kOctaveShifts) {
    if (row.code != kind) continue;
    types->Element("octave-shift", true,
                   Format("<octave-shift type=\"%s\" size=\"%d\" %s/>", row.type, row.size, position.c_str()));
    // The shift is remembered per staff in the shared state that WriteDocument zeroes at the
    // start. The range test keeps a staff number outside the array from writing past it.
    if (symbol->staff >= 0 && symbol->staff < kOctaveShiftStaves) gXml.octaveShift[symbol->staff] = row.shift;
  }
}

// An image direction: its image as a JPEG file of the images folder, shown
// by an image element; nothing when images are not written or the file
// could not be.
void WriteDirectionImage(const PartWriting& writing, const RecSymbol* symbol, const std::string& position,
                         DirectionTypes* types) {
  // Directions show images from MusicXML 2.0 on.
  if (gXml.version != 2 || !writing.writeImages || symbol->direction.imageNumber <= 0) return;
  // Image numbers count from 1 with 0 meaning no image, while the renderer is given an index from
  // 0.
  GWorldPtr world = RenderImageToGWorld(gXml.document, symbol->direction.imageNumber - 1);
  if (!world) return;
  const std::string name = WriteImageFile(world, writing.imagesFolder);
  // Released before the name is tested, so a failed write does not leak the world.
  DisposeGWorld(world);
  if (name.empty()) return;
  types->Element("image", true,
                 Format("<image %s source=\"images/%s\" type=\"image/%s\"/>", position.c_str(), name.c_str(), "jpeg"));
}

void WriteSound(const RecSymbol* symbol) {
  const DirectionArea& direction = symbol->direction;
  // Segno, coda, tocoda and dalsegno use this number as their label, so a jump and its target
  // match when their values are equal.
  const long number = long(direction.directionValue);
  switch (direction.directionKind) {
    case kDirectionTempo:
      // MusicXML wants quarters per minute whatever the printed beat is: 60 beats of 80640 ticks,
      // two quarters each, give 120.00.
      PrintXMLLine("<sound tempo=\"%.2f\"/>", double(direction.tempoBpm) * direction.tempoBeat * kQuartersPerTick);
      break;
    case kDirectionSegno: PrintXMLLine("<sound segno=\"%ld\"/>", number); break;
    case kDirectionCoda: PrintXMLLine("<sound coda=\"%ld\"/>", number); break;
    case 46: WriteXMLLine("<sound fine=\"yes\"/>"); break;
    case 47: PrintXMLLine("<sound tocoda=\"%ld\"/>", number); break;
    // These kinds share one sound, and so do the dal segno kinds below; what sets them apart has
    // to come from the direction's text.
    case 48:
    case 50:
    case 52: WriteXMLLine("<sound dacapo=\"yes\"/>"); break;
    case 49:
    case 51:
    case 53: PrintXMLLine("<sound dalsegno=\"%ld\"/>", number); break;
    default: break;
  }
}

// Shared by directions and harmonies. The offset is the negated time offset in divisions and is
// left out when it is practically zero. The staff is written for parts with several staves,
// clamped and then counted from 1: in a part of two staves, staff 5 becomes 2 and staff -1 becomes
// 1.
void WriteOffsetAndStaff(const PartWriting& writing, const RecSymbol* symbol) {
  const double offset = -(double(symbol->timeOffset) / kTicksPerDivision);
  if (std::fabs(offset) > 0.001) PrintXMLLine("<offset>%.2f</offset>", offset);
  if (writing.part->staffCount > 1)
    PrintXMLLine("<staff>%d</staff>", std::max<int>(0, std::min<int>(symbol->staff, writing.part->staffCount - 1)) + 1);
}

constexpr const char* kSteps[7] = {"C", "D", "E", "F", "G", "A", "B"};

// A step outside 0 to 6 reads as C, which keeps the index inside the table. A negative bass step
// means no bass, so WriteHarmony tests for it before calling this.
const char* StepName(int16_t step) { return kSteps[step >= 0 && step <= 6 ? step : 0]; }

// Indexed by chordKind, so the order must not change; 0 and 1 both give "major".
constexpr const char* kChordKinds[34] = {
    "major",           "major",           "minor",           "augmented",        "diminished",
    "dominant",        "major-seventh",   "minor-seventh",   "diminished-seventh", "augmented-seventh",
    "half-diminished", "major-minor",     "major-sixth",     "minor-sixth",      "dominant-ninth",
    "major-ninth",     "minor-ninth",     "dominant-11th",   "major-11th",       "minor-11th",
    "dominant-13th",   "major-13th",      "minor-13th",      "suspended-second", "suspended-fourth",
    "Neapolitan",      "Italian",         "French",          "German",           "pedal",
    "power",           "Tristan",         "other",           "none"};
// Index of the last entry, "none". WriteHarmony handles it apart from the other kinds and also
// uses it as the upper bound of the table.
constexpr int32_t kNoChord = 33;

}  // namespace

// Writes the text first, then the sign for the kind, then offset, staff and sound, the order
// MusicXML requires inside a direction. Text and sign are independent: a segno with text gives
// both, and a direction with neither still gets an empty words from Close.
void WriteDirection(PartWriting* writing, const RecBar* bar, RecSymbol* symbol) {
  const DirectionArea& direction = symbol->direction;
  const int32_t kind = direction.directionKind;
  if (kind == kDirectionPartStart || kind == kDirectionPartEnd) return;
  // The x offset counts only for a symbol at the very start of the bar that stands to the right of
  // its left edge; in all other cases it is 0.
  const float xOffset = symbol->TimeInBar == 0 && symbol->XBar > 0 ? symbol->XBar : 0;
  // Starts with the height alone. The text branches below replace it with a position that has an x
  // part, except for pedals and dynamics, and the sign written later uses whatever is left here.
  std::string position = Format("default-y=\"%.2f\"", HeightInTenths(symbol->YBar, bar));
  const std::string style = FormatTextStyleAttributes(direction.font, direction.fontStyle, direction.fontSize,
                                                      nullptr, 0);
  PrintXMLLineOpen("<direction placement=\"%s\">", symbol->YBar < 0 ? "above" : "below");
  DirectionTypes types;
  const std::u16string units = UnitsOf(direction.directionText);
  if (direction.directionText) {
    const std::string text = EscapedUnits(units.data(), units.size());
    if (kind >= 42 && kind <= 53) {
      position = DirectionPosition(bar, xOffset, symbol->YBar);
      WriteWords(&types, style, position, text);
    } else if (kind == kDirectionTempo) {
      WriteTempoText(&types, bar, symbol, units, style, xOffset, &position);
    } else if (kind == kDirectionPedalOn || kind == kDirectionPedalOff) {
      WriteWords(&types, style, position, text);
    } else if (kind == kDirectionRehearsal) {
      position = DirectionPosition(bar, xOffset, symbol->YBar);
      types.Element("rehearsal", false,
                    Format("<rehearsal %s %s>%s</rehearsal>", style.c_str(), position.c_str(), text.c_str()));
    } else {
      std::string ascii;
      // Dynamics are looked up in plain ASCII. The question marks stay in this copy; words are
      // written from the full text.
      for (char16_t unit : units) ascii += unit < 128 ? char(unit) : '?';
      const int32_t dynamic = CvtDynamicTextToCode(ascii.c_str());
      // Kind 40 stays words even when its text reads like a dynamic such as "p".
      if (kind != 40 && dynamic != 0) {
        WriteDynamics(&types, style, DirectionPosition(bar, xOffset, symbol->YBar), dynamic);
        types.Mark("dynamics");
      } else {
        position = DirectionPosition(bar, xOffset, symbol->YBar);
        WriteWords(&types, style, position, text);
      }
    }
  }
  if (kind == kDirectionImage)
    WriteDirectionImage(*writing, symbol, position, &types);
  else
    WriteKindElement(&types, bar, symbol, xOffset, position);
  types.Close();
  WriteOffsetAndStaff(*writing, symbol);
  WriteSound(symbol);
  CloseXMLLine("</direction>");
}

// Writes nothing unless the page, the diagram index and at least one dot are all there, so a chord
// with a stale index simply has no frame.
void WriteFrame(const RecBar* bar, int32_t diagramIndex) {
  if (!gXml.document) return;
  const long pages = CountPageRecords(gXml.document->pages);
  if (bar->pageIndex < 0 || bar->pageIndex >= pages) return;
  Handle diagrams = PageAt(gXml.document->pages, bar->pageIndex)->chordDiagrams;
  if (diagramIndex < 0 || diagramIndex >= CountChordDiagrams(diagrams)) return;
  // A copy, so the lines below do not depend on a pointer into the handle's memory.
  const ChordDiagram diagram = *ChordDiagramAt(diagrams, diagramIndex);
  if (diagram.dotCount <= 0) return;
  PrintXMLLineOpen("<frame default-y=\"%.2f\" valign=\"top\">", HeightInTenths(diagram.top - bar->yTop, bar));
  PrintXMLLine("<frame-strings>%d</frame-strings>", int(diagram.stringCount));
  // Frets are the gaps between the fret lines: 5 lines give 4 frets, with 1 as the least.
  PrintXMLLine("<frame-frets>%d</frame-frets>", std::max(1, int(diagram.fretLineCount) - 1));
  if (diagram.baseFret > 0) PrintXMLLine("<first-fret>%d</first-fret>", int(diagram.baseFret));
  const int dots = std::min<int>(diagram.dotCount, kMaxDiagramDots);
  for (int d = 0; d < dots; ++d) {
    const DiagramDot& dot = diagram.dots[d];
    // Dot frets count from the base fret: with base fret 5, a dot on fret 2 is fret 6. Without a
    // base fret the number stands as it is.
    const int fret = dot.fret + (diagram.baseFret > 0 ? diagram.baseFret - 1 : 0);
    PrintXMLLineOpen("<frame-note>");
    // Strings count from 0 in the diagram, but MusicXML numbers them from the other side starting
    // at 1: of 6 strings, index 0 is string 6 and index 5 is string 1.
    PrintXMLLine("<string>%d</string>", int(diagram.stringCount) - dot.firstString);
    PrintXMLLine("<fret>%d</fret>", fret);
    // Finger codes are character codes, so subtracting 48, the code of '0', turns 50 into finger
    // 2. A code of 0 means no fingering.
    if (dot.firstString >= 0 && dot.firstString < kMaxDiagramLines && diagram.fingerCodes[dot.firstString] > 0)
      PrintXMLLine("<fingering>%d</fingering>", diagram.fingerCodes[dot.firstString] - 48);
    if (dot.lastString != dot.firstString) WriteXMLLine("<barre type=\"start\"/>");
    CloseXMLLine("</frame-note>");
    // A dot that spans strings is a barre: the first note carries its start, and a second note on
    // the last string at the same fret carries its stop.
    if (dot.lastString != dot.firstString) {
      PrintXMLLineOpen("<frame-note>");
      PrintXMLLine("<string>%d</string>", int(diagram.stringCount) - dot.lastString);
      PrintXMLLine("<fret>%d</fret>", fret);
      WriteXMLLine("<barre type=\"stop\"/>");
      CloseXMLLine("</frame-note>");
    }
  }
  CloseXMLLine("</frame>");
}

// Follows the fixed order of a harmony: root, kind, bass, degrees, frame, then offset and staff.
// Moving a block would make the XML invalid.
void WriteHarmony(PartWriting* writing, const RecBar* bar, RecSymbol* symbol) {
  const ChordSymbol& chord = symbol->harmony;
  // The text may fill its array without a terminator, so the length is bounded and a terminated
  // copy is made before escaping.
  const size_t length = strnlen(chord.text, sizeof chord.text);
  const std::string style = FormatTextStyleAttributes(chord.fontIndex, chord.fontStyle, chord.fontSize, nullptr, 0);
  // The x offset grows with the text, 7 for each character plus 7 more: 4 characters give 35.00.
  PrintXMLLineOpen("<harmony %s relative-x=\"%.2f\" default-y=\"%.2f\">", style.c_str(), 7.0 * double(length + 1),
                   HeightInTenths(symbol->YBar, bar));
  PrintXMLLineOpen("<root>");
  if (chord.chordKind == kNoChord) {
    // An empty text hides the placeholder root; MusicXML 1.1 has no such
    // attribute.
    PrintXMLLine("<root-step%s>C</root-step>", gXml.version == 2 ? " text=\"\"" : "");
  } else {
    PrintXMLLine("<root-step>%s</root-step>", StepName(chord.rootStep));
    if (chord.rootAlter != 0) PrintXMLLine("<root-alter>%d</root-alter>", int(chord.rootAlter));
  }
  CloseXMLLine("</root>");
  std::string text;
  AppendXmlEscaped(&text, std::string(chord.text, length).c_str(), XmlEscapeForm::kEntities);
  if (chord.chordKind == kNoChord) {
    WriteXMLLine("<kind text=\"N.C.\">none</kind>");
  } else {
    // Kinds the tables do not know are kept as "other".
    const char* name = chord.chordKind >= 0 && chord.chordKind < kNoChord ? kChordKinds[chord.chordKind] : "other";
    PrintXMLLine("<kind text=\"%s\">%s</kind>", text.c_str(), name);
  }
  if (chord.bassStep >= 0) {
    PrintXMLLineOpen("<bass>");
    PrintXMLLine("<bass-step>%s</bass-step>", StepName(chord.bassStep));
    if (chord.bassAlter != 0) PrintXMLLine("<bass-alter>%d</bass-alter>", int(chord.bassAlter));
    CloseXMLLine("</bass>");
  }
  static constexpr const char* kDegreeTypes[3] = {"add", "alter", "subtract"};
  for (const DegreeChange& degree : chord.degrees) {
    // A degree needs its type in MusicXML: one without is left out.
    if (degree.degreeValue <= 0 || degree.degreeType < 0 || degree.degreeType > 2) continue;
    PrintXMLLineOpen("<degree>");
    PrintXMLLine("<degree-value>%d</degree-value>", int(degree.degreeValue));
    // Written even when it is 0, because a degree must have all three of its children.
    PrintXMLLine("<degree-alter>%d</degree-alter>", int(degree.degreeAlter));
    PrintXMLLine("<degree-type>%s</degree-type>", kDegreeTypes[degree.degreeType]);
    CloseXMLLine("</degree>");
  }
  if (chord.diagramIndex >= 0) WriteFrame(bar, chord.diagramIndex);
  WriteOffsetAndStaff(*writing, symbol);
  CloseXMLLine("</harmony>");
}
