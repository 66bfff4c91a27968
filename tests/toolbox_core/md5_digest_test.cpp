// MD5 digests against RFC 1321 and md5sum, and the two ready forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox/core/text_md5.h"

namespace md5_digest_test {

// Checks the MD5 functions against known digests, with messages given whole and in pieces, and
// then two derived forms of the digest. A context is prepared by hand: the initial state is copied
// in and both count words are zeroed before the first Md5Update. Md5Final writes the 16 digest
// bytes and clears the context, so a context serves one message per preparation. Hex gives the
// lowercase text in which the expected digests are written.
std::string Hex(const uint8_t* bytes, int n) {
  std::string s;
  // Two hex digits and the terminating null.
  char two[3];
  for (int i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

std::string DigestHex(const std::string& message) {
  Md5Context context;
  memcpy(context.state, kMd5InitialState, sizeof context.state);
  context.count[0] = context.count[1] = 0;
  Md5Update(&context, message.data(), uint32_t(message.size()));
  uint8_t digest[16];
  Md5Final(digest, &context);
  return Hex(digest, 16);
}

TEST(Md5Digest, MatchesTheRfcTestSuite) {
  struct Case {
    std::string message, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(DigestHex(c.message), c.digest) << c.message;
}

TEST(Md5Digest, FinalClearsTheContext) {
  Md5Context context;
  memcpy(context.state, kMd5InitialState, sizeof context.state);
  context.count[0] = context.count[1] = 0;
  Md5Update(&context, "abc", 3);
  uint8_t digest[16];
  Md5Final(digest, &context);
  // The whole object is compared, so anything of the message left in it would show, not only the
  // state and counts.
  const Md5Context zero = {};
  EXPECT_EQ(memcmp(&context, &zero, sizeof context), 0);
}

TEST(Md5Digest, ByteByByteEqualsOneCall) {
  Md5Context context;
  memcpy(context.state, kMd5InitialState, sizeof context.state);
  context.count[0] = context.count[1] = 0;
  // One byte per call makes the context carry an unfinished block from call to call.
  for (char c : std::string("abc")) Md5Update(&context, &c, 1);
  uint8_t digest[16];
  Md5Final(digest, &context);
  EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// Fixture files cover 55 bytes (padding fits one block), 56 (needs two), a
// whole block, and lengths across many blocks; md5sums.txt is md5sum's output.
TEST(Md5Digest, FixtureFilesMatchMd5sum) {
  const std::string folder = std::string(KORVALIN_FIXTURES) + "/text/";
  std::ifstream sums(folder + "md5sums.txt");
  ASSERT_TRUE(sums);
  std::string digest, name;
  int files = 0;
  // Each line holds a digest, blanks and a name, so two extractions read one line. A file name
  // must therefore contain no blanks.
  while (sums >> digest >> name) {
    std::ifstream in(folder + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(DigestHex(bytes), digest) << name;
    // And fed in uneven pieces.
    Md5Context context;
    memcpy(context.state, kMd5InitialState, sizeof context.state);
    context.count[0] = context.count[1] = 0;
    // Pieces grow as 1, 3, 7, 15, 31 and so on, which makes them start at uneven places in the
    // 64-byte blocks. The last is cut to what is left: 55 bytes are fed as 1, 3, 7, 15 and 29.
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 2 + 1)
      Md5Update(&context, bytes.data() + at, uint32_t(std::min(piece, bytes.size() - at)));
    uint8_t d[16];
    Md5Final(d, &context);
    EXPECT_EQ(Hex(d, 16), digest) << name << " in pieces";
    ++files;
  }
  // With an empty list the loop would check nothing and still pass.
  EXPECT_GE(files, 5);
}

TEST(Md5Fold32, XorsTheFourBigEndianGroups) {
  uint32_t fold = 0;
  Md5Fold32("abc", 3, &fold);
  // The digest of "abc" in four groups: 0x90015098 ^ 0x3CD24FB0 ^ 0xD6963F7D ^ 0x28E17F72.
  EXPECT_EQ(fold, 0x52A45F27u);
  // fold still holds the previous result, so this also shows that it is replaced and not folded
  // into.
  Md5Fold32("", 0, &fold);
  EXPECT_EQ(fold, 0xd41d8cd9u ^ 0x8f00b204u ^ 0xe9800998u ^ 0xecf8427eu);
}

TEST(Md5WordSwapped, ReversesEachGroup) {
  uint8_t d[16];
  Md5WordSwapped("abc", 3, d);
  // The groups keep their places and only the bytes inside turn round: 90 01 50 98 becomes 98 50
  // 01 90.
  EXPECT_EQ(Hex(d, 16), "98500190b04fd23c7d3f96d6727fe128");
}

}  // namespace md5_digest_test
