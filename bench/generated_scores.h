// MusicXML scores of one shape at a chosen size, made in memory: how the
// import time grows with the size (import_growth_bench) and what the import
// makes of them (tests/formats_import/large_score_import_test.cpp).
#pragma once

#include <string>

enum class GeneratedShape {
  kParts,     // n parts of one one-note measure each
  kChord,     // one measure, one chord of n notes
  kRun,       // one measure of n notes in a row
  kMeasures,  // one part of n one-note measures
};

// The notes cycle through a bar's accidental states in D major (F and C
// sharp in the key): each entry's spelling depends on the ones before it in
// the bar, so a wrong accidental memory changes what is shown.
struct GeneratedNote {
  char step;
  int alter;
  int octave;
  const char* accidental;  // the sign the file asks for, or null
};
inline constexpr GeneratedNote kGeneratedNotes[] = {
    {'D', 0, 4, nullptr},    // in the key
    {'F', 1, 4, nullptr},    // the key's sharp: nothing drawn
    {'F', 0, 4, "natural"},  // cancels it
    {'F', 1, 4, "sharp"},    // brings it back
    {'B', -1, 3, "flat"},
    {'B', -1, 3, nullptr},  // the flat still holds
    {'C', 0, 5, "natural"},
    {'G', 1, 4, "sharp"},
};
inline constexpr int kGeneratedNoteCount = sizeof kGeneratedNotes / sizeof kGeneratedNotes[0];

inline std::string GeneratedNoteText(int i, bool chord) {
  const GeneratedNote& n = kGeneratedNotes[i % kGeneratedNoteCount];
  std::string xml = "<note>";
  if (chord) xml += "<chord/>";
  xml += "<pitch><step>";
  xml += n.step;
  xml += "</step>";
  if (n.alter) xml += "<alter>" + std::to_string(n.alter) + "</alter>";
  xml += "<octave>" + std::to_string(n.octave) + "</octave></pitch><duration>1</duration><type>quarter</type>";
  if (n.accidental) xml += std::string("<accidental>") + n.accidental + "</accidental>";
  return xml + "</note>";
}

inline std::string GeneratedAttributes(int beats) {
  return "<attributes><divisions>1</divisions><key><fifths>2</fifths></key><time><beats>" + std::to_string(beats) +
         "</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
}

inline std::string GeneratedScore(GeneratedShape shape, int n) {
  const int parts = shape == GeneratedShape::kParts ? n : 1;
  std::string xml = "<?xml version='1.0'?><score-partwise version='3.1'><part-list>";
  for (int p = 1; p <= parts; ++p)
    xml += "<score-part id='P" + std::to_string(p) + "'><part-name>Part " + std::to_string(p) +
           "</part-name></score-part>";
  xml += "</part-list>";
  for (int p = 1; p <= parts; ++p) {
    xml += "<part id='P" + std::to_string(p) + "'>";
    switch (shape) {
      case GeneratedShape::kParts:
        xml += "<measure number='1'>" + GeneratedAttributes(1) + GeneratedNoteText(p - 1, false) + "</measure>";
        break;
      case GeneratedShape::kChord:
        xml += "<measure number='1'>" + GeneratedAttributes(1);
        for (int i = 0; i < n; ++i) xml += GeneratedNoteText(i, i > 0);
        xml += "</measure>";
        break;
      case GeneratedShape::kRun:
        xml += "<measure number='1'>" + GeneratedAttributes(n);
        for (int i = 0; i < n; ++i) xml += GeneratedNoteText(i, false);
        xml += "</measure>";
        break;
      case GeneratedShape::kMeasures:
        for (int m = 1; m <= n; ++m) {
          xml += "<measure number='" + std::to_string(m) + "'>";
          if (m == 1) xml += GeneratedAttributes(1);
          xml += GeneratedNoteText(m - 1, false) + "</measure>";
        }
        break;
    }
    xml += "</part>";
  }
  return xml + "</score-partwise>";
}
