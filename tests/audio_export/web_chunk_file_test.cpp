// The web score's chunk file: leaf layouts, container kinds and lengths,
// packing of the outermost packable container only, the file kinds, and
// the same bytes through a file as through memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/export/web/chunk_file.h"
#include "engine/files/packed_blocks.h"
#include "tests/audio_export/stream_file.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/audio_export/shown_alerts.h"
#include "tests/support/test_interface.h"

namespace web_chunk_file_test {

using memory_stream::BytesOf;

// Compares the bytes of the web chunk writers with expected strings put together by Tag, U32 and
// Header. A chunk starts with 13 bytes: a tag padded with zeros to eight, a kind byte (0 for a
// leaf, 1 for a plain container, 2 for a packed one) and a length. A container gets its contents
// from a callback, so the small callbacks further down are nested to build trees. The options
// passed through them carry packingDepth, which must be back at 0 after each outermost container.
std::string Tag(const char* tag) {
  std::string t(tag);
  t.resize(8, '\0');
  return t;
}

// Writes the highest byte first, so 1500 (0x5DC) becomes 00 00 05 DC.
std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// The length is taken from the caller and not worked out from a body, because the Event leaf
// states a length that differs from its real one.
std::string Header(const char* tag, uint8_t kind, uint32_t length) {
  return Tag(tag) + std::string(1, static_cast<char>(kind)) + U32(length);
}

TEST(WebChunkLeaves, EachLeafHasItsHeaderAndBody) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  // A named leaf puts a 2-byte length and the name, without a terminator, before its value:
  // "tempo" with a long makes 2 + 5 + 4 = 11. An empty string writes no chunk at all, whereas a
  // null handle still writes a header of length 0. "frame" and "dupMode" are split from the escape
  // before them because f and d are hex digits.
  const Case cases[] = {
      {"Long", BytesOf([] { WriteLongChunk(-2); }), Header("Long", 0, 4) + U32(0xFFFFFFFE)},
      {"Time", BytesOf([] { WritePairChunk("Time", 3, 1500); }), Header("Time", 0, 8) + U32(3) + U32(1500)},
      {"Frame", BytesOf([] { WriteFrameChunk(1, 2, 3, 4); }),
       Header("Frame", 0, 16) + U32(1) + U32(2) + U32(3) + U32(4)},
      // 5 body bytes, while the length field says 10.
      {"Event", BytesOf([] { WriteEventChunk(70000, 9); }), Header("Event", 0, 10) + U32(70000) + "\x09"},
      {"TagLong", BytesOf([] { WriteTagLong("tempo", 120); }),
       Header("TagLong", 0, 11) + std::string("\0\x05tempo", 7) + U32(120)},
      {"TagFloat", BytesOf([] { WriteTagFloat("zoom", 1.5f); }),
       Header("TagFloat", 0, 10) + std::string("\0\x04zoom", 6) + U32(0x3FC00000)},
      {"TagFrame", BytesOf([] { WriteTagFrame(1.0f, 0.0f, -2.0f, 0.5f); }),
       Header("TagFrame", 0, 23) + std::string("\0\x05" "frame", 7) + U32(0x3F800000) + U32(0) + U32(0xC0000000) +
           U32(0x3F000000)},
      {"TagStr", BytesOf([] { WriteTagStr("name", "Dichterliebe"); }),
       Header("TagStr", 0, 18) + std::string("\0\x04name", 6) + "Dichterliebe"},
      {"empty TagStr", BytesOf([] { WriteTagStr("name", ""); }), ""},
      {"null handle", BytesOf([] { WriteHandleChunk("SvgFile", nullptr); }), Header("SvgFile", 0, 0)},
      {"name", BytesOf([] { WriteChunkName("dupMode"); }), std::string("\0\x07" "dupMode", 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(WebChunkLeaves, EightCharacterTagsFillTheTagWithoutTerminator) {
  for (const char* tag : {"Graphics", "AreaTime", "NoteList", "Metronom", "AreaList", "FileList"}) {
    // The null handle leaves just the 13-byte header, so the kind byte directly follows the eighth
    // character.
    const std::string bytes = BytesOf([&] { WriteHandleChunk(tag, nullptr); });
    ASSERT_EQ(bytes.size(), 13u) << tag;
    EXPECT_EQ(bytes.substr(0, 8), tag);
  }
}

TEST(WebChunkLeaves, OverlongTagIsReportedAndCut) {
  ShownAlerts alerts;
  // The Long leaf takes the first 17 bytes, so the cut tag is found from offset 17. An overlong
  // tag is shortened to eight characters and still written.
  const std::string bytes = BytesOf([] { WriteLongChunk(0); WriteChunkType("Backgrounds"); });
  EXPECT_EQ(bytes.substr(17), "Backgrou");
  ASSERT_EQ(ShownAlerts::Texts().size(), 1u);
  EXPECT_EQ(ShownAlerts::Texts()[0], "WriteChunkType: tag Backgrounds too long (8 chars max)");
}

TEST(WebChunkLeaves, HandleAndFileLeavesHoldTheirBytes) {
  Handle h = NewHandle(5);
  std::memcpy(*h, "<svg>", 5);
  EXPECT_EQ(BytesOf([&] { WriteHandleChunk("SvgFile", h); }), Header("SvgFile", 0, 5) + "<svg>");
  DisposeHandle(h);
  // A file larger than one copy piece.
  std::string content(70000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zeros included, so text handling or an
  // early stop at a zero would show up.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  // The file position is at the end after writing and has to go back to the start before the chunk
  // writer reads. The test also closes the file itself.
  std::rewind(file);
  bool ok = false;
  const std::string bytes = BytesOf([&] { ok = WriteFileChunk("PngFile", file); });
  std::fclose(file);
  EXPECT_TRUE(ok);
  EXPECT_EQ(bytes, Header("PngFile", 0, 70000) + content);
}

TEST(WebChunkTags, CompareLooksAtEightBytes) {
  ShownAlerts alerts;
  EXPECT_TRUE(CompareChunkTag("Lyrics", "Lyrics"));
  // The tags differ at the sixth byte, an s against the zero that ends the shorter one.
  EXPECT_FALSE(CompareChunkTag("Lyrics", "Lyric"));
  // The ninth character is reported but does not count, so the tags still compare equal. The two
  // comparisons before it add no alert.
  EXPECT_TRUE(CompareChunkTag("AreaListX", "AreaList"));
  ASSERT_EQ(ShownAlerts::Texts().size(), 1u);
  EXPECT_EQ(ShownAlerts::Texts()[0], "Tag AreaListX too long (max 8 chars)");
}

TEST(WebChunkTags, PackableByTagAndFileKind) {
  struct Case {
    const char* tag;
    uint32_t kind;
    bool packable;
  };
  // The file kind matters for the tag "File" and the other tags pass 0. MP3, Ogg and MXL files are
  // stored unpacked; their formats are compressed already.
  const Case cases[] = {
      {"Picture", 0, true},          {"AreaTime", 0, true},         {"NoteList", 0, true},
      {"Event", 0, true},            {"Metronom", 0, true},         {"AreaList", 0, true},
      {"Lyrics", 0, true},           {"Area", 0, false},            {"Graphics", 0, false},
      {"Backgr", 0, false},          {"File", kFileKindMp3, false}, {"File", kFileKindMxl, false},
      {"File", kFileKindTlv, false}, {"File", kFileKindOgg, false}, {"File", kFileKindXml, true},
      {"File", kFileKindMid, true},  {"File", kFileKindPdf, true},  {"File", kFileKindWav, true},
      {"File", kFileKindBrt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPackableTag(c.tag, c.kind), c.packable) << c.tag << " " << c.kind;
}

TEST(WebFileKinds, ByExtensionWithTypeTextAndExportKind) {
  struct Case {
    const char* name;
    const char* type;
    int32_t exportKind;
  };
  // Capitals don't matter, and just the last extension of the file name counts: "x.mid.txt" is
  // unknown, and so is "dir.mid/file", where the dot belongs to the folder. Three different
  // extensions lead to the kind "tlv".
  const Case cases[] = {
      {"a.tlv", "tlv", 1},     {"a.MUS", "tlv", 1},      {"a.mu3", "tlv", 1},   {"song.mid", "mid", 5},
      {"x.Wav", "wav", 15},    {"x.brt", "brt", 18},     {"x.mp3", "mp3", 21},  {"x.ogg", "ogg", 24},
      {"x.xml", "xml", 26},    {"x.MXL", "mxl", 28},     {"x.pdf", "pdf", 1000}, {"x.mid.txt", "???", -1},
      {"no extension", "???", -1}, {"dir.mid/file", "???", -1},
  };
  for (const Case& c : cases) {
    const uint32_t kind = GetWebFileKind(c.name);
    EXPECT_STREQ(FileKindExtension(kind), c.type) << c.name;
    EXPECT_EQ(ExportKindForFileKind(kind), c.exportKind) << c.name;
  }
  EXPECT_EQ(GetWebFileKind("x.xml"), 0x46786D6Cu);  // 'Fxml'
}

// ---- Containers ----

TlvWebOptions Options(bool compress) {
  TlvWebOptions o;
  InitTlvWebOptions(&o);
  o.compressData = compress ? 1 : 0;
  return o;
}

bool Nothing(void*, TlvWebOptions*, int32_t) { return true; }
// Writes a leaf before it reports failure, so the container already has contents when it has to
// give up.
bool Failing(void*, TlvWebOptions*, int32_t) { return WriteLongChunk(1) && false; }

// The count is the last argument given to WriteContainerChunk, which hands it on to the callback.
// The numbers go round from 1 to 7 while the times rise by 250.
bool Syllables(void*, TlvWebOptions*, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!WritePairChunk("Time", i % 7 + 1, i * 250)) return false;
  return true;
}
// Places a 17-byte leaf before the inner container, an offset that the packing test below uses to
// find the Picture header.
bool PictureWithTimes(void* c, TlvWebOptions* o, int32_t) {
  return WriteLongChunk(5) && WriteContainerChunk(c, "Picture", o, Syllables, 40);
}
bool LyricsInGraphics(void* c, TlvWebOptions* o, int32_t) {
  return WriteContainerChunk(c, "Lyrics", o, PictureWithTimes, 0);
}

TEST(WebChunkContainers, EmptyContainerIsKindOneLengthZero) {
  TlvWebOptions o = Options(false);
  EXPECT_EQ(BytesOf([&] { WriteContainerChunk(nullptr, "Graphics", &o, Nothing, 0); }), Header("Graphics", 1, 0));
}

TEST(WebChunkContainers, LengthCoversTheChildren) {
  TlvWebOptions o = Options(true);  // "Area" is not packable
  const std::string bytes = BytesOf([&] { WriteContainerChunk(nullptr, "Area", &o, Syllables, 2); });
  // Two Time leaves of 13 + 8 bytes make 42; the container's own header is not counted. Area keeps
  // kind 1 although packing is on.
  EXPECT_EQ(bytes, Header("Area", 1, 42) + Header("Time", 0, 8) + U32(1) + U32(0) + Header("Time", 0, 8) + U32(2) +
                       U32(250));
}

TEST(WebChunkContainers, OnlyTheOutermostPackableContainerIsPacked) {
  TlvWebOptions packed = Options(true);
  TlvWebOptions plain = Options(false);
  // The same tree is written with and without packing, so the plain version shows what the packed
  // block must unpack to.
  const std::string a = BytesOf([&] { WriteContainerChunk(nullptr, "Graphics", &packed, LyricsInGraphics, 0); });
  const std::string b = BytesOf([&] { WriteContainerChunk(nullptr, "Graphics", &plain, LyricsInGraphics, 0); });
  EXPECT_EQ(packed.packingDepth, 0);
  // Graphics plain, Lyrics packed; its unpacked body is the plain Lyrics
  // body, Picture inside it plain (kind 1).
  ASSERT_GT(a.size(), 26u);
  EXPECT_EQ(a.substr(0, 9), Tag("Graphics") + "\x01");
  EXPECT_EQ(a.substr(13, 9), Tag("Lyrics") + "\x02");
  // The Graphics and Lyrics headers take 13 bytes each, so the body of Lyrics starts at 26.
  // Picture follows after the 17 bytes of the Long leaf.
  const std::string plainLyricsBody = b.substr(26);
  EXPECT_EQ(plainLyricsBody.substr(17, 9), Tag("Picture") + "\x01");
  const std::string block = a.substr(26);
  EXPECT_LT(block.size(), plainLyricsBody.size());
  Handle h = NewHandle(static_cast<Size>(block.size()));
  std::memcpy(*h, block.data(), block.size());
  // The result is a handle of its own: the packed one is disposed first, and both are the test's
  // to free.
  Handle unpacked = UnpackBlock(h);
  DisposeHandle(h);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(std::string(*unpacked, static_cast<size_t>(GetHandleSize(unpacked))), plainLyricsBody);
  DisposeHandle(unpacked);
  // The lengths of both containers cover what follows their headers.
  EXPECT_EQ(a.substr(9, 4), U32(static_cast<uint32_t>(a.size() - 13)));
  EXPECT_EQ(a.substr(22, 4), U32(static_cast<uint32_t>(a.size() - 26)));
}

TEST(WebChunkContainers, EmptyPackedContainerHoldsAnEmptyBlock) {
  TlvWebOptions o = Options(true);
  const std::string bytes = BytesOf([&] { WriteContainerChunk(nullptr, "AreaList", &o, Nothing, 0); });
  // An empty container that is packed still has a body, a block of two zero longs, so its length
  // is 8 and not 0.
  EXPECT_EQ(bytes, Header("AreaList", 2, 8) + U32(0) + U32(0));
}

TEST(WebChunkContainers, FailingContentFailsTheContainerAndRestoresTheDepth) {
  TlvWebOptions o = Options(true);
  bool ok = true;
  BytesOf([&] { ok = WriteContainerChunk(nullptr, "AreaTime", &o, Failing, 0); });
  EXPECT_FALSE(ok);
  // A depth left above 0 would make later containers written with these options count as nested,
  // and they would stay unpacked.
  EXPECT_EQ(o.packingDepth, 0);
  // Area is not packable, so this call takes the failure through a plain container as well.
  BytesOf([&] { ok = WriteContainerChunk(nullptr, "Area", &o, Failing, 0); });
  EXPECT_FALSE(ok);
}

TEST(WebChunkContainers, FileStreamGivesTheSameBytesAsMemory) {
  TlvWebOptions o = Options(true);
  const std::string memory = BytesOf([&] { WriteContainerChunk(nullptr, "Graphics", &o, LyricsInGraphics, 0); });
  // The stream isn't passed to the writer: once opened, it becomes the place where the chunks go.
  // The memory version is finished before that.
  StreamFile file;
  ASSERT_TRUE(file.opened());
  EXPECT_TRUE(WriteContainerChunk(nullptr, "Graphics", &o, LyricsInGraphics, 0));
  // Closing hands back what reached the file, lengths included, for a comparison byte by byte.
  const std::vector<uint8_t> written = file.Close();
  EXPECT_EQ(std::string(written.begin(), written.end()), memory);
  EXPECT_EQ(o.packingDepth, 0);
}

}  // namespace web_chunk_file_test
