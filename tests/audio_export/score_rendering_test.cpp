// A score rendered into a WAV or AIFF file through the offline playback
// path, with a synthesizer that plays silence: how long the file is for
// the score, its lead, tail and byte limit, where a short render stops,
// and that a cancel or a failure leaves no file behind.
#include "audio/export/score_rendering.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/score_model.h"
#include "tests/audio_export/saved_files.h"
#include "engine/model/time_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tests/engine_model/model_fixture.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/progress.h"
#include "audio/export/score_saving.h"

namespace score_rendering_test {

// The open dispatch reads MusicXML through the rows filled here.
[[maybe_unused]] static const bool kDispatchRows = (InstallScoreFileRows(), true);

// Bars of one whole note at 120 quarters a minute: 2 s each. A backward
// repeat at the end of the last bar plays them all twice.
std::string Score(int bars, bool repeat) {
  std::string xml =
      "<?xml version='1.0'?><score-partwise version='3.0'><part-list><score-part id='P1'>"
      "<part-name>Piano</part-name></score-part></part-list><part id='P1'>";
  for (int bar = 1; bar <= bars; ++bar) {
    xml += "<measure number='" + std::to_string(bar) + "'>";
    if (bar == 1)
      xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
             "</attributes><sound tempo='120'/>";
    xml += "<note><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration><type>whole</type></note>";
    if (repeat && bar == bars) xml += "<barline location='right'><repeat direction='backward'/></barline>";
    xml += "</measure>";
  }
  return xml + "</part></score-partwise>";
}

uint32_t Little32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// What the file says of itself: rate, bits, channels and data bytes.
struct Shape {
  uint32_t rate;
  int bits;
  int channels;
  uint64_t dataBytes;
};

Shape WavShape(const std::vector<uint8_t>& b) {
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return {};
  const size_t format = 20;
  const size_t data = 20 + Little32(b, 16);
  if (b.size() < data + 8 || std::memcmp(&b[data], "data", 4) != 0) return {};
  return {Little32(b, format + 4), b[format + 14] | b[format + 15] << 8, b[format + 2], Little32(b, data + 4)};
}

// Frames times bytes per frame, from the AIFF's COMM chunk.
Shape AiffShape(const std::vector<uint8_t>& b) {
  if (b.size() < 54 || std::memcmp(&b[8], "AIFF", 4) != 0 || std::memcmp(&b[12], "COMM", 4) != 0) return {};
  const int channels = b[20] << 8 | b[21];
  const int bits = b[26] << 8 | b[27];
  // The 80-bit rate's exponent is 0x4000 + 30 - the shifts that set the top bit.
  const int shifts = 0x401E - (b[28] << 8 | b[29]);
  const uint32_t rate = shifts >= 0 && shifts < 32 ? Big32(b, 30) >> shifts : 0;
  return {rate, bits, channels, static_cast<uint64_t>(Big32(b, 22)) * channels * (bits / 8)};
}

struct RenderTest : ::testing::Test {
  MessageCapture messages;
  const DriverOps* savedSynth = gSynthDriverOps;
  const int32_t savedBlock = gRenderBlockBytes;
  MusicDocument document{};
  std::string folder;
  Handle text = nullptr;

