// MIDI notes to staves and instruments: the sounding-note table, the staff
// a note goes to, tablature set-ups, names, and the percussion split.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/instruments/sound_base_map.h"
#include "formats/import/imported_score_finishing.h"
#include "tests/formats_import/midi_test_support.h"

namespace midi_staves_test {

using midi_test_support::MidiImport;
using midi_test_support::Note;

// Checks how imported notes are shared out among staves and instruments, at two depths. The
// ReadOnly tests stop once the tracks are read, or call the note functions themselves, so that the
// state before the staff split can be seen. The others open a fixture through the whole import and
// inspect the finished score. Both depths work through the global gMidiReader, which the ReadOnly
// tests clear in part or whole when they are done.
constexpr int32_t kQuarter = 40320;

// The reading of a fixture up to the end of the tracks, before the staves
// are split, named and grouped.
struct ReadOnly : MidiImport {
  // True only if the score was made, the header was accepted and ReadMidiTracks returned 0. The
  // score has to exist before the tracks are read, because Score() is passed to them.
  bool Read(const std::string& name) {
    bytes = midi_test_support::ReadFixture(name);
    if (!NewPartition(&document)) return false;
    BeginMidiImport(&document);
    ByteReader reader(bytes.data(), bytes.size());
    int16_t charset = 0;
    return ReadMidiHeader(&reader) && ReadMidiTracks(&reader, 5, Score(), &charset) == 0;
  }
  // A member rather than a local of Read, so the storage outlives the reader that points into it.
  std::vector<uint8_t> bytes;
};

TEST_F(ReadOnly, NoteOffEndsTheEarliestSoundingNoteOfItsKey) {
  ASSERT_NE(NewPartition(&document), nullptr);
  BeginMidiImport(&document);
  // Both tables get their full size before pointers to the tracks are taken, since growing the
  // vector later would invalidate a and b.
  gMidiReader.tracks.assign(2, MidiImportTrack{});
  gMidiReader.tracks[1].index = 1;
  gMidiReader.notes.assign(16, MidiPendingNote{});
  MidiImportTrack* a = &gMidiReader.tracks[0];
  MidiImportTrack* b = &gMidiReader.tracks[1];
  struct Event {
    MidiImportTrack* track;
    bool on;
    int64_t time;
  };
  // Two overlapping notes of key 60 in track 0, a third in track 1; track
  // 1's first note-off ends its own note, its second one track 0's.
  const Event events[] = {{a, true, 0}, {a, true, 100}, {b, true, 120}, {a, false, 150}, {b, false, 300},
                          {b, false, 400}};
  // At 150 track 0 has two open notes, from 0 and 100, and the earlier one ends. At 300 track 1
  // ends its own note from 120 although the one from 100 is older. At 400 it has none left, so the
  // search goes on to track 0's note from 100.
  for (const Event& e : events) {
    if (e.on)
      MidiNoteOn(Score(), e.track, 0, 60, 64, e.time);
    else
      MidiNoteOff(Score(), e.track, 0, 60, e.time);
  }
  struct Expected {
    int64_t start, end;
  };
  const Expected expected[] = {{0, 150}, {100, 400}, {120, 300}};
  std::vector<Expected> got;
  // Slots are taken in table order without sorting, so the expected list also fixes that notes
  // fill the table in the order of their note-ons. A slot stays in use after its note has ended.
  for (const MidiPendingNote& s : gMidiReader.notes)
    if (s.inUse) got.push_back({s.start, s.end});
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].start, expected[i].start) << i;
    EXPECT_EQ(got[i].end, expected[i].end) << i;
  }
  gMidiReader.tracks.clear();
  gMidiReader.notes.clear();
}

