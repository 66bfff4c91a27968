// A virtual instrument in a native score file: written from 0x9701 through
// the instrument chunks and read back with the same body, strings (open
// frequencies included), microphones and playing model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "engine/files/byte_stream.h"
#include "engine/files/native_file.h"
#include "engine/model/playback_services.h"
#include "engine/model/score_instruments.h"
#include "tests/engine_files/memory_stream_support.h"

namespace native_virtual_instrument_test {

// Takes a virtual instrument through a score record in memory, and compares the copy read back by
// turning both into chunk bytes. The fixture builds one filled record and one empty one, and its
// Write and Read set the global file versions that decide the layout. Services must be installed
// before either is called, and TearDown puts the globals back. This helper copies by length, since
// the bytes may hold zeros, and does so before the writer is disposed of.
std::string Block(const VirtualInstrument* v) {
  ChunkWriter* w = NewChunkWriter();
  WriteVirtualInstrumentChunks(w, v);
  std::string bytes(reinterpret_cast<const char*>(ChunkWriterBytes(w)), static_cast<size_t>(w->used));
  DisposeChunkWriter(w);
  return bytes;
}

// The caller owns the result and must pass it to DisposeVirtualInstrument. Blocks come cleared, so
// fields not set here are zero. Open frequencies run 55, 110, 165 and 220 Hz, values a float holds
// exactly.
VirtualInstrument* FourStrings() {
  VirtualInstrument* v = NewVirtualInstrument();
  std::snprintf(v->body.name, sizeof v->body.name, "Parlour");
  v->nbStrings = 4;
  v->strings = reinterpret_cast<VirtualString**>(NewPtrClear(4 * sizeof(VirtualString*)));
  for (int i = 0; i < 4; ++i) {
    v->strings[i] = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
    v->strings[i]->emptyfreq = 55.0f * static_cast<float>(i + 1);
  }
  v->micRows[0] = reinterpret_cast<Microphone*>(NewPtrClear(4 * sizeof(Microphone)));
  v->micRows[0][3].position = 0.2f;
  v->playing.material = 0.6f;
  v->playing.strumTable->levels[0].defined = 1;
  v->playing.strumTable->levels[0].values[0] = 2.0f;
  return v;
}

struct NativeVirtualInstrument : ::testing::Test {
  void SetUp() override {
    saved = gPlaybackServices;
    InstallVirtualInstrumentServices();
    written = std::make_unique<ScoreInstrument>();
    read = std::make_unique<ScoreInstrument>();
    written->used = 1;
    written->outputKind = kOutputVirtual;
    written->virtualInstrument = FourStrings();
    std::strcpy(written->virtualText, "/presets/parlour.vph");
  }
  void TearDown() override {
    // Deleting the ScoreInstrument does not free its instrument, hence the explicit calls. The one
    // in read may be null, as after a refused block.
    DisposeVirtualInstrument(written->virtualInstrument);
    DisposeVirtualInstrument(read->virtualInstrument);
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    gPlaybackServices = saved;
  }
  std::string Write(uint16_t version) {
    gWriteFileVersion = version;
    return memory_stream::BytesOf([&] { WriteInstrument(written.get(), false); });
  }
  bool Read(const std::string& bytes, uint16_t version) {
    gReadFileVersion = version;
    ClearStreamReadEnd();
    memory_stream::BeginReading(bytes);
    const bool ok = ReadInstrument(read.get());
    memory_stream::End();
    return ok;
  }
  PlaybackServices saved{};
  std::unique_ptr<ScoreInstrument> written;
  std::unique_ptr<ScoreInstrument> read;
};

TEST_F(NativeVirtualInstrument, ReadsBackTheSameInstrument) {
  const std::string bytes = Write(0x9701);
  ASSERT_TRUE(Read(bytes, 0x9701));
  ASSERT_NE(read->virtualInstrument, nullptr);
  EXPECT_EQ(Block(read->virtualInstrument), Block(written->virtualInstrument));
  // Named fields are checked as well, because a field the chunk writer left out would be absent
  // from both blocks and the comparison would still pass.
  EXPECT_EQ(read->virtualInstrument->strings[3]->emptyfreq, 220.0f);
  EXPECT_EQ(read->virtualInstrument->micRows[0][3].position, 0.2f);
  EXPECT_STREQ(read->virtualText, "/presets/parlour.vph");
  // Saved again, the same bytes.
  written.swap(read);
  // After the swap, written holds the instrument that was read, so this saves the copy; TearDown
  // still frees both.
  EXPECT_EQ(Write(0x9701), bytes);
}

TEST_F(NativeVirtualInstrument, CurrentVersionHasNoPlaceForIt) {
  const std::string current = Write(kCurrentFileVersion);
  EXPECT_EQ(current.find("INST"), std::string::npos);
  // The same instrument does give the tag at 0x9701, so its absence above comes from the version
  // and not from an empty record.
  EXPECT_NE(Write(0x9701).find("INST"), std::string::npos);
}

// A block the chunks refuse (a record past the limits) leaves the
// instrument without one; the rest of the record still reads.
TEST_F(NativeVirtualInstrument, RefusedBlockLeavesNoRecord) {
  written->virtualInstrument->nbStrings = 4;
  std::string bytes = Write(0x9701);
  // nbStrings is stored as the 16-bit value after its name and header.
  const size_t at = bytes.find("nbStrings");
  ASSERT_NE(at, std::string::npos);
  // One byte is overwritten in place, so the stream keeps its length and the fields after the
  // block stay where the reader expects them.
  bytes[at + 10 + 9] = 40;
  ASSERT_TRUE(Read(bytes, 0x9701));
  EXPECT_EQ(read->virtualInstrument, nullptr);
  EXPECT_STREQ(read->virtualText, "/presets/parlour.vph");
}

}  // namespace native_virtual_instrument_test
