// The harmonica family, whose hole marks stand on a staff of their own.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// Writes the harmonica set into the staff's own table.
void InstallHarmonicaFamilyHandlers(Portee staff);

// A harmonica's holes: for each, the pitch drawn and the pitch blown, and
// on a chromatic harmonica the pitches with the slide pressed.
constexpr int kMaxHarmonicaHoles = 20;
struct HarmonicaDescription {
  int16_t holeCount;
  uint8_t chromatic;
  int16_t draw[kMaxHarmonicaHoles];
  int16_t blow[kMaxHarmonicaHoles];
  int16_t drawSlide[kMaxHarmonicaHoles];
  int16_t blowSlide[kMaxHarmonicaHoles];
};
// The harmonica family's description; false when it cannot be read.
bool GetHarmonicaDescription(const FamilyRecord* family, HarmonicaDescription* out);
