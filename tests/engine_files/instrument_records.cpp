// Score instruments in native files: the record, its output kinds of old
// files, the transposition rule, chunks and embedded samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/byte_stream.h"
#include "engine/files/lzw.h"
#include "engine/files/native_file.h"
#include "engine/model/score_model.h"
#include "engine/model/playback_services.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/engine_files/staff_record_support.h"

namespace instrument_records {

using staff_records::Alerts;
using staff_records::StaffRecordTest;

class InstrumentRecordTest : public StaffRecordTest {
 protected:
  void SetUp() override {
    StaffRecordTest::SetUp();
    ASSERT_TRUE(AllocScoreInstruments(score_, 2));
    record_ = &(*score_)->instruments[0];
    record_->used = 1;
    std::strcpy(record_->name, "Oboe");
    record_->outputKind = kOutputSynth;
    record_->soundId = 6900;
  }
  void TearDown() override {
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    StaffRecordTest::TearDown();
  }

  static std::string Write(const ScoreInstrument* r, uint16_t version = kCurrentFileVersion) {
    gWriteFileVersion = version;
    return memory_stream::BytesOf([&] { WriteInstrument(r, false); });
  }
  // Reads into slot 1; the bytes left unread.
  size_t Read(const std::string& bytes, bool* ok, uint16_t version = kCurrentFileVersion) {
    gReadFileVersion = version;
    ClearStreamReadEnd();
    memory_stream::BeginReading(bytes);
    *ok = ReadInstrument(&(*score_)->instruments[1]);
    const size_t left = memory_stream::Left();
    memory_stream::End();
    return left;
  }
  ScoreInstrument& Read1() { return (*score_)->instruments[1]; }

