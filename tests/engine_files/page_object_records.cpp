// A score's page objects in native files: hand-written bytes of each file
// version read into the fields they carry, objects written and read back
// equal, the long count, and damaged sections refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/page_object_records.h"
#include "engine/model/page_objects.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace page_object_records {

using namespace staff_records;
using old_layouts::Bytes;

// Checks the reader and writer of a score's page objects against bytes built by hand. StoredObject
// lays out one object as a given version stores it, Section puts a count of one before it, and
// Read runs the reader on those bytes into the fixture's score. Written goes the other way, so the
// round trip can compare bytes as well as fields. Read leaves the memory stream open, so a test
// can still ask how many bytes were not consumed, while Written closes it. The last test feeds
// broken counts, lengths and cut sections and expects an empty table after each.
class PageObjectRecords : public StaffRecordTest {
 protected:
  static std::string Written(Partition score) {
    memory_stream::BeginWriting();
    EXPECT_TRUE(WritePageObjects(score));
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }
  bool Read(const std::string& bytes, uint16_t version = kCurrentFileVersion) {
    gReadFileVersion = version;
    ClearStreamReadEnd();
    memory_stream::BeginReading(bytes);
    const bool ok = ReadPageObjects(score_);
    gReadFileVersion = kCurrentFileVersion;
    return ok;
  }
  int AddText(const char* text, int16_t page) {
    const int i = NewPageObject(&document_, kPageObjectText);
    PageObject& o = PageObjects(score_)[i];
    SetHandleSize(o.data, static_cast<Size>(std::strlen(text) + 1));
    std::memcpy(*o.data, text, std::strlen(text) + 1);
    o.page = page;
    return i;
  }
};

// One stored object in the form of a file version: text data, rule 5 on
// page 3, position (left 10, top 20, right 30, bottom 40).
std::string StoredObject(uint16_t v, const std::string& data, int kind = 0, int imageType = 0, int flag8 = 1) {
  // Bytes writes big-endian, and u32(-8) gives FF FF FF F8. The fields before the data length take
  // 1 + 4 + 4 + 2 + 6 + 1 = 18 bytes, a number the damaged sections rely on. The font is written
  // out here rather than with Bytes::font because its style is two separate bytes: 0x80 is read
  // into fontFlags and 1 into the style.
  Bytes b;
  b.u8(kind).u32(7).u32(-8).u16(9).str("first").str("");
  b.u32(static_cast<int64_t>(data.size())).raw(data);
  b.u8(5).u16(3).u16(10).u16(20).u16(30).u16(40);
  b.u8(3).u8(1);
  b.u16(3).str("Arial").u8(0x80).u8(1).u16(12).u16(0).u16(0).u16(0);
  b.u8(255).u8(imageType).u16(2).u16(4).u16(6).u8(flag8);
  if (v >= 2336) b.u16(11);
  if (v >= 2368) b.u32(-3);
  b.u16(0).u8(2);
  if (v >= 2403) b.str("styled");
  return b.zeros(12).out;
}

// The flag8 argument is left at its default of 1, so a reader that clears the flag can be told
// from one that keeps it.
std::string Section(uint16_t v, const std::string& data, int kind = 0, int imageType = 0) {
  return Bytes().u16(1).out + StoredObject(v, data, kind, imageType);
}

