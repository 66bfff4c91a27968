// The web score's audio tracks: automatic groups by part, the groups in
// use, a soloed group's name and silences, the mean pan, and a track
// carrying several formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/model_playback_services.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staves.h"
#include "tests/audio_export/web_chunk_tree.h"
#include "tests/engine_files/memory_stream_support.h"

// Checks how staves are sorted into track groups and how a group becomes a track of the web score.
// OpenParts builds a score with one staff per part, and the tests then read or set each staff's
// trackGroup and silenced fields, the state that the functions under test share. Grouping assigns
// the numbers, the count of used groups reads them, and soloing silences staves until the saved
// state is put back. The last test writes a whole track and looks at its chunk tree.
[[maybe_unused]] static const bool kTrackDispatchRows = (InstallScoreFileRows(), true);

namespace web_audio_tracks_test {

using memory_stream::BytesOf;
using namespace web_chunk_tree;

constexpr char kLyric[] = "<lyric number='1'><syllabic>single</syllabic><text>la</text></lyric>";

class WebTracks : public ::testing::Test {
 protected:
  // The global synth driver is saved before the silent one replaces it, so TearDown can put it
  // back for other tests. With compressData at 0 the containers keep their children as plain
  // bytes.
  void SetUp() override {
    InstallModelPlaybackServices();
    savedSynth = gSynthDriverOps;
    gSynthDriverOps = &kSilentDriverOps;
    InitTlvWebOptions(&options);
    options.compressData = 0;
  }
  void TearDown() override {
    FreeMusicDocument(&document);
    gSynthDriverOps = savedSynth;
  }
  // n one-staff parts; those listed sing.
  void OpenParts(int n, const std::vector<int>& singers = {}) {
    // Each part has one bar with one whole note, and a lyric on that note is what makes the part a
    // singing one. The final check of the staff count lets the tests use a part's index as its
    // staff index.
    std::vector<Part> parts;
    for (int i = 0; i < n; ++i) {
      bool sings = false;
      for (int s : singers) sings = sings || s == i;
      parts.push_back({"Part" + std::to_string(i + 1),
                       Measure(1, std::string(kFirstAttributes) + Note("C", 64, 4, sings ? kLyric : ""))});
    }
    ASSERT_TRUE(OpenScore(&document, ScoreXML(parts)));
    ASSERT_EQ((*document.currentScore)->porteeCount, n);
  }
  std::vector<int> Groups() {
    std::vector<int> groups;
    for (int i = 0; i < (*document.currentScore)->porteeCount; ++i)
      groups.push_back((*GetPortee(document.currentScore, i))->trackGroup);
    return groups;
  }
  MusicDocument document{};
  TlvWebOptions options{};
  const DriverOps* savedSynth = nullptr;
};

// The singers are part indices from 0, and groups holds the expected group of each of the eleven
// staves in order.
struct AutoGroupCase {
  int mode;
  std::vector<int> singers;
  std::vector<int> groups;
};

TEST_F(WebTracks, AutoGroupsByPart) {
  // Mode 4 numbers the parts one by one but stops at group 9, so parts 9 to 11 share it. Mode 1
  // sets the first part apart from the rest, and mode -1 puts the whole score into group 1.
  const AutoGroupCase cases[] = {
      {4, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}},
      {1, {}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {-1, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // Singers apart from the players: base group 2.
      {2, {0, 3}, {2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1}},
      // Each singing part its own group from the base up, the players in 1.
      {3, {1, 2, 4}, {1, 2, 3, 1, 4, 1, 1, 1, 1, 1, 1}},
  };
  for (const AutoGroupCase& c : cases) {
    OpenParts(11, c.singers);
    // The result tells whether a group changed. A new score has its staves in group 1 already, so
    // a case that expects only ones may return false.
    EXPECT_TRUE(ApplyAutoGroups(&document, c.mode) || c.groups == std::vector<int>(11, 1)) << c.mode;
    EXPECT_EQ(Groups(), c.groups) << c.mode;
    // Applied again, nothing changes.
    EXPECT_FALSE(ApplyAutoGroups(&document, c.mode)) << c.mode;
    // OpenParts runs again in the next round, so the document is freed and zeroed first; TearDown
    // can then free it once more.
    FreeMusicDocument(&document);
    document = MusicDocument{};
  }
}

TEST_F(WebTracks, ModeZeroLeavesTheGroups) {
  OpenParts(3);
  (*GetPortee(document.currentScore, 1))->trackGroup = 5;
  EXPECT_FALSE(ApplyAutoGroups(&document, 0));
  EXPECT_EQ(Groups(), (std::vector<int>{1, 5, 1}));
}

TEST_F(WebTracks, UsedGroupsCountPlayingStavesOnly) {
  OpenParts(5);
  const int groups[] = {3, 3, 7, 0, 9};
  for (int i = 0; i < 5; ++i) (*GetPortee(document.currentScore, i))->trackGroup = static_cast<int16_t>(groups[i]);
  // A silenced staff brings no track.
  (*GetPortee(document.currentScore, 4))->silenced = 1;
  // Group g is marked at index g - 1: group 3 at index 2, once for its two staves, and group 7 at
  // index 6. The staff with group 0 marks nothing, which leaves two tracks.
  uint8_t table[kTrackGroupCount];
  MarkUsedTrackGroups(&document, table);
  EXPECT_EQ(std::vector<uint8_t>(table, table + kTrackGroupCount),
            (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(CountAudioTracks(&document), 2);
}

TEST_F(WebTracks, SoloedGroupIsNamedAfterItsStavesAndRestored) {
  OpenParts(3);
  Partition score = document.currentScore;
  (*GetPortee(score, 1))->trackGroup = 2;
  std::string name;
  // Soloing works on the score itself by silencing the staves outside the group, so the returned
  // state has to be handed back to RestoreTrackGroups.
  const auto saved = SoloTrackGroup(&document, 1, &name);
  EXPECT_EQ(name, "Part1,Part3");
  EXPECT_EQ((*GetPortee(score, 0))->silenced, 0);
  EXPECT_EQ((*GetPortee(score, 1))->silenced, 1);
  RestoreTrackGroups(&document, saved);
  EXPECT_EQ((*GetPortee(score, 1))->silenced, 0);
  // A group without staves takes its number.
  RestoreTrackGroups(&document, SoloTrackGroup(&document, 6, &name));
  EXPECT_EQ(name, "Track 6");
}

TEST_F(WebTracks, AveragePanOfThePlayingStaves) {
  OpenParts(3);
  Partition score = document.currentScore;
  ScoreInstrument* first = GetScoreInstrument(score, (*GetPortee(score, 0))->instrument);
  ScoreInstrument* second = GetScoreInstrument(score, (*GetPortee(score, 1))->instrument);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The pans are set on the instruments, so two staves sharing one would overwrite each other's
  // value.
  ASSERT_NE(first, second);
  first->panEnabled = 1;
  first->pan = 0;
  second->panEnabled = 1;
  // The expected values fit (pan - 64) / 64: a pan of 0 gives -1 and a pan of 96 gives 0.5.
  second->pan = 96;
  // (-1 + 0.5 + 0) / 3 with the third staff's pan unset.
  (*GetPortee(score, 2))->instrument = -1;
  EXPECT_FLOAT_EQ(AverageTrackPan(&document), -0.5f / 3.0f);
  (*GetPortee(score, 1))->silenced = 1;
  // A silenced staff leaves both the sum and the divisor, giving (-1 + 0) / 2. The staff without
  // an instrument still counts as 0.
  EXPECT_FLOAT_EQ(AverageTrackPan(&document), -0.5f);
}

TEST_F(WebTracks, OneTrackCarriesEveryChosenFormat) {
  OpenParts(1);
  options.exportMp3 = 1;
  options.exportOgg = 0;
  options.exportWav = 1;
  bool ok = false;
  const auto track = Parse(BytesOf([&] { ok = WriteTlvWebTrack(&document, &options, 1); }));
  EXPECT_TRUE(ok);
  // The name and the sound format come first, then one chunk per chosen file format. Ogg is
  // switched off and leaves no chunk.
  EXPECT_EQ(Labels(track),
            (std::vector<std::string>{"TagStr:name", "TagLong:bitRate", "TagLong:sampleRate", "TagLong:bitsPerSample",
                                      "TagLong:channels", "TagFloat:panning", "MpgFile", "WavFile"}));
  // The format described is the WAV's.
  EXPECT_EQ(TagLongValue(track, "bitRate"), 1378);
  const Chunk* wav = Find(track, "WavFile");
  ASSERT_NE(wav, nullptr);
  // The chunk body starts directly with the WAV file's own RIFF header.
  EXPECT_EQ(wav->body.substr(0, 4), "RIFF");
}

}  // namespace web_audio_tracks_test
