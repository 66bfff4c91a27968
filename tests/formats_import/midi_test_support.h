// Test support for the MIDI import: a document that opens a fixture (or
// bytes) through the open dispatch, the alerts it showed, and the staves
// and objects of the score it made.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/instruments/sound_base_map.h"
#include "audio/playback/pedal_marks.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/engine_stream.h"

namespace midi_test_support {

// Gives the MIDI tests a document to import into and plain values to compare. Input reaches the
// importer either by path through the open dispatch, from a fixture or a scratch file, or straight
// from memory through the global engine stream. The score ends up in the document, where the
// accessors read its staves and notes. Alerts gather in one list for the whole process, which
// SetUp empties before each test.
inline std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}
// ShowAlert takes this free function, which knows no fixture object; hence the static list.
inline void RecordAlert(const char* text) { Alerts().push_back(text); }

inline std::string FixturePath(const std::string& name) {
  return std::string(KORVALIN_FIXTURES) + "/midi/import/" + name;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(FixturePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One track of channel events at delta times, in a format 0 file of 480
// ticks a quarter.
inline std::vector<uint8_t> OneTrackFile(const std::vector<std::vector<uint8_t>>& events) {
  std::vector<uint8_t> body;
  for (const std::vector<uint8_t>& e : events) body.insert(body.end(), e.begin(), e.end());
  // The end-of-track event has a delta time of 0, so the file ends at the tick of the caller's
  // last event.
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  // The track length is four bytes, highest first: a body of 300 bytes gives 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(body.size() >> shift));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

struct Note {
  int pitch;
  int32_t tick;
  int32_t duration;
};

struct MidiImport : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;
  // Copied when the fixture is constructed, before SetUp, and put back by TearDown, so a test may
  // change the global options.
  MidiImportOptions savedOptions = gMidiImportOptions;
  std::string scratch;

  void SetUp() override {
    InstallMidiReaders();
    gMidiImportServices.AddPedalMark = AddPedalMark;
    gMidiImportServices.FindClosestSoundBaseEntry = FindClosestSoundBaseEntry;
    Alerts().clear();
    ui.ops.ShowAlert = RecordAlert;
  }
  void TearDown() override {
    gMidiImportOptions = savedOptions;
    FreeMusicDocument(&document);
    if (!scratch.empty()) std::remove(scratch.c_str());
  }
  uint8_t Open(const std::string& name) {
    return OpenPartitionFile(&document, FixturePath(name).c_str(), nullptr, "", 0, 0);
  }
  // Writes the bytes to a file of the build's temporary folder and opens it.
  uint8_t OpenBytes(const std::vector<uint8_t>& bytes, const char* extension = "mid") {
    // At most one scratch file exists at a time; TearDown removes the last.
    if (!scratch.empty()) std::remove(scratch.c_str());
    std::string pattern = std::string("/tmp/korvalin-midi-XXXXXX.") + extension;
    // mkstemps writes the chosen name into its argument, so it needs a writable copy with a
    // closing zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // The suffix length includes the dot: 4 for "mid". It keeps the extension out of the replaced
    // part.
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(extension)) + 1);
    if (fd < 0) return 0;
    close(fd);
    scratch = name.data();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the import opens it.
    std::ofstream(scratch, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    return OpenPartitionFile(&document, scratch.c_str(), nullptr, "", 0, 0);
  }
  // Imports the bytes as the dispatch would, read from memory.
  uint8_t ImportBytes(const std::vector<uint8_t>& bytes) {
    EngineStream& s = gEngineStream;
    s.memoryMode = 1;
    s.memoryWriting = 0;
    s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(bytes.data());
    s.memoryEnd = s.memoryBase + bytes.size();
    s.memoryInputPosition = 0;
    // Called after each change of memoryMode, here and below, so that the stream callbacks match
    // the mode.
    SelectStreamCallbacks();
    const uint8_t result = ImportMidiFile(&document);
    s.memoryMode = 0;
    // The stream is global and the bytes belong to the caller, so no pointer to them may stay
    // behind.
    s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
    SelectStreamCallbacks();
    return result;
  }
  Partition Score() { return document.currentScore; }
  // Without a score there are 0 staves, which makes the loops over staves do nothing. Staff and
  // InstrumentOf do need a score.
  int Staves() { return Score() ? (*Score())->porteeCount : 0; }
  Portee Staff(int i) { return (*Score())->portees[i]; }
  ScoreInstrument* InstrumentOf(Portee staff) { return GetScoreInstrument(Score(), (*staff)->instrument); }
  // The notes of a staff with their ticks.
  std::vector<Note> Notes(Portee staff) {
    std::vector<Note> notes;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = Objets(staff)[i];
      // Pitch 0 counts as a note, which the fixed-key percussion staves rely on.
      if (o.pitch >= 0) notes.push_back({o.pitch, GetObjetTime(staff, i), o.duration});
    }
    return notes;
  }
  // Every note of the score, staff after staff.
  std::vector<Note> AllNotes() {
    std::vector<Note> all;
    for (int i = 0; i < Staves(); ++i)
      for (const Note& n : Notes(Staff(i))) all.push_back(n);
    return all;
  }
  int CountAlerts(const std::string& text) {
    int n = 0;
    // Matches part of the text and counts an alert once, however often the text occurs in it.
    for (const std::string& a : Alerts()) n += a.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace midi_test_support
