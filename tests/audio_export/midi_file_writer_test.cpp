// Standard MIDI files of scores made in code: the division, the track
// chunks and their count, the conductor's events, the notes, and what a
// memory failure leaves.
#include "audio/export/midi_file_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

#include "audio/playback/pedal_marks.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/time_model.h"
#include "tests/audio_export/midi_file_reader.h"
#include "tests/audio_playback/play_fixture.h"
#include "tests/support/countdown_heap.h"
#include "toolbox/core/engine_stream.h"

namespace midi_file_writer_test {

// The file SaveMidiFile writes into memory, and its result.
std::vector<uint8_t> WriteMidi(MusicDocument* document, int kind, bool* result = nullptr) {
  Handle target = NewHandle(0);
  BeginMemoryStream(target);
  // The result goes to the caller instead of being expected here, because the memory failure test
  // needs to see a refused save.
  const bool ok = SaveMidiFile(document, kind);
  const Size n = EndMemoryStream();
  std::vector<uint8_t> bytes(*target, *target + n);
  DisposeHandle(target);
  if (result) *result = ok;
  return bytes;
}

// An off of -1 means that no note-off followed, so a hanging note fails a comparison with the
// expected list.
struct Note {
  int key;
  int64_t on;
  int64_t off;
  bool operator==(const Note& o) const { return std::tie(key, on, off) == std::tie(o.key, o.on, o.off); }
};

// The notes of one track, each note-on paired with the next note-off of its key.
std::vector<Note> NotesOf(const std::vector<MidiEvent>& track) {
  std::vector<Note> notes;
  // Maps a sounding key to its index in notes; an index stays valid while the vector grows. The
  // channel is masked off, so keys are paired across channels.
  std::map<int, size_t> open;
  for (const MidiEvent& e : track) {
    const int kind = e.bytes[0] & 0xF0;
    // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the branch below.
    if (kind == 0x90 && e.bytes[2] > 0) {
      open[e.bytes[1]] = notes.size();
      notes.push_back({e.bytes[1], e.tick, -1});
    } else if ((kind == 0x80 || kind == 0x90) && open.count(e.bytes[1])) {
      notes[open[e.bytes[1]]].off = e.tick;
      open.erase(e.bytes[1]);
    }
  }
  return notes;
}

// The bytes must match in full. The reader leaves out the length of a meta event, so a tempo is
// given as FF 51 and its three data bytes.
bool HasEvent(const std::vector<MidiEvent>& track, const std::vector<uint8_t>& bytes) {
  return std::any_of(track.begin(), track.end(), [&](const MidiEvent& e) { return e.bytes == bytes; });
}

// Saves the global settings before setting the defaults and restores them at the end, so a test
// may change them freely.
struct WriterFixture : PlayFixture {
  MidiFileSettings saved = gMidiFileSettings;
  WriterFixture() { gMidiFileSettings = DefaultMidiFileSettings(); }
  ~WriterFixture() { gMidiFileSettings = saved; }
};

TEST(MidiFileWriter, VariableLengthNumbers) {
  // Each byte holds seven bits, highest group first, with the top bit set on all but the last: 128
  // is 1 * 128 + 0, hence 81 00. The values lie on both sides of a change in length, 0x0FFFFFFF is
  // the largest that four bytes hold, and a negative number is written as zero.
  const struct {
    int32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {-5, {0x00}},
  };
  for (const auto& c : cases) {
    uint8_t out[5];
    const int n = EncodeMidiVarLen(c.value, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
  }
}

TEST(MidiFileWriter, TextsTakeTheEncodingOfTheSettings) {
  // This test has no fixture, so it saves and restores the global settings itself.
  const MidiFileSettings saved = gMidiFileSettings;
  const struct {
    int16_t encoding;
    const char* utf8;
    std::string written;
  } cases[] = {
      {13, "Flute 1", "Flute 1"},
      {13, "Fl\xC3\xB6te", "Fl\xF6te"},
      {13, "Oboe \xE2\x82\xAC", "Oboe \x80"},
      {13, "", ""},
      {0, "Fl\xC3\xB6te", "Fl\xC3\xB6te"},
  };
  for (const auto& c : cases) {
    gMidiFileSettings.textEncoding = c.encoding;
    EXPECT_EQ(ConvertMidiText(c.utf8), c.written) << c.utf8 << " " << c.encoding;
  }
  gMidiFileSettings = saved;
}

TEST(MidiFileWriter, DivisionExpressesEveryStartAndTheNotesLandOnIt) {
  // The division grows from 192 by the factor the notes need. A fifth of 192 is not whole, so the
  // quintuplet takes 192 * 5 = 960, and the septuplet 192 * 7 = 1344. The -1 marks a case where
  // only the bounds are checked.
  const struct {
    const char* name;
    int32_t step;  // the notes' length
    int count;
    int division;
  } cases[] = {
      {"sixteenths", kQuarter / 4, 16, 192},
      {"quintuplet", kQuarter / 5, 5, 960},
      {"septuplet", kQuarter / 7, 7, 1344},
      {"tiny", 1, 3, -1},  // 1/40320 of a quarter: the division stays below 32768
  };
  for (const auto& c : cases) {
    WriterFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.NoteStaff({});
    int32_t t = 0;
    for (int i = 0; i < c.count; ++i) {
      PorteeObjet o = f.Note(60 + i, c.step);
      AddObjet(staff, &o, t);
      t += c.step;
    }
    // The rest takes what is left of the bar: three quarters after the quintuplet, nothing after
    // the sixteen sixteenths.
    PorteeObjet rest = f.Note(kRestPitch, kWhole - t);
    AddObjet(staff, &rest, t);
    UpdateMesureCount(f.score, true);
    bool ok = false;
    const MidiFile file = ReadMidiFile(WriteMidi(&f.document, kMidiFileStandard, &ok));
    ASSERT_TRUE(ok) << c.name;
    if (c.division > 0) {
      EXPECT_EQ(file.division, c.division) << c.name;
    } else {
      // The top bit of the header's 16-bit division selects a different time format, so a division
      // in ticks per quarter has to stay below 32768.
      EXPECT_LT(file.division, 32768) << c.name;
      EXPECT_GE(file.division, 192) << c.name;
      continue;
    }
    ASSERT_EQ(file.tracks.size(), 2u) << c.name;
    // Messages come at the sequencer's steps, which never shrink below
    // 105 ticks: a start that no step reaches is heard at the next one.
    const int32_t step = (*f.score)->secondResolution;
    // Rounds up to a clock step, then to the nearest file tick. With a step of 105, the second
    // quintuplet note at 8064 moves to 8085, and 8085 * 960 / 40320 = 192.5 gives 193.
    auto fileTick = [&](int64_t t) {
      const int64_t stepped = (t + step - 1) / step * step;
      return static_cast<int64_t>(std::floor(stepped * static_cast<double>(c.division) / kQuarter + 0.5));
    };
    std::vector<Note> expected;
    // Each note's end goes through the same rounding as the next note's start, so the two must
    // fall on the same file tick.
    for (int i = 0; i < c.count; ++i)
      expected.push_back({60 + i, fileTick(int64_t{i} * c.step), fileTick(int64_t{i + 1} * c.step)});
    EXPECT_EQ(NotesOf(file.tracks[1]), expected) << c.name;
  }
}

TEST(MidiFileWriter, ChunksAreCountedAndLinkedStavesShareATrack) {
  // The chunk count includes the conductor, which is written even without staves. Staves share a
  // track only when they are linked and the setting allows it, as the last two rows show.
  const struct {
    const char* name;
    int staves;
    bool linked;
    bool join;
    int chunks;
  } cases[] = {
      {"conductor alone", 0, false, true, 1},
      {"two staves", 2, false, true, 3},
      {"a linked pair", 2, true, true, 2},
      {"a linked pair kept apart", 2, true, false, 3},
  };
  for (const auto& c : cases) {
    WriterFixture f;
    gMidiFileSettings.joinLinkedStaves = c.join;
    f.Bars({{4, 4}});
    // The staves get keys 60 and 67. NotesOf pairs by key, so the two notes stay apart in a shared
    // track.
    for (int i = 0; i < c.staves; ++i) {
      Portee staff = f.NoteStaff({{60 + 7 * i, kWhole}});
      SetPorteeName(staff, i == 0 ? "Upper" : "Lower");
      (*staff)->joinWithNext = c.linked && i == 0;
    }
    bool ok = false;
    const MidiFile file = ReadMidiFile(WriteMidi(&f.document, kMidiFileStandard, &ok));
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(file.format, 1) << c.name;
    // The first count is what the header claims, the second the chunks actually read.
    EXPECT_EQ(file.trackCount, c.chunks) << c.name;
    EXPECT_EQ(static_cast<int>(file.tracks.size()), c.chunks) << c.name;
    if (c.linked && c.join) {
      EXPECT_EQ(file.Texts(1, 0x03), (std::vector<std::string>{"Upper", "Lower"})) << "each staff names itself";
      EXPECT_EQ(NotesOf(file.tracks[1]).size(), 2u);
    }
  }
}

TEST(MidiFileWriter, TheConductorHoldsTempoTimeAndKey) {
  WriterFixture f;
  // Two bars of the same time and key: a signature repeated at the second bar would show up as an
  // event after tick 0.
  f.Bars({{6, 8}, {6, 8}});
  f.NoteStaff({{60, 3 * kQuarter}, {62, 3 * kQuarter}});
  KeySignature key{};
  GetPresetKey(10, 1, &key);
  SetKeyOfAllPortees(f.score, &key);
  std::snprintf(f.document.titles[0].text, kDocumentTitleSize, "Title");
  const MidiFile file = ReadMidiFile(WriteMidi(&f.document, kMidiFileStandard));
  ASSERT_GE(file.tracks.size(), 1u);
  const std::vector<MidiEvent>& conductor = file.tracks[0];
  // The time signature gives the denominator as a power of two, so 06 03 is 6/8. FD is -3 as a
  // signed byte, three flats. The tempo 07 A1 20 is 500000 microseconds a quarter, which makes 120
  // a minute.
  EXPECT_TRUE(HasEvent(conductor, {0xFF, 0x58, 0x06, 0x03, 0x18, 0x08})) << "6/8";
  EXPECT_TRUE(HasEvent(conductor, {0xFF, 0x59, 0xFD, 0x00})) << "three flats, major";
  EXPECT_TRUE(HasEvent(conductor, {0xFF, 0x51, 0x07, 0xA1, 0x20})) << "120 a minute";
  EXPECT_EQ(file.Texts(0, 0x03), (std::vector<std::string>{"Title"}));
  EXPECT_TRUE(file.Texts(0, 0x02).empty()) << "an empty composer text gives no event";
  for (const MidiEvent& e : conductor) EXPECT_EQ(e.tick, 0) << "a signature that never changes";
}

// The ticks and bytes of every event of a track.
std::vector<std::pair<int64_t, std::vector<uint8_t>>> EventsOf(const std::vector<MidiEvent>& track) {
  // MidiEvent has no equality operator, so the events are compared as pairs.
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> events;
  for (const MidiEvent& e : track) events.emplace_back(e.tick, e.bytes);
  return events;
}

// The writer's clock goes from one step with something due to the next.
// Each case has something due between two notes; the file must be the one
// written when a staff with a note at every step makes the clock stop at
// each: the same division and, track by track, the same events.
TEST(MidiFileWriter, StepsWithNothingDueArePassedWithoutChangingTheFile) {
  constexpr int32_t kStep = kQuarter / 96;  // the clock's step at the default resolution
  const struct {
    const char* name;
    // An ASSERT inside a build returns from that lambda only; the loop goes on with the case.
    std::function<void(WriterFixture&)> build;
  } cases[] = {
      {"a note of another staff sounds from after its start to before its end",
       [](WriterFixture& f) {
         f.NoteStaff({{60, kWhole}, {62, kWhole}});
         Portee staff = f.NoteStaff({{kRestPitch, kQuarter}});
         PorteeObjet o = f.Note(64, 2 * kQuarter);
         o.startOffset = 40;  // 15 steps late
         o.playedLength = 37;
         AddObjet(staff, &o, kQuarter);
         // One quarter, two quarters and this rest of five fill the two bars, the same length as
         // the other staff.
         PorteeObjet rest = f.Note(kRestPitch, kWhole + kQuarter);
         AddObjet(staff, &rest, 3 * kQuarter);
         UpdateMesureCount(f.score, true);
       }},
      {"a tempo change within a long note",
       [](WriterFixture& f) {
         f.NoteStaff({{60, kWhole}, {62, kWhole}});
         ASSERT_GE(AddTempoMark(f.score, nullptr, 90, kQuarter + 3 * kGridTicks), 0);
       }},
      {"a tempo ramp over a long note",
       [](WriterFixture& f) {
         f.NoteStaff({{60, kWhole}, {62, kWhole}});
         const int i = AddTempoMark(f.score, nullptr, 60, kQuarter);
         ASSERT_GE(i, 0);
         // The mark is found by its index among the first staff's dynamics. The ramp runs from the
         // second beat to a quarter past the second bar's start, so it is under way when the
         // second note begins.
         DynamicRecord& r = Dynamics((*f.score)->portees[0])[i];
         r.ramp = 1;
         r.end = kWhole + kQuarter;
         r.rampShape[0] = 33;
         r.rampShape[1] = 66;
       }},
      {"the pedal pressed and let go within a long note",
       [](WriterFixture& f) {
         Portee staff = f.NoteStaff({{60, kWhole}, {62, kWhole}});
         // The pedal goes down 5 steps past a beat in the first note and comes up 2 steps past a
         // beat in the second, where no note starts or ends.
         AddPedalMark(staff, kQuarter + 5 * kStep, 100, 4);
         AddPedalMark(staff, kWhole + 3 * kQuarter + 2 * kStep, 0, 4);
       }},
  };
  for (const auto& c : cases) {
    MidiFile files[2];
    for (int dense = 0; dense < 2; ++dense) {
      WriterFixture f;
      f.Bars({{4, 4}, {4, 4}});
      c.build(f);
      if (dense) {
        // Added last, so that its track comes after those of the case and their indexes stay the
        // same in both files.
        Portee staff = f.NoteStaff({});
        for (int32_t t = 0; t < 2 * kWhole; t += kStep) {
          // Keys 48 and 49 alternate, so the end of one note and the start of the next at the same
          // tick never concern the same key.
          PorteeObjet o = f.Note(48 + (t / kStep) % 2, kStep);
          AddObjet(staff, &o, t);
        }
        UpdateMesureCount(f.score, true);
      }
      RebuildTempoMap(f.score);
      bool ok = false;
      files[dense] = ReadMidiFile(WriteMidi(&f.document, kMidiFileStandard, &ok));
      ASSERT_TRUE(ok) << c.name;
      if (dense) {
        // The comparison rests on the dense notes being exactly one clock step apart. If the
        // resolution differed, the clock might still pass over steps in both files.
        ASSERT_EQ(std::max<int32_t>((*f.score)->secondResolution, 105), kStep) << c.name;
      }
    }
    const MidiFile& alone = files[0];
    const MidiFile& stopped = files[1];
    EXPECT_EQ(alone.division, stopped.division) << c.name;
    // The dense staff accounts for the one extra track; the loop below leaves it out.
    ASSERT_EQ(alone.tracks.size() + 1, stopped.tracks.size()) << c.name;
    for (size_t t = 0; t < alone.tracks.size(); ++t)
      EXPECT_EQ(EventsOf(alone.tracks[t]), EventsOf(stopped.tracks[t])) << c.name << ", track " << t;
  }
}

TEST(MidiFileWriter, AMemoryFailureMidPassFailsTheSave) {
  int failures = 0;
  // Moves the refusal through 134 places, from 0 to 399 in threes.
  for (int failAt = 0; failAt < 400; failAt += 3) {
    WriterFixture f;
    f.Bars({{4, 4}, {4, 4}});
    f.NoteStaff({{60, kQuarter}, {62, kQuarter}, {64, kQuarter}, {65, kQuarter}, {67, kWhole}});
    bool ok = false;
    std::vector<uint8_t> bytes;
    {
      // The block confines this heap to the write: the score is built before it exists and the
      // file is read after it is gone.
      CountdownHeap heap(failAt);
      bytes = WriteMidi(&f.document, kMidiFileStandard, &ok);
    }
    // The bytes of a failed save are not parsed, since the reader would fail the test on a file
    // cut short.
    if (!ok) {
      ++failures;
      continue;
    }
    const MidiFile file = ReadMidiFile(bytes);
    EXPECT_EQ(file.trackCount, static_cast<int>(file.tracks.size())) << failAt;
    // A save that reports success must hold all five notes, so a pass cut short cannot count as
    // one.
    EXPECT_EQ(NotesOf(file.tracks.back()).size(), 5u) << failAt;
  }
  // Without this the test would also pass if no refusal ever reached the save.
  EXPECT_GT(failures, 0) << "some allocation of the pass was refused";
}

}  // namespace midi_file_writer_test
