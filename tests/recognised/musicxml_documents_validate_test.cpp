// Documents built in code, one for each shape of score the writer meets,
// written as MusicXML 1.1 and 2.0: every file validates against its
// version's DTD and schema (and the 4.0 schema), and replaying it keeps
// each measure's time cursor inside the measure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "recognition/records/effect_records.h"
#include "recognition/records/slur_records.h"
#include "tests/recognised/score_document.h"

namespace musicxml_documents_validate_test {

namespace fs = std::filesystem;

void OneStaff(ScoreDocument& score) {
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  score.Add(bar, {Clef(kClefG), Time(4, 4), Note(0, kQuarter, 0), Note(kQuarter, kQuarter, -2),
                  Rest(2 * kQuarter, kQuarter), Note(3 * kQuarter, kQuarter, -4)});
  bar = score.AddBar(p);
  score.Add(bar, {Note(0, kWhole, 1)});
  // Both bars start a system of their own with its layout.
  for (long b = 0; b < 2; ++b) {
    RecBar* laid = score.bar(p, b);
    laid->newSystem = 1;
    laid->systemLayout = 1;
    laid->staffDistance[0] = 30;
    laid->systemDistance = 40;
  }
}

// Voices 0 and 1 share the upper staff and voice 2 has the lower one. Each voice fills the three
// quarters by itself (1+1+1, 2 and a rest of 1, 3), so the time cursor has to go back to the bar's
// start before each further voice.
void TwoStavesTwoVoices(ScoreDocument& score) {
  const long p = score.AddPart(2);
  for (int b = 0; b < 2; ++b) {
    RecBar* bar = score.AddBar(p);
    if (b == 0) score.Add(bar, {Clef(kClefG, 0), Clef(kClefF, 1), Time(3, 4)});
    score.Add(bar, {Note(0, kQuarter, -3, 0, 0), Note(0, 2 * kQuarter, 2, 0, 1), Note(kQuarter, kQuarter, -2, 0, 0),
                    Note(2 * kQuarter, kQuarter, -1, 0, 0), Rest(2 * kQuarter, kQuarter, 0, 1),
                    Note(0, 3 * kQuarter, 4, 1, 2)});
    bar = score.bar(p, b);
    bar->expectedDuration = 3 * kQuarter;
  }
}

void Tablature(ScoreDocument& score) {
  const long p = score.AddPart(1, 6);
  score.part(p)->isTablature = 1;
  RecBar* bar = score.AddBar(p);
  // The position lies thousands of steps off the staff. Seven steps make an octave and the schema
  // takes octaves 0 to 9, so the file validates only if no octave is worked out straight from this
  // number.
  RecSymbol fretted = Note(0, kQuarter, -9999);
  fretted.note.hasStem = 0;
  score.Add(bar, {Clef(kClefUnknown), Time(1, 4), fretted});
  bar->expectedDuration = kQuarter;
}

// The DTD ties each part's id to a declaration in the part list, so leaving the hidden part out of
// the list while still writing its measures would not validate.
void HiddenPart(ScoreDocument& score) {
  for (int i = 0; i < 3; ++i) {
    const long p = score.AddPart();
    score.AddInstrument(p, int16_t(100 * i + 4000), int16_t(i + 1));
    score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  }
  score.part(1)->hidden = 1;
}

void MultipleRest(ScoreDocument& score) {
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Time(4, 4), Note(0, kWhole, 0)});
  RecBar* rest = score.AddBar(p);
  rest->multiRestCount = 3;
  rest->endStyle = 2;
  score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
}

void MeasureRepeatWithMultipleRest(ScoreDocument& score) {
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Time(4, 4), Note(0, kWhole, 0)});
  RecBar* bar = score.AddBar(p);
  bar->measureRepeat = 1;
  bar->multiRestCount = 1;
  score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
}

void UnknownCodes(ScoreDocument& score) {
  const long p = score.AddPart();
  score.AddInstrument(p, 30000, 0);
  RecBar* bar = score.AddBar(p);
  bar->startStyle = 99;
  bar->endStyle = -3;
  bar->endingAtEnd = {7, 3};
  RecSymbol odd = Note(0, kQuarter, 0);
  odd.accidental = 2;
  // 600 ticks match no note value: at 6720 ticks a quarter, a 64th is 420, a dotted 64th 630 and a
  // 32nd 840. The sounding length stays a full quarter, so written type and duration disagree.
  odd.displayedDuration = 600;
  odd.glyphCode = 0x7FFF;
  odd.inParentheses = 1;
  RecSymbol unknown = BlankSymbol(kSymbolUnidentified);
  // Forty steps above the bottom line is C10 when read on the G clef, past octave 9, the highest
  // the schema takes.
  score.Add(bar, {Clef(0), Time(4, 4), odd, unknown, Note(kQuarter, 3 * kQuarter, -40)});
}

