// The web score's data tree: which chunks the options open, in which order,
// a score that does not play, a document without score, views and staff
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/export/web/web_areas.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/model_playback_services.h"
#include "engine/model/staves.h"
#include "tests/audio_export/web_chunk_tree.h"
#include "tests/engine_files/memory_stream_support.h"
#include "toolbox/graphics/fonts.h"

// The tests open MusicXML text into a document, write the web tree or one piece of it to memory,
// parse the bytes back into chunks and compare labels in order and leaf values. One document and
// one options record are shared by the opening and the writing, so a test sets its options after
// SetUp and before the write. Root writes the tree anew at each call, which lets one test compare
// several settings on the same score. The call below runs during static initialization, before any
// test opens a score; the comma expression only gives the constant a value.
[[maybe_unused]] static const bool kTreeDispatchRows = (InstallScoreFileRows(), true);

namespace web_data_tree_test {

using memory_stream::BytesOf;
using namespace web_chunk_tree;

class WebDataTree : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModelPlaybackServices();
    InstallFontServices();
    // The font list outlives a test, so a filled one is reused by the fixtures that follow in the
    // process.
    if (FontCount() == 0) BuildFontList(nullptr);
    // Has to come before the assignments below, which override single defaults.
    InitTlvWebOptions(&options);
    // Nothing rendered, captured or embedded unless a test asks.
    options.compressData = 0;
    options.exportMp3 = 0;
    options.seeKeyboard = 0;
    options.metronome = 0;
    options.embedOriginal = 0;
    options.embedTLV = 0;
  }
  // The areas and lyric times are freed without naming a document: they are process-wide, and
  // leftovers would reach the next test.
  void TearDown() override {
    FreeMusicDocument(&document);
    FreeTabAreas();
    FreeLyricTimes();
  }
  // The root's children.
  std::vector<Chunk> Root() {
    // The writer's result is carried out of the lambda by reference, as BytesOf itself returns the
    // bytes.
    bool ok = false;
    const auto tree = Parse(BytesOf([&] { ok = WriteTlvWebDataTree(&document, &options); }));
    EXPECT_TRUE(ok);
    // ASSERT macros need a void function, so the mismatch is recorded by hand and an empty list
    // returned; tree[0] is read only once the size is known to be 1.
    if (tree.size() != 1 || tree[0].tag != "Tlvweb") {
      ADD_FAILURE() << "one root container";
      return {};
    }
    return tree[0].children;
  }
  void OpenSong() {
    // Each part is one full bar: 64 divisions at 16 to the quarter are four quarters. Only the
    // first part has a syllable, so the lyrics chunks come from that staff alone. A failed ASSERT
    // here leaves this helper, not the calling test.
    ASSERT_TRUE(OpenScore(&document, ScoreXML({{"Voice", Measure(1, std::string(kFirstAttributes) +
                                                                         Note("C", 64, 4,
                                                                              "<lyric number='1'><syllabic>single"
                                                                              "</syllabic><text>la</text></lyric>"))},
                                               {"Piano", Measure(1, std::string(kFirstAttributes) + Note("E", 64))}})));
  }
  MusicDocument document{};
  TlvWebOptions options{};
};

// One setting of the two display options, whether a Graphics container is expected for it, and
// that container's labels in order.
struct DisplayCase {
  uint8_t displayScore;
  uint8_t displayLyrics;
  bool graphics;
  std::vector<std::string> graphicsChildren;
};

// With both options off the container itself is missing, not merely empty. Both are assigned in
// every row because the options persist from row to row.
TEST_F(WebDataTree, DisplayOptionsChooseTheGraphicsChunks) {
  OpenSong();
  const DisplayCase cases[] = {
      {0, 0, false, {}},
      {0, 1, true, {"Lyrics"}},
      {1, 0, true, {"Score"}},
      {1, 1, true, {"Score", "Lyrics"}},
  };
  for (const DisplayCase& c : cases) {
    options.displayScore = c.displayScore;
    options.displayLyrics = c.displayLyrics;
    const auto root = Root();
    // Find returns a pointer into root, so root must stay a named local while graphics is used.
    const Chunk* graphics = Find(root, "Graphics");
    EXPECT_EQ(graphics != nullptr, c.graphics) << int(c.displayScore) << int(c.displayLyrics);
    if (graphics) {
      EXPECT_EQ(Labels(graphics->children), c.graphicsChildren) << int(c.displayScore);
    }
  }
}