TEST_F(PageObjectRecords, EachVersionReadsTheFieldsItCarries) {
  struct Case {
    uint16_t version;
    int16_t styleValue;
    int32_t variantFilter;
    const char* styledText;
  };
  // Versions 2336, 2368 and 2403 are the first that carry one more field each. Before that, the
  // field must read as 0 or as an empty text, and the bytes after it must not shift.
  constexpr Case kCases[] = {
      {1920, 0, 0, ""}, {2336, 11, 0, ""}, {2368, 11, -3, ""}, {2403, 11, -3, "styled"}, {0x9700, 11, -3, "styled"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read(Section(c.version, std::string("Titre", 6)), c.version));
    // Nothing may be left over: a field read at the wrong version could still give plausible
    // values but would leave the stream at the wrong place.
    EXPECT_EQ(memory_stream::Left(), 0u);
    ASSERT_EQ(PageObjectCount(score_), 1);
    const PageObject& o = PageObjects(score_)[0];
    EXPECT_EQ(o.kind, kPageObjectText);
    EXPECT_EQ(o.storedA, 7);
    EXPECT_EQ(o.storedB, -8);
    EXPECT_STREQ(o.strings[0], "first");
    EXPECT_EQ(o.pageRule, 5);
    EXPECT_EQ(o.page, 3);
    EXPECT_EQ(o.position.left, 10);
    EXPECT_EQ(o.position.top, 20);
    EXPECT_EQ(o.position.right, 30);
    EXPECT_EQ(o.position.bottom, 40);
    EXPECT_EQ(o.anchoring, 3);
    EXPECT_EQ(o.credit, 1);
    EXPECT_EQ(o.font.font, kArial);
    EXPECT_EQ(o.font.style, 1);
    EXPECT_EQ(o.fontFlags, 0x80);
    EXPECT_EQ(o.justification, 255);
    EXPECT_EQ(o.lineWidth, 4);
    EXPECT_EQ(o.styleValue, c.styleValue);
    EXPECT_EQ(o.variantFilter, c.variantFilter);
    EXPECT_EQ(o.value16, -1);
    EXPECT_EQ(o.flags[0], 0);
    EXPECT_EQ(o.flags[1], 1);
    EXPECT_STREQ(o.styledText, c.styledText);
    EXPECT_STREQ(*o.data, "Titre");
  }
}

TEST_F(PageObjectRecords, FilesBeforeTheirVersionHaveNoneAndReadingDeletesTheOldOnes) {
  AddText("old", 0);
  // Version 1900 has no section at all, so reading succeeds on an empty stream, and the object
  // added before must still go.
  ASSERT_TRUE(Read("", 1900));
  EXPECT_EQ(PageObjectCount(score_), 0);
  EXPECT_EQ((*score_)->pageObjects, nullptr);
  AddText("old", 0);
  ASSERT_TRUE(Read(Bytes().u16(0).out));
  EXPECT_EQ(PageObjectCount(score_), 0);
}

TEST_F(PageObjectRecords, OldTextsBecomeUtf8AndOldPicturesLoseTheirFlag) {
  // The length 5 counts the closing zero. 8E is é in Mac Roman and becomes the two bytes C3 A9 in
  // UTF-8, so the data grow by one byte.
  ASSERT_TRUE(Read(Section(2335, std::string("Caf\x8E", 5)), 2335));
  ASSERT_EQ(PageObjectCount(score_), 1);
  EXPECT_STREQ(*PageObjects(score_)[0].data, "Caf\xC3\xA9");
  EXPECT_EQ(PageObjects(score_)[0].fontFlags, 0x80);

  // A picture without direct images is kept as stored; its flag is cleared.
  const std::string picture("\x01\x02\x8E", 3);
  // Versions 2403 and 2404 stand on either side of the change: the same stored flag of 1 reads as
  // 0 from the first and as 1 from the second.
  ASSERT_TRUE(Read(Section(2403, picture, kPageObjectPicture, 1), 2403));
  const PageObject& p = PageObjects(score_)[0];
  EXPECT_EQ(std::string(*p.data, static_cast<size_t>(GetHandleSize(p.data))), picture);
  EXPECT_EQ(p.imageType, 1);
  EXPECT_EQ(p.flag8, 0);
  ASSERT_TRUE(Read(Section(2404, picture, kPageObjectPicture, 1), 2404));
  EXPECT_EQ(PageObjects(score_)[0].flag8, 1);
}

