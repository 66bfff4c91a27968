// A MusicXML text imported whole, as the program imports a file, with the
// staff objects it made looked at note by note.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/note_pass.h"
#include "tests/formats_import/xml_test_support.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

struct ImportedNotes : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;
  void SetUp() override { ui.ops.ShowAlert = [](const char*) {}; }
  void TearDown() override { FreeMusicDocument(&document); }
  bool Import(const std::string& xml) {
    Handle h = TextHandle(xml);
    const bool done = ImportMusicXML(&document, h, 0, 0) != 0;
    DisposeHandle(h);
    return done;
  }
  Partition Score() { return document.currentScore; }
  int StaffCount() { return Score() ? (*Score())->porteeCount : 0; }
  Portee Staff(int i) { return (*Score())->portees[i]; }
  // Indexes of the objects with a pitch (notes and repeat signs), in order.
  std::vector<int> Notes(int staff = 0) {
    std::vector<int> found;
    Portee s = Staff(staff);
    for (int i = 0; i < (*s)->objectCount; ++i)
      if (Objets(s)[i].pitch >= 0 || Objets(s)[i].pitch == kOneBarRepeatPitch) found.push_back(i);
    return found;
  }
  PorteeObjet& Object(int staff, int i) { return Objets(Staff(staff))[i]; }
  // The n-th note of a staff.
  PorteeObjet& NoteAt(int n, int staff = 0) { return Object(staff, Notes(staff).at(n)); }
  ParamEffet* Effect(int n, int staff = 0) { return GetObjetParamEffet(Staff(staff), Notes(staff).at(n)); }
  std::vector<int> SymbolKinds(int n, int staff = 0) {
    std::vector<int> kinds;
    const ParamEffet* r = Effect(n, staff);
    for (int k = 0; r && k < CountParamEffetSymbolsOf(r); ++k) kinds.push_back(ObjetSymbolAt(r, k)->kind);
    return kinds;
  }
};

// One part of 4/4 measures at 4 divisions a quarter; `attributes` goes into
// the first measure's attributes (key, clef, staves).
inline std::string PartScore(const std::vector<std::string>& measures, const std::string& attributes = "",
                             const std::string& scorePart = "") {
  std::string xml = "<score-partwise version='3.0'><part-list><score-part id='P1'><part-name>Part</part-name>" +
                    scorePart + "</score-part></part-list><part id='P1'>";
  for (size_t i = 0; i < measures.size(); ++i) {
    xml += "<measure number='" + std::to_string(i + 1) + "'>";
    if (i == 0)
      xml += "<attributes><divisions>4</divisions>" + attributes +
             "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
    xml += measures[i] + "</measure>";
  }
  return xml + "</part></score-partwise>";
}

// A note of that step and octave lasting `duration` divisions; `inside`
// goes after the pitch and duration.
inline std::string NoteText(const std::string& step, int octave, int duration, const std::string& inside = "",
                            const std::string& before = "") {
  return "<note" + std::string(before.empty() ? "" : " " + before) + "><pitch><step>" + step + "</step><octave>" +
         std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + inside +
         "</note>";
}
