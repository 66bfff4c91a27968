// Audio-track staves for tests: the staff record set-up with the track
// services installed, the streams' files in a temporary folder of the
// test's own (so that a file left behind is seen), staves holding given
// frames and the frames a staff's stream holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "engine/files/audio_services.h"
#include "engine/model/playback_services.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/staff_record_support.h"

namespace track_staves {

class TrackStaffTest : public staff_records::StaffRecordTest {
 protected:
  void SetUp() override {
    staff_records::StaffRecordTest::SetUp();
    char pattern[] = "/tmp/korvalin-tracks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    if (old) savedTmpdir_ = old;
    setenv("TMPDIR", base_.c_str(), 1);
    gTempFolderID = 0;
    ASSERT_TRUE(InitTempFolder());
    savedFiles_ = gFileAudioServices;
    savedModel_ = gPlaybackServices;
    InstallDigitalTrackServices();
  }
  void TearDown() override {
    staff_records::StaffRecordTest::TearDown();
    gFileAudioServices = savedFiles_;
    gPlaybackServices = savedModel_;
    gTempFolderID = 0;
    if (hadTmpdir_)
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  // An audio-track staff of the score whose stream holds these native frames.
  Portee TrackStaff(int16_t bits, int32_t rate, const std::vector<uint8_t>& frames) {
    Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
    // Without the layout's kind installers the staff has no stream yet.
    if ((*staff)->track.stream == 0) {
      (*staff)->track.stream = NewAudioStream("FlxStaff", 0, 44100, 16);
      (*staff)->track.rate = 44100;
      (*staff)->track.bits = 16;
    }
    EXPECT_TRUE(ChangeDigitalTrackFormat(staff, rate, bits));
    const int16_t stream = (*staff)->track.stream;
    EXPECT_NE(stream, 0);
    const auto count = static_cast<int32_t>(frames.size() / static_cast<size_t>(bits / 8));
    if (count > 0) {
      EXPECT_EQ(WriteStreamFrames(frames.data(), count, stream), count);
    }
    SeekAudioStream(stream, 0);
    return staff;
  }

  // The native frames of the staff's stream.
  static std::vector<uint8_t> Frames(Portee staff) {
    const AudioStream* s = GetAudioStream((*staff)->track.stream);
    if (!s) return {};
    std::vector<uint8_t> out(static_cast<size_t>(s->length) * static_cast<size_t>(s->bits / 8));
    if (!out.empty()) ReadStaffTrackFrames(staff, 0, out.data(), s->length);
    return out;
  }

  // The frames of a 16-bit track as values.
  static std::vector<int16_t> Values16(Portee staff) {
    const std::vector<uint8_t> bytes = Frames(staff);
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
  }

  // Temporary files in the streams' folder.
  int TempFiles() const {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base_))
      if (entry.is_regular_file() && entry.path().extension() == ".tmp") ++n;
    return n;
  }

  std::string base_;

 private:
  bool hadTmpdir_ = false;
  std::string savedTmpdir_;
  FileAudioServices savedFiles_{};
  PlaybackServices savedModel_{};
};

}  // namespace track_staves
