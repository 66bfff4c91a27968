// The recognition options: which kinds of musical elements the recognition
// looks for and how hard it tries. Every recognised document carries a
// copy, which the capture fills with the defaults when it creates the
// document.
#pragma once

#include <cstddef>
#include <cstdint>

struct PrmCalcul {
  uint8_t multiVoices;
  uint8_t enhancedChords;
  uint8_t tuplets;
  uint8_t fingering;
  uint8_t keyChanges;
  uint8_t timeSignatureChanges;
  uint8_t lyrics;
  uint8_t sharedLyrics;
  uint8_t clefShift;
  uint8_t bracketGroup;
  uint8_t chords;
  uint8_t chordsComplexTypo;
  uint8_t complexLines;
  uint8_t thinBeams;
  uint8_t breakAdjust;
  uint8_t multiRest;
  uint8_t shortBar;
  uint8_t ledgerLines;
  uint8_t tempi;
  uint8_t dynamics;
  uint8_t groupName;
  uint8_t modernNotation;
  uint8_t allowGraces;
  int16_t matchLevel;  // 0 to 3
  uint8_t highDefinition;
};
static_assert(offsetof(PrmCalcul, matchLevel) == 24 && offsetof(PrmCalcul, highDefinition) == 26,
              "the switches, the match level and the high-definition byte keep their places");

constexpr int kRecognitionSwitchCount = 23;

// One switch: its field, its command-line name (without '-'), its stored
// key and its default. Listed in index order.
struct RecognitionSwitch {
  uint8_t PrmCalcul::*field;
  const char* name;
  const char* key;
  uint8_t defaultValue;
};

constexpr RecognitionSwitch kRecognitionSwitches[kRecognitionSwitchCount] = {
    {&PrmCalcul::multiVoices, "multivoices", "AllowMultiVoices", 1},
    {&PrmCalcul::enhancedChords, "enhancedchords", "AllowStrangeChords", 1},
    {&PrmCalcul::tuplets, "tuplets", "AutoriserTuplets", 1},
    {&PrmCalcul::fingering, "fingering", "AutoriserDoigtes", 1},
    {&PrmCalcul::keyChanges, "keychanges", "AutoriserChangementTonalite", 1},
    {&PrmCalcul::timeSignatureChanges, "timesignaturechanges", "AutoriserChangementMetrique", 1},
    {&PrmCalcul::lyrics, "lyrics", "AutoriserLyrics", 1},
    {&PrmCalcul::sharedLyrics, "sharedlyrics", "AutoriserModeSharedLyrics", 1},
    {&PrmCalcul::clefShift, "clefshift", "AutoriserDecalageVerticalClef", 1},
    {&PrmCalcul::bracketGroup, "bracketgroup", "autoriserCrochetsAFormerGroupes", 0},
    {&PrmCalcul::chords, "chords", "AllowChords", 1},
    {&PrmCalcul::chordsComplexTypo, "chordscomplextypo", "AllowChordsTypeComplex", 0},
    {&PrmCalcul::complexLines, "complexlines", "autoriserLignesSpeciales", 0},
    {&PrmCalcul::thinBeams, "thinbeams", "autoriserLigaturesFines", 0},
    {&PrmCalcul::breakAdjust, "breakadjust", "autoriserAjustementRuptures", 1},
    {&PrmCalcul::multiRest, "multirest", "autoriserMultiSilence", 1},
    {&PrmCalcul::shortBar, "shortbar", "autoriserBarreMesureCourte", 0},
    {&PrmCalcul::ledgerLines, "leadgerlines", "autoriserLignesAdditionnelles", 1},
    {&PrmCalcul::tempi, "tempi", "autoriserTempi", 1},
    {&PrmCalcul::dynamics, "dynamics", "autoriserNuances", 1},
    {&PrmCalcul::groupName, "groupname", "autoriserNomsGroupe", 1},
    {&PrmCalcul::modernNotation, "modernnotation", "autoriserNotationModerne", 0},
    {&PrmCalcul::allowGraces, "allowgraces", "autoriserAppogiatures", 1},
};
constexpr int16_t kDefaultMatchLevel = 2;
constexpr int16_t kMaxMatchLevel = 3;
constexpr uint8_t kDefaultHighDefinition = 0;

// Stores the default of every field.
void SetDefaultRecognitionOptions(PrmCalcul* options);
// True exactly when every field equals its default.
bool IsDefaultRecognitionOptions(const PrmCalcul* options);