void UnknownClefs(ScoreDocument& score) {
  for (int16_t lines : {5, 1}) {
    const long p = score.AddPart(1, lines);
    score.Add(score.AddBar(p), {Clef(kClefUnknown), Time(4, 4), Note(0, kWhole, 0)});
  }
  const long drums = score.AddPart();
  score.AddInstrument(drums, 11700, 10);
  score.Add(score.AddBar(drums), {Clef(kClefUnknown), Time(4, 4), Note(0, kWhole, 0)});
}

void ZeroDurations(ScoreDocument& score) {
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  // MusicXML's duration must be greater than zero, so a rest of no length cannot be written with
  // its duration as it stands.
  RecSymbol silent = Rest(0, 0);
  RecSymbol instant = Note(0, 0, -1);
  instant.displayedDuration = kQuarter / 2;
  score.Add(bar, {Clef(kClefG), Time(4, 4), silent, instant, Note(0, kWhole, 0)});
}

void OctaveShiftOverHighNote(ScoreDocument& score) {
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG, 0, 0, 2), Time(4, 4), Note(0, kWhole, -12)});
  // Twelve steps below G2, the bottom line under the F clef, is B0. Two octaves down from there
  // would be octave -2, outside the schema's range of 0 to 9.
  score.Add(score.AddBar(p), {Clef(kClefF, 0, 0, -2), Note(0, kWhole, 12)});
}

void GraceWithCue(ScoreDocument& score) {
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  // The grace note carries an eighth of its own length, which must not count: the two quarters
  // already fill the 2/4 bar, and adding the eighth would put the cursor past its end.
  RecSymbol grace = Note(0, kQuarter / 2, -1);
  grace.isGrace = 1;
  // The 1.1 and 2.0 DTDs let a note be a grace note or a cue note but not both, so the two flags
  // cannot both become elements.
  grace.isCue = 1;
  RecSymbol cue = Note(kQuarter, kQuarter, 0);
  cue.isCue = 1;
  score.Add(bar, {Clef(kClefG), Time(2, 4), grace, Note(0, kQuarter, 0), cue});
  bar->expectedDuration = 2 * kQuarter;
}

void BeamsAndChords(ScoreDocument& score) {
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  std::vector<RecSymbol> symbols = {Clef(kClefG), Time(4, 4)};
  for (int i = 0; i < 4; ++i) {
    RecSymbol eighth = Note(i * kQuarter / 2, kQuarter / 2, int16_t(-i));
    eighth.beamUniqueId = 7;
    eighth.beamState = i == 0 ? 1 : i == 3 ? 3 : 2;
    symbols.push_back(eighth);
  }
  // Three notes with one time and one stem id form a chord, so together they take up two quarters,
  // not six, and complete the bar.
  for (int16_t position : {0, -2, -4}) {
    RecSymbol member = Note(2 * kQuarter, 2 * kQuarter, position);
    member.note.stemUniqueId = 42;
    symbols.push_back(member);
  }
  for (const RecSymbol& symbol : symbols) score.Add(bar, {symbol});
}

// Widens each ASCII character to one UTF-16 unit in a new handle. No terminating zero is stored,
// so a reader has to take the length from the handle's size: "ff" makes 4 bytes.
Handle Units(const char* ascii) {
  const size_t length = std::strlen(ascii);
  Handle text = NewHandleBudget(Size(length * 2));
  for (size_t i = 0; i < length; ++i) reinterpret_cast<char16_t*>(*text)[i] = char16_t(ascii[i]);
  return text;
}