  void SetUp() override {
    gSynthDriverOps = &kSilentDriverOps;
    char name[] = "/tmp/korvalin-render-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = std::string(name) + "/";
  }
  void TearDown() override {
    StopPlayback(true);
    FreeMusicDocument(&document);
    if (text) DisposeHandle(text);
    for (const std::string& n : FolderNames(folder)) std::remove((folder + n).c_str());
    rmdir(folder.c_str());
    gSynthDriverOps = savedSynth;
    gRenderBlockBytes = savedBlock;
  }
  void Open(const std::string& xml) {
    if (document.currentScore) DeletePartition(&document, document.currentScore);
    if (text) DisposeHandle(text);
    text = NewHandle(static_cast<Size>(xml.size()));
    std::memcpy(*text, xml.data(), xml.size());
    ASSERT_TRUE(OpenPartitionFile(&document, "", text, "", 1, 0));
    ASSERT_NE(document.currentScore, nullptr);
    UpdatePartition(document.currentScore, kUpdateTimes);
  }
  static AudioRenderParams Params(uint32_t hz = 44100, int16_t bits = 16, uint8_t channelsMinusOne = 1) {
    AudioRenderParams p{};
    p.rate = AudioRateField(hz);
    p.bits = bits;
    p.channelsMinusOne = channelsMinusOne;
    p.masterVolume = 64;
    p.encoderQuality = 2;
    return p;
  }
  bool Render(const char* name, AudioRenderParams params, int kind = kAudioFileWav, bool shortRender = false) {
    return RenderScoreToFile(&document, kind, &params, (folder + name).c_str(), shortRender);
  }
  bool Reported(const std::string& text) const {
    for (const std::string& t : MessageCapture::Texts())
      if (t == text) return true;
    return false;
  }
};

// The music's length, the 2-s tail unless asked away, the lead and the
// trailing time, at the file's own rate; the byte limit cuts at a whole
// frame.
TEST_F(RenderTest, FileLengthFollowsTheScoreLeadTailAndLimit) {
  Open(Score(1, false));  // exactly 2 s
  struct Case {
    const char* name;
    int kind;
    uint32_t hz;
    int16_t bits;
    uint8_t channelsMinusOne;
    int32_t lead, trailing;
    uint8_t noTail;
    uint32_t byteLimit;
    uint32_t writtenHz;
    uint64_t dataBytes;
  };
  const Case cases[] = {
      {"plain.wav", kAudioFileWav, 44100, 16, 1, 0, 0, 0, 0, 44100, 176400 * 4},  // 4 s
      {"plain.aif", kAudioFileAiff, 44100, 16, 1, 0, 0, 0, 0, 44100, 176400 * 4},
      {"lead.wav", kAudioFileWav, 44100, 16, 1, 500, 250, 0, 0, 44100, 209475 * 4},  // 4.75 s
      {"notail.wav", kAudioFileWav, 44100, 16, 1, 0, 0, 1, 0, 44100, 88200 * 4},
      {"limit.wav", kAudioFileWav, 44100, 16, 1, 0, 0, 0, 100002, 44100, 100000},  // a whole frame
      {"limit.aif", kAudioFileAiff, 44100, 24, 1, 0, 0, 0, 100003, 44100, 100002},
      // Lower rates last as long: 4 s at 22050 Hz.
      {"low.wav", kAudioFileWav, 22050, 8, 0, 0, 0, 0, 0, 22050, 88200},
      {"low.aif", kAudioFileAiff, 11025, 16, 0, 1000, 0, 0, 0, 11025, 55125 * 2},
      // Above 44100 Hz the render runs at 44100 Hz; only a 16-bit WAV is
      // resampled to the rate asked.
      {"hi.wav", kAudioFileWav, 96000, 16, 1, 0, 0, 0, 0, 96000, 384000 * 4},
      {"hi48.wav", kAudioFileWav, 48000, 16, 0, 0, 0, 0, 0, 48000, 192000 * 2},
      {"hi24.wav", kAudioFileWav, 96000, 24, 1, 0, 0, 0, 0, 44100, 176400 * 6},
      {"hi.aif", kAudioFileAiff, 96000, 16, 1, 0, 0, 0, 0, 44100, 176400 * 4},
  };
  for (const Case& c : cases) {
    const DigitalOutputConfig live = LiveOutputConfig();
    AudioRenderParams p = Params(c.hz, c.bits, c.channelsMinusOne);
    p.leadSilence = c.lead;
    p.trailingTime = c.trailing;
    p.noTail = c.noTail;
    p.byteLimit = c.byteLimit;
    ASSERT_TRUE(Render(c.name, p, c.kind)) << c.name << ": "
                                           << (MessageCapture::Texts().empty() ? "" : MessageCapture::Texts().back());
    const std::vector<uint8_t> bytes = FileBytes(folder + c.name);
    const Shape shape = c.kind == kAudioFileWav ? WavShape(bytes) : AiffShape(bytes);
    EXPECT_EQ(shape.rate, c.writtenHz) << c.name;
    EXPECT_EQ(shape.bits, c.bits) << c.name;
    EXPECT_EQ(shape.channels, c.channelsMinusOne + 1) << c.name;
    EXPECT_EQ(shape.dataBytes, c.dataBytes) << c.name;
    EXPECT_EQ(LiveOutputConfig().rate, live.rate) << c.name << ": the live output is put back";
    EXPECT_EQ(LiveOutputConfig().bits, live.bits) << c.name;
  }
}

// The render stops in the block where the 9th played bar begins: 16 s in,
// whether the bars are written out or reached through a repeat.
TEST_F(RenderTest, ShortRenderStopsAtTheNinthPlayedBar) {
  gRenderBlockBytes = 8820;  // 50 ms
  struct Case {
    int bars;
    bool repeat;
    double seconds;
  };
  const Case cases[] = {
      {5, true, 16.0},    // 10 played bars
      {12, false, 16.0},
      {3, true, 14.0},    // 6 played bars: the whole music and its tail
  };
  for (const Case& c : cases) {
    Open(Score(c.bars, c.repeat));
    ASSERT_TRUE(Render("short.wav", Params(), kAudioFileWav, true)) << c.bars;
    const double seconds = WavShape(FileBytes(folder + "short.wav")).dataBytes / 4.0 / 44100;
    EXPECT_GE(seconds, c.seconds) << c.bars << (c.repeat ? " bars repeated" : " bars");
    EXPECT_LE(seconds, c.seconds + 0.1) << c.bars << (c.repeat ? " bars repeated" : " bars");
  }
}

struct PressedCancel {
  static inline int asked = 0;
  static inline int pressAt = 0;
  static bool Pressed() { return ++asked == pressAt; }
};

TEST_F(RenderTest, CancelLeavesNoFileAndKeepsAnEarlierOne) {
  Open(Score(2, false));
  gRenderBlockBytes = 8820;
  TestInterface ui;
  ui.ops.StopRequested = PressedCancel::Pressed;
  for (int kind : {kAudioFileWav, kAudioFileAiff}) {
    const char* name = kind == kAudioFileWav ? "kept.wav" : "kept.aif";
    std::ofstream(folder + name) << "earlier";
    PressedCancel::asked = 0;
    PressedCancel::pressAt = 3;
    EXPECT_FALSE(Render(name, Params(), kind));
    EXPECT_EQ(PressedCancel::asked, 3) << "the render stops at the cancel";
    EXPECT_EQ(FileBytes(folder + name), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_TRUE(Reported("Abort while file saving, the file might be corrupted."));
    EXPECT_EQ(ProgressDepth(), 0) << "the progress is closed";
    EXPECT_FALSE(GetPlayingScore()) << "playback is stopped";
  }
  EXPECT_EQ(FolderNames(folder).size(), 2u) << "no temporary file is left";
  // A cancel that comes too late changes nothing: the file is complete.
  PressedCancel::asked = 0;
  PressedCancel::pressAt = 1000000;
  EXPECT_TRUE(Render("kept.wav", Params()));
  EXPECT_EQ(WavShape(FileBytes(folder + "kept.wav")).dataBytes, 4u * 44100 * 6);
}

// A relative name counts from the program's current folder, which is not
// the process's: the file is written whole there, and nothing elsewhere.
TEST_F(RenderTest, RelativeNameIsWrittenInTheCurrentFolder) {
  Open(Score(1, false));
  char saved[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(saved, sizeof saved);
  ASSERT_EQ(SetCurrentDirectoryUtf8(folder.c_str()), 0);
  AudioRenderParams p = Params();
  const bool ok = RenderScoreToFile(&document, kAudioFileWav, &p, "relative.wav", false);
  SetCurrentDirectoryUtf8(saved);
  ASSERT_TRUE(ok);
  EXPECT_EQ(WavShape(FileBytes(folder + "relative.wav")).dataBytes, 176400u * 4);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"relative.wav"});
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const std::string& name : FolderNames(cwd)) EXPECT_EQ(name.rfind("relative.wav", 0), std::string::npos) << name;
}