TEST_F(WebDataTree, RootAndHeaderComeInTheirOrder) {
  OpenSong();
  std::snprintf(options.appVersion, sizeof options.appVersion, "1.2 Build 7");
  std::snprintf(options.commands, sizeof options.commands, "autoplay=1");
  const auto root = Root();
  // The comparison covers order as well as presence. No Audio chunk is listed, with mp3, keyboard
  // and metronome left off by SetUp.
  EXPECT_EQ(Labels(root), (std::vector<std::string>{"TagStr:version", "TagStr:copyright", "TagStr:url", "Header",
                                                    "Graphics", "Synchro"}));
  EXPECT_EQ(TagValue(root, "version"), "0.0.3");
  const Chunk* header = Find(root, "Header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(Labels(header->children),
            (std::vector<std::string>{"TagStr:appName", "TagStr:appVers", "TagStr:platform", "TagStr:name",
                                      "TagStr:commands", "TagStr:uniqueId", "TagLong:duration", "TagStr:date",
                                      "TagLong:soundBaseLevel", "TagLong:audioQuality"}));
  EXPECT_EQ(TagValue(header->children, "appName"), "Korvalin Pro");
  // The name is the one OpenScore writes into the document by default.
  EXPECT_EQ(TagValue(header->children, "name"), "score.xml");
  // One 4/4 bar at 60 to the quarter.
  EXPECT_EQ(TagLongValue(header->children, "duration"), 4000);
  // Only the length is checked, as the id's characters are not fixed by this test.
  EXPECT_EQ(TagValue(header->children, "uniqueId").size(), 8u);
  // Synchro: the bar times, then the lyrics staff's syllable times.
  const Chunk* synchro = Find(root, "Synchro");
  ASSERT_NE(synchro, nullptr);
  EXPECT_EQ(Labels(synchro->children), (std::vector<std::string>{"Score", "Lyrics"}));
  EXPECT_EQ(Labels(synchro->children[0].children), (std::vector<std::string>{"AreaTime"}));
  EXPECT_EQ(Labels(synchro->children[1].children),
            (std::vector<std::string>{"TagLong:uniqueId", "TagStr:name", "AreaTime"}));
}

// OpenScore is not called, so the zero-initialized document keeps a null currentScore.
TEST_F(WebDataTree, DocumentWithoutScoreIsAnonymousAndDoesNotPlay) {
  // Every option that would need a played score is on.
  options.exportMp3 = 1;
  options.seeKeyboard = 1;
  options.metronome = 1;
  const auto root = Root();
  EXPECT_EQ(Find(root, "Audio"), nullptr);
  EXPECT_EQ(Find(root, "Synchro"), nullptr);
  const Chunk* header = Find(root, "Header");
  ASSERT_NE(header, nullptr);
  // Starts true so that the false below proves the search cleared it.
  bool found = true;
  TagValue(header->children, "duration", &found);
  EXPECT_FALSE(found);
  const Chunk* graphics = Find(root, "Graphics");
  ASSERT_NE(graphics, nullptr);
  // Find gives the first match only; the count shows there is no second Score behind it.
  ASSERT_EQ(Count(graphics->children, "Score"), 1);
  const Chunk* score = Find(graphics->children, "Score");
  // No file name was set either, so the fallback name is expected.
  EXPECT_EQ(TagValue(score->children, "name"), "anonyme");
  EXPECT_EQ(Labels(score->children),
            (std::vector<std::string>{"TagStr:name", "TagLong:numberOfPages", "Picture", "AnnoList"}));
}

// Asking for all views must not write the base view a second time when there is nothing besides
// it.
TEST_F(WebDataTree, AllViewsOfADocumentWithoutVariantsIsOneScore) {
  OpenSong();
  options.embedAllViews = 1;
  const auto root = Root();
  const Chunk* graphics = Find(root, "Graphics");
  ASSERT_NE(graphics, nullptr);
  EXPECT_EQ(Count(graphics->children, "Score"), 1) << ::testing::PrintToString(Labels(graphics->children));
}

TEST_F(WebDataTree, NamelessStaffIsNamedByItsNumber) {
  ASSERT_TRUE(OpenScore(&document, ScoreXML({{"Flute", Measure(1, std::string(kFirstAttributes) + Note("C", 64))},
                                             {"Oboe", Measure(1, std::string(kFirstAttributes) + Note("D", 64))},
                                             {"Horn", Measure(1, std::string(kFirstAttributes) + Note("E", 64))}})));
  // Staff indexes start at 0, so this clears the third staff's name, and the number shown in its
  // place is 2 + 1, "#3". Staff 0 keeps its part name as the control.
  SetPorteeName(GetPortee(document.currentScore, 2), "");
  struct Case {
    int staff;
    const char* name;
  };
  for (const Case& c : {Case{0, "Flute"}, Case{2, "#3"}}) {
    // WriteStaffIdentity writes bare leaves without a container, which Parse reads as a sequence
    // just the same.
    const auto leaves = Parse(BytesOf([&] { EXPECT_TRUE(WriteStaffIdentity(&document, c.staff)); }));
    EXPECT_EQ(TagValue(leaves, "name"), c.name);
    EXPECT_EQ(TagLongValue(leaves, "uniqueId"), (*GetPortee(document.currentScore, c.staff))->identifier);
  }
}

TEST_F(WebDataTree, AnnotationWithoutDrawingLeavesAnEmptyAnno) {
  OpenSong();
  // The first value of each entry is its view: -1 is the base view asked for below, and 0 is
  // another view whose annotation must be left out.
  const TlvWebAnnotation annotations[] = {{-1, 1, {1, 2, 3, 4}, 0, 0, 0, 0, 0, 0, 0},
                                          {0, 1, {1, 2, 3, 4}, 0, 0, 0, 0, 0, 0, 0}};
  options.annotations = annotations;
  options.annotationCount = 2;
  const auto list = Parse(BytesOf([&] { EXPECT_TRUE(WriteAnnoList(&document, &options, -1)); }));
  // Only the base view's annotation, empty without a renderer.
  ASSERT_EQ(Labels(list), (std::vector<std::string>{"Anno"}));
  // The annotation keeps its place in the list with a zero-length body instead of being dropped.
  EXPECT_TRUE(list[0].body.empty());
}

}  // namespace web_data_tree_test
