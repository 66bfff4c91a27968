// Times the MusicXML import's reading of documents: building the element
// tree and running the import's query mix on it, over the files given, a
// number of times.
//   xml_tree_bench [-n REPEATS] FILE...
// Prints the time of all rounds and per round.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/import/musicxml/xml_tree.h"

namespace {

void Release(MusicXMLNode** array) {
  if (array) DisposePtr(array);
}

int32_t Count(const MusicXMLRoot* root, const char* path) {
  int32_t count = 0;
  Release(QueryXMLTree(root, path, &count));
  return count;
}

// What the import asks of a tree: the document's sections, each part's
// measures and staves, and every note's values, with the computed
// attributes the measure pass writes back.
long QueryMix(const MusicXMLRoot* root) {
  long seen = Count(root, "@part-list") + Count(root, "@credit") + Count(root, "@measure");
  seen += Count(root, "measure/attributes/transpose/@chromatic") + Count(root, "measure/@note/!staff");
  int32_t partCount = 0;
  MusicXMLNode** parts = QueryXMLTree(root, "@score-part", &partCount);
  for (int32_t i = 0; i < partCount; ++i) {
    const char* id = GetXMLAttr(parts[i], "id");
    if (!id) continue;
    char path[256];
    std::snprintf(path, sizeof path, "part<id=%s>/@measure", id);
    seen += Count(root, path);
    std::snprintf(path, sizeof path, "midi-instrument<id=%s>", id);
    seen += Count(root, path);
    for (long staff = 1; staff <= 2; ++staff) {
      std::snprintf(path, sizeof path, "part<id=%s>/measure/@note/staff[%ld]", id, staff);
      seen += Count(root, path);
    }
  }
  Release(parts);

  int32_t noteCount = 0;
  MusicXMLNode** notes = QueryXMLTree(root, "@note", &noteCount);
  for (int32_t i = 0; i < noteCount; ++i) {
    MusicXMLNode* note = notes[i];
    const int32_t duration = GetXMLTextInt(FindXMLChild(note, "duration", 0));
    seen += FindXMLChild(note, "type", 0) != nullptr;
    seen += FindXMLChild(note, "time-modification", 0) != nullptr;
    seen += GetXMLAttrFloat(note, "default-x") < 1e29f;
    SetXMLAttrInt(note, "hadur", duration == kXMLMissingInt ? 0 : duration);
    SetXMLAttrInt(note, "hapos", i);
    seen += GetXMLAttrInt(note, "hadur") >= 0;
  }
  int32_t lyricCount = 0;
  Release(CollectNoteLyrics(notes, noteCount, &lyricCount));
  Release(notes);
  return seen + lyricCount;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 100;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
    repeats = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || repeats <= 0) {
    std::fprintf(stderr, "usage: xml_tree_bench [-n REPEATS] FILE...\n");
    return 2;
  }
  std::vector<Handle> documents;
  long bytes = 0;
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    if (!in || data.empty()) {
      std::fprintf(stderr, "xml_tree_bench: cannot read %s\n", argv[i]);
      return 1;
    }
    Handle h = NewHandleGuarded(Size(data.size()));
    std::memcpy(*h, data.data(), data.size());
    documents.push_back(h);
    bytes += long(data.size());
  }

  long seen = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < repeats; ++round) {
    for (Handle h : documents) {
      char error[kXMLErrorTextSize];
      MusicXMLRoot* root = ParseMusicXMLTree(h, nullptr, error);
      if (!root) {
        std::fprintf(stderr, "xml_tree_bench: %s\n", error);
        return 1;
      }
      seen += QueryMix(root);
      FreeXMLTree(root);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu files, %ld bytes, %d rounds: %.3f s, %.2f ms a round (%ld answers)\n", documents.size(),
              bytes, repeats, seconds, seconds * 1000 / repeats, seen / repeats);
  for (Handle h : documents) DisposeHandleGuarded(h);
  return 0;
}
