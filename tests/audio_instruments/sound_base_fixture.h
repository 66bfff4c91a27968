// A program sound folder, a settings folder with the user's sound folder
// and a user cache folder in a temporary tree, with the sound lists open;
// and small bank files written through the bank writer: stored samples,
// templates of the three types, information texts with a version.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/instruments/instrument_templates.h"
#include "audio/instruments/sound_bank_builder.h"
#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_base_loading.h"
#include "tests/audio_instruments/sound_list_fixture.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

// Writes stored samples and templates as big-endian byte vectors, wraps them as bank resources and
// saves them through WriteBankFile. SoundBaseTest supplies the folders: it points the global
// folder and settings variables into a temporary tree and puts the old values back at the end. A
// test usually writes its banks first and then loads them, since the helpers only make files.
inline void Put16(Bytes* b, size_t at, int v) {
  (*b)[at] = static_cast<uint8_t>(v >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutFloat(Bytes* b, size_t at, float f) {
  uint32_t v;
  // The bit pattern is taken over unchanged, then written high byte first like the other fields.
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

// A stored sample: big-endian 16-bit data at 44100 Hz, looped whole. With
// frames 0 the data is in the base's external sample file.
inline Bytes StoredSample(int root, const std::vector<int16_t>& points, int highest = 127, bool external = false) {
  // The 22 header bytes are the kind at 0, bits at 2, rate at 4, root and highest key at 8 and 9,
  // loop start at 10, loop end at 14 and frame count at 18. The frames follow, two bytes each.
  Bytes b(22 + 2 * points.size(), 0);
  Put16(&b, 0, 0);
  Put16(&b, 2, 16);
  Put32(&b, 4, 0xF0000000u | 44100);
  b[8] = static_cast<uint8_t>(root);
  b[9] = static_cast<uint8_t>(highest);
  Put32(&b, 10, 0);
  Put32(&b, 14, external ? 0 : static_cast<uint32_t>(points.size()));
  Put32(&b, 18, external ? 0 : static_cast<uint32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) Put16(&b, 22 + 2 * i, points[i]);
  return b;
}
inline std::vector<int16_t> Sine(double hz, int frames, int amplitude = 8000) {
  std::vector<int16_t> points(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    points[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 44100));
  return points;
}

struct StoredFilter {
  bool highPass;
  float mix, cutoff, resonance;
};

// A stored 'Dgig' template naming the samples in its slots.
inline Bytes DgigTemplate(int shared, const std::vector<int16_t>& samples, uint8_t filterSwitch = 0,
                          uint8_t filterOverride = 0, const std::vector<StoredFilter>& filters = {}) {
  Bytes b(kInstrumentTemplateSize, 0);
  Put16(&b, kTemplateSharedSamples, shared);
  Put16(&b, TemplateWordOffset(3), 1000);
  b[kTemplateFilterSwitch] = filterSwitch;
  b[kTemplateFilterOverride] = filterOverride;
  // A template has room for four filters; further ones are ignored and those not given stay zero.
  for (size_t i = 0; i < filters.size() && i < 4; ++i) {
    const size_t at = kTemplateFilters + kTemplateFilterSize * i;
    b[at] = filters[i].highPass;
    // The floats stand at 2, 6 and 10 of their record, after the byte for high-pass and one left
    // at zero. They are stored byte by byte, so alignment does not matter.
    PutFloat(&b, at + 2, filters[i].mix);
    PutFloat(&b, at + 6, filters[i].cutoff);
    PutFloat(&b, at + 10, filters[i].resonance);
  }
  Put16(&b, kTemplateSlotCount, static_cast<int>(samples.size()));
  for (size_t slot = 0; slot < samples.size(); ++slot) {
    Put16(&b, TemplateSlotOffset(static_cast<int>(slot)) + kSlotSampleNumber, samples[slot]);
    Put16(&b, TemplateSlotOffset(static_cast<int>(slot)) + SlotParameterOffset(1), 9999);
  }
  return b;
}
// 'Dgit': 12 sample numbers at 76; 'DGIT': six at 10.
inline Bytes DgitTemplate(const std::vector<int16_t>& samples) {
  Bytes b(100, 0);
  // Slots without a sample get -1, because a zero left there would read as a sample number. Twelve
  // entries from 76 fill the 100 bytes exactly.
  for (int slot = 0; slot < 12; ++slot) Put16(&b, 76 + 2 * slot, slot < int(samples.size()) ? samples[slot] : -1);
  return b;
}
inline Bytes DGITTemplate(const std::vector<int16_t>& samples) {
  Bytes b(22, 0);
  for (int slot = 0; slot < 6; ++slot) Put16(&b, 10 + 2 * slot, slot < int(samples.size()) ? samples[slot] : -1);
  return b;
}
inline BankResource Information(const std::string& version) {
  const std::string text = "Test sounds " + version;
  Bytes bytes(text.begin(), text.end());
  // The text is stored with a closing zero byte.
  bytes.push_back(0);
  return {kBankTextResource, kBankInformationId, "", bytes};
}
inline BankResource Resource(const char* type, int16_t id, const Bytes& bytes, const std::string& name = "") {
  // The type needs four characters, so a short one is padded, as in "snd ". Going through uint8_t
  // keeps a character above 127 from spreading its sign over the others.
  const ResType code = static_cast<ResType>(static_cast<uint8_t>(type[0])) << 24 |
                       static_cast<ResType>(static_cast<uint8_t>(type[1])) << 16 |
                       static_cast<ResType>(static_cast<uint8_t>(type[2])) << 8 | static_cast<uint8_t>(type[3]);
  return {code, id, name, bytes};
}

// Gives each test its own program, settings, cache and temporary folders, and restores the globals
// that name them.
class SoundBaseTest : public SoundLists {
 protected:
  void SetUp() override {
    SoundLists::SetUp();
    // Saved before the first change, since TearDown puts these values back.
    savedFolders_ = gProgramFolders;
    savedSettings_ = gSoundBankSettings;
    // The folders must exist before FolderId is asked for them, as it returns 0 for a path it
    // cannot enter.
    for (const char* folder : {"program/ZAZevud", "settings", "usercache", "temporary"})
      std::filesystem::create_directories(folder_ + folder);
    gProgramFolders.zazevud = FolderId(Program(""));
    gProgramFolders.userSettings = FolderId(folder_ + "settings/");
    // The language is read at each call, so a test can change Language() after setup.
    gSoundBankSettings.InterfaceLanguage = [] { return Language(); };
    gSoundBankSettings.userCacheFolder = FolderId(folder_ + "usercache/");
    gSoundBankSettings.temporaryFolder = FolderId(folder_ + "temporary/");
    Language() = 1;
    // Comes last because the folder variables it may depend on have to be set first.
    InitCheminDigitUser();
  }
  void TearDown() override {
    // The banks are unloaded while the folder variables still name the test's tree.
    UnloadSoundBanks();
    gLoadedSoundBase = {};
    gProgramFolders = savedFolders_;
    gSoundBankSettings = savedSettings_;
    SoundLists::TearDown();
  }

  static int16_t& Language() {
    static int16_t language = 1;
    return language;
  }
  static int32_t FolderId(const std::string& path) {
    // Finding the number means entering the folder, so the current one is pushed and popped around
    // it.
    PushPath();
    int32_t id = 0;
    if (SetCurrentFolderPath(0, path.c_str()) == noErr) GetCurrentFolder(nullptr, nullptr, &id);
    PopPath();
    return id;
  }
  std::string Program(const std::string& name) const { return folder_ + "program/ZAZevud/" + name; }
  std::string User(const std::string& name) const { return folder_ + "settings/ZAZevud/" + name; }

  static void WriteBank(const std::string& path, const std::vector<BankResource>& bank) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(WriteBankFile(path.c_str(), bank, &error)) << error;
  }
  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // Moves a file's time by seconds.
  static void Age(const std::string& path, long seconds) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Both times move by the same amount, and a negative number makes the file older.
    struct utimbuf times = {st.st_atime + seconds, st.st_mtime + seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // A sampled base folder: the main bank file with its version, and each
  // further bank file holding one 'Dgig' sound with a sample.
  void WriteSampledBase(const std::string& folder, const std::string& version, const std::vector<int16_t>& ids,
                        int16_t mainId = 100) {
    WriteBank(folder + "/Ambrel.rsr",
              {Information(version), Resource("Dgig", mainId, DgigTemplate(-1, {1}), "Main sound"),
               Resource("snd ", 1, StoredSample(60, Sine(262, 200)))});
    // Every further file carries its own 'snd ' number 1, the number its template's slot names.
    for (int16_t id : ids)
      WriteBank(folder + "/Bank" + std::to_string(id) + ".rsr",
                {Resource("Dgig", id, DgigTemplate(-1, {1})), Resource("snd ", 1, StoredSample(60, Sine(262, 200)))});
  }

  ProgramFolders savedFolders_{};
  SoundBankSettings savedSettings_{};
};

}  // namespace soundtest
