// The jump labels of one import: each name given to a segno, coda, da capo
// or fine jump is numbered among the names of its kind, in the order the
// names are met, so that a "D.S." finds the segno of the same name.
#include <cstring>
#include <vector>

#include "formats/import/musicxml/directions.h"
#include "toolbox/core/text_charsets.h"

namespace {

struct JumpLabel {
  char kind[kJumpKindSize];
  char name[kJumpNameSize];
};

std::vector<JumpLabel> gLabels;

}  // namespace

void CopyUtf8Bounded(char* destination, const char* text, size_t size) {
  if (size == 0) return;
  if (!text) text = "";
  const size_t n = Utf8PrefixLength(text, std::strlen(text), size - 1);
  std::memcpy(destination, text, n);
  destination[n] = 0;
}

int32_t JumpLabelIndex(const char* kind, const char* name) {
  JumpLabel label{};
  CopyUtf8Bounded(label.kind, kind, sizeof label.kind);
  CopyUtf8Bounded(label.name, name, sizeof label.name);
  int32_t number = 0;
  for (const JumpLabel& l : gLabels) {
    if (std::strcmp(l.kind, label.kind) != 0) continue;
    if (std::strcmp(l.name, label.name) == 0) return number;
    ++number;
  }
  gLabels.push_back(label);
  return number;
}

void FreeJumpLabels() { std::vector<JumpLabel>().swap(gLabels); }
