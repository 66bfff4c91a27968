// Test support for the ABC import: a document whose score the open
// dispatch's way (a new score with one staff) receives an ABC text read
// from memory through the engine stream, the alerts it showed, and the
// notes, rests and marks of the score.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/abc/abc_import.h"
#include "formats/import/abc/abc_reader.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/engine_stream.h"

namespace abc_test_support {

inline std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}
inline void RecordAlert(const char* text) { Alerts().push_back(text); }

// Points the engine stream at the bytes until the end of the scope.
struct MemoryInput {
  explicit MemoryInput(const std::string& bytes) {
    EngineStream& s = gEngineStream;
    s.memoryMode = 1;
    s.memoryWriting = 0;
    s.memoryBase = s.memoryPointer = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    s.memoryEnd = s.memoryBase + bytes.size();
    s.memoryInputPosition = 0;
    SelectStreamCallbacks();
  }
  ~MemoryInput() {
    EngineStream& s = gEngineStream;
    s.memoryMode = 0;
    s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
    SelectStreamCallbacks();
  }
};

struct Objet {
  int pitch;  // -1 a rest
  int32_t tick;
  int32_t duration;
  uint8_t tuplet;
};

struct ABCImport : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;

  void SetUp() override {
    Alerts().clear();
    ui.ops.ShowAlert = RecordAlert;
  }
  void TearDown() override { FreeMusicDocument(&document); }

  bool Import(const std::string& text, int selection = 0) {
    if (!NewPartition(&document) || !AddPortee(document.currentScore, kPorteeNormal, 0)) return false;
    MemoryInput input(text);
    return ImportABC(&document, selection);
  }
  // A tune of one part in 4/4 with the unit an eighth, in C.
  bool ImportBody(const std::string& body, const std::string& key = "C") {
    return Import("X:1\nT:Body\nM:4/4\nL:1/8\nK:" + key + "\n" + body + "\n");
  }
  Partition Score() { return document.currentScore; }
  int Staves() { return Score() ? (*Score())->porteeCount : 0; }
  Portee Staff(int i) { return (*Score())->portees[i]; }
  std::vector<Objet> Objets(int staff = 0, bool withRests = false) {
    std::vector<Objet> all;
    if (staff >= Staves()) return all;
    Portee p = Staff(staff);
    for (int i = 0; i < (*p)->objectCount; ++i) {
      PorteeObjet& o = ::Objets(p)[i];
      if (o.pitch < 0 && !(withRests && o.pitch == kRestPitch)) continue;
      all.push_back({o.pitch, GetObjetTime(p, i), o.duration, o.display[6]});
    }
    return all;
  }
  std::vector<int32_t> Durations(int staff = 0) {
    std::vector<int32_t> d;
    for (const Objet& o : Objets(staff)) d.push_back(o.duration);
    return d;
  }
  std::vector<int> Pitches(int staff = 0) {
    std::vector<int> p;
    for (const Objet& o : Objets(staff)) p.push_back(o.pitch);
    return p;
  }
  std::vector<int32_t> MarkKinds() {
    std::vector<int32_t> kinds;
    for (int i = 0; i < RenvoiCount(Score()); ++i) kinds.push_back(Renvois(Score())[i].kind);
    return kinds;
  }
  int CountAlerts(const std::string& text) {
    int n = 0;
    for (const std::string& a : Alerts()) n += a.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace abc_test_support
