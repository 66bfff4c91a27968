// Broken MIDI files: cut, grown, with huge delta times, chunk lengths past
// the end and absurd track counts. Each opens or fails with a message;
// none crashes or hangs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats_import/midi_test_support.h"

namespace midi_bad_input_test {

using midi_test_support::MidiImport;
using midi_test_support::ReadFixture;

// Feeds damaged files to the MIDI import and checks that it returns in an orderly way. Two tests
// damage the fixtures named here, by cutting them at each length and by putting one byte in at
// each place. The others build files from Track and File, which write the chunk headers by hand so
// that a test can make a length or a track count disagree with the data. Alerts gather in a shared
// list, which the tests clear between imports so that a message counts for its own file.
const char* const kFixtures[] = {"plain.mid", "rmid.mid", "tablature.mid", "drums.mid", "running_status_meta.mid",
                                 "unknown_metas.mid", "program_changes.mid"};

// Puts the chunk name and the body's length, four bytes with the highest first, before the body.
std::vector<uint8_t> Track(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> t = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  const size_t n = body.size();
  t[4] = static_cast<uint8_t>(n >> 24);
  t[5] = static_cast<uint8_t>(n >> 16);
  t[6] = static_cast<uint8_t>(n >> 8);
  t[7] = static_cast<uint8_t>(n);
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

// The track count is separate from the chunks given, so it can promise more or fewer tracks than
// follow. The last two header bytes, 0x01E0, are 480 ticks to a quarter.
std::vector<uint8_t> File(uint16_t tracks, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, static_cast<uint8_t>(tracks >> 8),
                            static_cast<uint8_t>(tracks), 0x01, 0xE0};
  for (const std::vector<uint8_t>& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

TEST_F(MidiImport, CutFilesOpenOrFail) {
  for (const char* name : kFixtures) {
    const std::vector<uint8_t> whole = ReadFixture(name);
    ASSERT_FALSE(whole.empty()) << name;
    for (size_t n = 0; n < whole.size(); ++n) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      const uint8_t opened = ImportBytes(cut);
      // Without a whole header there is no MIDI file to speak of.
      if (n < 14) {
        EXPECT_EQ(opened, 0) << name << " cut at " << n;
      }
      if (!opened) {
        EXPECT_FALSE(midi_test_support::Alerts().empty()) << name << " cut at " << n;
      }
      midi_test_support::Alerts().clear();
    }
  }
}

TEST_F(MidiImport, ExtraBytesAnywhereOpenOrFail) {
  for (const char* name : kFixtures) {
    const std::vector<uint8_t> whole = ReadFixture(name);
    // The end counts as a place too, so one round adds the byte after the last.
    for (size_t at = 0; at <= whole.size(); ++at)
      for (uint8_t extra : {0x00, 0x90, 0xFF, 0x7F}) {
        std::vector<uint8_t> grown = whole;
        grown.insert(grown.begin() + static_cast<long>(at), extra);
        // The result is not looked at, because an extra byte may leave the file readable or not;
        // returning at all is what counts.
        ImportBytes(grown);
        midi_test_support::Alerts().clear();
      }
  }
}

TEST_F(MidiImport, HugeDeltaTimesEndInTime) {
  // Two tracks of notes each a 4-byte delta (0x0FFFFFFF) after the last,
  // and a run of 0xFF bytes where a delta time belongs.
  std::vector<uint8_t> body;
  // 200 deltas of 268435455 add up to about 53.7 thousand million ticks, far beyond 32 bits.
  for (int i = 0; i < 200; ++i) {
    const uint8_t key = static_cast<uint8_t>(40 + i % 40);
    body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, key, 0x40, 0x00, 0x80, key, 0x00});
  }
  std::vector<uint8_t> run(body);
  // Each 0xFF says that another byte of the delta time follows, so the number does not end within
  // the four bytes the format allows.
  run.insert(run.begin(), 64, 0xFF);
  ASSERT_EQ(ImportBytes(File(3, {Track(body), Track(body), Track(run)})), 1);
  EXPECT_GT(AllNotes().size(), 0u);
  // Notes past the limit must be held at it or left out, and no time may wrap round.
  for (const midi_test_support::Note& n : AllNotes()) EXPECT_LE(n.tick, kMidiLastTick);
}

TEST_F(MidiImport, LengthsAndCountsBeyondTheFile) {
  const std::vector<uint8_t> notes = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> longTrack = Track(notes);
  // The length becomes 0x7F00000C, but the track's note is still read, hence two notes below.
  longTrack[4] = 0x7F;  // a length far past the end
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t opens;
    size_t notes;
  };
  // 0x8000 is the first count that turns negative in a signed 16-bit number. The length 8F FF FF
  // 7F is 33554431, with one byte of data behind it. In the last case 0x80 stands where a key
  // belongs, and no note comes of it.
  const Case cases[] = {
      {"second chunk too long", File(2, {Track(notes), longTrack}), 1, 2},
      {"0x8000 tracks, one present", File(0x8000, {Track(notes)}), 1, 1},
      {"0xFFFF tracks, none present", File(0xFFFF, {}), 0, 0},
      {"no tracks", File(0, {Track(notes)}), 0, 0},
      {"meta length past the end", File(1, {Track({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'})}), 1, 0},
      {"sysex length past the end", File(1, {Track({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01})}), 1, 0},
      {"tablature set-up of one byte", File(1, {Track({0x00, 0xFF, 0x10, 0x01, 0x00, 0x00, 0x90, 0x3C, 0x40})}), 1,
       1},
      {"key above 127", File(1, {Track({0x00, 0x90, 0x80, 0x40, 0x60, 0x80, 0x80, 0x00})}), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    midi_test_support::Alerts().clear();
    EXPECT_EQ(ImportBytes(c.bytes), c.opens);
    if (!c.opens) {
      EXPECT_FALSE(midi_test_support::Alerts().empty());
    }
    // A failed import may leave no score to ask for notes.
    EXPECT_EQ(Score() ? AllNotes().size() : 0u, c.notes);
  }
}

}  // namespace midi_bad_input_test
