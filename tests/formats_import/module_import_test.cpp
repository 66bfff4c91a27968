// The S3M and MOD import on small modules written by module_writer.py:
// what each file's speed, tempo, rates, volumes, orders, jumps and
// signature make of the score, and the messages of broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/instruments/sound_samples.h"
#include "engine/files/audio_services.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/sample_header.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "formats/import/modules/modules_import.h"
#include "tests/support/test_interface.h"

namespace module_import_test {

std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}
void RecordAlert(const char* text) { Alerts().push_back(text); }

std::string FixturePath(const std::string& name) { return std::string(KORVALIN_FIXTURES) + "/modules/" + name; }

struct Note {
  int pitch;
  int32_t tick;
  int32_t duration;
  int playedLength;
  int velocity;
};

struct ModuleImport : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;
  FileAudioServices savedServices = gFileAudioServices;

  void SetUp() override {
    InstallModuleReaders();
    gFileAudioServices.ConvertSample = CvtBuffDugit;
    Alerts().clear();
    ui.ops.ShowAlert = RecordAlert;
  }
  void TearDown() override {
    FreeMusicDocument(&document);
    gFileAudioServices = savedServices;
  }
  uint8_t Open(const std::string& name) {
    return OpenPartitionFile(&document, FixturePath(name).c_str(), nullptr, "", 0, 0);
  }
  Partition Score() { return document.currentScore; }
  int Staves() { return Score() ? (*Score())->porteeCount : 0; }
  Portee Staff(int i) { return (*Score())->portees[i]; }
  std::vector<Note> Notes(Portee staff) {
    std::vector<Note> notes;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = Objets(staff)[i];
      if (o.pitch >= 0) notes.push_back({o.pitch, GetObjetTime(staff, i), o.duration, o.playedLength, o.velocity});
    }
    return notes;
  }
  std::vector<Note> AllNotes() {
    std::vector<Note> all;
    for (int i = 0; i < Staves(); ++i)
      for (const Note& n : Notes(Staff(i))) all.push_back(n);
    return all;
  }
  // The sample of the staff's instrument.
  bool SampleOf(Portee staff, SampleHeader* header, const uint8_t** data) {
    const ScoreInstrument* r = GetScoreInstrument(Score(), (*staff)->instrument);
    if (!r || !r->sampleSet.customSamples || !r->sourceSamples[0]) return false;
    *data = reinterpret_cast<const uint8_t*>(*r->sourceSamples[0]) + kSampleHeaderSize;
    return ReadSampleHeader(r->sourceSamples[0], header);
  }
  std::string StaffName(Portee staff) {
    char name[256];
    GetPorteeName(staff, name);
    return name;
  }
};

constexpr int32_t kRow = 10080;

// Speed and tempo of the header and of the rows: quarter notes a minute
// are tempo × 6 / speed, at least 31 from the header.
TEST_F(ModuleImport, TempoComesFromSpeedAndTempo) {
  struct Case {
    const char* file;
    int tempo;
  };
  const Case cases[] = {
      {"tempo-6-125.s3m", 125},
      {"tempo-3-125.s3m", 250},
      {"tempo-31-32.s3m", 31},
      // A speed of 0 counts as 1.
      {"speed-zero.s3m", 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Open(c.file), 1);
    EXPECT_EQ((*Score())->tempo, c.tempo);
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

// Above 831 quarter notes a minute a row becomes a shorter note at half
// the tempo, which plays it as long.
TEST_F(ModuleImport, FastSongsHalveRowsAndTempo) {
  ASSERT_EQ(Open("fast.s3m"), 1);
  EXPECT_EQ((*Score())->tempo, 765);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].tick, kRow / 2);
  EXPECT_EQ(notes[0].duration, kRow / 2);
}

// F7D then F06 keep 125; F03 on row 4 doubles it from that row on.
TEST_F(ModuleImport, ModSpeedAndTempoEffectsTakeEffectOnTheirRow) {
  ASSERT_EQ(Open("tempo.mod"), 1);
  EXPECT_FLOAT_EQ(GetTempoAtTime(Score(), 0), 125.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(Score(), 2 * kRow), 125.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(Score(), 3 * kRow), 125.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(Score(), 4 * kRow), 250.0f);
}

