// Lyric tracks of standard MIDI files and karaoke files: the identification
// texts, each syllable once when it starts, the karaoke marks, the verse
// of each pass of a repeated bar.
#include "audio/export/midi_file_writer.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/played_order.h"
#include "tests/audio_export/midi_file_reader.h"
#include "tests/audio_playback/play_fixture.h"
#include "toolbox/core/engine_stream.h"

namespace karaoke_file_test {

// The save goes to a memory stream on the handle, and the size EndMemoryStream returns bounds the
// copy. The bytes are copied out before the handle is disposed, so the parsed file does not depend
// on it. A refused save fails the running test but does not stop it.
MidiFile WriteFile(MusicDocument* document, int kind) {
  Handle target = NewHandle(0);
  BeginMemoryStream(target);
  EXPECT_TRUE(SaveMidiFile(document, kind));
  const Size n = EndMemoryStream();
  std::vector<uint8_t> bytes(*target, *target + n);
  DisposeHandle(target);
  return ReadMidiFile(bytes);
}

// The settings are global. The member initializer saves them before the constructor body sets the
// defaults, and the destructor puts them back, so no test passes its settings on to the next.
struct LyricFixture : PlayFixture {
  MidiFileSettings saved = gMidiFileSettings;
  LyricFixture() { gMidiFileSettings = DefaultMidiFileSettings(); }
  ~LyricFixture() { gMidiFileSettings = saved; }

