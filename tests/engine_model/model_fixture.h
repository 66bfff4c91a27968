// A document with one new score, freed after the test; bar tables and
// staves built through the model's own operations.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

// The engine's error lines and alerts, recorded instead of shown.
struct MessageCapture {
  TestInterface saved;
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  MessageCapture() {
    Texts().clear();
    saved.ops.ShowAlert = [](const char* text) { Texts().emplace_back(text); };
  }
};

struct ModelFixture {
  MessageCapture messages;
  MusicDocument document{};
  Partition score = nullptr;

  ModelFixture() { score = NewPartition(&document); }
  ~ModelFixture() {
    FreeMusicDocument(&document);
  }

  // Sets one signature per bar, from bar 0.
  void Bars(std::initializer_list<std::pair<int, int>> signatures) {
    int bar = 0;
    for (const auto& s : signatures) ASSERT_TRUE(SetSimpleTimeSignature(score, bar++, s.first, s.second));
  }

  Portee Staff(int32_t kind = kPorteeNormal) { return AddPortee(score, kind, 1); }

  // A dynamics record of that kind over start..end; its index.
  static int AddDynamic(Portee staff, int32_t kind, int32_t start, int32_t end) {
    int i = NewDynamic(staff);
    EXPECT_GE(i, 0);
    InitDynamicRecord(&Dynamics(staff)[i], kind);
    Dynamics(staff)[i].start = start;
    Dynamics(staff)[i].end = end;
    return i;
  }

  static PorteeObjet Note(int pitch, int32_t duration) {
    PorteeObjet o;
    InitObjet(&o, pitch, duration);
    return o;
  }
};