// A version 2 picture holding a 24-bit direct image one pixel wide and
// one high: the form older files stored.
std::string OldDirectPicture() {
  // The lengths are given explicitly because the strings hold zero bytes, at which a plain literal
  // would end.
  std::string p("\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x11\x02\xFF\x0C\x00", 16);
  p += std::string(24, '\0');
  p += std::string("\x00\x9A\0\0\0\0\x80\x03\0\0\0\0\0\x01\0\x01", 16);  // row bytes 3, 1 x 1
  p += std::string("\0\0\0\x01\0\0\0\0\0\x48\0\0\0\x48\0\0\0\0\0\x18\0\x03\0\x08", 24);
  p += std::string(12, '\0');
  p += std::string("\0\0\0\0\0\x01\0\x01\0\0\0\0\0\x01\0\x01\0\0", 18);  // rects, mode
  p += std::string("\x10\x20\x30\x00\x00\xFF", 6);  // one unpacked row, pad, OpEndPic
  return p;
}

TEST_F(PageObjectRecords, OldDirectImagesGainAnAlphaPlane) {
  const std::string picture = OldDirectPicture();
  ASSERT_TRUE(Read(Section(2403, picture, kPageObjectPicture, 1), 2403));
  const PageObject& p = PageObjects(score_)[0];
  const std::string read(*p.data, static_cast<size_t>(GetHandleSize(p.data)));
  EXPECT_NE(read, picture);
  ASSERT_GE(read.size(), 48u);
  // The row bytes follow 16 + 24 bytes and then 6 more, so they stand at 46 and 47. The stored 80
  // 03 becomes 80 04: three bytes for the one pixel turn into four, and the high bit stays set.
  EXPECT_EQ(static_cast<uint8_t>(read[46]), 0x80);  // row bytes 4 x width
  EXPECT_EQ(static_cast<uint8_t>(read[47]), 0x04);
  // The current form, and another image type, are kept as stored.
  ASSERT_TRUE(Read(Section(2404, picture, kPageObjectPicture, 1), 2404));
  EXPECT_EQ(std::string(*PageObjects(score_)[0].data, picture.size()), picture);
  ASSERT_TRUE(Read(Section(2403, picture, kPageObjectPicture, 3), 2403));
  EXPECT_EQ(std::string(*PageObjects(score_)[0].data, picture.size()), picture);
}

TEST_F(PageObjectRecords, WrittenObjectsReadBackEqual) {
  AddText("Sonate \xC3\xA9", 0);
  const int picture = NewPageObject(&document_, kPageObjectPicture);
  PageObject& p = PageObjects(score_)[picture];
  SetHandleSize(p.data, 4);
  std::memcpy(*p.data, "\x89PNG", 4);
  p.pageRule = 7;
  p.page = 2;
  // Rect lists top, left, bottom, right, while the file stores left, top, right, bottom. Four
  // different values reveal a swapped pair.
  p.position = Rect{-5, 6, 700, 800};
  p.anchoring = 2;
  p.variantFilter = 12345;
  p.styleValue = -2;
  p.flags[1] = 1;
  p.value16 = 41;
  // 300 characters are more than the 255 that a single length byte can count, so the round trip
  // also covers long strings.
  std::strcpy(p.strings[1], std::string(300, 'x').c_str());
  std::strcpy(p.styledText, "s");
  const std::string bytes = Written(score_);
  EXPECT_EQ(bytes.substr(0, 2), Bytes().u16(2).out);
  MusicDocument other{};
  Partition copy = NewPartition(&other);
  ASSERT_NE(copy, nullptr);
  // The fixture's Read always fills score_, so the steps are repeated here for a second document.
  // That document starts empty, so nothing in it can come from the objects that were written.
  gReadFileVersion = kCurrentFileVersion;
  memory_stream::BeginReading(bytes);
  ASSERT_TRUE(ReadPageObjects(copy));
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(PageObjectCount(copy), 2);
  const PageObject& q = PageObjects(copy)[1];
  EXPECT_EQ(std::string(*q.data, 4), "\x89PNG");
  EXPECT_EQ(q.pageRule, 7);
  EXPECT_EQ(q.page, 2);
  EXPECT_EQ(q.position.top, -5);
  EXPECT_EQ(q.position.right, 800);
  EXPECT_EQ(q.anchoring, 2);
  EXPECT_EQ(q.variantFilter, 12345);
  EXPECT_EQ(q.styleValue, -2);
  EXPECT_EQ(q.flags[1], 1);
  EXPECT_EQ(q.value16, 41);
  EXPECT_EQ(std::strlen(q.strings[1]), 300u);
  EXPECT_STREQ(*PageObjects(copy)[0].data, "Sonate \xC3\xA9");
  memory_stream::End();
  // Writing the copy again also compares the fields that have no check of their own above.
  EXPECT_EQ(Written(copy), bytes);
  FreeMusicDocument(&other);
}

