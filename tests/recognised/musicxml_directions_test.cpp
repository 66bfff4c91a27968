// Directions, harmony, notations, lyrics, credits, page graphics and the
// Base64 text of the MusicXML writer, on scores built in code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognised/output_services.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/word_records.h"
#include "tests/recognised/page_rendering.h"
#include "tests/recognised/score_document.h"

namespace musicxml_directions_test {

constexpr int32_t kDirectionImage54 = 54;

// Widens each character to a 16-bit unit. No terminator is added, so the size of the handle is
// what tells the length of the text.
Handle Units(const std::string& ascii) {
  Handle text = NewHandleBudget(Size(ascii.size() * 2));
  for (size_t i = 0; i < ascii.size(); ++i) reinterpret_cast<char16_t*>(*text)[i] = char16_t(ascii[i]);
  return text;
}

// A null text leaves the handle null, which differs from an empty text; the tests use it for
// directions that show no words.
RecSymbol Direction(int32_t kind, const char* text, float y = -10) {
  RecSymbol direction = BlankSymbol(kSymbolDirection);
  direction.direction.directionKind = kind;
  direction.direction.directionText = text ? Units(text) : nullptr;
  direction.direction.font = -1;
  direction.YBar = y;
  return direction;
}

// The text of a one-bar score holding a quarter note and the symbols.
std::string WriteWith(std::vector<RecSymbol> symbols, bool version2 = true) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  // The bar opens with a treble clef and a 4/4 signature, then takes the symbols in the order
  // given. A test that needs a note passes it along. Symbols are copied as plain records, so the
  // handles inside them are shared with the caller's.
  score.Add(bar, {Clef(kClefG), Time(4, 4)});
  for (const RecSymbol& symbol : symbols) score.Add(bar, {symbol});
  return score.Write(version2);
}

TEST(MusicXMLDirections, TempoTextsSplitAtTheMetronomeMarker) {
  struct Case {
    const char* text;
    const char* first;  // the words before the metronome
    bool after;         // words follow the metronome
  } cases[] = {{"Allegro $T", ">Allegro </words>", false},
               {"$T", "></words>", false},
               {"Lento $T ca.", ">Lento </words>", true}};
  for (const Case& c : cases) {
    RecSymbol tempo = Direction(kDirectionTempo, c.text);
    tempo.direction.tempoBpm = 120;
    tempo.direction.tempoBeat = kQuarter;
    // Between returns the piece with both of its delimiters, so the checks below can look for the
    // closing tags as well.
    const std::string direction = Between(WriteWith({tempo}), "<direction ", "</direction>");
    const size_t words = direction.find(c.first);
    const size_t metronome = direction.find("<metronome ");
    ASSERT_NE(words, std::string::npos) << c.text;
    ASSERT_NE(metronome, std::string::npos) << c.text;
    EXPECT_LT(words, metronome) << c.text;
    EXPECT_NE(direction.find("<beat-unit>quarter</beat-unit>"), std::string::npos) << c.text;
    EXPECT_NE(direction.find("<per-minute>120</per-minute>"), std::string::npos) << c.text;
    // MusicXML gives the sound's tempo in quarter notes per minute. The beat here is a quarter, so
    // the printed 120 and the played 120.00 agree.
    EXPECT_NE(direction.find("<sound tempo=\"120.00\"/>"), std::string::npos) << c.text;
    // The search starts at the metronome, so the words must come after it and not merely somewhere
    // in the direction.
    EXPECT_EQ(direction.find("> ca.</words>", metronome) != std::string::npos, c.after) << c.text;
    // Words and the metronome never share a direction-type.
    EXPECT_EQ(Occurrences(direction, "<direction-type>"), c.after ? 3 : 2) << c.text;
  }
}

TEST(MusicXMLDirections, DynamicsAreNamedByTheirCode) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {{"ff", "<dynamics "}, {"fpp", "<other-dynamics>fpp</other-dynamics>"}, {"sfz", "<sfz/>"}};
  // ff and sfz have elements of their own in MusicXML. fpp has none, so its text goes into
  // other-dynamics.
  for (const Case& c : cases) {
    const std::string direction = Between(WriteWith({Direction(10, c.text)}), "<direction ", "</direction>");
    EXPECT_NE(direction.find(c.line), std::string::npos) << c.text;
    EXPECT_EQ(direction.find("<words"), std::string::npos) << c.text;
  }
  const std::string ff = Between(WriteWith({Direction(10, "ff")}), "<dynamics ", "</dynamics>");
  // Pins the nesting: the ff element stands on a line of its own, one tab deeper than the closing
  // tag of dynamics.
  EXPECT_NE(ff.find(">\r\n\t\t\t\t\t\t<ff/>\r\n\t\t\t\t\t</dynamics>"), std::string::npos) << ff;
}