// The middle-C rate sets the base key: 8363 Hz plays at 22050 Hz 76; a
// rate of 0 is taken as 8363.
TEST_F(ModuleImport, MiddleCRateGivesTheBaseKey) {
  ASSERT_EQ(Open("rates.s3m"), 1);
  const int keys[] = {76, 60, 48, 76};
  ASSERT_GE(Staves(), 4);
  for (int i = 0; i < 4; ++i) {
    SampleHeader h{};
    const uint8_t* data = nullptr;
    ASSERT_TRUE(SampleOf(Staff(i), &h, &data)) << i;
    EXPECT_EQ(h.rootKey, keys[i]) << i;
    EXPECT_EQ(h.rate, 22050u << 16) << i;
    EXPECT_EQ(StaffName(Staff(i)), "Instr" + std::to_string(i + 1));
  }
}

// A note of 4 rows that falls silent after its second row: a quarter
// note played half its length.
TEST_F(ModuleImport, SilentRowsShortenThePlayedLength) {
  ASSERT_EQ(Open("volume-drop.s3m"), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].pitch, 60);
  EXPECT_EQ(notes[0].tick, 0);
  EXPECT_EQ(notes[0].duration, 40320);
  EXPECT_EQ(notes[0].playedLength, 50);
  EXPECT_EQ(notes[0].velocity, 127);
  EXPECT_EQ(notes[1].tick, 4 * kRow);
  EXPECT_EQ(StaffName(Staff(0)), "Lead");
}

TEST_F(ModuleImport, GlobalVolumeScalesTheVelocity) {
  ASSERT_EQ(Open("global-volume.s3m"), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].velocity, 64);
}

// A note-off ends the note; the next note without an instrument plays the
// channel's instrument still.
TEST_F(ModuleImport, NoteOffEndsTheNoteAndKeepsTheInstrument) {
  ASSERT_EQ(Open("note-off.s3m"), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].duration, 2 * kRow);
  EXPECT_EQ(notes[1].pitch, 62);
  EXPECT_EQ(notes[1].tick, 4 * kRow);
}

// Orders 0 254 1 255 2: 254 is skipped and 255 ends the song.
TEST_F(ModuleImport, OrderListSkipsAndEnds) {
  ASSERT_EQ(Open("orders.s3m"), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].pitch, 60);
  EXPECT_EQ(notes[1].pitch, 62);
  EXPECT_EQ(notes[1].tick, 64 * kRow);
}

// A break with info 16 on row 1 goes on with the next order's row 16.
TEST_F(ModuleImport, PatternBreakGoesToItsRow) {
  ASSERT_EQ(Open("break.s3m"), 1);
  const std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].pitch, 60);
  EXPECT_EQ(notes[1].pitch, 64);
  EXPECT_EQ(notes[1].tick, 2 * kRow);
}

// The signature tells the sample count and the channels: a note on the
// signature's last channel is found on its row.
TEST_F(ModuleImport, ModSignatureGivesSamplesAndChannels) {
  struct Case {
    const char* file;
    int staves;  // one per sample with data
    int32_t tick;
  };
  const Case cases[] = {
      {"mk.mod", 31, 0},
      {"6chn.mod", 31, kRow},
      {"16ch.mod", 31, kRow},
      // No signature: 15 samples, the patterns right after the orders.
      {"15-samples.mod", 15, kRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Open(c.file), 1);
    int staves = 0;
    std::vector<Note> notes;
    for (int i = 0; i < Staves(); ++i)
      if (GetScoreInstrument(Score(), (*Staff(i))->instrument)->sampleSet.customSamples) {
        ++staves;
        for (const Note& n : Notes(Staff(i))) notes.push_back(n);
      }
    EXPECT_EQ(staves, c.staves);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().tick, c.tick);
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

TEST_F(ModuleImport, PeriodsBecomePitches) {
  ASSERT_EQ(Open("mk.mod"), 1);
  const struct {
    int staff, pitch;
  } cases[] = {{0, 60}, {0, 48}, {0, 36}, {30, 83}};
  for (const auto& c : cases) {
    bool found = false;
    for (const Note& n : Notes(Staff(c.staff))) found = found || (n.pitch == c.pitch && n.tick == 0);
    EXPECT_TRUE(found) << c.pitch;
  }
}

// A01 lowers the volume by 4 a row down to 0, A20 raises it by 9 up to 64.
TEST_F(ModuleImport, VolumeSlidesStepAndStop) {
  ASSERT_EQ(Open("volume-slide.mod"), 1);
  std::vector<Note> notes = Notes(Staff(0));
  ASSERT_EQ(notes.size(), 6u);
  struct Case {
    int pitch;  // one channel each
    int velocity;
    int playedLength;
  };
  const Case cases[] = {
      // 8, 4, 0: two rows of 32 sound.
      {60, 16, 2 * 100 / 32},
      // 0 then seven rows of +9: 63.
      {61, 126, 100},
      // 60, then 64 (not 69), then sixteen rows of -4 reach 0 on row 17.
      {62, 127, 17 * 100 / 32},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const Note& n : notes)
      if (n.tick == 0 && n.pitch == c.pitch) {
        found = true;
        EXPECT_EQ(n.velocity, c.velocity) << c.pitch;
        EXPECT_EQ(n.playedLength, c.playedLength) << c.pitch;
        EXPECT_EQ(n.duration, 32 * kRow) << c.pitch;
      }
    EXPECT_TRUE(found) << c.pitch;
  }
}