  ScoreInstrument* record_ = nullptr;
};

// Big-endian pieces of a hand-made record.
std::string U16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string U32(uint32_t v) { return U16(static_cast<int>(v >> 16)) + U16(static_cast<int>(v & 0xFFFF)); }
std::string Str(const std::string& s) { return static_cast<char>(s.size()) + s; }

TEST_F(InstrumentRecordTest, RoundTripKeepsTheSettings) {
  record_->channel = 5;
  record_->volume = 100;
  record_->panEnabled = 1;
  record_->pan = 20;
  record_->vibratoEnabled = 1;
  const int16_t vibrato[4] = {10, 20, 30, 40};
  std::memcpy(record_->vibrato, vibrato, sizeof vibrato);
  record_->effectsEnabled = 1;
  SetEffectValue16(&record_->effects, 88 + 2 * 10, -7);
  record_->midiProgram = 68;
  record_->midiBankEnabled = 1;
  record_->midiBank = 0x1234 & 0x3FFF;
  record_->fixedMidiKey = 42;
  bool ok = false;
  EXPECT_EQ(Read(Write(record_), &ok), 0u);
  ASSERT_TRUE(ok);
  const ScoreInstrument& r = Read1();
  EXPECT_EQ(r.used, 1);
  EXPECT_STREQ(r.name, "Oboe");
  EXPECT_EQ(r.soundId, 6900);
  EXPECT_EQ(r.outputKind, kOutputSynth);
  EXPECT_EQ(r.channel, 5);
  EXPECT_EQ(r.pan, 20);
  EXPECT_EQ(0, std::memcmp(r.vibrato, vibrato, sizeof vibrato));
  EXPECT_EQ(EffectValue16(r.effects, 88 + 2 * 10), -7);
  EXPECT_EQ(r.midiProgram, 68);
  EXPECT_EQ(r.midiBank, 0x1234 & 0x3FFF);
  EXPECT_EQ(r.fixedMidiKey, 42);
  EXPECT_EQ(Write(&r), Write(record_));
}

TEST_F(InstrumentRecordTest, EmptySlotIsTwoBytes) {
  bool ok = false;
  EXPECT_EQ(Read(U16(0) + "rest", &ok), 4u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read1().used, 0);
}

// Versions up to 0x9700 stored the 'obsn' sound 2483 an octave up.
TEST_F(InstrumentRecordTest, ShiftedSoundTransposition) {
  record_->soundId = 2483;
  record_->transposition = -12;
  struct Case {
    uint16_t version;
    int8_t stored;
  };
  for (const Case& c : {Case{0x9700, 0}, Case{0x9701, -12}}) {
    const std::string bytes = Write(record_, c.version);
    // present, name, two flags, sound id, kind and device, virtual flag.
    const size_t at = 2 + 1 + 4 + 2 + 4 + 8 + 1;
    EXPECT_EQ(static_cast<int8_t>(bytes[at]), c.stored) << c.version;
  }
  bool ok = false;
  Read(Write(record_, 0x9700), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Read1().transposition, -12);
}

// An old file's output code: 12 is MIDI device 3, which wraps to 0.
TEST_F(InstrumentRecordTest, LegacyOutputCodes) {
  struct Case {
    int code;
    uint32_t kind;
    int32_t device;
  };
  const Case cases[] = {{12, kOutputMidi, 0}, {3, kOutputMidi, 1}, {6, kOutputSynth, 0},
                        {7, FourCharCode("quic"), 0}, {10, kOutputMidi, 1}};
  for (const Case& c : cases) {
    const std::string bytes = U16(1) + Str("Old") + std::string(2, '\0') + U32(100) + U16(c.code) +
                              std::string(1, '\0') + std::string(1, '\0') + std::string(6, '\0') +
                              std::string(12, '\0') + U32(0);
    bool ok = false;
    EXPECT_EQ(Read(bytes, &ok, 1000), 0u) << c.code;
    ASSERT_TRUE(ok) << c.code;
    EXPECT_EQ(Read1().outputKind, c.kind) << c.code;
    EXPECT_EQ(Read1().device, c.device) << c.code;
  }
}

TEST_F(InstrumentRecordTest, UnknownChunkIsSkippedAsItsTag) {
  std::string bytes = Write(record_);
  const size_t at = bytes.find("DGIT");
  ASSERT_NE(at, std::string::npos);
  bytes.insert(at, "ZZZZ");
  bool ok = false;
  EXPECT_EQ(Read(bytes, &ok), 0u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read1().midiProgram, record_->midiProgram);
}

// The native file hands a virtual instrument's block to the modelled
// instruments and writes back the block they make: here a stand-in that
// keeps the bytes. A 0x9700 save (which has no place for them) leaves them
// out.
namespace virtual_block {
std::string gKept;
int gReads = 0;
VirtualInstrument* Read(const uint8_t* bytes, size_t size) {
  ++gReads;
  gKept.assign(reinterpret_cast<const char*>(bytes), size);
  return reinterpret_cast<VirtualInstrument*>(NewPtrClear(8));
}
Handle Write(const VirtualInstrument*) {
  Handle h = NewHandle(static_cast<Size>(gKept.size()));
  std::memcpy(*h, gKept.data(), gKept.size());
  return h;
}
VirtualInstrument* Refuse(const uint8_t*, size_t) { return nullptr; }
}  // namespace virtual_block

TEST_F(InstrumentRecordTest, VirtualInstrumentBlockGoesThroughTheModelledInstruments) {
  const PlaybackServices saved = gPlaybackServices;
  gPlaybackServices.ReadVirtualInstrumentBlock = virtual_block::Read;
  gPlaybackServices.WriteVirtualInstrumentBlock = virtual_block::Write;
  const std::string chunks = "INST" + U32(6) + "abcdef" + "IPHY" + U32(2) + std::string("\x00\xff", 2);
  virtual_block::gKept = chunks;
  record_->outputKind = kOutputVirtual;
  record_->virtualInstrument = reinterpret_cast<VirtualInstrument*>(NewPtrClear(8));
  std::strcpy(record_->virtualText, "guitar.tlv");
  const std::string written = Write(record_, 0x9701);
  // present, name, two flags, sound id, kind and device, then the block.
  const size_t at = 2 + 1 + 4 + 2 + 4 + 8;
  EXPECT_EQ(written.substr(at, 1 + 4 + chunks.size() + 11), "\x01" + U32(static_cast<uint32_t>(chunks.size())) + chunks +
                                                            Str("guitar.tlv"));
  virtual_block::gKept.clear();
  bool ok = false;
  EXPECT_EQ(Read(written, &ok, 0x9701), 0u);
  ASSERT_TRUE(ok);
  ASSERT_NE(Read1().virtualInstrument, nullptr);
  EXPECT_EQ(virtual_block::gKept, chunks);
  EXPECT_STREQ(Read1().virtualText, "guitar.tlv");
  EXPECT_EQ(Write(&Read1(), 0x9701), written);
  // The current version stores the flag 0 and nothing more.
  const std::string current = Write(record_, 0x9700);
  EXPECT_EQ(current[at], 0);
  EXPECT_EQ(current.size(), written.size() - (4 + chunks.size() + 11));
  // A block the modelled instruments refuse leaves the instrument without
  // one; the rest of the record still reads.
  gPlaybackServices.ReadVirtualInstrumentBlock = virtual_block::Refuse;
  EXPECT_EQ(Read(written, &ok, 0x9701), 0u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read1().virtualInstrument, nullptr);
  EXPECT_STREQ(Read1().virtualText, "guitar.tlv");
  // A cut block or a length past the end fails the instrument.
  gPlaybackServices.ReadVirtualInstrumentBlock = virtual_block::Read;
  const int reads = virtual_block::gReads;
  Read(written.substr(0, at + 8), &ok, 0x9701);
  EXPECT_FALSE(ok);
  std::string inflated = written;
  inflated.replace(at + 1, 4, U32(0xFFFFFFF0u));
  Read(inflated, &ok, 0x9701);
  EXPECT_FALSE(ok);
  EXPECT_EQ(virtual_block::gReads, reads);
  gPlaybackServices = saved;
}

// A modelled instrument ('exmo') of an old file: its settings block is
// read past and the instrument plays on the synthesizer.
TEST_F(InstrumentRecordTest, ModelledInstrumentsBecomeSynthesizerSounds) {
  const std::string block = "\x01" + U32(77) + Str("model settings") + U32(1) + U32(2) + U32(3) + "xyz";
  const std::string bytes = U16(1) + Str("Lute") + std::string(2, '\0') + U32(100) + U32(FourCharCode("exmo")) +
                            U32(4) + block + std::string(1, '\0') + std::string(6, '\0') + std::string(12, '\0') +
                            std::string(2, '\0') + std::string(1, '\0') + U32(0);
  bool ok = false;
  EXPECT_EQ(Read(bytes, &ok, 0x9631), 0u);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Read1().outputKind, kOutputSynth);
  EXPECT_EQ(Read1().device, 0);
  EXPECT_EQ(Read1().virtualInstrument, nullptr);
}