TEST(MusicXMLDirections, KindsWriteTheirElementsAndSounds) {
  struct Case {
    int32_t kind;
    const char* text;
    float value;
    const char* element;
    const char* sound;  // null: no sound
  } cases[] = {
      {1, nullptr, 0, "<wedge type=\"crescendo\" relative-x", nullptr},
      {3, nullptr, 1.5f, "spread=\"15.00\"/>", nullptr},
      {29, nullptr, 0, "<octave-shift type=\"down\" size=\"8\"", nullptr},
      {38, "Ped.", 0, "<pedal type=\"start\"", nullptr},
      {41, "A", 0, ">A</rehearsal>", nullptr},
      {44, "Segno", 2, "<segno ", "<sound segno=\"2\"/>"},
      {45, nullptr, 1, "<coda ", "<sound coda=\"1\"/>"},
      {46, "Fine", 0, ">Fine</words>", "<sound fine=\"yes\"/>"},
      {47, "To Coda", 3, ">To Coda</words>", "<sound tocoda=\"3\"/>"},
      {48, "D.C.", 0, ">D.C.</words>", "<sound dacapo=\"yes\"/>"},
      {49, "D.S.", 1, ">D.S.</words>", "<sound dalsegno=\"1\"/>"},
  };
  for (const Case& c : cases) {
    RecSymbol symbol = Direction(c.kind, c.text);
    // What the value means depends on the kind. For a wedge it is an opening in staff spaces, ten
    // tenths each, so 1.5 gives spread="15.00". For segno, coda and the jumps to them it is the
    // number that pairs the marks, written without decimals.
    symbol.direction.directionValue = c.value;
    const std::string direction = Between(WriteWith({symbol}), "<direction ", "</direction>");
    EXPECT_NE(direction.find(c.element), std::string::npos) << c.kind << direction;
    if (c.sound) { EXPECT_NE(direction.find(c.sound), std::string::npos) << c.kind; }
    // Words never share a direction-type with a segno, a coda or a wedge.
    for (size_t at = direction.find("<direction-type>"); at != std::string::npos;
         at = direction.find("<direction-type>", at + 1)) {
      const std::string type = Between(direction, "<direction-type>", "</direction-type>", at);
      const bool words = type.find("<words") != std::string::npos;
      EXPECT_FALSE(words && (type.find("<segno") != std::string::npos || type.find("<coda") != std::string::npos ||
                             type.find("<wedge") != std::string::npos || type.find("<pedal") != std::string::npos))
          << c.kind << type;
    }
  }
  // Nothing to show: an empty words keeps the sound.
  RecSymbol fine = Direction(46, nullptr);
  const std::string direction = Between(WriteWith({fine}), "<direction ", "</direction>");
  // A MusicXML direction must hold a direction-type, so the sound can't stand there without some
  // element beside it.
  EXPECT_NE(direction.find("<words/>"), std::string::npos);
  EXPECT_NE(direction.find("<sound fine=\"yes\"/>"), std::string::npos);
  // Part starts and ends are no directions.
  EXPECT_EQ(WriteWith({Direction(kDirectionPartStart, "x")}).find("<direction "), std::string::npos);
}

TEST(MusicXMLDirections, OctaveShiftsMoveTheWrittenOctaveUntilTheirStop) {
  RecSymbol shift = Direction(kDirection8va, nullptr);
  shift.TimeInBar = 3 * kQuarter;
  // The note starts at the same time as the shift and is already under it. MusicXML pitches are
  // sounding pitches, so the same staff position goes out as octave 4 before the mark and octave 5
  // from it on.
  RecSymbol after = Note(3 * kQuarter, kQuarter, 0);
  const std::string text = WriteWith({Note(0, 2 * kQuarter, 0), shift, after});
  // The first note's pitch before the shift, the second with it.
  const size_t second = text.find("<note>", text.find("<note>") + 1);
  EXPECT_NE(Between(text, "<pitch>", "</pitch>").find("<octave>4</octave>"), std::string::npos);
  EXPECT_NE(Between(text, "<pitch>", "</pitch>", second).find("<octave>5</octave>"), std::string::npos);
}

// The octave element of every note, in written order.
std::vector<std::string> NoteOctaves(const std::string& text) {
  std::vector<std::string> octaves;
  // Collects one entry per note element; the scores given to it hold pitched notes and no rests,
  // so each note has an octave to find.
  for (size_t at = text.find("<note>"); at != std::string::npos; at = text.find("<note>", at + 1))
    octaves.push_back(Between(text, "<octave>", "</octave>", at));
  return octaves;
}

// The end mark of a shift lies where its line ends, past the head of the
// last shifted note: within that note's time.
TEST(MusicXMLDirections, AShiftEndingWithinANoteHoldsForThatNote) {
  RecSymbol shift = Direction(kDirection8va, nullptr);
  RecSymbol stop = Direction(kDirection8va + 1, nullptr);
  // The stop stands at a quarter of the second note's length, after its start but before its end.
  // A note is judged by where it begins, so the second keeps octave 5 and the third, which begins
  // after the stop, returns to 4.
  stop.TimeInBar = kQuarter + kQuarter / 4;
  const std::string text =
      WriteWith({shift, Note(0, kQuarter, 0), Note(kQuarter, kQuarter, 0), stop, Note(2 * kQuarter, kQuarter, 0)});
  EXPECT_EQ(NoteOctaves(text), (std::vector<std::string>{"<octave>5</octave>", "<octave>5</octave>", "<octave>4</octave>"}));
  // The stop is written between the second note and the third.
  const size_t stopAt = text.find("<octave-shift type=\"stop\"");
  ASSERT_NE(stopAt, std::string::npos);
  EXPECT_GT(stopAt, text.find("<note>", text.find("<note>") + 1));
  // rfind gives the last note, so the two checks place the stop between the second and the third.
  EXPECT_LT(stopAt, text.rfind("<note>"));
}

