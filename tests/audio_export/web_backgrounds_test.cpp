// Background pictures of the web score: frames by picture type, the
// repeat mode by name, pictures that are converted, and broken files (a
// message and no chunk, never a crash).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/export/web/backgrounds.h"
#include "audio/export/web/chunk_file.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/audio_export/shown_alerts.h"
#include "tests/support/test_interface.h"
#include "toolbox/graphics/images.h"

namespace web_backgrounds_test {

using memory_stream::BytesOf;

// Runs the background picture code over good, broken and randomly damaged files, some from the
// fixtures folder and some written by Scratch. Two tests call the bounds reader and the PNG
// converter directly. The others go through WithPicture, which points the lyrics entry of the
// options at a file, and Backgr, which writes that entry's container into memory. Failures are
// judged by the writer's result together with the alerts it shows.
std::string Fixture(const char* name) { return std::string(KORVALIN_FIXTURES) + "/" + name; }

// Reads in binary mode so that no byte is translated. A file that can't be opened gives an empty
// string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files written into a scratch folder, removed with the object.
class Scratch {
 public:
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array.
  Scratch() {
    char name[] = "/tmp/korvalin-backgr-XXXXXX";
    if (mkdtemp(name)) folder_ = name;
  }
  // The files go first because rmdir removes only an empty folder.
  ~Scratch() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(folder_.c_str());
  }
  // A copy would delete the same folder a second time, so copying is ruled out.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // The temporary stream closes at the end of its statement, so the bytes are in the file before
  // the path is returned. Writing a name again replaces the file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }

 private:
  std::string folder_;
  std::vector<std::string> files_;
};

TEST(WebBackgrounds, FrameOfEachPictureType) {
  Scratch scratch;
  struct Case {
    std::string path;
    bool found;
    std::vector<int32_t> frame;
  };
  const std::string svgStart = "<svg xmlns='http://www.w3.org/2000/svg' ";
  // An SVG's frame is its four viewBox numbers as they stand, while a PNG or JPEG gives 0, 0,
  // width, height. The second case mixes commas and blanks, cuts 400.9 to 400 and has its
  // extension in capitals. The cut PNG keeps 20 bytes, which end after the width and before the
  // height.
  const Case cases[] = {
      {Fixture("web/viewbox.svg"), true, {10, 20, 300, 400}},
      {scratch.Write("commas.SVG", svgStart + "viewBox=\"10,20 , 300,400.9\"/>"), true, {10, 20, 300, 400}},
      {scratch.Write("nobox.svg", svgStart + "width='10' height='10'/>"), false, {}},
      {scratch.Write("short.svg", svgStart + "viewBox=\"0 0 300\"/>"), false, {}},
      {Fixture("images/magick_rgba.png"), true, {0, 0, 7, 5}},
      {scratch.Write("cut.png", FileText(Fixture("images/magick_rgba.png")).substr(0, 20)), false, {}},
      {Fixture("web/backdrop.jpg"), true, {0, 0, 37, 23}},
      {scratch.Write("noise.jpg", std::string(300, '\x5A')), false, {}},
      {"/nonexistent/picture.png", false, {}},
  };
  for (const Case& c : cases) {
    int32_t frame[4] = {-1, -1, -1, -1};
    EXPECT_EQ(GetBackgroundBounds(c.path.c_str(), frame), c.found) << c.path;
    // The frame is compared only on success; after a failure its contents are left open.
    if (c.found) {
      EXPECT_EQ(std::vector<int32_t>(frame, frame + 4), c.frame) << c.path;
    }
  }
}

TEST(WebBackgrounds, RepeatModesByName) {
  const char* names[] = {"mosaic",    "scalable_mosaic",    "fitwidth", "scalable_fitwidth",
                         "fitheight", "scalable_fitheight", "fitboth",  "scalable_fitboth"};
  for (int32_t mode = 0; mode < 8; ++mode) EXPECT_STREQ(RepeatModeName(mode), names[mode]);
  // Numbers outside 0 to 7 fall back to the first name. The test of the Backgr contents depends on
  // this when it passes mode 9.
  for (int32_t mode : {-1, 8, 9, 1000}) EXPECT_STREQ(RepeatModeName(mode), "mosaic") << mode;
}

TEST(WebBackgrounds, JpegIsEmbeddedAsPngOfItsSize) {
  int32_t frame[4] = {};
  Handle png = ConvertBackgroundToPng(Fixture("web/backdrop.jpg").c_str(), frame);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(std::vector<int32_t>(frame, frame + 4), (std::vector<int32_t>{0, 0, 37, 23}));
  Rect size{};
  // The size is read from the PNG data itself, so it checks the converted picture independently of
  // the returned frame. The handle belongs to the caller.
  EXPECT_TRUE(GetPNGSize(png, &size));
  EXPECT_EQ(size.right, 37);
  EXPECT_EQ(size.bottom, 23);
  DisposeHandle(png);
}

// Packing is switched off so that the written bytes can be compared directly. The copy of the path
// is cut to the size of the fileName field and stays zero-terminated.
TlvWebOptions WithPicture(const std::string& path, uint8_t enabled, int32_t mode) {
  TlvWebOptions o;
  InitTlvWebOptions(&o);
  o.compressData = 0;
  TlvWebPicture& p = o.pictures[kTlvWebPictLyrics];
  p.enabled = enabled;
  std::snprintf(p.fileName, sizeof p.fileName, "%s", path.c_str());
  p.repeatMode = mode;
  return o;
}