// A sample handle: 22-byte header in the machine's order, 16-bit frames.
Handle MakeSample(uint32_t frames, uint32_t loopStart, uint32_t loopEnd, uint32_t stored) {
  Handle h = NewHandleClear(static_cast<Size>(22 + 2 * stored));
  uint8_t* p = reinterpret_cast<uint8_t*>(*h);
  const uint16_t kind = 0x4000, bits = 16;
  const uint32_t rate = 22050u << 16;
  std::memcpy(p, &kind, 2);
  std::memcpy(p + 2, &bits, 2);
  std::memcpy(p + 4, &rate, 4);
  p[8] = 60;
  std::memcpy(p + 10, &loopStart, 4);
  std::memcpy(p + 14, &loopEnd, 4);
  std::memcpy(p + 18, &frames, 4);
  for (uint32_t i = 0; i < 2 * stored; ++i) p[22 + i] = static_cast<uint8_t>("KORVALIN"[i % 8]);
  return h;
}

class EmbeddedSampleTest : public InstrumentRecordTest {
 protected:
  void SetUp() override {
    InstrumentRecordTest::SetUp();
    record_->soundIdDrivesMidi = 0;
    record_->sampleSet.customSamples = 1;
    record_->sampleSet.zoneCount = 1;
  }
};

