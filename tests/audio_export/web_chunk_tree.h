// Test support: the web score's chunks read back as a tree (plain
// containers only), the named values of Tag leaves, and scores opened from
// MusicXML text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/file_dispatch.h"
#include "engine/model/model_records.h"
#include "engine/model/score_model.h"
#include "toolbox/core/memory.h"

namespace web_chunk_tree {

struct Chunk {
  std::string tag;
  uint8_t kind;
  std::string body;  // a leaf's
  std::vector<Chunk> children;
};

inline uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
                               static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]));
}

// The chunks of a sequence; a length past the end fails the test.
inline std::vector<Chunk> Parse(const std::string& bytes) {
  std::vector<Chunk> out;
  for (size_t at = 0; at < bytes.size();) {
    if (at + 13 > bytes.size()) {
      ADD_FAILURE() << "a chunk header runs past its container";
      break;
    }
    Chunk c{bytes.substr(at, 8).c_str(), static_cast<uint8_t>(bytes[at + 8]), "", {}};
    size_t length = U32(bytes, at + 9);
    if (c.tag == "Event") length = 5;
    if (at + 13 + length > bytes.size()) {
      ADD_FAILURE() << c.tag << " runs past its container";
      break;
    }
    c.body = bytes.substr(at + 13, length);
    if (c.kind == 1) c.children = Parse(c.body);
    out.push_back(c);
    at += 13 + length;
  }
  return out;
}

// The tags of the chunks, with the name of Tag leaves ("TagStr:name").
inline std::vector<std::string> Labels(const std::vector<Chunk>& chunks) {
  std::vector<std::string> out;
  for (const Chunk& c : chunks) {
    std::string label = c.tag;
    if (c.tag.compare(0, 3, "Tag") == 0 && c.body.size() >= 2) {
      const size_t n = static_cast<uint8_t>(c.body[0]) << 8 | static_cast<uint8_t>(c.body[1]);
      label += ":" + c.body.substr(2, n);
    }
    out.push_back(label);
  }
  return out;
}

inline const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& tag) {
  for (const Chunk& c : chunks)
    if (c.tag == tag) return &c;
  return nullptr;
}

inline int Count(const std::vector<Chunk>& chunks, const std::string& tag) {
  int n = 0;
  for (const Chunk& c : chunks) n += c.tag == tag;
  return n;
}

// The value of a Tag leaf of that name; "" (or the found flag false) when
// none.
inline std::string TagValue(const std::vector<Chunk>& chunks, const std::string& name, bool* found = nullptr) {
  for (const Chunk& c : chunks) {
    if (c.tag.compare(0, 3, "Tag") != 0 || c.body.size() < 2) continue;
    const size_t n = static_cast<uint8_t>(c.body[0]) << 8 | static_cast<uint8_t>(c.body[1]);
    if (c.body.substr(2, n) != name) continue;
    if (found) *found = true;
    return c.body.substr(2 + n);
  }
  if (found) *found = false;
  return "";
}

inline int32_t TagLongValue(const std::vector<Chunk>& chunks, const std::string& name) {
  bool found = false;
  const std::string v = TagValue(chunks, name, &found);
  EXPECT_TRUE(found && v.size() == 4) << name;
  return v.size() == 4 ? static_cast<int32_t>(U32(v, 0)) : INT32_MIN;
}

// A score of the parts, each a part name and its measures.
struct Part {
  std::string name;
  std::string measures;
};
inline std::string ScoreXML(const std::vector<Part>& parts) {
  std::string list, body;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string id = "P" + std::to_string(i + 1);
    list += "<score-part id='" + id + "'><part-name>" + parts[i].name + "</part-name></score-part>";
    body += "<part id='" + id + "'>" + parts[i].measures + "</part>";
  }
  return "<?xml version='1.0'?><score-partwise version='3.0'><part-list>" + list + "</part-list>" + body +
         "</score-partwise>";
}

// Opens the text as the document's score, named as a MusicXML file.
inline bool OpenScore(MusicDocument* document, const std::string& xml, const char* name = "score.xml") {
  Handle text = NewHandle(static_cast<Size>(xml.size()));
  if (!text) return false;
  std::memcpy(*text, xml.data(), xml.size());
  const bool ok = OpenPartitionFile(document, "", text, "", 1, 0) && document->currentScore;
  DisposeHandle(text);
  std::snprintf(document->file.fileName, sizeof document->file.fileName, "%s", name);
  return ok;
}

constexpr char kFirstAttributes[] =
    "<attributes><divisions>16</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
    "<sound tempo='60'/>";

inline std::string Note(const char* step, int duration, int octave = 4, const char* extra = "") {
  return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
         "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + extra + "</note>";
}

inline std::string Measure(int number, const std::string& content) {
  return "<measure number='" + std::to_string(number) + "'>" + content + "</measure>";
}

}  // namespace web_chunk_tree
