// The bars an imported MusicXML score plays, read back from the MIDI file
// it saves: repeats, endings, section ends, Fine and Da Capo, measure-repeat
// bars and clef changes inside a bar; and the notes its trills, turns and
// mordents play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/export/score_saving.h"
#include "engine/model/score_model.h"
#include "tests/audio_export/midi_file_reader.h"
#include "tests/audio_export/saved_files.h"
#include "tests/support/test_interface.h"

// The initializer runs InstallScoreFileRows during static initialization, before any test body,
// and the comma operator supplies the bool. The variable is never read, hence maybe_unused.
[[maybe_unused]] static const bool kDispatchRows = (InstallScoreFileRows(), true);

namespace played_bars_test {

const std::string kForward = "<barline location='left'><repeat direction='forward'/></barline>";
const std::string kBackward = "<barline location='right'><repeat direction='backward'/></barline>";
const std::string kLightHeavy = "<barline location='right'><bar-style>light-heavy</bar-style></barline>";
const std::string kFinalBackward =
    "<barline location='right'><bar-style>light-heavy</bar-style><repeat direction='backward'/></barline>";
const std::string kFine = "<direction><direction-type><words>Fine</words></direction-type><sound fine='yes'/></direction>";
const std::string kDaCapoAlFine =
    "<direction><direction-type><words>D.C. al Fine</words></direction-type><sound dacapo='yes'/></direction>";
// The start sign goes in the first repeated bar and the stop sign in the bar after it. The bars
// keep their written notes, so a repeat sign that replaced them would change the pitches
// ReadPlayed looks for.
const std::string kRepeatSigns = "<attributes><measure-style><measure-repeat type='start'>1</measure-repeat>"
                                 "</measure-style></attributes>";
const std::string kRepeatSignsEnd = "<attributes><measure-style><measure-repeat type='stop'/></measure-style></attributes>";
// A 3/4 bar whose bass clef comes after its first beat.
const std::string kClefAfterFirstBeat =
    "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>"
    "<note><pitch><step>D</step><octave>3</octave></pitch><duration>2</duration></note>";

std::string EndingStart(const char* number) {
  return std::string("<barline location='left'><ending number='") + number + "' type='start'/></barline>";
}
// With `repeat` the backward repeat shares the ending's barline element, as when a first ending
// closes at its own repeat sign. Without it the ending closes and playing goes on.
std::string EndingEnd(const char* number, const char* type, bool repeat) {
  return std::string("<barline location='right'><ending number='") + number + "' type='" + type + "'/>" +
         (repeat ? "<repeat direction='backward'/>" : "") + "</barline>";
}

// Bar i plays one note of its own pitch (C4, D4, E4 ... up the white keys),
// unless `notes` says what it holds.
struct Bar {
  Bar() = default;
  // `before` and `after` are raw MusicXML placed around the bar's notes, so left barlines and
  // attributes go in the first and right barlines and directions in the second. An empty `notes`
  // asks ScoreText for the default note.
  Bar(std::string b, std::string a, std::string n = "") : before(std::move(b)), after(std::move(a)), notes(std::move(n)) {}
  std::string before, after, notes;
};
const Bar kPlain{};

// Has to agree with the step and octave ScoreText writes, since ReadPlayed recognises bars by this
// number alone. Bar 8 gives 60 + 12 + 2 = 74, the D5 that ScoreText writes for it.
int HeadPitch(int bar) {
  static const int kWhiteKeys[] = {0, 2, 4, 5, 7, 9, 11};
  return 60 + 12 * (bar / 7) + kWhiteKeys[bar % 7];
}

// Each part gets the same bars, so the parts play in unison. With one division a quarter and a
// beat type of 4, a duration of `beats` fills the bar.
std::string ScoreText(const std::vector<Bar>& bars, int parts, int beats) {
  std::string xml = "<?xml version='1.0'?><score-partwise version='3.1'><part-list>";
  for (int p = 1; p <= parts; ++p)
    xml += "<score-part id='P" + std::to_string(p) + "'><part-name>P</part-name></score-part>";
  xml += "</part-list>";
  for (int p = 1; p <= parts; ++p) {
    xml += "<part id='P" + std::to_string(p) + "'>";
    for (size_t i = 0; i < bars.size(); ++i) {
      const int b = static_cast<int>(i);
      xml += "<measure number='" + std::to_string(b + 1) + "'>";
      // Only the first bar of a part states the divisions and the time; they come ahead of
      // `before`, and the later bars inherit them.
      if (b == 0)
        xml += "<attributes><divisions>1</divisions><time><beats>" + std::to_string(beats) +
               "</beats><beat-type>4</beat-type></time></attributes>";
      xml += bars[i].before;
      if (bars[i].notes.empty()) {
        xml += "<note><pitch><step>";
        xml += "CDEFGAB"[b % 7];
        xml += "</step><octave>" + std::to_string(4 + b / 7) + "</octave></pitch><duration>" +
               std::to_string(beats) + "</duration></note>";
      } else {
        xml += bars[i].notes;
      }
      xml += bars[i].after + "</measure>";
    }
    xml += "</part>";
  }
  return xml + "</score-partwise>";
}

struct Played {
  // Zero-based bar indexes; a bar played twice is listed twice.
  std::vector<int> bars;                     // in the order the notes of the bars' heads start
  std::vector<std::string> timeSignatures;  // as "n/d"
};

// Turns pitches back into bar indexes, which works because HeadPitch gives each bar a different
// one. A note of another pitch is passed over: in the clef case the D3 after the clef is 50, below
// the lowest head, so only the C4 marks bar 0.
Played ReadPlayed(const MidiFile& file, int barCount) {
  std::map<int, int> barOfPitch;
  for (int b = 0; b < barCount; ++b) barOfPitch[HeadPitch(b)] = b;
  // Being ordered by tick, the map also puts notes from different tracks into one time order.
  std::map<int64_t, int> heads;  // onset -> bar; parts in unison start one bar
  Played played;
  for (const auto& track : file.tracks) {
    for (const MidiEvent& e : track) {
      // The lower number is stored as a power of two: 4/4 holds 2 in byte 3, and 1 << 2 is 4.
      if (e.IsMeta(0x58) && e.bytes.size() >= 4)
        played.timeSignatures.push_back(std::to_string(e.bytes[2]) + "/" + std::to_string(1 << e.bytes[3]));
      // The mask drops the channel, so note-ons of any channel count. One with velocity 0 is a
      // note-off in MIDI and must not count as a second start of the bar.
      if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) {
        const auto bar = barOfPitch.find(e.bytes[1]);
        if (bar != barOfPitch.end()) heads[e.tick] = bar->second;
      }
    }
  }
  for (const auto& h : heads) played.bars.push_back(h.second);
  return played;
}

