// The engine's byte stream over files and memory, and how it switches its
// compressed sections (watched through a counting coder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/engine_stream.h"

namespace engine_stream_modes {

// Counts what the stream asks of the coder; compressed bytes pass through
// with 0x80 added so that a test can see which way they went.
struct CountingCoder {
  // Saves the installed hooks before replacing them. The new ones are lambdas without captures, so
  // they can reach only static members, and these must be reset for each test.
  CountingCoder() : previous(gStreamCompression) {
    starts = stops = readStarts = readStops = 0;
    stoppedOn.clear();
    gStreamCompression = {
        [](EngineStream*) { return ++readStarts, 0; },
        [](EngineStream* s) {
          // The end of the file has to stay -1 and must not go through the subtraction. A stored
          // C1 comes back as 41, the letter A.
          int c = std::fgetc(s->file);
          return c == EOF ? -1 : (c - 0x80) & 0xFF;
        },
        [](EngineStream* s) { ++readStops, stoppedOn.push_back(s->file); },
        [] { ++starts; },
        [](uint8_t byte, EngineStream* s) { return std::fputc((byte + 0x80) & 0xFF, s->file) != EOF; },
        [](EngineStream* s) { ++stops, stoppedOn.push_back(s->file); },
    };
  }
  // Puts the hooks back even when a failed ASSERT leaves the test early.
  ~CountingCoder() { gStreamCompression = previous; }
  StreamCompressionHooks previous;
  // Shared by all objects of this type, so only one coder may be in use at a time.
  static inline int starts, stops, readStarts, readStops;
  static inline std::vector<FILE*> stoppedOn;
};

// Goes through unsigned char so that byte FF is passed as 255 and not as a negative number.
void Put(const std::string& bytes) {
  for (unsigned char c : bytes) gEngineStream.WriteCar(c);
}

// A negative value ends the reading, so the result is shorter than count when the input runs out.
std::string Take(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    int c = gEngineStream.ReadCar();
    if (c < 0) break;
    bytes += static_cast<char>(c);
  }
  return bytes;
}

TEST(EngineStream, MemoryOutputGrowsInStepsAndIsTrimmed) {
  Handle h = NewHandleGuarded(0);
  BeginMemoryStream(h);
  // Fills the first step exactly. The handle must not grow before byte 32769 arrives, which takes
  // it to 65536. Ending the stream then cuts it to the 32769 bytes written.
  for (int i = 0; i < 32768; ++i) ASSERT_TRUE(gEngineStream.WriteCar(i & 0xFF));
  EXPECT_EQ(GetHandleSize(h), 32768);
  ASSERT_TRUE(gEngineStream.WriteCar(0x5A));
  EXPECT_EQ(GetHandleSize(h), 65536);
  EXPECT_EQ(EndMemoryStream(), 32769);
  EXPECT_EQ(GetHandleSize(h), 32769);
  EXPECT_EQ(static_cast<uint8_t>((*h)[32767]), 0xFF);
  EXPECT_EQ((*h)[32768], 0x5A);
  EXPECT_EQ(gEngineStream.memoryMode, 0);
  EXPECT_EQ(gEngineStream.memoryTarget, nullptr);
  DisposeHandleGuarded(h);
}

TEST(EngineStream, SeekInMemoryOutputPastItsEndStillGrows) {
  Handle h = NewHandleGuarded(0);
  BeginMemoryStream(h);
  Put("ab");
  // The position lies beyond two full steps of 32768, so a single step would not make room for the
  // next byte.
  SeekStream(70000);
  ASSERT_TRUE(gEngineStream.WriteCar('z'));
  EXPECT_GE(GetHandleSize(h), 70001);
  EXPECT_EQ(EndMemoryStream(), 70001);
  EXPECT_EQ((*h)[70000], 'z');
  DisposeHandleGuarded(h);
}