// Every direction kind, effect kind and chord kind, with ties, slurs and a
// tuplet, over two staves.
void DirectionsHarmonyAndNotations(ScoreDocument& score) {
  const long p = score.AddPart(2);
  static const char* const kTexts[] = {"ff", "Allegro $T", "Ped.", "A", "Fine", "D.S.", "fpp", nullptr};
  RecBar* bar = score.AddBar(p);
  score.Add(bar, {Clef(kClefG, 0), Clef(kClefF, 1), Time(4, 4)});
  int placed = 0;
  for (int32_t kind = 1; kind <= 54; ++kind) {
    RecSymbol direction = BlankSymbol(kSymbolDirection, int16_t(kind % 2));
    direction.direction.directionKind = kind;
    const char* text = kTexts[kind % 8];
    direction.direction.directionText = text ? Units(text) : nullptr;
    direction.direction.font = -1;
    direction.direction.directionValue = 2;
    direction.direction.tempoBpm = 96;
    direction.direction.tempoBeat = kQuarter;
    direction.direction.tempoDotted = float(kind % 3 == 0);
    direction.YBar = kind % 2 ? -12 : 40;
    direction.timeOffset = kind % 5 == 0 ? 120 : 0;
    direction.TimeInBar = (placed % 4) * kQuarter;
    score.Add(bar, {direction});
    // A bar is closed after each twelve directions with a whole note to fill it. The 54 kinds make
    // four such bars, and the last six go into a fifth, which gets its whole note after the loop.
    if (++placed % 12 == 0) {
      score.Add(bar, {Note(0, kWhole, 0)});
      bar = score.AddBar(p);
    }
  }
  score.Add(bar, {Note(0, kWhole, 0)});
  for (int32_t kind = 0; kind <= 35; ++kind) {
    bar = score.AddBar(p);
    RecSymbol harmony = BlankSymbol(kSymbolHarmony);
    std::snprintf(harmony.harmony.text, sizeof harmony.harmony.text, "C&%d", int(kind));
    harmony.harmony.chordKind = kind;
    harmony.harmony.rootStep = int16_t(kind % 7);
    harmony.harmony.rootAlter = int16_t(kind % 3 - 1);
    harmony.harmony.bassStep = int16_t(kind % 4 == 0 ? 4 : -1);
    harmony.harmony.diagramIndex = -1;
    harmony.harmony.fontIndex = -1;
    for (int d = 0; d < 8; ++d) harmony.harmony.degrees[d] = {int16_t(d < 3 ? 9 + d : 0), d - 1, int16_t(d % 2)};
    score.Add(bar, {harmony, Note(0, kWhole, -1)});
  }
  bar = score.AddBar(p);
  std::vector<RecSymbol> notes;
  for (int32_t kind = 1; kind <= 67; ++kind) {
    RecSymbol note = Note(0, kQuarter, int16_t(-(kind % 9)));
    note.note.stemUniqueId = 500;
    note.note.stemDown = kind % 2;
    note.note.stemLength = 20;
    AddEffect(&note, kind, 0, FloatRect{10, float(kind), 14, float(kind) + 4}, kind % 6, 1);
    if (EffectRecord* mark = FindEffect(&note, kind)) {
      mark->ornamentAccidental = kind % 4 == 2 ? -1 : kind % 4;
      if (kind == OTHER_NOTATION) std::snprintf(mark->text, sizeof mark->text, "%s", "x < y & \"z\"");
    }
    note.arpeggiate = kind == 66;
    notes.push_back(note);
  }
  for (int i = 0; i < 3; ++i) {
    // Three notes of 6720 / 3 = 2240 ticks start at 6720, 8960 and 11200 and end at 13440, where
    // the third beat begins. Each is printed as an eighth, 3360, and 3 in the time of 2 gives 3360
    // * 2 / 3 = 2240.
    RecSymbol triplet = Note(kQuarter + i * kQuarter / 3, kQuarter / 3, -2);
    triplet.displayedDuration = kQuarter / 2;
    triplet.multiplicateur = 3;
    triplet.diviseur = 2;
    triplet.tupletState = i + 1;
    triplet.beamUniqueId = 9;
    triplet.beamState = i + 1;
    triplet.ratioWritten = 1;
    SlurEnd end{};
    // The first note starts slur 31 and the second ends it. The third ends slur 32, which nothing
    // starts, so the writer also meets a slur end without a partner.
    end.slurId = 31 + (i == 2 ? 1 : 0);
    end.isStart = i == 0;
    end.isTie = 0;
    triplet.slurs = NewHandleBudget(sizeof end);
    std::memcpy(*triplet.slurs, &end, sizeof end);
    notes.push_back(triplet);
  }
  RecSymbol tied = Note(2 * kQuarter, kQuarter, 0);
  RecSymbol tiedTo = Note(3 * kQuarter, kQuarter, 0);
  SlurEnd tie{};
  tie.slurId = 44;
  tie.isTie = 1;
  tie.isStart = 1;
  tied.slurs = NewHandleBudget(sizeof tie);
  std::memcpy(*tied.slurs, &tie, sizeof tie);
  tie.isStart = 0;
  tiedTo.slurs = NewHandleBudget(sizeof tie);
  std::memcpy(*tiedTo.slurs, &tie, sizeof tie);
  notes.push_back(tied);
  notes.push_back(tiedTo);
  RecSymbol rest = Rest(0, kWhole, 1);
  AddEffect(&rest, FERMATA_UP, 0, FloatRect{10, 10, 14, 14}, 0, 1);
  notes.push_back(rest);
  for (const RecSymbol& note : notes) score.Add(bar, {note});
}