// An 8va whose mark lies within a long note that began before it (a run
// rising over a held chord): the held note keeps its own octave.
TEST(MusicXMLDirections, AShiftStartingWithinANoteLeavesThatNote) {
  RecSymbol shift = Direction(kDirection8va, nullptr);
  // The mark lies at beat 1.5, inside the note that lasts from 0 to 2. That note began before the
  // shift and stays in octave 4; the note at beat 2 is the first one moved.
  shift.TimeInBar = kQuarter + kQuarter / 2;
  RecSymbol stop = Direction(kDirection8va + 1, nullptr);
  // The stop shares its time with the last note, which is therefore no longer shifted: a stop
  // counts for the notes that begin at its own time.
  stop.TimeInBar = 3 * kQuarter;
  const std::string text =
      WriteWith({Note(0, 2 * kQuarter, 0), shift, Note(2 * kQuarter, kQuarter, 0), stop, Note(3 * kQuarter, kQuarter, 0)});
  EXPECT_EQ(NoteOctaves(text), (std::vector<std::string>{"<octave>4</octave>", "<octave>5</octave>", "<octave>4</octave>"}));
  const size_t startAt = text.find("<octave-shift type=\"down\"");
  ASSERT_NE(startAt, std::string::npos);
  EXPECT_GT(startAt, text.find("<note>"));
}

// Builds a harmony with a root and nothing else. The -1 in the bass step stands for no bass, and a
// test fills in what it needs.
RecSymbol Chord(int32_t kind, const char* text) {
  RecSymbol harmony = BlankSymbol(kSymbolHarmony);
  std::snprintf(harmony.harmony.text, sizeof harmony.harmony.text, "%s", text);
  harmony.harmony.chordKind = kind;
  harmony.harmony.rootStep = 2;
  harmony.harmony.bassStep = -1;
  harmony.harmony.diagramIndex = -1;
  harmony.harmony.fontIndex = -1;
  // Marks the degree entries as unused, so the chord writes no degree until a test sets one.
  for (DegreeChange& degree : harmony.harmony.degrees) degree.degreeType = -1;
  return harmony;
}

TEST(MusicXMLHarmony, KindsRootsBassesAndDegrees) {
  struct Case {
    int32_t kind;
    bool version2;
    const char* present;
    const char* absent;
  } cases[] = {
      {7, true, "<kind text=\"Em7\">minor-seventh</kind>", nullptr},
      {33, true, "<kind text=\"N.C.\">none</kind>", nullptr},
      {33, true, "<root-step text=\"\">C</root-step>", nullptr},
      {33, false, "<root-step>C</root-step>", "text=\"\">C"},
      {40, true, ">other</kind>", nullptr},
  };
  for (const Case& c : cases) {
    // The chord's text is "Em7" in each of these cases. Kind 33, no chord, replaces it with "N.C."
    // and writes C as its root, although rootStep is 2. The empty text attribute that hides this
    // root appears from version 2 on; version 1 writes the bare element.
    const std::string harmony = Between(WriteWith({Chord(c.kind, "Em7")}, c.version2), "<harmony ", "</harmony>");
    EXPECT_NE(harmony.find(c.present), std::string::npos) << c.kind << harmony;
    if (c.absent) { EXPECT_EQ(harmony.find(c.absent), std::string::npos) << c.kind; }
  }
  RecSymbol slash = Chord(1, "C/G");
  // Step 4 comes out as G, so bass steps count from C as 0: C, D, E, F, G.
  slash.harmony.bassStep = 4;
  slash.harmony.bassAlter = -1;
  slash.harmony.degrees[0] = {9, 0, 1};
  slash.harmony.degrees[1] = {11, -1, 0};  // no type: left out
  const std::string harmony = Between(WriteWith({slash}), "<harmony ", "</harmony>");
  EXPECT_NE(harmony.find("<bass-step>G</bass-step>"), std::string::npos);
  EXPECT_NE(harmony.find("<bass-alter>-1</bass-alter>"), std::string::npos);
  EXPECT_NE(harmony.find("<degree-value>9</degree-value>"), std::string::npos);
  EXPECT_NE(harmony.find("<degree-type>add</degree-type>"), std::string::npos);
  EXPECT_EQ(harmony.find("<degree-value>11</degree-value>"), std::string::npos);
  // Relative x after the text's length.
  EXPECT_NE(harmony.find("relative-x=\"28.00\""), std::string::npos);
}

// Appends one end of a tie or slur to the note's list, making the list at the first call. The two
// ends belong together through their id, so a start and a stop on different notes must be given
// the same one.
void AddLink(RecSymbol* note, int32_t id, bool start, bool tie) {
  SlurEnd end{};
  end.slurId = id;
  end.isStart = start;
  end.isTie = tie;
  end.placeAbove = 1;
  end.curveAbove = 1;
  if (!note->slurs) note->slurs = NewHandleBudget(0);
  const Size size = GetHandleSize(note->slurs);
  SetHandleSizeBudget(note->slurs, size + Size(sizeof end));
  // The handle is dereferenced after the resize, since growing it may move the block. The old size
  // is the offset of the new entry.
  std::memcpy(*note->slurs + size, &end, sizeof end);
}

