// Harmony of a MusicXML score: each chord symbol becomes the engine's chord
// name (root, suffix, bass), kept as a chord diagram of its staff when it
// has a frame, else as a syllable of the staff's chord line or, when that
// cannot take it, as a free staff text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_utilities.h"
#include "toolbox/graphics/fonts.h"

// Converts each chord symbol into a chord name and places it on its staff. ReadHarmony works out
// staff, tick, height and font, and HarmonyChordName builds and parses the name. A symbol with a
// frame becomes a chord diagram, whose shape is looked up in or added to the engine's library.
// Otherwise PutChordInLyricLine rewrites the bar's second lyric line with the name in the slot for
// its time, and when it returns false the name becomes a free text. TruncatedTo32 drops fractions,
// holds the range and turns a NaN into 0, so that the casts stay defined.
int32_t TruncatedTo32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

namespace {

constexpr uint16_t kHarmonyMusicFont = 0xF856;

struct KindName {
  const char* name;
  int32_t kind;
};
constexpr KindName kKindNames[] = {
    {"major", 1},           {"minor", 2},           {"augmented", 3},          {"diminished", 4},
    {"dominant", 5},        {"major-seventh", 6},   {"minor-seventh", 7},      {"diminished-seventh", 8},
    {"augmented-seventh", 9}, {"half-diminished", 10}, {"major-minor", 11},    {"major-sixth", 12},
    {"minor-sixth", 13},    {"dominant-ninth", 14}, {"major-ninth", 15},       {"minor-ninth", 16},
    {"dominant-11th", 17},  {"major-11th", 18},     {"minor-11th", 19},        {"dominant-13th", 20},
    {"major-13th", 21},     {"minor-13th", 22},     {"suspended-second", 23},  {"suspended-fourth", 24},
};

// Case is ignored; an absent or unknown kind is read as major.
int32_t KindNumber(const char* text) {
  if (!text) return 1;
  for (const KindName& k : kKindNames)
    if (strcasecmp(text, k.name) == 0) return k.kind;
  return 1;
}

const char* ChildText(const MusicXMLNode* element, const char* name) {
  const MusicXMLNode* child = element ? FindXMLChild(element, name, 0) : nullptr;
  return child ? child->text : nullptr;
}

// A missing child gives kXMLMissingInt, so callers must test for it or check the range before
// using the number.
int32_t ChildInt(const MusicXMLNode* element, const char* name) {
  const MusicXMLNode* child = element ? FindXMLChild(element, name, 0) : nullptr;
  return child ? GetXMLTextInt(child) : kXMLMissingInt;
}

// Only a single sharp or flat is written; a missing or any other alteration leaves the name as it
// is.
void AppendAlter(std::string* name, int32_t alter) {
  if (alter == 1) *name += "#";
  if (alter == -1) *name += "b";
}

// The suffix that names a chord's intervals (degrees 1..13), each interval
// used at most once.
std::string ChordSuffix(const int16_t a[14]) {
  // Marks the degrees already expressed by a suffix, so that the later steps and the closing loop
  // do not spell them again. The values in `a` are alterations: for the seventh, 0 gives "M7", -1
  // gives "7" and -2 belongs to "dim7".
  bool used[14] = {};
  auto present = [&](int d) { return a[d] != kDegreeAbsent; };
  auto use = [&](std::initializer_list<int> degrees) {
    for (int d : degrees) used[d] = true;
  };
  std::string s;
  // The fullest match is tried first, since a diminished seventh chord also meets the tests for
  // "dim" and "m".
  if (a[3] == -1) {
    if (a[5] == -1 && a[7] == -2) {
      s += "dim7";
      use({3, 5, 7});
    } else if (a[5] == -1) {
      s += "dim";
      use({3, 5});
    } else {
      s += "m";
      use({3});
    }
  }
  if (a[7] == -1 && !used[7]) {
    if (a[9] == 0) {
      // "13" needs a natural 9, 11 and 13, and "11" a natural 9 and 11. With 7, 9 and 13 but no 11
      // the result is "9", and the closing loop adds the rest: "9Add13".
      if (a[11] == 0 && a[13] == 0) {
        s += "13";
        use({11, 13});
      } else if (a[11] == 0) {
        s += "11";
        use({11});
      } else {
        s += "9";
      }
      use({7, 9});
    } else {
      s += "7";
      use({7});
    }
  }
  if (a[6] == 0 && !present(7)) {
    s += "6";
    use({6});
    // Only the word is written here; the ninth's step below supplies the figure, giving "6Add9".
    if (present(9)) s += "Add";
  } else if (a[7] == 0 && !used[7]) {
    s += "M7";
    use({7});
  } else if (!present(7) && present(9)) {
    s += "Add";
  }
  if (present(9) && !used[9]) {
    // The slash keeps two figures apart: a major seventh with a natural ninth gives "M7/9" rather
    // than "M79".
    if (a[9] == -1) s += "-9";
    else if (a[9] == 0) s += !s.empty() && s.back() == '7' ? "/9" : "9";
    else if (a[9] == 1) s += "+9";
    use({9});
  }
  // A perfect fifth is left unsaid; only an altered or absent one shows in the name.
  if (!used[5]) {
    if (a[5] == -1) s += "-5";
    else if (a[5] == 1) s += "+5";
    else if (!present(5)) s += "Omit5";
    use({5});
  }
  // A chord without a third is suspended, on the second if there is one, else on a natural fourth:
  // a dominant seventh with a fourth gives "7Sus4".
  if (!present(3)) {
    s += "Sus";
    if (a[2] == 0 || a[2] == -1) {
      s += a[2] == 0 ? "2" : "-2";
      use({2});
    } else if (a[4] == 0) {
      s += "4";
      use({4});
    }
  }
  // Whatever no earlier step used is listed by degree, with only the sign of its alteration: a
  // raised eleventh gives "Add+11". The fifth is skipped because its own step has dealt with it.
  for (int d = 4; d <= 13; ++d) {
    if (d == 5 || used[d] || !present(d)) continue;
    s += "Add";
    s += a[d] < 0 ? "-" : a[d] > 0 ? "+" : "";
    s += std::to_string(d);
  }
  return s;
}

HarmonyChordRecord ReadDegrees(const MusicXMLNode* harmony, int32_t kind) {
  HarmonyChordRecord chord{};
  chord.kind = kind;
  // At most eight degrees are kept. `n` counts the elements in the file and `k` the entries
  // filled.
  for (int n = 0, k = 0; k < 8; ++n) {
    const MusicXMLNode* degree = FindXMLChild(harmony, "degree", n);
    if (!degree) break;
    HarmonyDegree& d = chord.degrees[k++];
    const int32_t value = ChildInt(degree, "degree-value");
    const int32_t alter = ChildInt(degree, "degree-alter");
    const char* type = ChildText(degree, "degree-type");
    // A degree or alteration out of range becomes 0. The type is 1 for "alter", 2 for "subtract"
    // and 0 for anything else, a missing type included.
    d.degree = static_cast<int16_t>(value >= 1 && value <= 13 ? value : 0);
    d.value = static_cast<int16_t>(alter >= -2 && alter <= 2 ? alter : 0);
    d.type = type && std::strcmp(type, "alter") == 0 ? 1 : type && std::strcmp(type, "subtract") == 0 ? 2 : 0;
  }
  return chord;
}

// The name parsed with letter names; the user's note names, when those are
// the engine's naming, put in place of the root letter.
std::string NameInUserNaming(const std::string& letters, ChordShape* chord) {
  // The naming is a global switch, so it is put back after the parse; letters have to be in force
  // while ParseChordName reads a name built from them.
  const uint8_t saved = gSyllableNoteNames;
  if (saved) SetSyllableNoteNames(false);
  ParseChordName(letters.c_str(), chord);
  if (saved) SetSyllableNoteNames(true);
  std::string name = letters;
  // A root outside 0..6 has no entry in the step table, so the letters are then kept.
  if (saved && !name.empty() && chord->root >= 0 && chord->root <= 6) {
    // A natural step's name is the naming's name of that step alone.
    constexpr int kStepPitch[7] = {60, 62, 64, 65, 67, 69, 71};
    char user[16 * 3 + 1];
    FormatNoteName(kStepPitch[chord->root], -3, user);
    MacRomanToUtf8InPlace(user);
    // Only the first letter is replaced, so accidental and suffix survive: if the naming calls B
    // "Si", "Bb7" becomes "Sib7".
    name = user + name.substr(1);
  }
  return name;
}

// Cuts by bytes but between characters, so a multi-byte character is not split.
std::string CutName(const std::string& name) {
  return name.substr(0, Utf8PrefixLength(name.data(), name.size(), kChordNameLimit));
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The frame's strings, frets and first fret: absent gives the default, a
// present value that is no number the "unreadable" one.
int32_t FrameValue(const MusicXMLNode* frame, const char* name, int32_t absent, int32_t unreadable) {
  const MusicXMLNode* child = FindXMLChild(frame, name, 0);
  if (!child) return absent;
  const int32_t v = GetXMLTextInt(child);
  return v == kXMLMissingInt ? unreadable : v;
}

// Adds one fretted string to the diagram, or widens an earlier dot when the note ends a barre. The
// caller must make sure that a dot is still free.
void AddFrameNote(ChordDiagramRecord* record, int32_t strings, const MusicXMLNode* note) {
  const int32_t string = ChildInt(note, "string");
  const int32_t fret = ChildInt(note, "fret");
  if (string == kXMLMissingInt || fret == kXMLMissingInt || string <= 0 || fret < 0) return;
  // Strings are numbered from the other end than the slots: of six strings, string 6 goes to slot
  // 0 and string 1 to slot 5. An unreadable string count of -1 makes the index negative, so the
  // note is dropped.
  const int64_t index = static_cast<int64_t>(strings) - string;
  // Only six strings have a slot in the record.
  if (index < 0 || index > 5) return;
  // Rows count from the first fret: fret 3 with first fret 1 is row 2. An open string there gives
  // -1, stored as 255.
  const uint8_t row = static_cast<uint8_t>(fret - record->firstFret);
  const MusicXMLNode* barre = FindXMLChild(note, "barre", 0);
  const char* barreType = barre ? GetXMLAttr(barre, "type") : nullptr;
  if (barreType && std::strcmp(barreType, "stop") == 0) {
    // Searches from the newest dot for one in the same row and stretches its range to this string:
    // a barre begun at slot 0 and stopped at slot 5 becomes 0..5. With no such dot the note gets
    // one of its own.
    for (int i = record->dotCount - 1; i >= 0; --i) {
      uint8_t* dot = record->dots[i];
      if (dot[0] != row) continue;
      dot[1] = static_cast<uint8_t>(std::min<int64_t>(dot[1], index));
      dot[2] = static_cast<uint8_t>(std::max<int64_t>(dot[2], index));
      return;
    }
  }
  uint8_t* dot = record->dots[record->dotCount++];
  dot[0] = row;
  dot[1] = dot[2] = static_cast<uint8_t>(index);
  const char* fingering = ChildText(note, "fingering");
  record->fingers[index] = fingering && fingering[0] ? static_cast<uint8_t>(fingering[0]) : ' ';
}

// The diagram's shape in the engine's library, added when new; its index.
int16_t DiagramLibraryIndex(const ChordDiagramRecord& record) {
  const int count = CountChordDiagramDefs(gChordDiagramDefs);
  // Shapes are compared by id alone, which the caller must have computed from the finished record.
  for (int i = 0; i < count; ++i)
    if (reinterpret_cast<const ChordDiagramDef*>(*gChordDiagramDefs)[i].id == record.id) return static_cast<int16_t>(i);
  const int i = NewChordDiagramDef();
  // The index has to fit the record's 16-bit field; -1 tells that no library entry is available.
  if (i < 0 || i > INT16_MAX) return -1;
  // The pointer is taken after the entry is added, because growing the library can move the block
  // behind the handle.
  ChordDiagramDef& entry = reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs)[i];
  entry.chord = record.chord;
  std::memcpy(entry.fingers, record.fingers, sizeof entry.fingers);
  entry.firstFret = record.firstFret;
  entry.dotCount = record.dotCount;
  std::memcpy(entry.dots, record.dots, sizeof entry.dots);
  entry.id = record.id;
  return static_cast<int16_t>(i);
}

// Builds the diagram in a local record and copies it into the staff's new entry at the end, once
// the shape and its library index are known.
void AddChordDiagram(Portee staff, const MusicXMLNode* frame, const std::string& name, const ChordShape& chord,
                     int32_t tick, int32_t vertical, int32_t offset) {
  const int index = NewChordDiagram(staff);
  if (index < 0) return;
  ChordDiagramRecord record{};
  record.chord = chord;
  // One byte of the field is held back for the terminator.
  const size_t kept = Utf8PrefixLength(name.data(), name.size(), sizeof record.chord.text - 1);
  std::memcpy(record.chord.text, name.data(), kept);
  record.chord.text[kept] = 0;
  record.position = tick;
  record.vertical = vertical;
  record.layoutA = record.layoutB = Clamp16(offset);
  record.byte4 = 1;
  record.bytes5to8[0] = 1;
  // Strings that no frame note mentions keep the 'x'.
  std::fill(std::begin(record.fingers), std::end(record.fingers), 'x');
  const int32_t strings = FrameValue(frame, "frame-strings", 6, -1);
  const int32_t frets = FrameValue(frame, "frame-frets", 4, -1);
  const int32_t firstFret = FrameValue(frame, "first-fret", 1, 255);
  if (strings == 5) record.word3 = 100;
  record.firstFret = static_cast<uint8_t>(firstFret);
  // Default size from the grid: 6 strings give a width of 42, and 4 frets a height of (4 + 2) * 10
  // = 60. A first fret of 10 or more adds 5 to the width; the unreadable value 255 reads as -1 in
  // the signed test and adds nothing.
  double width = static_cast<double>(strings) * 7 + (static_cast<int8_t>(record.firstFret) >= 10 ? 5 : 0);
  float height = static_cast<float>((static_cast<double>(frets) + 2) * 10);
  const float givenWidth = GetXMLAttrFloat(frame, "width"), givenHeight = GetXMLAttrFloat(frame, "height");
  // A size given in the file replaces the computed one; values from 1e20 up count as absent.
  if (givenWidth < 1e20f) width = givenWidth;
  if (givenHeight < 1e20f) height = givenHeight;
  record.extent = TruncatedTo32(width * 32);
  record.height = TruncatedTo32(static_cast<double>(height) * 10);
  // Reading stops at five dots, which keeps AddFrameNote inside the record.
  for (int n = 0; record.dotCount < 5; ++n) {
    const MusicXMLNode* note = FindXMLChild(frame, "frame-note", n);
    if (!note) break;
    AddFrameNote(&record, strings, note);
  }
  // The id is computed only after the frets, dots and fingers are filled in, as the library lookup
  // on the next line relies on it.
  record.id = HashChordDiagram(&record);
  record.defIndex = DiagramLibraryIndex(record);
  record.transposition = 0;
  ChordDiagrams(staff)[index] = record;
}

// The second lyric line is switched on for the staff's first chord.
void SwitchOnChordLine(Portee staff) {
  if ((*staff)->lyricLines2) return;
  (*staff)->lyricLines2 = 1;
  // This runs only while the second line is off and before the chord is stored, so the deletion
  // cannot remove the chord being placed.
  if ((*staff)->lyricLines) MeasureLyricLine(staff, kTexteLyric2);
  else DeleteTextesOfKind(staff, kTexteLyric2);
  UpdatePorteeTop(staff);
}

// Each of these characters ends one syllable of a lyric line, so two in a row enclose an empty
// syllable.
bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '_'; }

}  // namespace

