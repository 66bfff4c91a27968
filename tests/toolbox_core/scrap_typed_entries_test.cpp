// The scrap's typed entries: each type holds the bytes last put under it,
// until the scrap is emptied.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/window_layer.h"

namespace scrap_typed_entries_test {

// One test puts entries under two types and checks that a second put under a type replaces the
// first, that a refused put changes nothing, and that ZeroScrap clears typed entries and text
// alike.
constexpr uint32_t kAnno = 0x416E6E6F;  // 'Anno'
constexpr uint32_t kPict = 0x50494354;  // 'PICT'

// A length of zero or less is returned as the number in angle brackets, so an error code or an
// empty entry cannot pass for stored bytes.
std::string Entry(uint32_t type) {
  Handle h = NewHandleGuarded(0);
  int32_t offset = -1;
  const int32_t length = GetScrap(h, type, &offset);
  EXPECT_EQ(offset, 0);
  std::string bytes = length > 0 ? std::string(*h, static_cast<size_t>(length)) : "<" + std::to_string(length) + ">";
  DisposeHandleGuarded(h);
  return bytes;
}

TEST(ScrapTypedEntries, EachTypeKeepsItsLastBytesUntilTheScrapIsEmptied) {
  ZeroScrap();
  EXPECT_EQ(Entry(kAnno), "<" + std::to_string(noTypeErr) + ">");
  ASSERT_EQ(PutScrap(5, kAnno, "first"), noErr);
  ASSERT_EQ(PutScrap(3, kPict, "\0\1\2"), noErr);
  ASSERT_EQ(PutScrap(6, kAnno, "second"), noErr);
  EXPECT_EQ(Entry(kAnno), "second");
  EXPECT_EQ(Entry(kPict), std::string("\0\1\2", 3));
  // Neither a handle nor an offset is needed to ask for the length.
  EXPECT_EQ(GetScrap(nullptr, kAnno, nullptr), 6) << "the length alone";
  EXPECT_NE(PutScrap(-1, kAnno, "x"), noErr);
  EXPECT_EQ(Entry(kAnno), "second");
  PutScrapText("text");
  ZeroScrap();
  EXPECT_EQ(Entry(kAnno), "<" + std::to_string(noTypeErr) + ">");
  EXPECT_STREQ(GetScrapText(), "");
}

}  // namespace scrap_typed_entries_test