TEST(MusicXMLNotations, TiesAndSlursTakeSlotsAndFreeThem) {
  RecSymbol first = Note(0, kQuarter, 0);
  RecSymbol second = Note(kQuarter, kQuarter, 0);
  // One tie and one slur leave the same note, and both are expected as number 1: ties and slurs
  // count their numbers separately. The ids 5 and 9 serve to pair the ends and do not appear as
  // numbers.
  AddLink(&first, 5, true, true);
  AddLink(&first, 9, true, false);
  AddLink(&second, 5, false, true);
  AddLink(&second, 9, false, false);
  const std::string text = WriteWith({first, second});
  EXPECT_NE(text.find("<tie type=\"start\"/>"), std::string::npos);
  EXPECT_NE(text.find("<tied type=\"start\" number=\"1\" placement=\"above\" orientation=\"over\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<tied type=\"stop\" number=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<slur type=\"start\" number=\"1\" placement=\"above\" orientation=\"over\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<slur type=\"stop\" number=\"1\"/>"), std::string::npos);
}

// Chords of `held` notes tied over one beat, or over two with the middle
// chord both ending and beginning ties. MuseScore 3 reads ties from <tied>
// alone, pairs them by pitch, and drops the second tie of a note that
// begins one before it ends the other.
TEST(MusicXMLNotations, HeldChordsKeepEveryTieAndCloseOneBeforeOpeningTheNext) {
  struct Case {
    int held;
    bool chained;
    int numberedPerChord;  // MusicXML 2.0 numbers six levels
  } cases[] = {{1, false, 1}, {1, true, 1}, {6, true, 6}, {7, false, 6}, {8, true, 6}};
  for (const Case& c : cases) {
    // A chained case has three chords, so the middle one ends the first set of ties and begins the
    // second.
    const int chords = c.chained ? 3 : 2;
    std::vector<RecSymbol> notes;
    for (int k = 0; k < chords; ++k) {
      for (int i = 0; i < c.held; ++i) {
        RecSymbol note = Note(k * kQuarter, kQuarter, int16_t(-i));
        // The notes of a chord share one stem id, which differs from chord to chord, while the
        // falling positions give them different pitches.
        note.note.stemUniqueId = 77 + k;
        // The ids are built so that both ends meet: note i of chord 0 starts tie 100 + i, and note
        // i of chord 1 stops it. Chord 1 then starts 200 + i, so the two sets do not mix.
        if (k > 0) AddLink(&note, 100 * k + i, false, true);
        if (k + 1 < chords) AddLink(&note, 100 * (k + 1) + i, true, true);
        notes.push_back(note);
      }
    }
    const std::string text = WriteWith(notes);
    const int ties = c.held * (chords - 1);
    EXPECT_EQ(Occurrences(text, "<tie type=\"start\"/>"), ties) << c.held;
    EXPECT_EQ(Occurrences(text, "<tied type=\"start\""), ties) << c.held;
    EXPECT_EQ(Occurrences(text, "<tied type=\"stop\""), ties) << c.held;
    // With eight notes held over three chords there are 16 ties, of which 12 carry a number and 4
    // do not. Six numbers at the second change of chord are possible only if the first six were
    // given back by then.
    EXPECT_EQ(Occurrences(text, "<tied type=\"start\" number="), c.numberedPerChord * (chords - 1)) << c.held;
    EXPECT_EQ(Occurrences(text, "<tied type=\"start\" placement="), (c.held - c.numberedPerChord) * (chords - 1))
        << c.held;
    // The ties beyond six are still written, but without a number, so a seventh level must not
    // turn up.
    EXPECT_EQ(text.find("number=\"7\""), std::string::npos) << c.held;
    for (size_t at = text.find("<note>"); at != std::string::npos; at = text.find("<note>", at + 1)) {
      const std::string note = Between(text, "<note>", "</note>", at);
      // The order matters just for notes that both end a tie and begin one, so the others are
      // passed over.
      if (note.find("<tie type=\"stop\"/>") == std::string::npos) continue;
      if (note.find("<tie type=\"start\"/>") == std::string::npos) continue;
      EXPECT_LT(note.find("<tie type=\"stop\"/>"), note.find("<tie type=\"start\"/>")) << c.held;
      EXPECT_LT(note.find("<tied type=\"stop\""), note.find("<tied type=\"start\"")) << c.held;
    }
    // With a single chained tie, the middle note gives back number 1 with its stop and takes it
    // again for its start.
    if (c.held == 1 && c.chained) {
      const std::string middle = Between(text, "<note>", "</note>", text.find("<note>", text.find("<note>") + 1));
      EXPECT_NE(middle.find("<tied type=\"stop\" number=\"1\"/>"), std::string::npos);
      EXPECT_NE(middle.find("<tied type=\"start\" number=\"1\" "), std::string::npos);
    }
  }
}