// A note of no length would be invisible in the score; it gets 2520 ticks, a sixteenth of a
// quarter (40320 / 16).
TEST_F(MidiImport, NoteOnAndOffTogetherLast2520Ticks) {
  ASSERT_EQ(Open("zero_length.mid"), 1);
  const std::vector<Note> notes = AllNotes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].pitch, 60);
  EXPECT_EQ(notes[0].duration, 2520);
  EXPECT_EQ(notes[1].tick, kQuarter);
}

TEST_F(ReadOnly, PercussionOfThreeTracksSharesOneStaff) {
  ASSERT_TRUE(Read("drums.mid"));
  int withNotes = 0;
  // Counts only staves that hold notes, so empty staves do not matter. The same file gives three
  // staves in the next test, where the import runs to its end and splits them by key.
  for (int i = 0; i < Staves(); ++i) withNotes += !Notes(Staff(i)).empty();
  EXPECT_EQ(withNotes, 1);
  gMidiReader.tracks.clear();
}

TEST_F(MidiImport, PercussionSplitsIntoOneFixedKeyStaffPerKey) {
  ASSERT_EQ(Open("drums.mid"), 1);
  struct Expected {
    int key;
    std::vector<int32_t> ticks;
  };
  const Expected expected[] = {{36, {0, kQuarter}}, {38, {kQuarter}}, {42, {0, kQuarter / 2}}};
  ASSERT_EQ(Staves(), 3);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    Portee staff = nullptr;
    // Looked up by key, so the order of the percussion staves is left open.
    for (int i = 0; i < Staves(); ++i)
      if (InstrumentOf(Staff(i)) && InstrumentOf(Staff(i))->fixedMidiKey == e.key) staff = Staff(i);
    ASSERT_NE(staff, nullptr);
    // Channels count from 0 here: 9 is the General MIDI percussion channel, usually called 10.
    EXPECT_EQ(InstrumentOf(staff)->channel, 9);
    EXPECT_TRUE(InstrumentOf(staff)->fixedKey);
    std::vector<int32_t> ticks;
    for (const Note& n : Notes(staff)) {
      ticks.push_back(n.tick);
      EXPECT_EQ(n.duration, 2520);
      // The key has moved to the instrument's fixedMidiKey, so the note itself keeps pitch 0.
      EXPECT_EQ(n.pitch, 0);
    }
    EXPECT_EQ(ticks, e.ticks);
  }
}

TEST_F(MidiImport, NotesBeforeTheFirstProgramChangeShareItsStaff) {
  ASSERT_EQ(Open("program_changes.mid"), 1);
  ASSERT_EQ(Staves(), 2);
  struct Expected {
    int program;
    std::vector<int> pitches;
  };
  const Expected expected[] = {{5, {60, 62}}, {7, {64}}};
  // Unlike the percussion test, this one fixes the staff order: program 5 comes before program 7.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(InstrumentOf(Staff(i)), nullptr);
    EXPECT_EQ(InstrumentOf(Staff(i))->midiProgram, expected[i].program);
    std::vector<int> pitches;
    for (const Note& n : Notes(Staff(i))) pitches.push_back(n.pitch);
    EXPECT_EQ(pitches, expected[i].pitches);
  }
}

TEST_F(MidiImport, TablatureSetupMakesSixStringsAnOctaveUp) {
  ASSERT_EQ(Open("tablature.mid"), 1);
  ASSERT_EQ(Staves(), 1);
  Portee staff = Staff(0);
  EXPECT_EQ((*staff)->kind, kPorteeTablature);
  PorteeHeader* header = GetPorteeHeader(staff);
  ASSERT_TRUE(header && header->family);
  const FamilyRecord* family = reinterpret_cast<FamilyRecord*>(*header->family);
  ASSERT_TRUE(family->strings);
  // Exactly six entries, which also keeps the loop over the strings inside the handle.
  ASSERT_EQ(GetHandleSize(family->strings), static_cast<Size>(6 * sizeof(FamilyString)));
  const FamilyString* strings = reinterpret_cast<FamilyString*>(*family->strings);
  // Standard guitar tuning, 40 45 50 55 59 64, with 12 added to each string.
  const int16_t open[] = {52, 57, 62, 67, 71, 76};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(strings[i].field1, open[i]) << i;
  // The string lines start 140 points down, and the staff takes clef and
  // key changes like a note staff.
  EXPECT_EQ(family->areaOffset, 140);
  EXPECT_EQ(family->tablatureFlags, kTablatureImported | kTablatureWithNotation);
}

