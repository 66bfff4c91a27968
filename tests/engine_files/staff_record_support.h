// Shared set-up of the staff record tests: a font table with the font the
// records use, a score to read staves into, alerts and log lines kept, and
// the engine stream pointed at memory in either direction.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_record.h"
#include "engine/model/score_model.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/core/log.h"

namespace staff_records {

constexpr int16_t kArial = 3;

inline std::vector<std::string>& Alerts() {
  static std::vector<std::string> texts;
  return texts;
}
inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

class StaffRecordTest : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    FontEntry e = Entry("Arial", kArial);
    AddFontEntry(&e);
    Alerts().clear();
    LogLines().clear();
    ui_.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
    ui_.ops.LogWindowLine = [](int level, const char* line) {
      std::string text;
      if (LogLineText(level, line, &text)) LogLines().push_back(text);
    };
    silenced_ = gEngineMessagesSilenced;
    gEngineMessagesSilenced = 1;
    ClearStreamReadEnd();
    score_ = NewPartition(&document_);
    ASSERT_NE(score_, nullptr);
  }
  void TearDown() override {
    memory_stream::End();
    FreeMusicDocument(&document_);
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    // The next suite of the process may count the engine's messages.
    gEngineMessagesSilenced = silenced_;
    FontTableTest::TearDown();
  }

  static std::string WriteStaff(Portee staff, uint16_t version = kCurrentFileVersion) {
    gWriteFileVersion = version;
    memory_stream::BeginWriting();
    WritePortee(staff);
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }

  // A free-standing staff read from the bytes (none on failure).
  static Portee ReadStaff(const std::string& bytes, uint16_t version = kCurrentFileVersion,
                          int32_t tickBase = TICKS_PER_WHOLE, Partition score = nullptr) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
    Portee staff = ReadPortee(score, true, tickBase);
    gReadFileVersion = kCurrentFileVersion;
    return staff;
  }

  static bool Alerted(const std::string& text) {
    for (const std::string& a : Alerts())
      if (a == text) return true;
    return false;
  }

  MusicDocument document_{};
  Partition score_ = nullptr;

 private:
  TestInterface ui_;
  uint8_t silenced_ = 0;
};

// Where two byte strings part, with the bytes around it.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  auto hex = [&](const std::string& s) {
    std::string out;
    char cell[4];
    for (size_t k = i >= 16 ? i - 16 : 0; k < s.size() && k < i + 16; ++k) {
      std::snprintf(cell, sizeof cell, "%02x ", static_cast<uint8_t>(s[k]));
      out += cell;
    }
    return out;
  };
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i) + "\n" + hex(a) + "\n" + hex(b);
}

// Owns a staff read without a score.
struct StaffHolder {
  Portee staff;
  explicit StaffHolder(Portee s) : staff(s) {}
  ~StaffHolder() { FreePortee(staff); }
  StaffHolder(const StaffHolder&) = delete;
  StaffHolder& operator=(const StaffHolder&) = delete;
};

}  // namespace staff_records
