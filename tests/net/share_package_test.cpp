// The sharing package of a score: its header, chunks and end mark, the
// staff entries with their note pairs and bar marks, the picture fitted
// into the thumbnail, and the quality mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "net/share_package.h"
#include "net/share_results.h"
#include "tests/engine_model/model_fixture.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/graphics/offscreen.h"

namespace share_package_test {

// Builds small scores with ModelFixture, lets BuildSharePackage write them into memory and parses
// the bytes back for comparison. Build captures the bytes, ReadPackage splits them into chunks and
// staff entries, and Pairs unpacks the notes of one entry. Read failures gather in a flag that
// ends up in Package::whole, so the tests check that before relying on the parts. Building also
// adds a record to the program's shared result list, which the fixture clears after each test. The
// last two tests call the text and chunk helpers directly, without a score.
constexpr int32_t kQuarter = TICKS_PER_WHOLE / 4;

struct Chunk {
  std::string tag;
  std::vector<uint8_t> bytes;
};

// A bounded reader of the package, written from its format.
class PackageReader {
 public:
  explicit PackageReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Each read asks here before it moves at_, so at_ cannot pass the end of the bytes.
  bool Left(size_t n) const { return at_ + n <= bytes_.size(); }
  uint32_t Long() {
    // The comma expression clears ok_ and then returns 0, so a caller may read on and look at the
    // flag once at the end.
    if (!Left(4)) return ok_ = false, 0;
    uint32_t v = 0;
    // The high byte comes first: 00 00 01 00 reads as 256.
    for (int i = 0; i < 4; ++i) v = v << 8 | bytes_[at_++];
    return v;
  }
  uint16_t Short() {
    if (!Left(2)) return ok_ = false, 0;
    const uint16_t v = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return v;
  }
  std::string Tag() {
    const uint32_t v = Long();
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  }
  // Reads a tag, a four-byte length and that many bytes. If the length exceeds what is left, the
  // chunk comes back with its tag but no bytes, and the position stays just behind the length.
  Chunk Next() {
    Chunk c{Tag(), {}};
    const uint32_t length = Long();
    if (!Left(length)) return ok_ = false, c;
    c.bytes.assign(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + length));
    at_ += length;
    return c;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }
  // Once false it stays false, so one test after many reads covers them all.
  bool ok_ = true;

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Unlike the reader's method this has no range check: the vector must hold four bytes from the
// given position.
uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
uint16_t Short(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
// Moves the position past the count and the characters, so repeated calls walk through consecutive
// strings: "Reve.pdf" moves it by 4 + 8 = 12.
std::string String(const std::vector<uint8_t>& b, size_t* at) {
  const uint32_t n = Long(b, *at);
  std::string s(b.begin() + static_cast<long>(*at + 4), b.begin() + static_cast<long>(*at + 4 + n));
  *at += 4 + n;
  return s;
}

// A package read whole: the chunks in order after the header, and the
// staff entries of 'Stav', each as its chunks.
struct Package {
  uint32_t signature = 0, version = 0, endMark = 0;
  uint16_t sourceKind = 0;
  std::vector<Chunk> chunks;
  std::vector<std::vector<Chunk>> staves;
  uint16_t staffCount = 0;
  // True only if no read failed, the end mark was the last thing in the package, and the staff
  // entries filled 'Stav' exactly.
  bool whole = false;

  // Gives the first chunk with the tag, or null. The pointer leads into this package's vector, so
  // it is valid only while the package lives and its chunks stay unchanged.
  const Chunk* Find(const std::string& tag) const {
    for (const Chunk& c : chunks)
      if (c.tag == tag) return &c;
    return nullptr;
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const Chunk& c : chunks) tags.push_back(c.tag);
    return tags;
  }
};

Package ReadPackage(const std::vector<uint8_t>& bytes) {
  Package p;
  PackageReader r(bytes);
  p.signature = r.Long();
  p.version = r.Long();
  p.sourceKind = r.Short();
  // Eight bytes are the smallest chunk, a tag and a zero length. The four-byte end mark alone
  // therefore cannot be taken for one.
  while (r.ok_ && r.Left(8)) {
    Chunk c = r.Next();
    if (!r.ok_) break;
    p.chunks.push_back(c);
    // 'Qual' is the last chunk. What follows is the end mark, which has no length and has to be
    // read as a plain long.
    if (c.tag == "Qual") break;
  }
  p.endMark = r.Long();
  p.whole = r.ok_ && r.AtEnd();
  if (const Chunk* stav = p.Find("Stav")) {
    // The contents of 'Stav' start with a two-byte staff count. The entries behind it have the
    // same tag and length layout, so a second reader can take them.
    std::vector<uint8_t> rest(stav->bytes.begin() + 2, stav->bytes.end());
    p.staffCount = Short(stav->bytes, 0);
    PackageReader entries(rest);
    std::vector<Chunk> entry;
    while (entries.ok_ && entries.Left(8)) {
      entry.push_back(entries.Next());
      // 'Send' closes an entry and is kept as its last chunk.
      if (entry.back().tag == "Send") {
        p.staves.push_back(entry);
        entry.clear();
      }
    }
    // Chunks after the last 'Send', or bytes too few to form a chunk, mean that the staff list was
    // cut or miscounted.
    if (!entry.empty() || !entries.AtEnd()) p.whole = false;
  }
  return p;
}

// The 'Symb' pairs of a staff entry.
std::vector<std::pair<int, int>> Pairs(const std::vector<Chunk>& entry) {
  std::vector<std::pair<int, int>> pairs;
  for (const Chunk& c : entry) {
    if (c.tag != "Symb") continue;
    // The chunk starts with the number of pairs, followed by two bytes for each: 3 pairs make 4 +
    // 6 = 10 bytes.
    const uint32_t n = Long(c.bytes, 0);
    EXPECT_EQ(c.bytes.size(), 4 + 2 * n);
    // The size check above only records a failure and goes on, so the loop needs its own bound to
    // stay inside the vector.
    for (uint32_t i = 0; i < n && 4 + 2 * i + 1 < c.bytes.size(); ++i)
      pairs.emplace_back(c.bytes[4 + 2 * i], c.bytes[4 + 2 * i + 1]);
  }
  return pairs;
}

// The picture the package asks for: a white 24-bit picture of the size in
// the argument, with the penalty 3.
struct PictureRequest {
  int16_t width, height;
  int16_t penalty;
};
// Matches SharePictureProc: the argument given to Build arrives here as the request, and the
// penalty goes back through the pointer. The picture is handed to the caller and not disposed
// here.
GWorldPtr WhitePicture(void* argument, int16_t* penalty) {
  const auto* request = static_cast<const PictureRequest*>(argument);
  *penalty = request->penalty;
  GWorldPtr world = NewGWorldAtScaleOne(request->width, request->height, 24);
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  // Rows lie rowBytes apart, which may be more than three bytes times the width, so each row is
  // filled on its own.
  for (int y = 0; y < request->height; ++y) std::memset(pixels + y * rowBytes, 255, request->width * 3u);
  return world;
}

class SharePackage : public ::testing::Test {
 protected:
  void TearDown() override { ClearShareResults(); }
  std::vector<uint8_t> Build(MusicDocument* document, SharePictureProc picture = nullptr, void* argument = nullptr,
                             bool* result = nullptr) {
    // The engine stream is a global that BeginMemoryStream redirects. Restoring the saved copy
    // keeps one build from changing the stream for whatever runs later.
    const EngineStream saved = gEngineStream;
    Handle h = NewHandle(0);
    BeginMemoryStream(h);
    const bool built = BuildSharePackage(document, "Reve.pdf", kShareSourceConverted, picture, argument);
    if (result) *result = built;
    const Size size = EndMemoryStream();
    gEngineStream = saved;
    // The bytes are copied out before the handle is disposed, and the end is taken from the size
    // EndMemoryStream returned.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    DisposeHandle(h);
    return bytes;
  }
  static PorteeObjet Note(int pitch, int32_t duration, bool chordNext = false) {
    PorteeObjet o = ModelFixture::Note(pitch, duration);
    // The flag joins a note to the one after it, so in a chord every note but the last carries it.
    if (chordNext) o.flags |= kChordNext;
    return o;
  }
  static void Add(Portee staff, std::initializer_list<PorteeObjet> objects) {
    // Inserting at the current count appends, and the count is read afresh each time because it
    // grows. A failed assertion leaves only this helper, not the calling test, which goes on with
    // fewer objects.
    for (const PorteeObjet& o : objects) ASSERT_TRUE(InsertObjetRecord(staff, (*staff)->objectCount, &o));
  }
};

TEST_F(SharePackage, HeaderChunksAndEndMarkInOrder) {
  ModelFixture f;
  // The literals are split because a hex escape swallows every hex digit after it: joined, "\x01"
  // and "fmt" would start with the single character 0x1F.
  std::snprintf(f.document.titles[0].text, kDocumentTitleSize, "\x01" "fmt\x02" "Apres un reve");
  std::snprintf(f.document.titles[1].text, kDocumentTitleSize, "Faure");
  std::snprintf(f.document.titles[2].text, kDocumentTitleSize, "\x01" "no end");
  f.Bars({{4, 4}});
  Add(f.Staff(), {Note(60, kQuarter)});
  const Package p = ReadPackage(Build(&f.document));
  EXPECT_TRUE(p.whole);
  EXPECT_EQ(p.signature, FourCharCode("musl"));
  EXPECT_EQ(p.version, 256u);
  EXPECT_EQ(p.sourceKind, 1000);
  EXPECT_EQ(p.endMark, FourCharCode("musl"));
  // No picture procedure was passed, and the list has no 'Pict' chunk.
  EXPECT_EQ(p.Tags(), (std::vector<std::string>{"Fnam", "IAbc", "Finf", "Fobj", "Dure", "Stav", "Qual"}));
  size_t at = 0;
  EXPECT_EQ(String(p.Find("Fnam")->bytes, &at), "Reve.pdf");
  EXPECT_EQ(p.Find("IAbc")->bytes, (std::vector<uint8_t>{0xFF, 0xFF}));
  at = 0;
  const std::vector<uint8_t>& names = p.Find("Finf")->bytes;
  EXPECT_EQ(String(names, &at), "Apres un reve");
  EXPECT_EQ(String(names, &at), "Faure");
  // The third title opens a prefix that is not closed, so nothing of its text remains.
  EXPECT_EQ(String(names, &at), "");
  // Reaching the end exactly proves that the chunk holds these three strings and nothing more.
  EXPECT_EQ(at, names.size());
  ASSERT_EQ(p.staves.size(), 1u);
  std::vector<std::string> entryTags;
  for (const Chunk& c : p.staves[0]) entryTags.push_back(c.tag);
  EXPECT_EQ(entryTags, (std::vector<std::string>{"Sind", "Stan", "Sins", "Symb", "Slan", "Send"}));
  EXPECT_TRUE(p.staves[0].back().bytes.empty());
}

TEST_F(SharePackage, NoDocumentWritesNothingAndSucceeds) {
  bool built = false;
  // Not even the signature is written, yet the call reports success.
  EXPECT_TRUE(Build(nullptr, nullptr, nullptr, &built).empty());
  EXPECT_TRUE(built);
}

TEST_F(SharePackage, StaffEntriesAndTheirPairs) {
  struct Case {
    const char* what;
    void (*fill)(ModelFixture&);
    // One list for each staff entry expected. A pair is the pitch plus 2 and the duration at 64 to
    // a quarter, capped at 255: pitch 60 for a quarter gives 62, 64, and three whole notes would
    // be 768 but give 255. The object of pitch -1 gives 1, and the pair 0, 0 marks a change of
    // bar, written once even when bars are skipped.
    std::vector<std::vector<std::pair<int, int>>> staves;
  };
  const Case cases[] = {
      {"no staff with objects, and staves of kinds 2, 4 and 8",
       [](ModelFixture& f) {
         f.Staff();
         for (int32_t kind : {kPorteeGrid, kPorteeTempo, kPorteePercussion}) Add(f.Staff(kind), {Note(60, kQuarter)});
       },
       {}},
      {"objects only in bar 0", [](ModelFixture& f) { Add(f.Staff(), {Note(60, kQuarter), Note(62, kQuarter)}); },
       {{{62, 64}, {64, 64}}}},
      {"objects in bars 0 and 3 give one bar mark",
       [](ModelFixture& f) { Add(f.Staff(), {Note(60, 3 * TICKS_PER_WHOLE), Note(-1, kQuarter)}); },
       {{{62, 255}, {0, 0}, {1, 64}}}},
      {"a chord of three quarters",
       [](ModelFixture& f) {
         // A chord gives a single pair with its highest pitch, wherever that note stands: 72 + 2 =
         // 74.
         Add(f.Staff(), {Note(67, kQuarter, true), Note(72, kQuarter, true), Note(64, kQuarter)});
       },
       {{{74, 64}}}},
      {"a chord whose shortest member counts",
       [](ModelFixture& f) { Add(f.Staff(), {Note(60, kQuarter / 2, true), Note(64, kQuarter)}); }, {{{66, 32}}}},
      {"a tied pair sums its durations",
       [](ModelFixture& f) {
         Portee staff = f.Staff();
         Add(staff, {Note(60, kQuarter), Note(60, kQuarter), Note(62, kQuarter / 2)});
         // The tie names its notes by index, so both have to be on the staff already. The result
         // is one pair of 64 + 64 = 128 for the two notes.
         ASSERT_TRUE(TieObjets(staff, 0, staff, 1));
       },
       {{{62, 128}, {64, 32}}}},
      {"a tie chain of three", [](ModelFixture& f) {
         Portee staff = f.Staff();
         Add(staff, {Note(60, kQuarter), Note(60, kQuarter), Note(60, kQuarter / 2)});
         ASSERT_TRUE(TieObjets(staff, 0, staff, 1));
         // The second tie extends the first: 64 + 64 + 32 = 160 in one pair.
         ASSERT_TRUE(TieObjets(staff, 1, staff, 2));
       },
       {{{62, 160}}}},
      {"a link of the tie slot that does not sound ties nothing",
       [](ModelFixture& f) {
         Portee staff = f.Staff();
         Add(staff, {Note(60, kQuarter), Note(60, kQuarter)});
         // Here LinkObjets fills the tie slot without TieObjets, and the two quarters stay two
         // pairs of 64 instead of one of 128.
         ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
       },
       {{{62, 64}, {62, 64}}}},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    // Four bars are needed because one case places an object after three whole notes, in bar 3.
    f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    c.fill(f);
    const std::vector<uint8_t> bytes = Build(&f.document);
    const Package p = ReadPackage(bytes);
    EXPECT_TRUE(p.whole) << c.what;
    EXPECT_EQ(p.staffCount, c.staves.size()) << c.what;
    // Has to stop the test on a mismatch, since the last loop indexes the entries read by the
    // expected count.
    ASSERT_EQ(p.staves.size(), c.staves.size()) << c.what;
    if (c.staves.empty()) {
      EXPECT_EQ(p.Find("Stav")->bytes.size(), 2u) << c.what;
    }
    for (size_t s = 0; s < c.staves.size(); ++s) EXPECT_EQ(Pairs(p.staves[s]), c.staves[s]) << c.what;
  }
}

TEST_F(SharePackage, TheStaffEntryNamesItsStaffAndInstrument) {
  ModelFixture f;
  f.Bars({{4, 4}});
  // This staff stays empty and gets no entry, but it still counts in the numbering: the entry of
  // the second staff carries index 1.
  f.Staff();
  Portee staff = f.Staff();
  SetPorteeName(staff, "\x01" "b\x02" "Violin");
  Add(staff, {Note(60, kQuarter)});
  const Package p = ReadPackage(Build(&f.document));
  ASSERT_EQ(p.staves.size(), 1u);
  EXPECT_EQ(p.staves[0][0].bytes, (std::vector<uint8_t>{0, 1}));
  size_t at = 0;
  EXPECT_EQ(String(p.staves[0][1].bytes, &at), "Violin");
}

TEST_F(SharePackage, APictureIsFittedIntoTheThumbnailAndItsPenaltyLowersTheQuality) {
  struct Case {
    PictureRequest request;
    // The longer side becomes 220 and the other keeps the proportion: 440 by 220 is halved to 220
    // by 110, while 110 by 440 becomes 55 by 220.
    int rows, columns;
  };
  const Case cases[] = {
      {{440, 220, 3}, 110, 220},
      {{220, 220, 0}, 220, 220},
      {{110, 440, 1}, 220, 55},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    for (int i = 0; i < 20; ++i) Add(f.Staff(), {Note(60, kQuarter)});
    PictureRequest request = c.request;
    const Package p = ReadPackage(Build(&f.document, WhitePicture, &request));
    ASSERT_TRUE(p.whole);
    const Chunk* pict = p.Find("Pict");
    ASSERT_NE(pict, nullptr);
    ASSERT_GE(pict->bytes.size(), 4u);
    // The picture data stores its sizes low byte first, unlike the lengths and counts of the
    // package around it.
    EXPECT_EQ(pict->bytes[0] | pict->bytes[1] << 8, c.rows) << c.request.width << "x" << c.request.height;
    EXPECT_EQ(pict->bytes[2] | pict->bytes[3] << 8, c.columns) << c.request.width << "x" << c.request.height;
    EXPECT_EQ(Short(p.Find("Qual")->bytes, 0), ComputeShareQuality(&f.document, 1000, c.request.penalty));
    // Each penalty point costs 5, so a penalty of 3 lowers the quality by 15. The difference only
    // holds while the result is not cut off at 0.
    EXPECT_EQ(ComputeShareQuality(&f.document, 1000, 0) - ComputeShareQuality(&f.document, 1000, c.request.penalty),
              5 * c.request.penalty);
  }
}

TEST_F(SharePackage, QualityCountsKindStavesBarsAndClampsTo0To1000) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  const int bars = (*f.score)->barsInUse;
  // What one staff and its bars contribute. The bar count is read from the score, so the
  // expectation follows what the fixture made.
  const int base = 2 * (10 + bars);
  struct Case {
    int32_t kind;
    int16_t penalty;
    int expected;
  };
  // The kind adds 200, 150, 100 or nothing. A penalty of 500 takes off 2500 and stops at 0, while
  // -400 adds 2000 and stops at 1000.
  const Case cases[] = {
      {1, 0, 200 + base}, {26, 0, 150 + base}, {5, 0, 100 + base}, {1000, 0, base},
      {7, 0, base},       {1, 2, 190 + base},  {1000, 500, 0},     {1, -400, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeShareQuality(&f.document, c.kind, c.penalty), c.expected) << c.kind << " " << c.penalty;
  (*staff)->lyricLines2 = 1;
  // A second lyric count adds 10, and the first one set below adds 5 more, hence 15.
  EXPECT_EQ(ComputeShareQuality(&f.document, 1000, 0), base + 10);
  (*staff)->lyricLines = 1;
  EXPECT_EQ(ComputeShareQuality(&f.document, 1000, 0), base + 15);
  // Without a document only the 200 for kind 1 is left.
  EXPECT_EQ(ComputeShareQuality(nullptr, 1, 0), 200);
}

TEST_F(SharePackage, ThePublishedScoreIsListedFirst) {
  ModelFixture f;
  std::snprintf(f.document.titles[0].text, kDocumentTitleSize, "Apres un reve");
  f.Bars({{4, 4}});
  Add(f.Staff(), {Note(60, kQuarter)});
  // The returned bytes are not needed: the test looks at the record that building leaves in the
  // result list.
  Build(&f.document);
  ASSERT_EQ(ShareResultCount(), 1);
  const ShareResult* r = ShareResultAt(0);
  EXPECT_EQ(r->id, -1);
  EXPECT_EQ(r->title, "Apres un reve");
  EXPECT_EQ(r->fileName, "Reve.pdf");
  EXPECT_EQ(r->sourceKind, 1000);
  EXPECT_EQ(r->recordMark, kShareRecordMark);
}

TEST(ShareTexts, PrefixesAreDroppedFromEngineTexts) {
  struct Case {
    const char* given;
    const char* written;
  };
  // A prefix counts only at the very start, so marks later in a text are kept. An opening mark
  // without its closing one leaves nothing.
  for (const Case& c : {Case{"Plain", "Plain"}, Case{"\x01" "abc\x02" "Title", "Title"}, Case{"\x01" "abc", ""},
                        Case{"", ""}, Case{"a\x01" "b\x02", "a\x01" "b\x02"}}) {
    EXPECT_EQ(ShareText(c.given), c.written) << c.given;
  }
}

TEST(PackWriting, ChunksCountTheBytesAfterTheirLength) {
  Handle h = NewHandle(0);
  // The returned position is what PackEndChunk needs to fill in the length. The inner chunk is
  // ended first, so that the outer length covers it whole.
  const Size outer = PackBeginChunk(h, FourCharCode("Outr"));
  PackPutShort(h, 0x1234);
  const Size inner = PackBeginChunk(h, FourCharCode("Innr"));
  PackPutString(h, "abc");
  std::string text = "xy";
  PackPutText(h, &text);
  // A null text is written like an empty one, as a zero length without characters.
  PackPutText(h, nullptr);
  PackEndChunk(h, inner);
  PackPutLong(h, -2);
  PackEndChunk(h, outer);
  const std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
  DisposeHandle(h);
  // The inner length is (4 + 3) + (4 + 2) + 4 = 17. The outer one is 2 for the short, 8 for the
  // inner tag and length, 17 for its contents and 4 for the long, 31 in all.
  const std::vector<uint8_t> expected = {'O', 'u', 't', 'r', 0, 0, 0, 31, 0x12, 0x34, 'I', 'n', 'n', 'r', 0, 0, 0, 17,
                                         0,   0,   0,   3,   'a', 'b', 'c', 0,  0,    0,    2,   'x', 'y', 0,   0,   0,
                                         0,   0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(bytes, expected);
}

}  // namespace share_package_test