struct PlayedBars : ::testing::Test {
  TestInterface hooks;
  std::string folder;
  MusicDocument document{};

  void SetUp() override {
    hooks.ops.ShowAlert = [](const char*) {};
    char name[] = "/tmp/korvalin-played-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // The trailing slash is needed because file names are appended to `folder` directly.
    folder = std::string(name) + "/";
  }
  void TearDown() override {
    FreeMusicDocument(&document);
    // The files go first, since rmdir removes only an empty folder.
    for (const std::string& n : FolderNames(folder)) std::remove((folder + n).c_str());
    rmdir(folder.c_str());
  }
  // Imports and saves in the one SavePartitionFile call, then reads the bars back from the file.
  // Each call uses the fixture's document and the same out.mid.
  Played Play(const std::string& xml, int barCount) {
    Handle text = NewHandle(static_cast<Size>(xml.size()));
    // A Handle is a pointer to a pointer, hence *text. Only the characters are copied, with no
    // terminator; the handle's size is the text's length.
    std::memcpy(*text, xml.data(), xml.size());
    const bool saved = SavePartitionFile(&document, text, folder.c_str(), "out.mid", "mid", -1, 0, false);
    DisposeHandle(text);
    EXPECT_TRUE(saved);
    // An empty result makes the caller's comparison fail too, under the name of its case, and
    // keeps a file left by an earlier case from being read as this one's.
    if (!saved) return {};
    return ReadPlayed(ReadMidiFile(FileBytes(folder + "out.mid")), barCount);
  }
};

