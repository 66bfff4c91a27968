// The MIDI file reader: the file frame, the track chunks, running status,
// meta events and the order in which the tracks are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/formats_import/midi_test_support.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

namespace midi_reader_test {

using midi_test_support::MidiImport;
using midi_test_support::Note;

constexpr int32_t kQuarter = 40320;

struct FrameCase {
  const char* file;
  bool opens;
  const char* alert;  // shown once; null: no alert at all
  std::vector<int> pitches;  // every note of the score, in staff order
};

TEST_F(MidiImport, FrameTable) {
  const FrameCase cases[] = {
      {"plain.mid", true, nullptr, {60, 62, 64}},
      {"rmid.mid", true, nullptr, {60, 62, 64}},
      {"text.mid", false, "Can't find 'Mthd' header", {}},
      {"format2.mid", true, nullptr, {60, 67}},
      {"format3.mid", false, "This MIDI file format is unknown", {}},
      {"smpte.mid", true, "can't load time division format", {60, 62, 64}},
      {"open_length.mid", true, nullptr, {60, 62, 64}},
      {"bad_second_chunk.mid", true, "Some tracks are incorrect and will not be processed.", {60}},
      {"running_status_meta.mid", true, nullptr, {60, 62}},
      {"unknown_metas.mid", true, "Bad meta event FF [0x70]", {60}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.file);
    midi_test_support::Alerts().clear();
    EXPECT_EQ(Open(c.file), c.opens ? 1 : 0);
    if (c.alert) {
      EXPECT_EQ(CountAlerts(c.alert), 1);
      EXPECT_EQ(midi_test_support::Alerts().size(), 1u);
    } else {
      EXPECT_TRUE(midi_test_support::Alerts().empty());
    }
    std::vector<int> pitches;
    if (Score())
      for (const Note& n : AllNotes()) pitches.push_back(n.pitch);
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, c.pitches);
  }
}

// What an import sets in the document besides its score: the source
// format, three stored settings cleared, the page setup (also after a
// failure) and the folder the file came from.
TEST_F(MidiImport, DocumentSettingsTable) {
  struct Case {
    const char* file;
    uint8_t sourceFormat;  // kUnset: left as it was
  };
  constexpr uint8_t kUnset = 99;
  const Case cases[] = {
      {"plain.mid", 4},        // format 0
      {"track_order.mid", 5},  // format 1
      {"format2.mid", 5},
      {"format3.mid", kUnset},
      {"text.mid", kUnset},
  };
  char folder[kFolderPathSize];
  const std::string fixtures = midi_test_support::FixturePath("");
  ASSERT_TRUE(ResolveLayerPath(fixtures.c_str(), folder, sizeof folder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    document.sourceFormat = kUnset;
    document.file.setting1 = 7;
    document.file.setting2 = 7;
    document.file.setting3 = 7;
    document.pageSetupFlag = 0;
    document.pageSetupFields[0] = document.pageSetupFields[1] = 0;
    document.folder = DocumentFolder{};
    Open(c.file);
    EXPECT_EQ(document.sourceFormat, c.sourceFormat);
    EXPECT_EQ(document.file.setting1, 0);
    EXPECT_EQ(document.file.setting2, 0);
    EXPECT_EQ(document.file.setting3, 0);
    EXPECT_EQ(document.pageSetupFlag, 3);
    EXPECT_EQ(document.pageSetupFields[0], 1);
    EXPECT_EQ(document.pageSetupFields[1], 0x101);
    EXPECT_STREQ(document.folder.path, folder);
    EXPECT_EQ(document.folder.volume, kLayerVolume);
    char byID[kFolderPathSize];
    ASSERT_TRUE(FolderPathFromID(document.folder.folderID, byID));
    EXPECT_STREQ(byID, folder);
  }
  // Read from memory, without a file name: the current folder.
  document.file.fileName[0] = 0;
  char current[kFolderPathSize];
  FolderParamBlock block = {0, 0, current};
  ASSERT_EQ(PBHGetVol(&block), noErr);
  EXPECT_EQ(ImportBytes(midi_test_support::ReadFixture("plain.mid")), 1);
  EXPECT_STREQ(document.folder.path, current);
  EXPECT_EQ(document.folder.folderID, block.folderID);
}

TEST_F(MidiImport, NotesStartAndLastTheirConvertedTicks) {
  ASSERT_EQ(Open("plain.mid"), 1);
  ASSERT_EQ(Staves(), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1].tick, kQuarter);
  EXPECT_EQ(notes[1].duration, kQuarter);
  EXPECT_EQ(notes[2].tick, 2 * kQuarter);
  EXPECT_EQ(notes[2].duration, 2 * kQuarter);
}

TEST_F(MidiImport, SmpteDivisionReadsAsNinetySixTicks) {
  ASSERT_EQ(Open("smpte.mid"), 1);
  // 480 file ticks at 96 a quarter are five quarters.
  EXPECT_EQ(Notes(Staff(0))[0].duration, 5 * kQuarter);
}

TEST_F(MidiImport, ChannelEventAfterMetaKeepsRunningStatus) {
  ASSERT_EQ(Open("running_status_meta.mid"), 1);
  const std::vector<Note> notes = AllNotes();
  ASSERT_EQ(notes.size(), 2u);
  for (const Note& n : notes) {
    EXPECT_EQ(n.tick, 0);
    EXPECT_EQ(n.duration, kQuarter);
  }
}

TEST_F(MidiImport, TrackZeroIsReadWholeBeforeTheOthers) {
  // Track 0 changes the channel's program ten quarters in; track 1 plays on
  // that channel at once, yet is read after the change.
  ASSERT_EQ(Open("track_order.mid"), 1);
  ASSERT_EQ(AllNotes().size(), 1u);
  for (int i = 0; i < Staves(); ++i) {
    if (Notes(Staff(i)).empty()) continue;
    ASSERT_NE(InstrumentOf(Staff(i)), nullptr);
    EXPECT_EQ(InstrumentOf(Staff(i))->midiProgram, 40);
  }
}

TEST_F(MidiImport, VariableLengthNumbersStopAfterFourBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    bool ended;
  };
  const Case cases[] = {
      {{0x00}, 0, false},
      {{0x81, 0x00}, 128, false},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x05}, 0x0FFFFFFF, false},
      {{0x81}, (1u << 7) | 127, true},  // the missing byte counts as 127
  };
  for (const Case& c : cases) {
    MidiImportTrack track{};
    track.data = ByteReader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadMidiVarLen(&track), c.value);
    EXPECT_EQ(track.ended != 0, c.ended);
  }
}

TEST_F(MidiImport, DotMidiOpensAsMid) {
  EXPECT_EQ(OpenBytes(midi_test_support::ReadFixture("plain.mid"), "midi"), 1);
  EXPECT_EQ(AllNotes().size(), 3u);
}

}  // namespace midi_reader_test