// The longest render is checked before anything is rendered or written:
// the 4-s score against settings of 3 and 4 s.
TEST_F(RenderTest, AScoreLongerThanTheLongestRenderIsRefused) {
  Open(Score(1, false));  // 2 s and the 2-s tail
  struct Case {
    const char* name;
    int kind;
    int32_t longestSeconds;
    bool written;
  };
  const Case cases[] = {
      {"short.wav", kAudioFileWav, 3, false},
      {"short.ogg", kAudioFileOgg, 3, false},
      {"fits.wav", kAudioFileWav, 4, true},
  };
  for (const Case& c : cases) {
    MessageCapture::Texts().clear();
    AudioRenderParams p = Params();
    p.longestSeconds = c.longestSeconds;
    EXPECT_EQ(Render(c.name, p, c.kind), c.written) << c.name;
    EXPECT_EQ(Reported("The music plays 4 s, longer than the 3 s an audio file may last: nothing is written."),
              !c.written)
        << c.name;
    EXPECT_EQ(FolderNames(folder).size(), c.written ? 1u : 0u) << c.name;
  }
}

TEST_F(RenderTest, UnwritablePathIsReportedWithItsName) {
  Open(Score(1, false));
  const std::string path = folder + "missing/x.wav";
  AudioRenderParams p = Params();
  EXPECT_FALSE(RenderScoreToFile(&document, kAudioFileWav, &p, path.c_str(), false));
  EXPECT_TRUE(Reported("Can't open file '" + path + "', maybe the file is in use."));
  EXPECT_TRUE(FolderNames(folder).empty());
}

}  // namespace score_rendering_test
