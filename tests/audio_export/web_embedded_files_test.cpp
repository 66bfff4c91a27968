// The files a web score embeds: the source once, whatever else asks for
// its format; compressed MusicXML and MIDI made by the writers; a source
// of a kind nothing writes fails with its reason in the error text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/model_playback_services.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "tests/audio_export/shown_alerts.h"
#include "tests/audio_export/web_chunk_tree.h"
#include "tests/engine_files/memory_stream_support.h"

// The tests write the list of embedded files for a document opened from MusicXML text and read
// back each file's type and bytes. The document's file name decides what counts as the source and
// its format, while the options choose the formats and carry the source text in a handle of their
// own. SetUp clears all the embed options, so a test turns on just the ones it needs.
[[maybe_unused]] static const bool kFileDispatchRows = (InstallScoreFileRows(), true);

namespace web_embedded_files_test {

using memory_stream::BytesOf;
using namespace web_chunk_tree;

class WebFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModelPlaybackServices();
    // The driver table is process-wide, so the former one is kept and put back in TearDown.
    savedSynth = gSynthDriverOps;
    gSynthDriverOps = &kSilentDriverOps;
    InitTlvWebOptions(&options);
    options.compressData = 0;
    options.embedOriginal = options.embedMXL = options.embedXML = options.embedMID = options.embedTLV = 0;
    ASSERT_TRUE(OpenScore(&document, xml, "song.xml"));
    // OpenScore disposes of the handle it opened from, so the options need their own copy of the
    // text, which TearDown frees.
    options.musicXMLText = NewHandle(static_cast<Size>(xml.size()));
    std::memcpy(*options.musicXMLText, xml.data(), xml.size());
  }
  void TearDown() override {
    DisposeHandle(options.musicXMLText);
    FreeMusicDocument(&document);
    gSynthDriverOps = savedSynth;
  }
  // The "File" containers of the list, by type, and the list's name.
  std::vector<std::pair<std::string, std::string>> Files(bool expected = true) {
    // Starts as the opposite of what is expected, so a writer that never ran cannot pass.
    bool ok = !expected;
    const auto list = Parse(BytesOf([&] { ok = WriteTlvWebFileList(&document, &options, 0); }));
    EXPECT_EQ(ok, expected);
    EXPECT_EQ(TagValue(list, "name"), "song");
    std::vector<std::pair<std::string, std::string>> files;
    for (const Chunk& c : list) {
      if (c.tag != "File") continue;
      const Chunk* data = Find(c.children, "Data");
      // A File without Data yields an empty string, which the callers' content checks then catch.
      files.emplace_back(TagValue(c.children, "type"), data ? data->body : "");
    }
    return files;
  }
  const std::string xml = ScoreXML({{"Flute", Measure(1, std::string(kFirstAttributes) + Note("C", 64))}});
  MusicDocument document{};
  TlvWebOptions options{};
  const DriverOps* savedSynth = nullptr;
};

// With song.xml as the source, both options name the same file, and one entry has to serve them.
TEST_F(WebFiles, SourceInAskedFormatIsEmbeddedOnce) {
  options.embedOriginal = 1;
  options.embedXML = 1;
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "xml");
  // The bytes equal the input text exactly: the source is passed through, not written anew from
  // the score.
  EXPECT_EQ(files[0].second, xml);
}

TEST_F(WebFiles, WritersMakeTheOtherFormats) {
  options.embedMXL = 1;
  options.embedMID = 1;
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "mxl");
  // Compressed MusicXML is a zip archive, which begins with "PK"; a standard MIDI file begins with
  // "MThd".
  EXPECT_EQ(files[0].second.substr(0, 2), "PK");
  EXPECT_EQ(files[1].first, "mid");
  EXPECT_EQ(files[1].second.substr(0, 4), "MThd");
}

TEST_F(WebFiles, MissingTextOrUnknownSourceFailsWithItsReason) {
  struct Case {
    const char* name;
    bool text;
    // A pointer to member lets each row switch on a different option through the same code.
    uint8_t TlvWebOptions::*option;
    const char* reason;
  };
  const Case cases[] = {
      {"song.xml", false, &TlvWebOptions::embedMXL, ": Can't embed MXL file"},
      {"song.mid", false, &TlvWebOptions::embedXML, ": Can't embed XML file"},
      {"song.abc", true, &TlvWebOptions::embedOriginal, ": Can't embed original file"},
  };
  for (const Case& c : cases) {
    const ShownAlerts alerts;
    options.embedOriginal = options.embedMXL = options.embedXML = 0;
    options.*c.option = 1;
    std::snprintf(document.file.fileName, sizeof document.file.fileName, "%s", c.name);
    Handle text = options.musicXMLText;
    // Only the pointer is set aside; it is restored after the write, as TearDown frees the handle
    // through it.
    if (!c.text) options.musicXMLText = nullptr;
    // Emptied for each row, so a reason left by the row before cannot match.
    options.errorText[0] = 0;
    // The list's name is still checked on failure, which works because every row's file name has
    // the stem "song".
    Files(false);
    options.musicXMLText = text;
    EXPECT_STREQ(options.errorText, c.reason) << c.name;
  }
}

}  // namespace web_embedded_files_test