TEST(MusicXMLNotations, AnEmptyLinkListWritesAnEmptyNotations) {
  RecSymbol note = Note(0, kQuarter, 0);
  // An empty list is not the same as none: the handle exists, so the notations element is opened
  // and closed around nothing. With a null handle, as in the last check, it is left out.
  note.slurs = NewHandleBudget(0);
  const std::string text = WriteWith({note});
  EXPECT_NE(text.find("<notations>\r\n\t\t\t\t</notations>"), std::string::npos);
  EXPECT_EQ(WriteWith({Note(0, kQuarter, 0)}).find("<notations>"), std::string::npos);
}

TEST(MusicXMLNotations, MarksGoToTheirGroups) {
  struct Case {
    int32_t kind;
    const char* group;
    const char* element;
  } cases[] = {
      {ARTICULATION_STACCATO, "<articulations>", "<staccato placement="},
      {13, "<articulations>", "<staccato placement="},
      {ORNAMENT_TRILL, "<ornaments>", "<trill-mark placement="},
      {TREMOLO_3BARRE, "<ornaments>", "<tremolo>3</tremolo>"},
      {TECHNICAL_FINGERING, "<technical>", ">4</fingering>"},
      {TECHNICAL_STRING, "<technical>", "<string>5</string>"},
      {FERMATA_DOWN, "<notations>", "<fermata type=\"inverted\" relative-x="},
      {ACCIDENTAL_MARK_FLAT, "<notations>", ">flat</accidental-mark>"},
  };
  for (const Case& c : cases) {
    RecSymbol note = Note(0, kQuarter, 0);
    note.xPage = 100;
    // The value 4 is printed as finger 4 but as string 5, since strings are stored from 0 and
    // written from 1.
    AddEffect(&note, c.kind, 0, FloatRect{100, 80, 104, 84}, c.kind == TECHNICAL_STRING ? 4 : 4, 1);
    const std::string notations = Between(WriteWith({note}), "<notations>", "</notations>");
    EXPECT_NE(notations.find(c.group), std::string::npos) << c.kind;
    EXPECT_NE(notations.find(c.element), std::string::npos) << c.kind << notations;
  }
}

// A mark no other kind names keeps its text and style; MusicXML 1.1 has no
// single other notation, and a rotation is not written.
TEST(MusicXMLNotations, OtherNotationsCarryTheirTextFromVersion2On) {
  RecSymbol note = Note(0, kQuarter, 0);
  note.xPage = 100;
  AddEffect(&note, OTHER_NOTATION, 0, FloatRect{100, 80, 104, 84}, 0, 1);
  EffectRecord* mark = FindEffect(&note, OTHER_NOTATION);
  ASSERT_NE(mark, nullptr);
  std::snprintf(mark->text, sizeof mark->text, "%s", "pizz. & arco");
  mark->textFont = -1;
  // Colours have 16 bits per component, and the file gets two hexadecimal digits of each, so
  // 0xFFFF is written as FF.
  mark->textColor = RGBColor{0xFFFF, 0, 0};
  mark->rotation = 30;
  RecSymbol copy = note;
  // The plain copy above shares its effects handle with the note, which goes into the first score.
  // The second write needs a list of its own, because that score is gone by then.
  copy.effects = HandToHandBudget(note.effects);
  const std::string notations = Between(WriteWith({note}), "<notations>", "</notations>");
  EXPECT_NE(notations.find("<other-notation placement="), std::string::npos) << notations;
  EXPECT_NE(notations.find("type=\"single\" font-family="), std::string::npos) << notations;
  EXPECT_NE(notations.find("color=\"#FF0000\">pizz. &amp; arco</other-notation>"), std::string::npos) << notations;
  EXPECT_EQ(notations.find("rotation"), std::string::npos);
  const std::string version1 = Between(WriteWith({copy}, false), "<notations>", "</notations>");
  // Version 1 still opens the notations of the note and leaves out just the mark inside.
  EXPECT_FALSE(version1.empty());
  EXPECT_EQ(version1.find("other-notation"), std::string::npos) << version1;
}

