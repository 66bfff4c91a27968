// Damaged resource files: every offset and count of the header and the map
// is checked before use, so a bad file gives the documented error and an
// alert, never a crash or a wild allocation.
#include <random>

#include "tests/toolbox_core/resource_test_support.h"

namespace restest {
namespace resource_bad_maps_test {

constexpr ResType kText = FourCharCode("TEXT");

// The STR# data needs its explicit length of 10, since it starts with a zero byte: two bytes of
// count, then two strings of one length byte and three letters.
Bytes GoodFile() {
  return BuildResourceFile({{"TEXT", 1, "first", "alpha"},
                            {"TEXT", 2, nullptr, "beta"},
                            {"STR#", 5, "list", std::string("\0\2\3one\3two", 10)},
                            {"PICT", -3, "p", std::string(40, 'p')}});
}

uint32_t MapAt(const Bytes& file) { return Get32(file, 4); }

// The file's numbers are big-endian, so the high byte goes first whatever the machine's own order.
void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  Set16(b, at, v >> 16);
  // Set16 keeps only the low 16 bits, so v needs no mask: 0x7FFFFFF0 is stored as 7F FF FF F0.
  Set16(b, at + 2, v);
}

class ResourceBadMaps : public ResourceTest {};

TEST_F(ResourceBadMaps, DamagedHeadersAndMapsAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    int16_t result;
    // Null stands for the common map error text with the file's name, filled in where the alert is
    // compared.
    const char* alert;
  };
  // Offsets are taken from the map's start: 24 is the type list offset, 26 the name list offset,
  // 28 the type count less one. The type entries begin at 30 with 8 bytes each; GoodFile has three
  // types, so the first reference entry is at 30 + 8 * 3 = 54, with its name offset 2 bytes in.
  const Case cases[] = {
      {"file shorter than the header", [](Bytes& f) { f.resize(12); }, -1,
       "Error #1: RSRC file Header read error"},
      {"map offset past the end", [](Bytes& f) { Set32(f, 4, 0x7FFFFFF0); }, -4, nullptr},
      {"huge map length", [](Bytes& f) { Set32(f, 12, 0xFFFFFFFF); }, -4, nullptr},
      {"map shorter than its fixed part", [](Bytes& f) { Set32(f, 12, 20); }, -4, nullptr},
      {"truncated map", [](Bytes& f) { f.resize(f.size() - 7); }, -4, nullptr},
      {"data offset past the end", [](Bytes& f) { Set32(f, 0, 0x7FFFFFFF); }, -4, nullptr},
      {"type list offset outside the map", [](Bytes& f) { Set16(f, MapAt(f) + 24, 0xFFF0); }, -4,
       nullptr},
      {"more types than the map holds", [](Bytes& f) { Set16(f, MapAt(f) + 28, 0x7000); }, -4,
       nullptr},
      {"type count past the signed range", [](Bytes& f) { Set16(f, MapAt(f) + 28, 0xFFFE); }, -4,
       nullptr},
      {"reference list outside the map", [](Bytes& f) { Set16(f, MapAt(f) + 30 + 6, 0xFF00); }, -4,
       nullptr},
      {"more references than the map holds", [](Bytes& f) { Set16(f, MapAt(f) + 30 + 4, 0x7FFE); },
       -4, nullptr},
      {"name offset outside the map", [](Bytes& f) { Set16(f, MapAt(f) + 30 + 8 * 3 + 2, 0x7000); },
       -4, nullptr},
      {"name length past the map end",
       [](Bytes& f) { f[MapAt(f) + Get16(f, MapAt(f) + 26)] = 0xFF; }, -4, nullptr},
      {"data offset of a reference past the end",
       [](Bytes& f) { f[MapAt(f) + 30 + 8 * 3 + 5] = 0xFF; }, -4, nullptr},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so one kind of damage cannot hide another.
    Bytes file = GoodFile();
    c.damage(file);
    Write("Bad.rsr", file);
    Alerts().clear();
    EXPECT_EQ(OpenResFile("Bad.rsr"), c.result) << c.what;
    // An assertion, because the next line reads the first alert.
    ASSERT_EQ(Alerts().size(), 1u) << c.what;
    EXPECT_EQ(Alerts()[0], c.alert ? c.alert : "Resource map read error on file : Bad.rsr")
        << c.what;
    // A refused file must not stay in the list of open files.
    EXPECT_EQ(gOpenResourceFiles, nullptr) << c.what;
  }
}

TEST_F(ResourceBadMaps, ADataLengthPastTheFileLoadsNothing) {
  Bytes file = GoodFile();
  Set32(file, 256, 0x7FFFFFF0);  // length word of the first record
  Write("Len.rsr", file);
  // Opening succeeds because a record's own length is not checked until the resource is loaded.
  ASSERT_GT(OpenResFile("Len.rsr"), 0);
  EXPECT_EQ(GetResource(kText, 1), nullptr);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "Erreur lecture datas ressource #2");
  EXPECT_EQ(HandleText(GetResource(kText, 2)), "beta") << "the stream is reopened for the next";
}

// Random damage to the header and the map, then every lookup the file
// offers: a run under the sanitizers shows any read outside the buffers.
TEST_F(ResourceBadMaps, MutatedFilesNeverCrash) {
  const Bytes good = GoodFile();
  const uint32_t map = MapAt(good);
  // The fixed seed gives the same sequence of damage on each run, so a failure can be repeated.
  std::mt19937 random(20261213);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes file = good;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int n = 0; n < changes; ++n) {
      // About a third of the changes hit the first 20 bytes, the rest any byte from the map's
      // start to the end of the file; resource data is left alone.
      size_t at = random() % 3 == 0 ? random() % 20 : map + random() % (file.size() - map);
      // One change in five or so forces 0xFF, to make oversized counts and offsets more frequent
      // than chance would.
      file[at] = static_cast<uint8_t>(random() % 5 == 0 ? 0xFF : random());
    }
    if (random() % 8 == 0) file.resize(random() % file.size());
    Write("Mut.rsr", file);
    int16_t ref = OpenResFile("Mut.rsr");
    if (ref <= 0) continue;
    ++opened;
    OpenResourceFile* f = FindOpenResourceFile(ref);
    for (int16_t t = 0; t < f->typeCount; ++t) {
      for (int16_t i = 1; i <= f->types[t].count; ++i) {
        // The lookup takes the index by address, so it gets a copy and the loop counter stays its
        // own.
        int16_t index = i;
        ResourceEntry* entry = GetIndResourceInFile(f, f->types[t].type, &index);
        if (entry) GetResource(entry->type, entry->id);
      }
    }
    char text[256];
    GetIndString(text, 5, 2);
    // Now and then a resource is added too, so that changing a damaged but accepted map is also
    // exercised.
    if (round % 100 == 0) AddResource(NewHandleWith("new"), kText, 99, "added");
    CloseResFile(ref);
  }
  // Without this check the test would pass even if each round were refused and no lookup ever ran.
  EXPECT_GT(opened, 0) << "some damage leaves a readable file";
}

}  // namespace resource_bad_maps_test
}  // namespace restest