TEST_F(PageObjectRecords, CountsFrom32767AreWrittenAsTheMarkAndA32BitCount) {
  constexpr int kCount = 40000;
  // Built in one block: appending one by one would copy the table each time.
  (*score_)->pageObjects = NewHandleClear(static_cast<Size>(kCount) * static_cast<Size>(sizeof(PageObject)));
  ASSERT_NE((*score_)->pageObjects, nullptr);
  for (int i = 0; i < kCount; ++i) PageObjects(score_)[i].page = static_cast<int16_t>(i % 100);
  const std::string bytes = Written(score_);
  // 40000 is 0x9C40, so the section begins 7F FF 00 00 9C 40.
  EXPECT_EQ(bytes.substr(0, 6), Bytes().u16(0x7FFF).u32(kCount).out);
  DisposeHandleAndClear(&(*score_)->pageObjects);
  ASSERT_TRUE(Read(bytes));
  ASSERT_EQ(PageObjectCount(score_), kCount);
  EXPECT_EQ(PageObjects(score_)[kCount - 1].page, (kCount - 1) % 100);

  // 32767 itself takes the long form; one fewer does not.
  for (int count : {32767, 32766}) {
    // The number of objects follows from the size of the table's handle, so shrinking the handle
    // is enough to set the count.
    SetHandleSize((*score_)->pageObjects, static_cast<Size>(count) * static_cast<Size>(sizeof(PageObject)));
    const std::string head = Written(score_).substr(0, 2);
    EXPECT_EQ(head, Bytes().u16(count == 32767 ? 0x7FFF : 32766).out) << count;
  }
}

TEST_F(PageObjectRecords, DamagedSectionsAreRefusedWholeWithAMessage) {
  const std::string two = Bytes().u16(2).out + StoredObject(kCurrentFileVersion, "ab") +
                          StoredObject(kCurrentFileVersion, "cd");
  struct Case {
    const char* what;
    std::string bytes;
  };
  // substr(2) drops the 16-bit count of the good section to put another in its place. substr(0,
  // 18) keeps an object up to its data length, which is then replaced by 2^20 or -1 with only 80
  // bytes behind it.
  const Case kCases[] = {
      {"a huge long count", Bytes().u16(0x7FFF).u32(0x7FFFFFFF).out + two.substr(2)},
      {"a long count past the objects", Bytes().u16(0x7FFF).u32(3).out + two.substr(2)},
      {"a data length past the end", Bytes().u16(1).out + StoredObject(kCurrentFileVersion, "ab").substr(0, 18) +
                                         Bytes().u32(1 << 20).out + std::string(80, 'z')},
      {"a negative data length", Bytes().u16(1).out + StoredObject(kCurrentFileVersion, "ab").substr(0, 18) +
                                     Bytes().u32(-1).out + std::string(80, 'z')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // An object is put in before each read, so a count of 0 afterwards shows that the old table is
    // gone as well as that no part of the new one stayed.
    AddText("kept?", 0);
    Alerts().clear();
    EXPECT_FALSE(Read(c.bytes));
    EXPECT_EQ(PageObjectCount(score_), 0);
    EXPECT_FALSE(Alerts().empty());
  }
  // Cut at every byte: never a half-read table.
  for (size_t n = 0; n < two.size(); ++n) {
    AddText("kept?", 0);
    EXPECT_FALSE(Read(two.substr(0, n))) << n;
    EXPECT_EQ(PageObjectCount(score_), 0) << n;
  }
  // The uncut section must still read, which shows that the refusals came from the cuts and that a
  // failed read does not spoil the next one.
  ASSERT_TRUE(Read(two));
  EXPECT_EQ(PageObjectCount(score_), 2);
}

}  // namespace page_object_records
