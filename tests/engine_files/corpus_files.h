// Real files the coders' round trips use, from the fixtures folder.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corpus_files {

inline std::vector<std::string> Names() {
  return {"engine_files/faust-daisy.mid", "engine_files/bugsquish-corpses.mod", "musicxml/BWV_0773.xml",
          "pdf/lilypond-beams.pdf"};
}

inline std::string Read(const std::string& name) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace corpus_files
