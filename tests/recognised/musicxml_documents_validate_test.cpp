// Documents built in code, one for each shape of score the writer meets,
// written as MusicXML 1.1 and 2.0: every file validates against its
// version's DTD and schema (and the 4.0 schema), and replaying it keeps
// each measure's time cursor inside the measure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "tests/recognised/score_document.h"

namespace {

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
  RecSymbol fretted = Note(0, kQuarter, -9999);
  fretted.note.hasStem = 0;
  score.Add(bar, {Clef(kClefUnknown), Time(1, 4), fretted});
  bar->expectedDuration = kQuarter;
}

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
  odd.displayedDuration = 600;
  odd.glyphCode = 0x7FFF;
  odd.inParentheses = 1;
  RecSymbol unknown = BlankSymbol(kSymbolUnidentified);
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
  RecSymbol silent = Rest(0, 0);
  RecSymbol instant = Note(0, 0, -1);
  instant.displayedDuration = kQuarter / 2;
  score.Add(bar, {Clef(kClefG), Time(4, 4), silent, instant, Note(0, kWhole, 0)});
}

void OctaveShiftOverHighNote(ScoreDocument& score) {
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG, 0, 0, 2), Time(4, 4), Note(0, kWhole, -12)});
  score.Add(score.AddBar(p), {Clef(kClefF, 0, 0, -2), Note(0, kWhole, 12)});
}

void GraceWithCue(ScoreDocument& score) {
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  RecSymbol grace = Note(0, kQuarter / 2, -1);
  grace.isGrace = 1;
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
  for (int16_t position : {0, -2, -4}) {
    RecSymbol member = Note(2 * kQuarter, 2 * kQuarter, position);
    member.note.stemUniqueId = 42;
    symbols.push_back(member);
  }
  for (const RecSymbol& symbol : symbols) score.Add(bar, {symbol});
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
};

std::string ScriptPath(const char* name) {
  return (fs::path(KORVALIN_FIXTURES).parent_path() / "recognised" / name).string();
}

int RunScript(const char* script, const std::vector<std::string>& files) {
  std::string command = "python3 '" + ScriptPath(script) + "'";
  for (const std::string& file : files) command += " '" + file + "'";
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
          ScoreDocument score;
          c.build(score);
          const fs::path path =
              folder_ / (std::string(c.name) + (version2 ? "-2.0" : "-1.1") + (layout ? "-layout" : "") + ".xml");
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
  if (result == 77) GTEST_SKIP() << "xmllint is missing";
  EXPECT_EQ(result, 0);
}

TEST_F(WrittenDocuments, ReplayWithTheTimeCursorInsideEveryMeasure) {
  EXPECT_EQ(RunScript("replay_musicxml.py", WriteAll()), 0);
}

}  // namespace