// Every reader of MusicXML plays these scores so; the orders after endings
// of unusual shapes are MuseScore 3's.
TEST_F(PlayedBars, RepeatsEndingsAndJumpsOfImportedScores) {
  struct Case {
    const char* name;
    int parts;
    int beats;
    std::vector<Bar> bars;
    std::vector<int> played;
  };
  // In the first-ending case bars 0, 1, 2 play, then the repeat at bar 2 goes back to 0; the
  // second pass skips bar 1, the first ending, and goes on through 2, 3, 4. With two backward
  // repeats the second returns to bar 2, just after the first, not to the beginning. Fine is
  // passed over the first time and stops the music only after the D.C., which gives 0, 1, 2, 3, 0,
  // 1.
  const Case cases[] = {
      {"backward repeat, one part", 1, 4, {{"", kBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"backward repeat, two parts", 2, 4, {{"", kBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"backward repeat, four parts", 4, 4, {{"", kBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"final backward repeat, one part", 1, 4, {{"", kFinalBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"final backward repeat, two parts", 2, 4, {{"", kFinalBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"final backward repeat, four parts", 4, 4, {{"", kFinalBackward}, kPlain, kPlain}, {0, 0, 1, 2}},
      {"first ending closed before the repeat bar",
       1,
       4,
       {{kForward, ""}, {EndingStart("1"), EndingEnd("1", "stop", false)}, {"", kBackward},
        {EndingStart("2"), EndingEnd("2", "discontinue", false)}, kPlain},
       {0, 1, 2, 0, 2, 3, 4}},
      {"ending stop without a start",
       1,
       4,
       {kPlain, {"", EndingEnd("1", "stop", true)}, {EndingStart("2"), EndingEnd("2", "discontinue", false)}, kPlain},
       {0, 1, 0, 1, 2, 3}},
      {"ending stop without a start, no second ending",
       1,
       4,
       {kPlain, {"", EndingEnd("1", "stop", true)}, kPlain, kPlain},
       {0, 1, 0, 1, 2, 3}},
      {"ending without a number",
       1,
       4,
       {kPlain, {EndingStart(""), EndingEnd("", "stop", true)}, {EndingStart("2"), EndingEnd("2", "discontinue", false)},
        kPlain},
       {0, 1, 0, 1, 2, 3}},
      {"light-heavy lines inside the piece", 1, 4, {kPlain, {"", kLightHeavy}, kPlain, {"", kLightHeavy}}, {0, 1, 2, 3}},
      {"Fine at a light-heavy line, D.C. al Fine at the end",
       1,
       4,
       {kPlain, {"", kFine + kLightHeavy}, kPlain, {"", kDaCapoAlFine + kLightHeavy}},
       {0, 1, 2, 3, 0, 1}},
      {"two backward repeats", 1, 4, {kPlain, {"", kBackward}, kPlain, {"", kBackward}}, {0, 1, 0, 1, 2, 3, 2, 3}},
      {"two backward repeats, the first after a forward one",
       1,
       4,
       {{kForward, ""}, {"", kBackward}, kPlain, {"", kBackward}},
       {0, 1, 0, 1, 2, 3, 2, 3}},
      {"measure-repeat bar with its notes written",
       1,
       4,
       {kPlain, {kRepeatSigns, ""}, {kRepeatSignsEnd, ""}},
       {0, 1, 2}},
      {"clef change inside a 3/4 bar", 1, 3, {{"", "", kClefAfterFirstBeat}, kPlain}, {0, 1}},
  };
  for (const Case& c : cases) {
    const Played played = Play(ScoreText(c.bars, c.parts, c.beats), static_cast<int>(c.bars.size()));
    EXPECT_EQ(played.bars, c.played) << c.name;
    // Exactly one time signature is expected in the whole file, however many parts it has and
    // however often bars are repeated.
    EXPECT_EQ(played.timeSignatures, std::vector<std::string>{std::to_string(c.beats) + "/4"}) << c.name;
  }
}

// The keys struck, in time order, when one bar of 4/4 in that key (four
// divisions a quarter) holding those notes is saved as MIDI.
std::vector<int> StruckKeys(MusicDocument* document, const std::string& folder, int fifths, const std::string& notes) {
  const std::string xml =
      "<?xml version='1.0'?><score-partwise version='3.1'><part-list><score-part id='P1'>"
      "<part-name>P</part-name></score-part></part-list><part id='P1'><measure number='1'>"
      "<attributes><divisions>4</divisions><key><fifths>" +
      std::to_string(fifths) + "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time></attributes>" +
      notes + "</measure></part></score-partwise>";
  Handle text = NewHandle(static_cast<Size>(xml.size()));
  std::memcpy(*text, xml.data(), xml.size());
  const bool saved = SavePartitionFile(document, text, folder.c_str(), "out.mid", "mid", -1, 0, false);
  DisposeHandle(text);
  EXPECT_TRUE(saved) << notes;
  std::vector<std::pair<int64_t, int>> strikes;
  // After a failed save the list stays empty, so the caller's comparison fails as well.
  if (saved)
    for (const auto& track : ReadMidiFile(FileBytes(folder + "out.mid")).tracks)
      for (const MidiEvent& e : track)
        if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
          strikes.emplace_back(e.tick, e.bytes[1]);
  // Strikes are gathered track by track, so they need sorting by time. The stable sort keeps those
  // on the same tick in the order the file has them.
  std::stable_sort(strikes.begin(), strikes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> keys;
  for (const auto& s : strikes) keys.push_back(s.second);
  // The tests call this in a loop on the fixture's document. Freeing it and then blanking it gives
  // the next call, and TearDown's own FreeMusicDocument, an empty document to work on.
  FreeMusicDocument(document);
  *document = MusicDocument{};
  return keys;
}

// A duration of 0 makes a grace note: it gets the grace element and no duration element. `inside`
// goes last, after the duration, which is where MusicXML wants the type and the notations.
std::string Note(const std::string& step, int octave, int duration, const std::string& inside = "") {
  return "<note>" + std::string(duration ? "" : "<grace/>") + "<pitch><step>" + step + "</step><octave>" +
         std::to_string(octave) + "</octave></pitch>" +
         (duration ? "<duration>" + std::to_string(duration) + "</duration>" : "") + inside + "</note>";
}

// Sixteen divisions at four a quarter fill the 4/4 bar that StruckKeys builds.
std::string WholeNoteWith(const std::string& step, const std::string& ornament) {
  return Note(step, 4, 16, "<notations><ornaments>" + ornament + "</ornaments></notations>");
}

// A trill or a mordent on one whole note plays the step of the key above
// or below it, besides the written note.
TEST_F(PlayedBars, OrnamentsPlayTheNeighbourStepOfTheKey) {
  const struct {
    const char* ornament;
    int fifths;
    const char* step;
    int written;
    // The neighbour follows the key signature, not a fixed interval. With three flats the step
    // above G is A flat, 68; with two sharps the step below D is C sharp, 61. The inverted mordent
    // goes up and the plain one down.
    int neighbour;
  } cases[] = {
      {"<trill-mark/>", 0, "E", 64, 65},
      {"<trill-mark/>", -3, "G", 67, 68},
      {"<inverted-mordent/>", 0, "E", 64, 65},
      {"<mordent/>", 0, "E", 64, 62},
      {"<mordent/>", 2, "D", 62, 61},
  };
  for (const auto& c : cases) {
    std::vector<int> keys = StruckKeys(&document, folder, c.fifths, WholeNoteWith(c.step, c.ornament));
    // Sorting and dropping duplicates leaves the set of pitches, so the test does not depend on
    // how many times a trill alternates. The order of the notes is checked in the next test.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{std::min(c.written, c.neighbour), std::max(c.written, c.neighbour)}))
        << c.ornament << " on " << c.step << ", " << c.fifths << " fifths";
  }
}

// A turn goes up first and comes back through the note to the step below;
// a mordent touches its neighbour once between two strikes of the note.
TEST_F(PlayedBars, TurnsAndMordentsPlayTheirNotesInOrder) {
  const struct {
    const char* ornament;
    int fifths;
    const char* step;
    // Only the order of the keys is compared, not their times, so the delayed turn expects the
    // same list as the plain one. The A is written without an alteration and so stays natural, 69,
    // even in three flats; its neighbours there are B flat, 70, and G, 67.
    std::vector<int> keys;
  } cases[] = {
      {"<turn/>", 0, "E", {65, 64, 62, 64}},
      {"<turn/>", -3, "A", {70, 69, 67, 69}},
      {"<delayed-turn/>", 0, "E", {65, 64, 62, 64}},
      {"<inverted-mordent/>", 0, "E", {64, 65, 64}},
      {"<mordent/>", 0, "E", {64, 62, 64}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StruckKeys(&document, folder, c.fifths, WholeNoteWith(c.step, c.ornament)), c.keys)
        << c.ornament << " on " << c.step << ", " << c.fifths << " fifths";
}

// Grace notes that would fill the whole of a short note are shortened: the
// written note still sounds after them.
TEST_F(PlayedBars, AShortNoteSoundsAfterItsGraceNotes) {
  // Two 32nds last as long as the 16th they lead to, so at full length they would leave it no
  // time. The measured notes take 1 + 3 + 12 = 16 divisions, the whole bar.
  const std::string bar = Note("D", 5, 0, "<type>32nd</type>") + Note("C", 5, 0, "<type>32nd</type>") +
                          Note("B", 4, 1, "<type>16th</type>") + Note("A", 4, 3) + Note("G", 4, 12);
  // The 71 in third place is the short B4. Losing it, or moving it ahead of the grace notes 74 and
  // 72, would change the list.
  EXPECT_EQ(StruckKeys(&document, folder, 0, bar), (std::vector<int>{74, 72, 71, 69, 67}));
}

}  // namespace played_bars_test