TEST(EngineStream, MemoryInputStopsAtItsEnd) {
  uint8_t bytes[] = {1, 2, 3};
  // The input state is set by hand here. SelectStreamCallbacks has to come after it, as it chooses
  // the read and write functions for the mode.
  gEngineStream.memoryMode = 1;
  gEngineStream.memoryWriting = 0;
  gEngineStream.memoryBase = gEngineStream.memoryPointer = bytes;
  gEngineStream.memoryEnd = bytes + 3;
  gEngineStream.memoryInputPosition = 0;
  SelectStreamCallbacks();
  EXPECT_EQ(gEngineStream.ReadCar(), 1);
  // Steps back by one byte, so the Take below sees all three again and stops at the end although
  // it asks for ten.
  UnGetCar(1);
  EXPECT_EQ(Take(10), std::string("\1\2\3"));
  EXPECT_EQ(gEngineStream.ReadCar(), -1);
  // The failed reads must not move the position beyond the three bytes.
  EXPECT_EQ(gEngineStream.memoryInputPosition, 3);
  SeekStream(1);
  EXPECT_EQ(gEngineStream.ReadCar(), 2);
  SeekStream(1000);
  EXPECT_EQ(gEngineStream.ReadCar(), -1);
  // The fixed buffer takes no byte past its end either.
  gEngineStream.memoryPointer = bytes + 2;
  // Cleared first, so that the error seen below comes from the second write. The first one fills
  // the last free byte.
  gEngineStream.writeError = 0;
  EXPECT_TRUE(gEngineStream.WriteCar(9));
  EXPECT_FALSE(gEngineStream.WriteCar(9));
  EXPECT_EQ(gEngineStream.writeError, 1);
  EXPECT_EQ(bytes[2], 9);
  EndMemoryStream();
  EXPECT_EQ(gEngineStream.memoryMode, 0);
  // The buffer is a local array, so the global stream must not keep pointers to it after the test.
  gEngineStream.memoryBase = gEngineStream.memoryPointer = gEngineStream.memoryEnd = nullptr;
}

TEST(EngineStream, FileRoundTripAndPushBack) {
  ScratchFolder scratch;
  ASSERT_TRUE(OpenEngineFile("plain.bin", "wb"));
  EXPECT_EQ(gEngineStream.writing, 1);
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  Put(std::string("\0\x7f\xff", 3));
  EXPECT_EQ(CloseEngineFile(), 0);
  EXPECT_EQ(CloseEngineFile(), 0);  // nothing open
  ASSERT_TRUE(OpenEngineFile("plain.bin", "rb"));
  EXPECT_EQ(gEngineStream.writing, 0);
  EXPECT_EQ(gEngineStream.ReadCar(), 0);
  // The pushed byte differs from the 0 just read, and the stream must return the pushed one before
  // going on with 7F.
  UnGetCar(0x42);
  EXPECT_EQ(Take(5), std::string("\x42\x7f\xff", 3));
  EXPECT_EQ(gEngineStream.ReadCar(), -1);
  SeekStream(1);
  EXPECT_EQ(gEngineStream.ReadCar(), 0x7f);
  CloseEngineFile();
  // Mode "r+" counts as writing, though it opens an existing file.
  ASSERT_TRUE(OpenEngineFile("plain.bin", "r+"));
  EXPECT_EQ(gEngineStream.writing, 1);
  CloseEngineFile();
}

TEST(EngineStream, WritingARefusedByteSetsTheWriteError) {
  ScratchFolder scratch;
  scratch.Write("read-only", "x");
  ASSERT_TRUE(OpenEngineFile("read-only", "rb"));
  EXPECT_FALSE(gEngineStream.WriteCar('y'));
  // Flushes whatever the C library may still hold, so that the error flag is checked after the
  // write is settled.
  std::fflush(gEngineStream.file);
  EXPECT_EQ(gEngineStream.writeError, 1);
  CloseEngineFile();
  ASSERT_TRUE(OpenEngineFile("read-only", "rb"));
  // Opening a file clears the error left by the one before.
  EXPECT_EQ(gEngineStream.writeError, 0);
  CloseEngineFile();
}

TEST(EngineStream, FileThatCannotBeCreatedIsReported) {
  ScratchFolder scratch;
  ReportSink sink;
  EXPECT_FALSE(OpenEngineFile("missing/out.bin", "wb"));
  EXPECT_FALSE(OpenEngineFile("missing/in.bin", "rb"));
  // Only the failed opening for writing is reported. The one for reading just returns false.
  EXPECT_EQ(ReportSink::reports(), std::vector<std::string>{"Can't open the file 'missing/out.bin' for writing."});
  // With no file open, reading gives the end of input and writing is refused.
  EXPECT_EQ(gEngineStream.ReadCar(), -1);
  EXPECT_FALSE(gEngineStream.WriteCar(1));
}

