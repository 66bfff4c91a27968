// Shared by the resource tests: a private folder made current for each
// test, a recorder of the layer's alerts, and a builder of resource files
// written straight from the format's tables (independent of the writer).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/alert_capture.h"
#include "toolbox/core/files.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/resources/resource_streams.h"

namespace restest {

// This is the capture's own shared list, not a copy, so a test can clear it partway and look at
// what follows.
inline std::vector<std::string>& Alerts() { return AlertCapture::Texts(); }
inline const PlatformAlertOps& kRecordingAlerts = AlertCapture::kOps;

// The layer's current folder, ending in '/'.
inline std::string LayerCurrentFolder() {
  char path[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(path, sizeof path);
  std::string folder = path;
  // With a slash at the end a file name can be added directly; the root folder already has one and
  // is not doubled.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

inline bool SetLayerCurrentFolder(const std::string& folder) {
  return SetCurrentDirectoryUtf8(folder.c_str()) == 0;
}

using Bytes = std::vector<uint8_t>;

// The high byte goes first, and bits above the low 16 are dropped. Put32 relies on that when it
// passes v whole for its second half.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}
// The position is not checked, so at + 1 must lie inside the bytes.
inline uint32_t Get16(const Bytes& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }

struct FixtureResource {
  const char* type;
  int16_t id;
  const char* name;  // null: no name
  std::string data;
  uint8_t attributes = 0;
};

// A file in the classic layout: header, data records in list order, map with
// types in order of first appearance and references in list order.
inline Bytes BuildResourceFile(const std::vector<FixtureResource>& resources,
                               const char* tag = "Vemo") {
  Bytes data;
  std::vector<uint32_t> offsets;
  for (const auto& r : resources) {
    // The offset is taken before the record is added and counts from the start of the data. With
    // "a" first, a second record starts at 5: a four-byte length and one byte.
    offsets.push_back(static_cast<uint32_t>(data.size()));
    Put32(data, static_cast<uint32_t>(r.data.size()));
    data.insert(data.end(), r.data.begin(), r.data.end());
  }
  std::vector<std::string> types;
  for (const auto& r : resources) {
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  }
  size_t referenceCount = resources.size();
  Bytes map(24, 'x');
  // The type list starts at 28 with its count, so the types themselves start at 30.
  Put16(map, 28);
  // Names follow the types at 8 bytes each and the references at 12 each. One type with one
  // resource puts them at 50.
  Put16(map, static_cast<uint32_t>(30 + 8 * types.size() + 12 * referenceCount));
  // Counts are stored less one. An empty list wraps to 0xFFFF, which stands for no types.
  Put16(map, static_cast<uint32_t>(types.size() - 1));
  // Reference offsets count from the type list's start, so the first lies past the two-byte count
  // and the types: 10 for a single type.
  uint32_t listOffset = static_cast<uint32_t>(2 + 8 * types.size());
  for (const auto& t : types) {
    map.insert(map.end(), t.begin(), t.end());
    uint32_t count = 0;
    // The comparison adds 1 for each resource of this type.
    for (const auto& r : resources) count += t == r.type;
    Put16(map, count - 1);
    Put16(map, listOffset);
    listOffset += 12 * count;
  }
  Bytes names;
  // The types must be taken in the same order as above, since the offsets already written assume
  // it.
  for (const auto& t : types) {
    for (size_t i = 0; i < resources.size(); ++i) {
      const auto& r = resources[i];
      if (t != r.type) continue;
      // A negative id is stored as its 16-bit pattern: -128 becomes 0xFF80.
      Put16(map, static_cast<uint16_t>(r.id));
      if (r.name) {
        Put16(map, static_cast<uint32_t>(names.size()));
        names.push_back(static_cast<uint8_t>(std::strlen(r.name)));
        names.insert(names.end(), r.name, r.name + std::strlen(r.name));
      } else {
        // This marks a resource without a name; an empty name that is not null gets a zero length
        // byte in the name list instead.
        Put16(map, 0xFFFF);
      }
      map.push_back(r.attributes);
      // The data offset has 24 bits, split here into 8 and 16, so a fixture's data must stay below
      // 16 MB.
      map.push_back(static_cast<uint8_t>(offsets[i] >> 16));
      Put16(map, offsets[i] & 0xFFFF);
      // Four more bytes complete the 12 of a reference.
      Put32(map, 0);
    }
  }
  map.insert(map.end(), names.begin(), names.end());
  Bytes file;
  // The header starts with the data offset, map offset, data length and map length, and is padded
  // to 256 bytes where the data begins.
  Put32(file, 256);
  Put32(file, static_cast<uint32_t>(256 + data.size()));
  Put32(file, static_cast<uint32_t>(data.size()));
  Put32(file, static_cast<uint32_t>(map.size()));
  // Exactly four characters are copied, so the tag must have at least that many.
  file.insert(file.end(), tag, tag + 4);
  file.resize(256, 0);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), map.begin(), map.end());
  return file;
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string HandleText(Handle h) {
  // A null handle and a handle without data both give an empty string. The explicit size keeps
  // zero bytes inside the data.
  return h && *h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string();
}

inline Handle NewHandleWith(const std::string& text) {
  // The handle belongs to the caller until it is added to a file.
  Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// Each test works in its own folder, made the layer's current folder; the
// toolbox folder search is satisfied once through the WVEMO variable.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory-backed when possible: the damage loops write thousands of files.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/korvalin-res-XXXXXX";
    // mkdtemp fills in the X letters in place, so pattern then holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
    // The final 0 keeps a value already set in the environment.
    setenv("WVEMO", "/tmp", 0);
    // This must be noted before the move below, or TearDown would return to the folder it is about
    // to delete.
    previousFolder_ = LayerCurrentFolder();
    ASSERT_TRUE(SetLayerCurrentFolder(folder_));
    previousAlerts_ = SetPlatformAlert(&kRecordingAlerts);
    Alerts().clear();
    // The error and the load switch are globals, so a value left by an earlier test is cleared
    // here.
    gResError = noErr;
    gResLoad = 1;
  }

  void TearDown() override {
    while (gOpenResourceFiles) CloseResFile(gOpenResourceFiles->refNum);
    gCurResFile = -1;
    SetPlatformAlert(previousAlerts_);
    // The files are closed first, since closing may still write to the folder, and the folder is
    // left before it is removed.
    SetLayerCurrentFolder(previousFolder_);
    std::error_code error;
    // With an error code passed in, a failed removal is ignored instead of throwing.
    std::filesystem::remove_all(folder_, error);
  }

  std::string Path(const std::string& name) const { return folder_ + name; }
  void Write(const std::string& name, const Bytes& bytes) const {
    WriteFileBytes(Path(name), bytes);
  }

  std::string folder_;
  std::string previousFolder_;
  const PlatformAlertOps* previousAlerts_ = nullptr;
};

}  // namespace restest
