// A document run through the part list and the measure pass of the MusicXML
// import, with the tree and the notes' timing kept so that they can be read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "tests/formats_import/xml_test_support.h"

struct MeasurePass : ::testing::Test {
  MusicDocument document{};
  Tree tree;
  Handle frames = nullptr;
  PartElements parts;
  NoteTimings timings;

  void TearDown() override {
    if (frames) DisposeHandle(frames);
    frames = nullptr;
    parts.clear();
    tree.reset();
    FreeStaffRoutes();
    FreeInstrumentIds();
    FreeMusicDocument(&document);
  }
  // The part list and measures of a score-partwise body.
  bool Run(const std::string& body) {
    tree = ParseText("<score-partwise version='3.0'>" + body + "</score-partwise>");
    if (!tree) return false;
    if (!document.currentScore && !NewPartition(&document)) return false;
    ResetImportTables(&document);
    ReadMusicXMLDefaults(tree.get());
    parts = PartsById(tree.get());
    frames = ReadPartList(tree.get(), parts, &document);
    return frames && ReadMeasures(tree.get(), parts, &document, frames, &timings);
  }
  Partition Score() { return document.currentScore; }
  std::vector<MeasureFrame> Frames() { return UnpackMeasureFrames(frames); }
  const NoteTiming& Timing(const MusicXMLNode* note) { return timings.at(static_cast<size_t>(note->seq)); }
  // Every element of that name, in document order.
  std::vector<MusicXMLNode*> Elements(const char* name) {
    std::vector<MusicXMLNode*> found;
    for (int32_t i = 0; i < tree->nodeCount; ++i)
      if (std::strcmp(tree->nodes[i]->name, name) == 0) found.push_back(tree->nodes[i]);
    return found;
  }
  int32_t BarCount() { return (*Score())->barTableCount; }
  TimeSignature Bar(int i) {
    TimeSignature sig;
    GetMesureInfo(Score(), i, &sig);
    return sig;
  }
};

// One part "P1" whose measures are the given texts.
inline std::string OnePart(const std::vector<std::string>& measures, const std::string& scorePart = "") {
  std::string xml = "<part-list><score-part id='P1'><part-name>Flute</part-name>" + scorePart +
                    "</score-part></part-list><part id='P1'>";
  for (size_t i = 0; i < measures.size(); ++i)
    xml += "<measure number='" + std::to_string(i + 1) + "'>" + measures[i] + "</measure>";
  return xml + "</part>";
}

inline std::string Note(const std::string& inside) {
  return "<note><pitch><step>C</step><octave>4</octave></pitch>" + inside + "</note>";
}
