// The virtual-instrument record: deep copies, the reset of the playing
// model, strum-table interpolation and the open-string frequencies.
#include "audio/instruments/virtual/virtual_instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "toolbox/core/memory.h"

namespace virtual_instrument_test {

VirtualString* NewString(float frequency, int frets) {
  auto* s = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
  s->emptyfreq = frequency;
  s->nbfrets = static_cast<int16_t>(frets);
  s->frets = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(frets * sizeof(float))));
  for (int i = 0; i < frets; ++i) s->frets[i] = 1.0f + static_cast<float>(i);
  return s;
}

// Three strings, the middle one missing, with a microphone row and a body
// spectrum.
VirtualInstrument* MakeInstrument() {
  VirtualInstrument* v = NewVirtualInstrument();
  v->nbStrings = 3;
  v->strings = reinterpret_cast<VirtualString**>(NewPtrClear(3 * sizeof(VirtualString*)));
  v->strings[0] = NewString(82.41f, 4);
  v->strings[2] = NewString(146.83f, 2);
  v->micRows[1] = reinterpret_cast<Microphone*>(NewPtrClear(3 * sizeof(Microphone)));
  v->micRows[1][2].volume = 0.5f;
  v->body.IRSpectrumsize = 5;
  v->body.IRSpectrum = reinterpret_cast<float*>(NewPtrClear(5 * sizeof(float)));
  v->body.IRSpectrum[4] = 7.0f;
  return v;
}

TEST(VirtualInstrument, NewRecordHasSignatureAndZeroedStrumTable) {
  VirtualInstrument* v = NewVirtualInstrument();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->signature, kVirtualInstrumentSignature);
  ASSERT_NE(v->playing.strumTable, nullptr);
  EXPECT_EQ(v->playing.strumTable->levels[127].defined, 0);
  EXPECT_EQ(v->nbStrings, 0);
  DisposeVirtualInstrument(v);
  DisposeVirtualInstrument(nullptr);
}

TEST(VirtualInstrument, CopyIsDeepAndKeepsMissingParts) {
  VirtualInstrument* source = MakeInstrument();
  source->prepared = 1;
  source->playing.strumTable->levels[5].values[3] = 2.5f;
  VirtualInstrument* copy = CopyVirtualInstrument(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->prepared, 0);
  ASSERT_NE(copy->strings, source->strings);
  EXPECT_EQ(copy->strings[1], nullptr);
  ASSERT_NE(copy->strings[0], nullptr);
  EXPECT_NE(copy->strings[0], source->strings[0]);
  EXPECT_NE(copy->strings[0]->frets, source->strings[0]->frets);
  EXPECT_EQ(copy->strings[0]->frets[3], 4.0f);
  EXPECT_EQ(copy->strings[2]->emptyfreq, 146.83f);
  EXPECT_EQ(copy->micRows[0], nullptr);
  ASSERT_NE(copy->micRows[1], nullptr);
  EXPECT_NE(copy->micRows[1], source->micRows[1]);
  EXPECT_EQ(copy->micRows[1][2].volume, 0.5f);
  EXPECT_NE(copy->body.IRSpectrum, source->body.IRSpectrum);
  EXPECT_EQ(copy->body.IRSpectrum[4], 7.0f);
  ASSERT_NE(copy->playing.strumTable, source->playing.strumTable);
  EXPECT_EQ(copy->playing.strumTable->levels[5].values[3], 2.5f);
  // Freeing the source leaves the copy whole (ASan sees a shared block).
  DisposeVirtualInstrument(source);
  EXPECT_EQ(copy->strings[0]->frets[0], 1.0f);
  DisposeVirtualInstrument(copy);
  EXPECT_EQ(CopyVirtualInstrument(nullptr), nullptr);
}

TEST(VirtualInstrument, CopyWithoutStrumTableHasNone) {
  VirtualInstrument* source = NewVirtualInstrument();
  ResetVirtualInstrumentPlay(source);
  VirtualInstrument* copy = CopyVirtualInstrument(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->playing.strumTable, nullptr);
  EXPECT_EQ(copy->strings, nullptr);
  DisposeVirtualInstrument(copy);
  DisposeVirtualInstrument(source);
}