struct DocumentCase {
  const char* name;
  std::function<void(ScoreDocument&)> build;
};

const DocumentCase kDocuments[] = {
    {"one-staff", OneStaff},
    {"two-staves-two-voices", TwoStavesTwoVoices},
    {"tablature", Tablature},
    {"hidden-part", HiddenPart},
    {"multiple-rest", MultipleRest},
    {"measure-repeat-with-multiple-rest", MeasureRepeatWithMultipleRest},
    {"unknown-codes", UnknownCodes},
    {"unknown-clefs", UnknownClefs},
    {"zero-durations", ZeroDurations},
    {"octave-shift-over-high-note", OctaveShiftOverHighNote},
    {"grace-with-cue", GraceWithCue},
    {"beams-and-chords", BeamsAndChords},
    {"directions-harmony-notations", DirectionsHarmonyAndNotations},
};

std::string ScriptPath(const char* name) {
  // The fixtures path must not end in a slash: parent_path would then drop the slash alone, and
  // the script would be sought inside the fixtures folder instead of beside it.
  return (fs::path(KORVALIN_FIXTURES).parent_path() / "recognised" / name).string();
}

int RunScript(const char* script, const std::vector<std::string>& files) {
  std::string command = "python3 '" + ScriptPath(script) + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  // system returns a wait status, not the exit code. A script ended by a signal gives -1, which is
  // neither success nor the skip code 77.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WrittenDocuments : public testing::Test {
 protected:
  // KORVALIN_MUSICXML_OUT names a folder that keeps the written files for
  // a reader outside the tests.
  void SetUp() override {
    const char* out = std::getenv("KORVALIN_MUSICXML_OUT");
    keep_ = out && *out;
    folder_ = keep_ ? fs::path(out) : fs::temp_directory_path() / ("korvalin-musicxml-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!keep_) fs::remove_all(folder_);
  }

  // Every document in both versions, with and without layout.
  std::vector<std::string> WriteAll() {
    std::vector<std::string> files;
    for (const DocumentCase& c : kDocuments) {
      for (bool version2 : {false, true}) {
        for (bool layout : {false, true}) {
          // A fresh score is built for each of the four variants, so nothing one Write leaves in a
          // score can reach the next file.
          ScoreDocument score;
          c.build(score);
          const fs::path path =
              folder_ / (std::string(c.name) + (version2 ? "-2.0" : "-1.1") + (layout ? "-layout" : "") + ".xml");
          // Binary mode keeps the writer's CR LF line ends as they are. The stream is a temporary,
          // so it is flushed and closed at the end of this statement, before a script opens the
          // file.
          std::ofstream(path, std::ios::binary) << score.Write(version2, layout);
          files.push_back(path.string());
        }
      }
    }
    return files;
  }

  fs::path folder_;
  bool keep_ = false;
};

TEST_F(WrittenDocuments, ValidateAgainstTheirVersionsDtdAndSchemas) {
  const int result = RunScript("validate_musicxml.py", WriteAll());
  // Exit code 77 stands for a missing xmllint and skips the test; other codes but 0 fail it.
  if (result == 77) GTEST_SKIP() << "xmllint is missing";
  EXPECT_EQ(result, 0);
}

TEST_F(WrittenDocuments, ReplayWithTheTimeCursorInsideEveryMeasure) {
  EXPECT_EQ(RunScript("replay_musicxml.py", WriteAll()), 0);
}

}  // namespace musicxml_documents_validate_test
