// A score of N bars of 4/4 with jump and repeat marks added from templates.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

// Template numbers.
enum : int {
  kStartBarLineT = 1, kFinalBarLineT = 2, kRepeatStartT = 3, kRepeatEndT = 4, kDoubleBarLineT = 6,
  kEndingStartT = 9, kEndingEndT = 10, kSegnoT = 11, kCodaT = 12, kFineT = 13, kToCodaT = 14,
  kDaCapoT = 15, kDalSegnoT = 16, kDaCapoAlFineT = 17, kDalSegnoAlCodaT = 20, kBarLine9T = 21,
};

// A template put at the start of a bar or on its closing bar line.
struct MarkAt {
  int templateIndex;
  int bar;
  bool atEnd;
};

struct MarksFixture : ModelFixture {
  void Length(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(SetSimpleTimeSignature(score, i, 4, 4));
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
    ASSERT_EQ((*score)->barsInUse, n);
    // Only the first bar shows its signature.
    for (int i = 1; i < n; ++i) MesureTable((*score)->barTables[0])[i].timeSigExplicit = 0;
  }
  void Add(const std::vector<MarkAt>& marks) {
    for (const MarkAt& m : marks) ASSERT_GE(AddRenvoi(score, m.templateIndex, m.bar, !m.atEnd, false), 0);
  }
  std::vector<int> Bars() {
    std::vector<int> out;
    const PlayedMesure* e = PlayedMesures(score);
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) out.push_back(e[i].bar);
    return out;
  }
  std::vector<int> Passes() {
    std::vector<int> out;
    const PlayedMesure* e = PlayedMesures(score);
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) out.push_back(e[i].pass);
    return out;
  }
  std::string Text() {
    Handle h = PlayedSequenceToText(score);
    std::string s = h ? *h : "";
    DisposeHandle(h);
    return s;
  }
};
