// A MusicXML document read into the element tree and asked the import's
// questions. An input whose first line is "#path:" followed by a path puts
// that path to the tree too, so that the path language is searched as well.
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"
#include "platform/platform.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

// Frees only the array of node pointers. The nodes belong to the tree and go with FreeXMLTree, so
// releasing one result leaves the later queries intact.
void Release(MusicXMLNode** array) {
  if (array) DisposePtr(array);
}

void Ask(const MusicXMLRoot* root, const char* path) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(root, path, &count);
  for (int32_t i = 0; i < count && i < 64; ++i) {
    GetXMLAttrInt(found[i], "number");
    GetXMLAttrFloat(found[i], "default-x");
    GetXMLTextInt(found[i]);
    FindXMLChild(found[i], path, 1);
    // This writes to the tree, so paths asked later in the same run meet nodes that already carry
    // the attribute.
    SetXMLAttrInt(found[i], "hapos", i);
  }
  MusicXMLNode** below = nullptr;
  int32_t belowCount = 0;
  // found[0] exists only when count is above 0; otherwise below stays null, which Release accepts.
  if (count > 0) CollectXMLDescendants(found[0], path, &below, &belowCount);
  Release(below);
  int32_t lyricCount = 0;
  Release(CollectNoteLyrics(found, count, &lyricCount));
  Release(found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  SetPlatformAlert(&kSilent);
  fuzz::QuietInterface();
  MemFullAlerts = 0;

  char path[256] = "";
  const char* text = reinterpret_cast<const char*>(data);
  // For "#path:@note" and a line feed, length is 11 and pathLength 5. The six matched bytes hold
  // no line feed, so length is at least 6 and the subtraction cannot wrap. Longer paths are cut to
  // 255 bytes, leaving room for the terminator.
  if (size > 6 && std::memcmp(text, "#path:", 6) == 0) {
    const void* end = std::memchr(text, '\n', size);
    const size_t length = end ? size_t(static_cast<const char*>(end) - text) : size;
    const size_t pathLength = length - 6 < sizeof path - 1 ? length - 6 : sizeof path - 1;
    std::memcpy(path, text + 6, pathLength);
    path[pathLength] = 0;
  }

  Handle h = NewHandleGuarded(Size(size));
  if (!h) return 0;
  if (size > 0) std::memcpy(*h, data, size);
  char error[kXMLErrorTextSize];
  MusicXMLRoot* root = ParseMusicXMLTree(h, nullptr, error);
  // The text goes before the tree is asked, so the tree must not point into it.
  DisposeHandleGuarded(h);
  if (!root) return 0;
  static const char* const kImportPaths[] = {
      "@part-list", "@measure", "part<id=P1>/@measure", "measure/@note/!staff",
      "part<id=P1>/measure/@note/staff[2]", "measure/attributes/transpose/@chromatic",
      "@note", "note<a=1>[*x*]", "midi-instrument<id=P1-I1>"};
  for (const char* importPath : kImportPaths) Ask(root, importPath);
  if (path[0]) Ask(root, path);
  FreeXMLTree(root);
  return 0;
}