TEST(VirtualInstrument, ResetEmptiesThePlayingModel) {
  VirtualInstrument* v = NewVirtualInstrument();
  std::snprintf(v->playing.playModeCurrentPanel, sizeof v->playing.playModeCurrentPanel, "Strumming");
  v->playing.power = 3;
  v->working.power = 4;
  ResetVirtualInstrumentPlay(v);
  EXPECT_STREQ(v->playing.playModeCurrentPanel, "");
  EXPECT_EQ(v->playing.strumTable, nullptr);
  EXPECT_EQ(v->playing.power, 0.0f);
  EXPECT_EQ(v->working.power, 0.0f);
  NewStrumTable(v);
  EXPECT_NE(v->playing.strumTable, nullptr);
  DisposeVirtualInstrument(v);
}

TEST(VirtualInstrument, FreeStringsClearsThePhysicalPartOnly) {
  VirtualInstrument* v = MakeInstrument();
  std::snprintf(v->physicalCurrentPanel, sizeof v->physicalCurrentPanel, "Body");
  v->playing.power = 2;
  FreeVirtualInstrumentStrings(v);
  EXPECT_EQ(v->nbStrings, 0);
  EXPECT_EQ(v->strings, nullptr);
  EXPECT_EQ(v->micRows[1], nullptr);
  EXPECT_EQ(v->body.IRSpectrum, nullptr);
  EXPECT_STREQ(v->physicalCurrentPanel, "");
  EXPECT_EQ(v->playing.power, 2.0f);
  EXPECT_NE(v->playing.strumTable, nullptr);
  DisposeVirtualInstrument(v);
}

void Define(StrumTable* t, int level, float base) {
  t->levels[level].defined = 1;
  for (int k = 0; k < kStrumValues; ++k) t->levels[level].values[k] = base + static_cast<float>(k);
}

TEST(StrumTable, InterpolatesStraightLinesBetweenDefinedLevels) {
  struct Case {
    std::vector<std::pair<int, float>> defined;
  } cases[] = {{{{0, 0.0f}, {127, 127.0f}}}, {{{0, 10.0f}, {64, 0.0f}, {127, 63.0f}}}};
  for (const Case& c : cases) {
    StrumTable table{};
    for (const auto& [level, base] : c.defined) Define(&table, level, base);
    InterpolateStrumTable(&table);
    for (size_t a = 0; a + 1 < c.defined.size(); ++a) {
      const auto [from, low] = c.defined[a];
      const auto [to, high] = c.defined[a + 1];
      for (int j = from; j <= to; ++j) {
        const float expected = low + (high - low) * static_cast<float>(j - from) / static_cast<float>(to - from);
        for (int k = 0; k < kStrumValues; ++k)
          EXPECT_NEAR(table.levels[j].values[k], expected + static_cast<float>(k), 1e-4) << j << " " << k;
      }
    }
    EXPECT_EQ(table.levels[1].defined, 0);
  }
}

// Level 127 ends the last line even when it is not defined; level 0
// starts the first one even when it is not.
TEST(StrumTable, EndsAtLevel127Always) {
  StrumTable table{};
  Define(&table, 10, 5.0f);
  InterpolateStrumTable(&table);
  EXPECT_NEAR(table.levels[5].values[0], 2.5f, 1e-5);
  EXPECT_NEAR(table.levels[68].values[0], 5.0f * (127 - 68) / 117, 1e-5);
  InterpolateStrumTable(nullptr);
}

TEST(VirtualInstrument, OpenStringFrequencies) {
  EXPECT_EQ(GetOpenStringFrequencies(nullptr, nullptr), 0);
  VirtualInstrument* v = MakeInstrument();
  float values[3] = {-1, -1, -1};
  ASSERT_EQ(GetOpenStringFrequencies(v, values), 3);
  EXPECT_EQ(values[0], 82.41f);
  EXPECT_EQ(values[1], 0.0f);  // the missing string
  const float tuned[3] = {80, 100, 150};
  SetOpenStringFrequencies(tuned, 3, v);
  EXPECT_EQ(v->strings[0]->emptyfreq, 80.0f);
  EXPECT_EQ(v->strings[2]->emptyfreq, 150.0f);
  // More values than strings change only the strings there are.
  const float many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SetOpenStringFrequencies(many, 8, v);
  EXPECT_EQ(v->nbStrings, 3);
  EXPECT_EQ(v->strings[2]->emptyfreq, 3.0f);
  DisposeVirtualInstrument(v);
}

}  // namespace virtual_instrument_test