  // A singing staff of quarter notes with one text per (bar, pass).
  Portee Singer(std::initializer_list<std::pair<int, int32_t>> notes,
                std::initializer_list<std::tuple<int, int, const char*>> texts) {
    Portee staff = NoteStaff(notes);
    SetPorteeName(staff, "Voice");
    (*staff)->lyricLines = 1;
    (*staff)->lyricSettings[0].slotMode = kSlotsAtNotes;
    // Bar and pass count from zero: {0, 1, "lo "} is the second pass of the first bar.
    for (const auto& t : texts)
      EXPECT_GE(SetLyricText(staff, std::get<0>(t), std::get<1>(t), 1, std::get<2>(t), nullptr), 0);
    return staff;
  }
};

constexpr std::pair<int, int32_t> Q(int key) { return {key, kQuarter}; }

TEST(KaraokeFile, IdentifiesItselfAndMarksTheFirstSyllable) {
  LyricFixture f;
  f.Bars({{4, 4}});
  // Hyphens and spaces divide the text among the four notes. The file drops the hyphen but keeps
  // the space, so "Ky" and "ri" join into a word while "e " ends one.
  f.Singer({Q(60), Q(62), Q(64), Q(65)}, {{0, 0, "Ky-ri-e e "}});
  std::snprintf(f.document.titles[0].text, kDocumentTitleSize, "Kyrie");
  const MidiFile file = WriteFile(&f.document, kMidiFileKaraoke);
  // Conductor, karaoke header, lyrics, notes.
  ASSERT_EQ(file.tracks.size(), 4u);
  EXPECT_EQ(file.trackCount, 4);
  EXPECT_EQ(file.Texts(1, 0x03), (std::vector<std::string>{"Talvex Karaoke"}));
  EXPECT_EQ(file.Texts(1, 0x01), (std::vector<std::string>{"@KMIDI KARAOKE FILE", "@V0100"}));
  EXPECT_EQ(file.Texts(2, 0x03), (std::vector<std::string>{"Words"}));
  // Texts keeps file order, so this also requires the @ lines to precede the syllables. "\\Ky"
  // holds a single backslash, which marks the first syllable only.
  EXPECT_EQ(file.Texts(2, 0x01), (std::vector<std::string>{"@LENGL", "@TKyrie", "\\Ky", "ri", "e ", "e "}));
  // The @ lines are text events like the syllables, so they are told apart by their first
  // character.
  std::vector<int64_t> ticks;
  for (const MidiEvent& e : file.tracks[2])
    if (e.IsMeta(0x01) && e.Text()[0] != '@') ticks.push_back(e.tick);
  // A quarter is 192 file ticks at this division, which puts the four notes at 0, 192, 384 and
  // 576.
  EXPECT_EQ(ticks, (std::vector<int64_t>{0, 192, 384, 576})) << "each syllable once, at its note";
  EXPECT_EQ(file.Texts(3, 0x03), (std::vector<std::string>{"Voice"})) << "the note track is named once";
}

TEST(KaraokeFile, ARepeatedBarSingsEachVerseInTurn) {
  LyricFixture f;
  f.Bars({{4, 4}});
  f.Singer({{60, kWhole}}, {{0, 0, "la "}, {0, 1, "lo "}});
  // The only bar is played twice, so pass 0 sings "la " and pass 1 "lo ". No title is set, and no
  // @T line is expected.
  ASSERT_TRUE(SetPlayedMesuresFromText("1,1", f.score, 3));
  (*f.score)->playedOrderGiven = 1;
  const MidiFile file = WriteFile(&f.document, kMidiFileKaraoke);
  ASSERT_EQ(file.tracks.size(), 4u);
  EXPECT_EQ(file.Texts(2, 0x01), (std::vector<std::string>{"@LENGL", "\\la ", "lo "}));
}

TEST(KaraokeFile, AStandardFileCarriesLyricEventsWithoutMarks) {
  LyricFixture f;
  f.Bars({{4, 4}});
  f.Singer({Q(60), Q(62), Q(64), Q(65)}, {{0, 0, "one two three four "}});
  const MidiFile file = WriteFile(&f.document, kMidiFileStandard);
  // Conductor, lyrics, notes: the karaoke header track stays empty.
  ASSERT_EQ(file.tracks.size(), 3u);
  EXPECT_EQ(file.Texts(1, 0x05), (std::vector<std::string>{"one ", "two ", "three ", "four "}));
  EXPECT_TRUE(file.Texts(1, 0x01).empty());
}

TEST(KaraokeFile, WithoutLyricsThereIsNoLyricTrack) {
  // Without lyrics the karaoke kind drops its header track too, which leaves the conductor and the
  // notes.
  for (int kind : {kMidiFileStandard, kMidiFileKaraoke}) {
    LyricFixture f;
    f.Bars({{4, 4}});
    f.NoteStaff({Q(60), Q(62), Q(64), Q(65)});
    const MidiFile file = WriteFile(&f.document, kind);
    EXPECT_EQ(file.tracks.size(), 2u) << kind;
    for (const auto& track : file.tracks)
      for (const MidiEvent& e : track) EXPECT_FALSE(e.IsMeta(0x01) || e.IsMeta(0x05)) << kind;
  }
}

TEST(KaraokeFile, ThePassSendsTheSingersPanAndPutsTheInstrumentBack) {
  LyricFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Singer({{60, kWhole}}, {{0, 0, "ah "}});
  (*staff)->pan = 20;
  // The instrument's pan differs from the staff's 20 and is switched off, so the file shows which
  // one was sent and the checks after the save show whether the instrument was put back.
  ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
  r.pan = 100;
  r.panEnabled = 0;
  const MidiFile file = WriteFile(&f.document, kMidiFileKaraoke);
  ASSERT_EQ(file.tracks.size(), 4u);
  bool panned = false;
  // Controller 10 is pan. The status byte is not compared, so any channel will do; the only note
  // has key 60 and cannot match.
  for (const MidiEvent& e : file.tracks[3]) panned = panned || (e.bytes.size() == 3 && e.bytes[1] == 10 && e.bytes[2] == 20);
  EXPECT_TRUE(panned);
  EXPECT_EQ(r.pan, 100);
  EXPECT_EQ(r.panEnabled, 0);
  EXPECT_EQ(r.outputKind, kOutputSynth) << "the output kind is put back too";
}

}  // namespace karaoke_file_test