// A direction image (kind 54) is written as a JPEG file of the images
// folder under its first free name, shown by an image element; without
// image files nothing but the empty words of its direction.
TEST(MusicXMLDirections, ImageDirectionsWriteTheirImageFile) {
  // A writable array, not a string constant, because mkdtemp puts the real name over the X
  // characters.
  char pattern[] = "/tmp/korvalin-direction-images-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // An empty file takes the first name, so the writer has to leave it alone and go on to
  // image2.jpg.
  std::FILE* taken = std::fopen((folder + "/image1.jpg").c_str(), "wb");
  ASSERT_NE(taken, nullptr);
  std::fclose(taken);
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  RecImage image{};
  image.width = 4;
  image.height = 2;
  // Three bytes per pixel, with all three at 0x80, make an even mid-grey picture.
  image.pixels = NewHandleBudget(4 * 2 * 3);
  std::memset(*image.pixels, 0x80, 4 * 2 * 3);
  ASSERT_TRUE(AppendRecord(&score.document()->images, &image, sizeof image));
  RecSymbol direction = Direction(kDirectionImage54, nullptr);
  // Image numbers of directions count from 1, so this is the one image in the table, and 9 below
  // lies past its end.
  direction.direction.imageNumber = 1;
  RecSymbol unknown = Direction(kDirectionImage54, nullptr);
  unknown.direction.imageNumber = 9;  // no such image
  score.Add(bar, {Clef(kClefG), Time(4, 4), direction, unknown, Note(0, kWhole, 0)});
  const std::string text = score.Write(true, false, folder.c_str());
  // Two image directions but one element: the one whose number finds no image adds none.
  EXPECT_EQ(Occurrences(text, "<image "), 1) << text;
  EXPECT_NE(text.find("source=\"images/image2.jpg\" type=\"image/jpeg\"/>"), std::string::npos) << text;
  std::FILE* written = std::fopen((folder + "/image2.jpg").c_str(), "rb");
  ASSERT_NE(written, nullptr);
  unsigned char magic[3] = {};
  EXPECT_EQ(std::fread(magic, 1, 3, written), 3u);
  std::fclose(written);
  EXPECT_EQ(magic[0], 0xFF);  // a JPEG's start-of-image marker
  EXPECT_EQ(magic[1], 0xD8);
  // ImageMagick reads the whole file back as the image's 4 x 2 mid-grey
  // pixels (within JPEG's loss).
  const std::string grey = folder + "/image2.grey";
  const bool decoded = RunTool({"convert", (folder + "/image2.jpg").c_str(), "-depth", "8", "gray:-"}, grey);
  if (decoded) {
    std::ifstream in(grey, std::ios::binary);
    const std::vector<unsigned char> pixels{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // One byte for each of the 4 x 2 pixels. The ASSERT guards against a wrong size before the
    // values are compared.
    ASSERT_EQ(pixels.size(), 8u);
    for (unsigned char pixel : pixels) EXPECT_NEAR(pixel, 0x80, 8);
  }
  // The direction with the unknown number must not leave a file behind either.
  EXPECT_FALSE(std::filesystem::exists(folder + "/image3.jpg"));
  // Without image files, and in MusicXML 1.1, no image element.
  EXPECT_EQ(score.Write(true).find("<image "), std::string::npos);
  EXPECT_EQ(score.Write(false, false, folder.c_str()).find("<image "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder + "/image3.jpg"));
  std::filesystem::remove_all(folder);
  // The skip comes last, so the checks of the XML and of the file's first bytes have run even
  // where the picture could not be decoded.
  if (!decoded) GTEST_SKIP() << "ImageMagick's convert is not installed: the image file was not read back";
}

// A lyric word of the given hyphens and extenders, kept by the test; the
// note it is given to owns a copy.
struct Lyric {
  RecWord word{};
  LyricRef ref{};
  Lyric(const char* text, int16_t hyphens, int16_t extenders) {
    word.chars = Units(text);
    word.hyphens = hyphens;
    word.extenders = extenders;
    word.font = -1;
    word.y = 130;
    // The reference points into this same object, so a Lyric must stay where it was made: a copy
    // would still point at the first one's word, and both destructors would dispose of the same
    // characters. The tests keep them as local variables.
    ref.word = &word;
    ref.justification = 1;
  }
  ~Lyric() { DisposeHandleBudget(word.chars); }
};

RecSymbol WithLyrics(std::initializer_list<const Lyric*> lyrics, int32_t time) {
  RecSymbol note = Note(time, kQuarter, 0);
  note.lyrics = NewHandleBudget(0);
  // A note's lyrics own their words: each entry gets a copy.
  for (const Lyric* lyric : lyrics) {
    LyricRef ref = lyric->ref;
    // With its own copy of the word, the note does not depend on how long the Lyric lives, and the
    // Lyric's destructor can free its characters.
    ref.word = CopyWord(*lyric->ref.word);
    const Size size = GetHandleSize(note.lyrics);
    SetHandleSizeBudget(note.lyrics, size + Size(sizeof(LyricRef)));
    // Read the handle again after the resize, as the block may have moved.
    std::memcpy(*note.lyrics + size, &ref, sizeof(LyricRef));
  }
  return note;
}

TEST(MusicXMLLyrics, SyllabicFollowsHyphensAndTheWordInProgress) {
  struct Case {
    int16_t hyphens, extenders;
    const char* syllabic;
    bool extend;
  } cases[] = {{1, 0, "begin", false}, {0, 1, "single", true}, {1, 1, "single", true}, {0, 0, "single", false}};
  for (const Case& c : cases) {
    Lyric la("la", c.hyphens, c.extenders);
    const std::string lyric = Between(WriteWith({WithLyrics({&la}, 0)}), "<lyric ", "</lyric>");
    EXPECT_NE(lyric.find(std::string("<syllabic>") + c.syllabic + "</syllabic>"), std::string::npos)
        << c.hyphens << c.extenders << lyric;
    EXPECT_NE(lyric.find(">la</text>"), std::string::npos) << lyric;
    EXPECT_EQ(lyric.find("<extend/>") != std::string::npos, c.extend) << c.hyphens << c.extenders;
    EXPECT_NE(lyric.find("justify=\"center\""), std::string::npos);
  }
  // A word over three notes: begin, middle, end.
  Lyric first("ex", 1, 0), middle("am", 1, 0), last("ple", 0, 0);
  const std::string text =
      WriteWith({WithLyrics({&first}, 0), WithLyrics({&middle}, kQuarter), WithLyrics({&last}, 2 * kQuarter)});
  const size_t begin = text.find("<syllabic>begin</syllabic>");
  const size_t inside = text.find("<syllabic>middle</syllabic>");
  const size_t end = text.find("<syllabic>end</syllabic>");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(inside, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(begin, inside);
  EXPECT_LT(inside, end);
}

// Verses under the same notes: each line's words run on their own, so a
// word begun in one verse does not make the other verse's first syllable
// a middle one.
TEST(MusicXMLLyrics, EachVerseRunsItsOwnWords) {
  Lyric a1("A", 1, 0), ve1("ve", 0, 0), a2("A", 1, 0), ve2("ve", 0, 0), so2("so", 0, 0);
  a2.ref.line = ve2.ref.line = so2.ref.line = 1;
  const std::string text = WriteWith({WithLyrics({&a1, &a2}, 0), WithLyrics({&ve1, &ve2}, kQuarter),
                                      WithLyrics({&so2}, 2 * kQuarter)});
  std::vector<std::string> syllabics;
  for (size_t at = text.find("<syllabic>"); at != std::string::npos; at = text.find("<syllabic>", at + 1))
    syllabics.push_back(text.substr(at + 10, text.find('<', at + 10) - at - 10));
  // The order is note by note, and within a note verse by verse. With one shared state the second
  // "A" would come out as middle, since the first verse's word has begun. "so" is single because
  // its verse ended a word just before.
  EXPECT_EQ(syllabics, (std::vector<std::string>{"begin", "begin", "end", "end", "single"})) << text;
}

// The mark of a verse's start (a carriage return before its first
// syllable) stays out of the syllable's text: a syllable is one line.
TEST(MusicXMLLyrics, ASyllableIsOneLine) {
  // The carriage return is dropped wherever it stands, at the start or inside the syllable, and
  // the letters around it close up.
  for (const char* written : {"\rSing", "Sing", "Si\rng"}) {
    Lyric sing(written, 0, 0);
    const std::string lyric = Between(WriteWith({WithLyrics({&sing}, 0)}), "<lyric ", "</lyric>");
    EXPECT_NE(lyric.find(">Sing</text>"), std::string::npos) << lyric;
    // The first line break after the opening of the text element must be the one right behind its
    // closing tag, which is 7 characters long.
    EXPECT_EQ(lyric.find_first_of("\r\n", lyric.find("<text")), lyric.find("</text>") + 7) << lyric;
  }
}

TEST(MusicXMLBase64, GroupsOfSixBitsClosedByPaddingAndALineFeed) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {{{0, 0, 0}, "AAAA==\n"}, {{0xFF}, "/w==\n"}, {{'M', 'a'}, "TWE==\n"}, {{}, "==\n"}};
  for (const Case& c : cases) {
    // The writer works on one global state, so each case starts from an empty one with a new
    // output handle.
    gXml = MusicXMLWriterState{};
    gXml.output = NewHandleBudget(0);
    WriteBase64(c.bytes.data(), c.bytes.size());
    // The position tells how much has been written. The handle may be larger than the text, so its
    // size is not used.
    EXPECT_EQ(std::string(*gXml.output, size_t(gXml.position)), c.text);
    DisposeHandleBudget(gXml.output);
    // Clears the disposed handle out of the global state, so nothing later writes through it.
    gXml = MusicXMLWriterState{};
  }
  // A line feed after every 129 characters.
  gXml.output = NewHandleBudget(0);
  const std::vector<uint8_t> zeros(300, 0);
  WriteBase64(zeros.data(), zeros.size());
  const std::string text(*gXml.output, size_t(gXml.position));
  DisposeHandleBudget(gXml.output);
  gXml = MusicXMLWriterState{};
  EXPECT_EQ(text.find('\n'), 129u);
  // 300 bytes make 400 characters. Breaks fall after 129, 258 and 387, which adds three line
  // feeds, and the closing "==" with its own line feed adds three more.
  EXPECT_EQ(text.size(), 400u + 3u + 3u);
}

TEST(MusicXMLCredits, StyleRunsCutTheTextAndTheFirstPieceCarriesThePosition) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  RecPage* page = PageAt(score.document()->pages, 0);
  RecFreeText text{};
  text.chars = Units("Title");
  text.x = 100;
  text.y = 50;
  text.firstFont = -1;
  text.justify = 1;
  text.valign = 7;  // unknown: no attribute
  text.runs = NewHandleBudget(Size(sizeof(TextStyleRun)));
  *reinterpret_cast<TextStyleRun*>(*text.runs) = TextStyleRun{0, -1, 1, 20};
  // The record is copied into the page's table with its handles as they are, so the local text
  // still refers to the same characters and runs and can dispose of them at the end.
  ASSERT_TRUE(AppendRecord(&page->freeTexts, &text, sizeof text));
  score.document()->documentMeanInterline = 10;  // a tenth per pixel
  const std::string written = score.Write(true, true);
  const std::string credit = Between(written, "<credit page=\"1\">", "</credit>");
  ASSERT_FALSE(credit.empty()) << written.substr(0, 3000);
  // The one style run starts at offset 0, so it cuts the text into an empty piece and "Title". The
  // position and the alignment go with the first piece, even though it shows nothing.
  EXPECT_EQ(Occurrences(credit, "<credit-words"), 2);
  // Credits are measured upwards from the bottom of the page. The page is 842 high, so a y of 50
  // from the top becomes 792.
  EXPECT_NE(credit.find("default-x=\"100.000\" default-y=\"792.000\" justify=\"center\""), std::string::npos)
      << credit;
  EXPECT_NE(credit.find("></credit-words>"), std::string::npos);
  EXPECT_NE(credit.find(">Title</credit-words>"), std::string::npos);
  EXPECT_EQ(credit.find("valign"), std::string::npos);
  // No layout, no credits.
  EXPECT_EQ(score.Write(true, false).find("<credit"), std::string::npos);
  DisposeHandleBudget(text.chars);
  DisposeHandleBudget(text.runs);
  DisposeHandleBudget(page->freeTexts);
  // The table is already disposed of, so the page must not keep the handle until the score is
  // destroyed.
  page->freeTexts = nullptr;
}