// Finetune -8 lowers the rate by 1.007246412^8: the sample resampled to
// 22050 Hz has that many more frames.
TEST_F(ModuleImport, FinetuneChangesTheSampleRate) {
  ASSERT_EQ(Open("finetune.mod"), 1);
  SampleHeader plain{}, tuned{};
  const uint8_t* data = nullptr;
  ASSERT_TRUE(SampleOf(Staff(0), &plain, &data));
  ASSERT_TRUE(SampleOf(Staff(1), &tuned, &data));
  EXPECT_EQ(plain.frameCount, 1000u);
  // The resampling adds a frame or three; finetune -7 would give 1052.
  EXPECT_NEAR(tuned.frameCount, 1000 * std::pow(1.007246412, 8), 4.0);
  EXPECT_EQ(tuned.rate, 22050u << 16);
  EXPECT_EQ(tuned.rootKey, 77);
}

// A sample of one word is not played, but its two bytes are skipped: the
// next sample starts with its own first byte (signed 127, stored 255).
TEST_F(ModuleImport, OneWordSampleKeepsTheNextSampleInPlace) {
  ASSERT_EQ(Open("one-word.mod"), 1);
  SampleHeader h{};
  const uint8_t* data = nullptr;
  ASSERT_TRUE(SampleOf(Staff(0), &h, &data));
  EXPECT_EQ(StaffName(Staff(0)), "Instr2");
  EXPECT_EQ(data[0], 255);
  EXPECT_EQ(data[1], 128);
  EXPECT_EQ(Notes(Staff(0)).size(), 1u);
}

// 16-bit samples keep their high bytes; a stereo sample is the average of
// its two channels, unsigned.
TEST_F(ModuleImport, WideAndStereoSamplesBecomeEightBitMono) {
  struct Case {
    const char* file;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {"sixteen-bit.s3m", {0x10, 0x20, 0x30, 0x40}},
      // Left 1, 64, 64, 64; right -1, 64, -64, 0.
      {"stereo.s3m", {128, 192, 128, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Open(c.file), 1);
    SampleHeader h{};
    const uint8_t* data = nullptr;
    ASSERT_TRUE(SampleOf(Staff(0), &h, &data));
    ASSERT_GE(h.frameCount, 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], c.bytes[i]) << i;
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

// Lengths and loops beyond the file are cut to the bytes present.
TEST_F(ModuleImport, LengthsAndLoopsStayInsideTheSample) {
  const char* files[] = {"huge-length.s3m", "loop-past-end.mod"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    ASSERT_EQ(Open(file), 1);
    SampleHeader h{};
    const uint8_t* data = nullptr;
    ASSERT_TRUE(SampleOf(Staff(0), &h, &data));
    // 64 bytes present and the last one repeated after the loop.
    EXPECT_EQ(h.frameCount, 65u);
    EXPECT_LE(h.loopStart, h.loopEnd);
    EXPECT_LE(h.loopEnd, h.frameCount);
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

// Files that cannot be read fail with their format's message.
TEST_F(ModuleImport, BrokenFilesReport) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"no-signature.s3m", "Contenu non conforme aux fichiers S3M"},
      {"adlib.s3m", "Les instruments 'adlib' ne sont pas reconnus"},
      {"packed.s3m", "Les instruments compress_s ne sont pas reconnus"},
      {"instrument-past-end.s3m", "Lecture d'octet impossible"},
      {"sample-past-end.s3m", "Lecture d'octet impossible"},
      {"patterns-past-end.mod", "Lecture d'octet impossible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Alerts().clear();
    EXPECT_EQ(Open(c.file), 0);
    bool reported = false;
    for (const std::string& a : Alerts()) reported = reported || a.find(c.message) != std::string::npos;
    EXPECT_TRUE(reported);
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

}  // namespace module_import_test