std::string Backgr(TlvWebOptions* o, bool* ok) {
  return BytesOf([&] { *ok = WriteContainerChunk(nullptr, "Backgr", o, VectBackGroundTlvWeb, kTlvWebPictLyrics); });
}

TEST(WebBackgrounds, BackgrContentsInOrder) {
  bool ok = false;
  const std::string svg = FileText(Fixture("web/viewbox.svg"));
  TlvWebOptions o = WithPicture(Fixture("web/viewbox.svg"), 1, 9);
  const std::string bytes = Backgr(&o, &ok);
  EXPECT_TRUE(ok);
  // The frame leaf holds 10, 20, 300 (0x12C) and 400 (0x190). The length 15 of the TagStr is 2
  // bytes of name length, 7 of "dupMode" and 6 of "mosaic". The literal is split before "dupMode"
  // because the d would otherwise be read as a digit of the hex escape.
  const std::string expectedHead = std::string("Frame\0\0\0\0", 9) + std::string("\0\0\0\x10", 4) +
                                   std::string("\0\0\0\x0a\0\0\0\x14\0\0\x01\x2c\0\0\x01\x90", 16) +
                                   std::string("TagStr\0\0\0\0\0\0\x0f\0\x07" "dupModemosaic", 28);
  ASSERT_GT(bytes.size(), 13 + expectedHead.size());
  EXPECT_EQ(bytes.substr(13, expectedHead.size()), expectedHead);
  EXPECT_EQ(bytes.substr(13 + expectedHead.size(), 8), std::string("SvgFile\0", 8));
  // The SVG closes the container and is embedded byte for byte.
  EXPECT_EQ(bytes.substr(bytes.size() - svg.size()), svg);
}

TEST(WebBackgrounds, EntryOffOrUnnamedGivesAnEmptyBackgr) {
  for (const TlvWebOptions& given : {WithPicture(Fixture("web/viewbox.svg"), 0, 0), WithPicture("", 1, 0)}) {
    // Backgr takes the options through a non-const pointer, so each case is copied. An entry that
    // is off and one without a file name both succeed with a bare 13-byte header.
    TlvWebOptions o = given;
    bool ok = false;
    EXPECT_EQ(Backgr(&o, &ok), std::string("Backgr\0\0\x01\0\0\0\0", 13));
    EXPECT_TRUE(ok);
  }
}

TEST(WebBackgrounds, BrokenPicturesFailWithAMessage) {
  Scratch scratch;
  const std::string jpeg = FileText(Fixture("web/backdrop.jpg"));
  std::string huge = jpeg;
  // FF C0 marks the JPEG frame header. Two bytes of marker, two of length and one of precision
  // precede the height and width, hence the offset of 5; EA 60 is 60000.
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, "\xEA\x60\xEA\x60");  // 60000 x 60000
  const std::string paths[] = {
      scratch.Write("huge.jpg", huge),
      scratch.Write("cut.png", FileText(Fixture("images/magick_rgba.png")).substr(0, 20)),
      scratch.Write("nobox.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"),
      scratch.Write("text.tif", "not a picture at all"),
      "/nonexistent/picture.jpg",
  };
  for (const std::string& path : paths) {
    ShownAlerts alerts;
    TlvWebOptions o = WithPicture(path, 1, 0);
    // Starts as true, so the false expected below has to come from the writer.
    bool ok = true;
    Backgr(&o, &ok);
    EXPECT_FALSE(ok) << path;
    ASSERT_EQ(ShownAlerts::Texts().size(), 1u) << path;
    EXPECT_NE(ShownAlerts::Texts()[0].find(path), std::string::npos) << ShownAlerts::Texts()[0];
  }
}

// Mutated pictures of every kind, under the sanitizers in CI: a chunk or a
// message, never a crash.
TEST(WebBackgrounds, MutatedPicturesNeverCrash) {
  Scratch scratch;
  TestInterface ui;
  // Damaged pictures are expected to raise alerts here, so they are swallowed and not counted.
  ui.ops.ShowAlert = [](const char*) {};
  const std::pair<std::string, std::string> seeds[] = {
      {"m.png", FileText(Fixture("images/magick_rgba.png"))},
      {"m.jpg", FileText(Fixture("web/backdrop.jpg"))},
      {"m.svg", FileText(Fixture("web/viewbox.svg"))},
  };
  // The fixed seed gives the same sequence of edits on each run, so a failing round can be
  // repeated.
  std::mt19937 random(132);
  for (const auto& [name, seed] : seeds) {
    for (int round = 0; round < 150; ++round) {
      std::string bytes = seed;
      const int edits = 1 + static_cast<int>(random() % 8);
      // A cut at position 0 empties the bytes, and the modulo by their size would then divide by
      // zero, so the edits stop there.
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = static_cast<char>(random()); break;
          case 1: bytes.resize(at); break;
          default: bytes.insert(at, std::string(1 + random() % 16, static_cast<char>(random()))); break;
        }
      }
      // The repeat mode runs from -2 to 9 and so also covers numbers without a name. Neither
      // result is checked, since a damaged picture may still be readable.
      TlvWebOptions o = WithPicture(scratch.Write(name, bytes), 1, static_cast<int32_t>(random() % 12) - 2);
      bool ok = false;
      Backgr(&o, &ok);
    }
  }
  SUCCEED();
}

}  // namespace web_backgrounds_test