// The page's one object, on a page of a tenth per pixel.
void SetOnlyPageObject(ScoreDocument* score, RecPage* page, const PDFObject& object) {
  page->objects = NewHandleBudget(Size(sizeof object));
  std::memcpy(*page->objects, &object, sizeof object);
  // The count is kept apart from the handle and has to agree with the number of objects in it.
  page->objectCount = 1;
  // MusicXML divides a staff space into ten tenths, so a space of 10 pixels makes one pixel one
  // tenth, and page positions can be read off unchanged in the expected text.
  score->document()->documentMeanInterline = 10;
}

TEST(MusicXMLPageGraphics, AThinFrameIsAHorizontalLineAsThickAsTheFrame) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  RecPage* page = PageAt(score.document()->pages, 0);
  PDFObject frame{};
  frame.kind = PDF_FRAME;
  frame.enabled = 1;
  frame.frame.drawMode = FILL;
  frame.frame.x1 = 10;
  frame.frame.x2 = 210;  // 200 tenths
  frame.frame.y1 = 100;
  frame.frame.y2 = 108;  // 8 tenths
  SetOnlyPageObject(&score, page, frame);
  // The graphic-line element is not part of MusicXML itself, so the test has to allow extensions
  // to see it.
  score.document()->captureSettings.exports.musicXml.allowExtensions = 1;
  const std::string text = score.Write(true, true);
  // The line runs along the middle of the frame: halfway between 100 and 108 is 104, and 842 - 104
  // = 738 from the bottom. The frame's height of 8 becomes the width of the line.
  EXPECT_NE(text.find("<graphic-line page=\"1\" x-start=\"10.000\" y-start=\"738.000\" x-end=\"210.000\" "
                      "y-end=\"738.000\" width=\"8.000\""),
            std::string::npos)
      << text.substr(0, 3000);
}