// Returns the line with syllable number `slot`, counted from 0, replaced by the name. "C G " with
// slot 1 and "Am" gives "C Am ".
std::string PlaceChordInLine(const std::string& line, int slot, const std::string& name) {
  std::string out;
  int syllable = 0;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = at;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    // The separator belongs to the syllable before it and is copied or replaced along with it.
    const size_t next = end < line.size() ? end + 1 : end;
    if (syllable == slot) {
      out += name;
      if (name.empty() || !IsSeparator(name.back())) out += ' ';
    } else {
      out.append(line, at, next - at);
    }
    ++syllable;
    at = next;
  }
  // The line ended before the slot, so one space for each missing syllable keeps the count right:
  // "C " with slot 3 gets two spaces and then the name.
  if (syllable <= slot) {
    out.append(static_cast<size_t>(slot - syllable), ' ');
    out += name;
    if (name.empty() || !IsSeparator(name.back())) out += ' ';
  }
  return out;
}

// Joins root, accidental, suffix and bass: step B lowered by one with a minor seventh gives
// "Bbm7", and with bass D "Bbm7/D". Without a readable root the name starts with "C". The parsed
// shape goes to `chord`, which may be null.
std::string HarmonyChordName(const MusicXMLNode* harmony, ChordShape* chord) {
  std::string name = "C";
  const MusicXMLNode* root = FindXMLChild(harmony, "root", 0);
  if (const MusicXMLNode* step = root ? FindXMLChild(root, "root-step", 0) : nullptr) {
    if (step->text) name = step->text;
    // The text meant for display takes precedence over the step's letter.
    if (const char* shown = GetXMLAttr(step, "text")) name = shown;
  }
  AppendAlter(&name, ChildInt(root, "root-alter"));
  const MusicXMLNode* kindNode = FindXMLChild(harmony, "kind", 0);
  const char* kindText = kindNode ? GetXMLAttr(kindNode, "text") : nullptr;
  // A suffix written out in the file is used as it stands; only without one is it worked out from
  // the kind and the degrees.
  if (kindText && kindText[0]) {
    name += kindText;
  } else {
    int16_t intervals[14];
    HarmonyChordRecord degrees = ReadDegrees(harmony, KindNumber(kindNode ? kindNode->text : nullptr));
    ChordKindDegrees(&degrees, intervals);
    name += ChordSuffix(intervals);
    const MusicXMLNode* bass = FindXMLChild(harmony, "bass", 0);
    const char* bassStep = ChildText(bass, "bass-step");
    if (bassStep && bassStep[0]) {
      name += "/";
      name += bassStep;
      AppendAlter(&name, ChildInt(bass, "bass-alter"));
    }
  }
  // Names from the file are not bounded; only the letters that can name a
  // chord matter to the parser, so the text is cut before it is read.
  ChordShape parsed;
  // The outer cut is needed as well, because the user's note name can be longer than the letter it
  // replaces.
  return CutName(NameInUserNaming(CutName(name), chord ? chord : &parsed));
}

