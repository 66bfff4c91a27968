// A score of bars and one staff of notes for the lyric tests, with the
// staff's first lyric line switched on at a fixed line height.
#pragma once

#include <string>
#include <vector>

#include "tests/engine_model/model_fixture.h"

struct LyricFixture : ModelFixture {
  Portee staff = nullptr;

  // bars: signatures from bar 0; notes: start, pitch (-1 rest), duration.
  struct Placed {
    int32_t start;
    int pitch;
    int32_t duration;
  };
  LyricFixture(std::initializer_list<std::pair<int, int>> bars, std::initializer_list<Placed> notes) {
    Bars(bars);
    staff = Staff();
    for (const Placed& n : notes) {
      PorteeObjet o = Note(n.pitch, n.duration);
      EXPECT_GE(AddObjet(staff, &o, n.start), 0);
    }
    (*staff)->lyricLines = 1;
    (*staff)->lyricSettings[0].lineHeight = 20;
  }

  // The plain texts of line 1 in table order, with their bar.
  std::vector<std::pair<int, std::string>> LineTexts(int32_t kind = kTexteLyric1) const {
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < TexteCount(staff); ++i)
      if (Textes(staff)[i].lineKind == kind)
        out.emplace_back(GetMesureAtTime(score, Textes(staff)[i].start), TexteString(staff, i));
    return out;
  }
};

constexpr int32_t kLyricQuarter = kTicksPerQuarter;