// A sample is kept only when its frames and loop fit the stored data; the
// loop may end on the spare frame after the last one.
TEST_F(EmbeddedSampleTest, HeaderMustAgreeWithTheData) {
  struct Case {
    uint32_t frames, loopStart, loopEnd, stored;
    bool kept;
  };
  const Case cases[] = {{100, 10, 90, 100, true},  {100, 10, 100, 100, true}, {101, 10, 90, 100, false},
                        {100, 10, 101, 100, false}, {100, 101, 101, 100, false}};
  for (const Case& c : cases) {
    record_->sourceSamples[0] = MakeSample(c.frames, c.loopStart, c.loopEnd, c.stored);
    bool ok = false;
    Read(Write(record_), &ok);
    DisposeHandleAndClear(&record_->sourceSamples[0]);
    EXPECT_TRUE(ok) << c.frames << " " << c.loopEnd;
    EXPECT_EQ(Read1().sourceSamples[0] != nullptr, c.kept) << c.frames << " " << c.loopEnd;
    DisposeHandleAndClear(&Read1().sourceSamples[0]);
  }
}

TEST_F(EmbeddedSampleTest, MoreThan256ZonesFailTheInstrument) {
  record_->sourceSamples[0] = MakeSample(4, 0, 4, 4);
  std::string bytes = Write(record_);
  DisposeHandleAndClear(&record_->sourceSamples[0]);
  // The zone count follows the set's header, segments and layering block.
  const size_t count = bytes.find("DGIT") + 4 + 2 + 1 + 1 + 12 + 1 + 4 * 13 + 15;
  ASSERT_EQ(bytes.substr(count, 2), U16(1));
  bytes.replace(count, 2, U16(257));
  bool ok = true;
  Read(bytes, &ok);
  EXPECT_FALSE(ok);
}

// In a coded file the sample data stand outside the coding from 2048 on.
TEST_F(EmbeddedSampleTest, SampleDataOutsideTheCodingFrom2048) {
  InstallLZWStreamHooks();
  record_->sourceSamples[0] = MakeSample(400, 0, 400, 400);
  const std::string pattern(std::string("KORVALIN") + "KORVALIN" + "KORVALIN");
  for (uint16_t version : {uint16_t{2048}, uint16_t{2000}}) {
    char path[] = "/tmp/korvalin-native-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    gWriteFileVersion = version;
    ASSERT_TRUE(OpenEngineFile(path, "wb"));
    SetStreamCompression(1);
    WriteInstrument(record_, false);
    SetStreamCompression(0);
    CloseEngineFile();
    FILE* f = std::fopen(path, "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(bytes.find(pattern) != std::string::npos, version >= 2048) << version;

    gReadFileVersion = version;
    ClearStreamReadEnd();
    ASSERT_TRUE(OpenEngineFile(path, "rb"));
    SetStreamCompression(1);
    const bool ok = ReadInstrument(&Read1());
    SetStreamCompression(0);
    CloseEngineFile();
    std::remove(path);
    EXPECT_TRUE(ok) << version;
    ASSERT_NE(Read1().sourceSamples[0], nullptr) << version;
    EXPECT_EQ(0, std::memcmp(*Read1().sourceSamples[0] + 22, *record_->sourceSamples[0] + 22, 800)) << version;
    DisposeHandleAndClear(&Read1().sourceSamples[0]);
  }
  DisposeHandleAndClear(&record_->sourceSamples[0]);
}

}  // namespace instrument_records