TEST(EngineStream, CompressionStartsOnceAndStopsOnce) {
  ScratchFolder scratch;
  CountingCoder coder;
  ASSERT_TRUE(OpenEngineFile("c.bin", "wb"));
  // The call returns the setting that held before it. Asking for the state already in force must
  // not reach the coder again.
  EXPECT_EQ(SetStreamCompression(1), 0);
  EXPECT_EQ(SetStreamCompression(1), 1);
  EXPECT_EQ(CountingCoder::starts, 1);
  Put("A");
  EXPECT_EQ(SetStreamCompression(0), 1);
  EXPECT_EQ(SetStreamCompression(0), 0);
  EXPECT_EQ(CountingCoder::stops, 1);
  Put("B");
  CloseEngineFile();
  EXPECT_EQ(CountingCoder::stops, 1);
  // A was written inside the section, so 41 is stored as C1. B came after it and is stored plain.
  EXPECT_EQ(scratch.Read("c.bin"), "\xc1" "B");

  ASSERT_TRUE(OpenEngineFile("c.bin", "rb"));
  SetStreamCompression(1);
  EXPECT_EQ(CountingCoder::readStarts, 1);
  EXPECT_EQ(gEngineStream.ReadCar(), 'A');
  SetStreamCompression(0);
  EXPECT_EQ(gEngineStream.ReadCar(), 'B');
  CloseEngineFile();
  EXPECT_EQ(CountingCoder::readStops, 1);
}

TEST(EngineStream, ClosingEndsTheOpenSectionButKeepsTheSetting) {
  ScratchFolder scratch;
  CountingCoder coder;
  ASSERT_TRUE(OpenEngineFile("c.bin", "wb"));
  SetStreamCompression(1);
  CloseEngineFile();
  EXPECT_EQ(CountingCoder::stops, 1);
  // Closing ends the section but leaves the setting at 1. The next opening sets it to 0 and must
  // not stop the coder a second time.
  EXPECT_EQ(gEngineStream.compression, 1);
  ASSERT_TRUE(OpenEngineFile("c.bin", "rb"));
  EXPECT_EQ(gEngineStream.compression, 0);
  EXPECT_EQ(CountingCoder::stops + CountingCoder::readStops, 1);
  CloseEngineFile();
}

TEST(EngineStream, OpeningOverAnOpenStreamEndsItsSectionOnTheOldFile) {
  ScratchFolder scratch;
  ReportSink sink;
  CountingCoder coder;
  ASSERT_TRUE(OpenEngineFile("old.bin", "wb"));
  // Kept only to compare the pointer. By the time of the check the stream belongs to the new file.
  FILE* old = gEngineStream.file;
  SetStreamCompression(1);
  ASSERT_TRUE(OpenEngineFile("new.bin", "wb"));
  EXPECT_EQ(CountingCoder::stoppedOn, std::vector<FILE*>{old});
  EXPECT_EQ(ReportSink::reports(), std::vector<std::string>{"BIG_BAD_ERROR ..\\sources\\NerFiles 4"});
  CloseEngineFile();
}

TEST(EngineStream, MemoryModeIgnoresCompressionAndPushBackWhileCompressingIsRefused) {
  ScratchFolder scratch;
  ReportSink sink;
  CountingCoder coder;
  Handle h = NewHandleGuarded(0);
  BeginMemoryStream(h);
  // Memory streams refuse the switch: the setting stays 0 and the coder is never started.
  EXPECT_EQ(SetStreamCompression(1), 0);
  EXPECT_EQ(gEngineStream.compression, 0);
  EXPECT_EQ(CountingCoder::starts, 0);
  EndMemoryStream();
  DisposeHandleGuarded(h);

  scratch.Write("in.bin", "\xc1\xc2");
  ASSERT_TRUE(OpenEngineFile("in.bin", "rb"));
  SetStreamCompression(1);
  EXPECT_EQ(gEngineStream.ReadCar(), 'A');
  UnGetCar('A');
  EXPECT_EQ(ReportSink::reports(), std::vector<std::string>{"UnGetCar"});
  // The refused push-back is reported and changes nothing, so reading goes on with the second
  // byte.
  EXPECT_EQ(gEngineStream.ReadCar(), 'B');
  CloseEngineFile();
}

TEST(EngineStream, WithoutACoderCompressedSectionsAreEmpty) {
  ScratchFolder scratch;
  StreamCompressionHooks saved = gStreamCompression;
  // Every hook here refuses its work. The stream must turn the refused byte into a write error.
  gStreamCompression = StreamCompressionHooks{
      [](EngineStream* s) { return s->endOfInput = 1, 1; }, [](EngineStream*) { return -1; },
      [](EngineStream*) {}, [] {}, [](uint8_t, EngineStream*) { return false; }, [](EngineStream*) {}};
  ASSERT_TRUE(OpenEngineFile("x.bin", "wb"));
  SetStreamCompression(1);
  EXPECT_FALSE(gEngineStream.WriteCar('x'));
  EXPECT_EQ(gEngineStream.writeError, 1);
  CloseEngineFile();
  gStreamCompression = saved;
}

}  // namespace engine_stream_modes