// Returns false when the name has no place in the line, and the caller then has to place it some
// other way.
bool PutChordInLyricLine(Portee staff, const char* name, int32_t tick, int32_t vertical, const FontSpec* style) {
  (void)vertical;
  if (!staff || !name) return false;
  Partition score = (*staff)->score;
  SwitchOnChordLine(staff);
  const int bar = GetMesureAtTime(score, tick);
  if (bar < 0) return false;
  const LyricLineSettings& line = (*staff)->lyricSettings[1];
  std::vector<MesureSlot> slots(kMaxMesureSlots);
  const int count = BuildMesureSlots(slots.data(), staff, line.slotMode, line.slotParam, bar, false, true, true);
  // The subtraction is done in 64 bits so that extreme ticks cannot overflow.
  const int64_t inBar = static_cast<int64_t>(tick) - GetMesureStartTime(score, bar);
  int passed = 0;
  while (passed < count && inBar >= slots[passed].time) ++passed;
  // Counts the slots that start at or before the chord and takes the last: with slots at 0, 100
  // and 200, a chord at 150 passes two and goes into slot 1. Zero means the bar has no slots or
  // the chord precedes the first.
  if (passed == 0) return false;
  // The bar's whole text is read, changed and stored again, which keeps the chords placed in it
  // earlier.
  const std::string text = PlaceChordInLine(GetLyricLine2Text(staff, bar), passed - 1, name);
  // A text that would be too long is refused whole rather than cut.
  if (text.size() >= static_cast<size_t>(kLyricTextLimit)) return false;
  return SetLyricText(staff, bar, 0, kTexteLyric2, text.c_str(), style) >= 0;
}

