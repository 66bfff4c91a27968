// The compressed MusicXML container, with archives made by `zip`: the
// member its container names, the fallback member, and damaged, oversized
// and hostile archives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/import/musicxml/musicxml_import.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace mxl_container_test {

// Copied before a test changes the limit, so that it can be put back afterwards.
const int64_t kDefaultMemberLimit = gMXLMemberLimit;

// The alert hook receives nothing but the text, so the alerts are collected in a global, which has
// to be cleared before each use.
std::vector<std::string> gAlerts;
void RecordAlert(const char* text) { gAlerts.push_back(text); }

std::string Container(const std::string& path) {
  return "<?xml version='1.0'?><container><rootfiles><rootfile full-path='" + path +
         "' media-type='application/vnd.recordare.musicxml+xml'/></rootfiles></container>";
}

struct Archive : ::testing::Test {
  std::string dir;
  TestInterface ui;
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a string literal.
    char pattern[] = "/tmp/korvalin-mxl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    gAlerts.clear();
    ui.ops.ShowAlert = RecordAlert;
  }
  void TearDown() override {
    // The refusal test also restores the limit after each row, but a failed ASSERT leaves its loop
    // early; this line covers that case.
    gMXLMemberLimit = kDefaultMemberLimit;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before zip
    // runs.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Zips the named files of the folder into archive (stored when asked).
  std::string Zip(const std::string& archive, const std::string& members, bool stored = false) {
    // Running zip inside the folder keeps the member names relative, as the container file spells
    // them. With -0 the bytes are stored uncompressed.
    const std::string command =
        "cd '" + dir + "' && zip -q -X " + (stored ? "-0 " : "") + archive + " " + members + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir + "/" + archive;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Bytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }
};

TEST_F(Archive, YieldsTheMemberItsContainerNames) {
  Write("META-INF/container.xml", Container("score/music.xml"));
  Write("score/music.xml", "<score-partwise/>");
  Write("other.xml", "<other/>");
  // other.xml comes first in the archive, so taking the first member instead of the named one
  // would fail here.
  Handle h = OpenMXLContainer(Zip("a.mxl", "other.xml META-INF/container.xml score/music.xml").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(h), "<score-partwise/>");
  DisposeHandle(h);
  EXPECT_TRUE(gAlerts.empty());
}

TEST_F(Archive, WithoutContainerYieldsTheMemberNamedAfterTheArchive) {
  Write("Piece.xml", "<piece/>");
  Handle h = OpenMXLContainer(Zip("Piece.mxl", "Piece.xml").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(h), "<piece/>");
  DisposeHandle(h);
  // The fallback name comes from the archive's own name: Other.mxl looks for Other.xml, and the
  // Piece.xml inside does not count.
  EXPECT_EQ(OpenMXLContainer(Zip("Other.mxl", "Piece.xml").c_str()), nullptr);
}

TEST_F(Archive, AContainerThatDoesNotParseLeavesTheFallback) {
  Write("META-INF/container.xml", "<container><rootfiles>");
  Write("Piece.xml", "<piece/>");
  // A broken container is treated like an absent one, so Piece.mxl still yields Piece.xml.
  Handle h = OpenMXLContainer(Zip("Piece.mxl", "META-INF/container.xml Piece.xml").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(h), "<piece/>");
  DisposeHandle(h);
}

TEST_F(Archive, RefusesWhatItCannotReadWhole) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the fixture as an argument.
    std::string (*make)(Archive* t);
    const char* message;  // part of the one alert, or null for none
  };
  const Case cases[] = {
      {"a container naming a missing member",
       [](Archive* t) {
         t->Write("META-INF/container.xml", Container("missing.xml"));
         return t->Zip("m.mxl", "META-INF/container.xml");
       },
       "file missing.xml not found in the zipfile"},
      {"no container and no member named like the archive",
       [](Archive* t) {
         t->Write("other.xml", "<score-partwise/>");
         return t->Zip("Lone.mxl", "other.xml");
       },
       "file Lone.xml not found in the zipfile"},
      {"a member name over 255 bytes",
       [](Archive* t) {
         // 300 letters and the extension make 304 bytes. The long name stands just in the
         // container, so no such file has to exist on disk.
         t->Write("META-INF/container.xml", Container(std::string(300, 'n') + ".xml"));
         return t->Zip("n.mxl", "META-INF/container.xml");
       },
       "longer than 255"},
      {"a member unpacking past the limit",
       [](Archive* t) {
         gMXLMemberLimit = 100000;
         // 1 << 20 is 1048576 bytes, over ten times the limit of 100000 set above, while the
         // spaces pack into a small archive.
         t->Write("bomb.xml", std::string(1 << 20, ' '));
         return t->Zip("bomb.mxl", "bomb.xml");
       },
       "larger than the memory allows"},
      {"a member whose bytes do not match its checksum",
       [](Archive* t) {
         t->Write("crc.xml", "<score-partwise>checked bytes</score-partwise>");
         // The member is stored, not deflated, so its text can be found in the archive. Changing
         // one letter keeps all lengths and offsets, and just the recorded checksum stops
         // matching.
         const std::string path = t->Zip("crc.mxl", "crc.xml", true);
         std::string bytes = t->Read(path);
         const size_t at = bytes.find("checked bytes");
         EXPECT_NE(at, std::string::npos);
         bytes[at] = 'X';
         std::ofstream(path, std::ios::binary) << bytes;
         return path;
       },
       "checksum"},
      {"no zip archive",
       [](Archive* t) {
         t->Write("plain.mxl", "<score-partwise/>");
         return t->dir + "/plain.mxl";
       },
       "not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gAlerts.clear();
    const std::string path = c.make(this);
    EXPECT_EQ(OpenMXLContainer(path.c_str()), nullptr);
    if (c.message) {
      // A refusal gives exactly one alert. This must be an ASSERT, as the next line reads the
      // first entry.
      ASSERT_EQ(gAlerts.size(), 1u);
      EXPECT_NE(gAlerts[0].find(c.message), std::string::npos) << gAlerts[0];
    } else {
      EXPECT_TRUE(gAlerts.empty());
    }
    gMXLMemberLimit = kDefaultMemberLimit;
  }
}

TEST_F(Archive, AnArmedBudgetBoundsTheMember) {
  Write("big.xml", std::string(200000, ' '));
  const std::string path = Zip("big.mxl", "big.xml");
  // The budget is set relative to the total already counted, leaving 50000 bytes for a member of
  // 200000. Opening the same archive again once disarmed shows that nothing but the budget stopped
  // it.
  ArmAllocationBudget(AllocationBudget.total + 50000, nullptr, nullptr);
  EXPECT_EQ(OpenMXLContainer(path.c_str()), nullptr);
  DisarmAllocationBudget();
  Handle h = OpenMXLContainer(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 200000);
  DisposeHandle(h);
}

}  // namespace mxl_container_test
