// What the files of this room share: the glyph codes they test by name,
// the tuning parameters they read and a look-up in a bar.
#pragma once

#include <cstdint>

#include "recognition/records/bar_record.h"
#include "recognition/records/symbol_records.h"
#include "recognition/tuning_parameters.h"

constexpr int32_t DIESE = 35;
constexpr int32_t Parenthese_ouverte = 40;
constexpr int32_t Parenthese_fermee = 41;
constexpr int32_t BEMOL = 98;
constexpr int32_t BECARRE = 110;
constexpr int32_t DBL_BEMOL = 186;
constexpr int32_t DBL_DIESE = 220;
constexpr int32_t Diese_parenthese = 308;
constexpr int32_t Bemol_parenthese = 309;
constexpr int32_t Becarre_parenthese = 310;
constexpr int32_t Double_diese_parenthese = 311;
constexpr int32_t Double_bemol_parenthese = 312;
constexpr int32_t Double_parenthese = 513;

inline float AccidentalParameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The first note, rest or time signature of the bar, or null.
inline const RecSymbol* FirstTimedSymbol(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol* s = SymbolAt(bar.symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest || s->kind == kSymbolTimeSignature) return s;
  }
  return nullptr;
}