void ReadHarmony(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event) {
  const MusicXMLNode* harmony = event.element;
  if (!document || !harmony || event.frame < 0 || event.frame >= static_cast<int32_t>(frames.size())) return;
  const int32_t staffNumber = ChildInt(harmony, "staff");
  const int32_t voiceNumber = ChildInt(harmony, "voice");
  // Staff and voice numbers start at 1 in the file and at 0 here; missing or out-of-range ones
  // fall back to the first.
  const int32_t staffIndex = staffNumber >= 1 && staffNumber <= kMaxImportedStaves ? staffNumber - 1 : 0;
  const int32_t voiceIndex = voiceNumber >= 1 && voiceNumber <= kMaxImportedVoices ? voiceNumber - 1 : 0;
  Portee staff = RouteStaff(event.part, staffIndex, voiceIndex);
  if (!staff) return;
  // The sum is formed as a double and then held to 32 bits, so a very late position cannot wrap
  // around.
  int32_t tick = TruncatedTo32(static_cast<double>(frames[event.frame].start) + event.position);
  float at = 0, height = 0, shift = 0;
  // The -1 says that the symbol belongs to no object; tick, height and sideways shift come back
  // through the pointers.
  ReadPosition(harmony, staff, -1, tick, event.divisions, &at, &height, ReadPlacement(harmony), &shift);
  tick = TruncatedPosition(at);
  int32_t vertical = TruncatedPosition(height);
  const int32_t offset = TruncatedPosition(shift);
  XMLTextFormat format;
  RGBColor colour{0, 0, 0};
  float rotation = 0;
  ReadTextFormat(harmony, &format, &colour, &rotation);
  const int16_t size = ScaleImportedFontSize(format.size);
  FontInfo info{};
  // For the music font the ascent stays 0, so the height is not corrected below.
  if (static_cast<uint16_t>(format.font) != kHarmonyMusicFont) {
    SetGlyphFontAndSize(static_cast<uint16_t>(format.font), size);
    FetchFontInfo(format.font, size, &info);
  }
  ChordShape chord;
  const std::string name = HarmonyChordName(harmony, &chord);
  FontSpec font{format.font, static_cast<uint8_t>(format.face), size, colour};
  // The diagram takes the height as read, so this branch must return before the ascent is taken
  // off.
  if (const MusicXMLNode* frame = FindXMLChild(harmony, "frame", 0)) {
    AddChordDiagram(staff, frame, name, chord, tick, vertical, offset);
    return;
  }
  (*staff)->lyricSettings[1].font = font;
  // Moves the height by the font's ascent for the text forms of the chord.
  vertical -= info.ascent;
  if (PutChordInLyricLine(staff, name.c_str(), tick, vertical, &font)) return;
  const int i = NewTexteAt(staff, name.c_str(), font.font, font.size, font.style, tick, vertical, rotation);
  if (i < 0) return;
  TexteRecord& record = Textes(staff)[i];
  // NewTexteAt takes no colour, so it is set on the finished record.
  record.font.color = colour;
  if (offset != 0) record.xOffset[0] = record.xOffset[1] = Clamp16(offset);
}