TEST_F(MidiImport, FirstStaffNumbersTheSystemsBarsInItalicDigits) {
  ASSERT_EQ(Open("drums.mid"), 1);
  ASSERT_GE(Staves(), 2);
  struct Expected {
    int32_t mode;
    uint8_t face, systemStarts, afterClef, furtherSwitch;
  };
  const Expected first = {1, 2, 1, 0, 0};
  const Expected others = {0, 0, 0, 0, 0};
  for (int i = 0; i < Staves(); ++i) {
    const PorteeMetrics& m = (*Staff(i))->metrics;
    const Expected& e = i == 0 ? first : others;
    EXPECT_EQ(m.barNumberMode, e.mode) << i;
    EXPECT_EQ(m.barNumberFace, e.face) << i;
    EXPECT_EQ(m.barNumberSystemStarts, e.systemStarts) << i;
    EXPECT_EQ(m.barNumberAfterClef, e.afterClef) << i;
    EXPECT_EQ(m.barNumberSwitch, e.furtherSwitch) << i;
  }
}

TEST_F(MidiImport, TechniqueGoesToTheNextNoteOnly) {
  ASSERT_EQ(Open("tablature.mid"), 1);
  Portee staff = Staff(0);
  std::vector<bool> marked;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    // Objects with a negative pitch are not notes; skipping them leaves one entry in marked for
    // each note.
    if (Objets(staff)[i].pitch < 0) continue;
    const ParamEffet* effect = GetObjetParamEffet(staff, i);
    uint8_t active = 0;
    // A note without effects may have no record, which counts as unmarked.
    marked.push_back(effect && FindObjetSymbol(effect, 35, &active));
  }
  EXPECT_EQ(marked, (std::vector<bool>{true, false}));
}

TEST_F(MidiImport, StaffIsNamedAfterItsSoundAndInstrumentAfterItsChannel) {
  // The sound has to be registered before the file is opened, as the import takes the staff name
  // from it.
  ASSERT_TRUE(RegisterSampledSound(0, 0, -1, 0, "Grand Piano", 0, 0));
  const uint8_t opened = Open("piano.mid");
  // Freed before the first assertion on the result, because a failing ASSERT returns at once and
  // would leave the sound registered for later tests.
  FreeSoundBaseMap();
  ASSERT_EQ(opened, 1);
  ASSERT_EQ(Staves(), 1);
  char name[256];
  GetPorteeName(Staff(0), name);
  EXPECT_STREQ(name, "Grand Piano");
  ASSERT_NE(InstrumentOf(Staff(0)), nullptr);
  EXPECT_STREQ(InstrumentOf(Staff(0))->name, "Grand Piano[Ch1]");
}

TEST_F(MidiImport, SustainPedalBecomesPressAndReleaseMarks) {
  ASSERT_EQ(Open("pedal.mid"), 1);
  ASSERT_EQ(Staves(), 1);
  Portee staff = Staff(0);
  // Exactly two marks, added through the AddPedalMark service that SetUp installs: the press at 0
  // and the release one quarter later.
  ASSERT_EQ(DynamicCount(staff), 2);
  const DynamicRecord* marks = Dynamics(staff);
  EXPECT_EQ(marks[0].kind, kDynamicPedalDown);
  EXPECT_EQ(marks[0].start, 0);
  EXPECT_EQ(marks[0].level, 100);
  EXPECT_EQ(marks[1].kind, kDynamicPedalUp);
  EXPECT_EQ(marks[1].start, kQuarter);
}

}  // namespace midi_staves_test