// Takes the place of the packing service and returns the bytes as they are, or null if no handle
// can be had.
Handle CopyUnpacked(const void* data, int32_t length) {
  Handle copy = NewHandle(length);
  if (copy) std::memcpy(*copy, data, size_t(length));
  return copy;
}

// An image whose shape is an outline is drawn at four times the page's
// resolution, with a tenth more room: a picture instruction of grey pixels,
// or with image files a JPEG shown by a credit image.
TEST(MusicXMLPageImages, AnOutlineImageIsDrawnAtFourTimesThePageResolution) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  RecImage image{};
  image.isBlackAndWhite = 1;
  image.width = image.height = 32;  // black and white: at least TailleMinImageExport
  image.outline = NewHandleBudget(1);
  **image.outline = char(255);  // an outline that draws nothing
  ASSERT_TRUE(AppendRecord(&score.document()->images, &image, sizeof image));
  RecPage* page = PageAt(score.document()->pages, 0);
  PDFObject object{};
  object.kind = PDF_IMAGE;
  object.enabled = 1;
  // Page objects count images from 0, unlike the image directions, which count from 1.
  object.image.imageIndex = 0;
  // The size follows from the box and not from the image's 32 pixels: 20 * 4 * 1.1 = 88 and 10 * 4
  // * 1.1 = 44.
  object.image.box = FloatRect{20, 30, 40, 40};  // 20 by 10: 88 by 44 pixels
  SetOnlyPageObject(&score, page, object);
  score.document()->captureSettings.exports.musicXml.allowExtensions = 1;
  // The services are a global table, so the test keeps the old one and puts it back before the
  // checks.
  const RecognisedOutputServices saved = gRecognisedOutputServices;
  gRecognisedOutputServices.PackBlock = CopyUnpacked;
  const std::string text = score.Write(true, true);
  char pattern[] = "/tmp/korvalin-page-images-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string withFiles = score.Write(true, true, pattern);
  gRecognisedOutputServices = saved;
  EXPECT_NE(text.find("colorbits=\"8bitgray\" source-width=\"88\" source-height=\"44\""), std::string::npos)
      << text.substr(0, 4000);
  // The credit image is placed by the top left corner of the box: x is 20, and y is 842 - 30 = 812
  // from the bottom. The folder starts empty, so the file gets the first name.
  EXPECT_NE(withFiles.find("<credit-image default-x=\"20.000\" default-y=\"812.000\" source=\"images/image1.jpg\""),
            std::string::npos)
      << withFiles.substr(withFiles.find("<credit"), 600);
  EXPECT_TRUE(std::filesystem::exists(std::string(pattern) + "/image1.jpg"));
  std::filesystem::remove_all(pattern);
}

}  // namespace musicxml_directions_test
