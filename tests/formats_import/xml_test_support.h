// Element trees for the tests: parsed from a string or a fixture, released
// at the end of the scope, and looked at as lists of sequence numbers.
#pragma once

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/import/musicxml/xml_tree.h"
#include "toolbox/core/memory.h"

struct TreeRelease {
  void operator()(MusicXMLRoot* root) const { FreeXMLTree(root); }
};
using Tree = std::unique_ptr<MusicXMLRoot, TreeRelease>;

// The bytes in a handle, as the import hands them over.
inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandleGuarded(Size(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

inline Tree ParseHandle(Handle h, std::string* error = nullptr) {
  char message[kXMLErrorTextSize] = "unset";
  Tree tree(ParseMusicXMLTree(h, nullptr, message));
  if (error) *error = message;
  return tree;
}

inline Tree ParseText(const std::string& text, std::string* error = nullptr) {
  Handle h = TextHandle(text);
  Tree tree = ParseHandle(h, error);
  DisposeHandleGuarded(h);
  return tree;
}

inline std::string FixturePath(const std::string& name) {
  return std::string(KORVALIN_FIXTURES) + "/musicxml/" + name;
}

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::vector<int32_t> Seqs(MusicXMLNode* const* nodes, int32_t count) {
  std::vector<int32_t> seqs;
  for (int32_t i = 0; i < count; ++i) seqs.push_back(nodes[i]->seq);
  return seqs;
}

// The sequence numbers a query finds; its array is released.
inline std::vector<int32_t> Query(const Tree& tree, const char* path) {
  int32_t count = -1;
  MusicXMLNode** found = QueryXMLTree(tree.get(), path, &count);
  std::vector<int32_t> seqs = Seqs(found, count);
  if (found) DisposePtr(found);
  return seqs;
}

inline MusicXMLNode* Node(const Tree& tree, int32_t seq) { return tree->nodes[seq]; }

inline std::string TextOf(const MusicXMLNode* node) { return node->text ? node->text : "<none>"; }
