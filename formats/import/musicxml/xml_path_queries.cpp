// The path language over the element tree: one step against one element,
// a path against an element and its neighbours, and the queries that
// collect matches in document order.
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"

namespace {

struct Step {
  const char* text;
  int32_t length;
  int32_t nameEnd;  // where the predicates start
};

// Enough for any path the import writes; a longer path matches nothing.
constexpr int kMaxSteps = 64;

struct CompiledPath {
  Step steps[kMaxSteps];
  int32_t count;
  int32_t selected;
};

// The length of a step's name, before its first predicate.
int32_t StepNameEnd(const char* step, int32_t length) {
  int32_t nameEnd = 0;
  while (nameEnd < length && step[nameEnd] != '<' && step[nameEnd] != '[') ++nameEnd;
  return nameEnd;
}

// Steps split at '/' outside brackets, so that a value or a text may hold
// '/' or '@'. The first step written with '@' in front is the selected one.
bool CompilePath(const char* path, int32_t start, int32_t end, CompiledPath* compiled) {
  compiled->count = 0;
  compiled->selected = -1;
  int32_t i = start;
  while (i <= end) {
    if (compiled->count == kMaxSteps) return false;
    bool marked = false;
    if (i < end && path[i] == '@') {
      marked = true;
      ++i;
    }
    const int32_t first = i;
    char closing = 0;
    while (i < end && (closing || path[i] != '/')) {
      if (closing && path[i] == closing)
        closing = 0;
      else if (!closing && (path[i] == '<' || path[i] == '['))
        closing = path[i] == '<' ? '>' : ']';
      ++i;
    }
    if (marked && compiled->selected < 0) compiled->selected = compiled->count;
    compiled->steps[compiled->count++] = {path + first, i - first, StepNameEnd(path + first, i - first)};
    ++i;  // past the '/'
  }
  if (compiled->selected < 0) compiled->selected = 0;
  return true;
}

bool NameIs(const char* name, const char* text, int32_t length) {
  // Most names differ at once: the first byte settles them.
  if (length == 0) return name[0] == 0;
  return name[0] == text[0] && std::strncmp(name, text, size_t(length)) == 0 && name[length] == 0;
}

// "attr" or "attr=value" against a list of attributes.
bool HasAttribute(const XMLAttrPair* pairs, int32_t count, const char* text, int32_t length) {
  const char* equals = static_cast<const char*>(std::memchr(text, '=', size_t(length)));
  const int32_t nameLength = equals ? int32_t(equals - text) : length;
  for (int32_t i = 0; i < count; ++i) {
    if (!NameIs(pairs[i].name, text, nameLength)) continue;
    if (!equals || NameIs(pairs[i].value, equals + 1, length - nameLength - 1)) return true;
  }
  return false;
}

bool AttributePredicate(const MusicXMLNode* element, const char* text, int32_t length) {
  const bool negated = length > 0 && text[0] == '!';
  if (negated) {
    ++text;
    --length;
  }
  const bool holds = HasAttribute(element->attrs, element->attrCount, text, length) ||
                     HasAttribute(element->computed, element->computedCount, text, length);
  return holds != negated;
}

// "text", "*end", "begin*" or "*inside*".
bool TextPredicate(const MusicXMLNode* element, const char* text, int32_t length) {
  const bool negated = length > 0 && text[0] == '!';
  if (negated) {
    ++text;
    --length;
  }
  const bool anyStart = length > 0 && text[0] == '*';
  if (anyStart) {
    ++text;
    --length;
  }
  const bool anyEnd = length > 0 && text[length - 1] == '*';
  if (anyEnd) --length;

  bool holds = false;
  if (const char* own = element->text) {
    const size_t ownLength = std::strlen(own);
    const size_t wanted = size_t(length);
    if (wanted <= ownLength) {
      if (anyStart && anyEnd) {
        for (size_t at = 0; !holds && at + wanted <= ownLength; ++at)
          holds = std::memcmp(own + at, text, wanted) == 0;
      } else if (anyStart) {
        holds = std::memcmp(own + ownLength - wanted, text, wanted) == 0;
      } else if (anyEnd) {
        holds = std::memcmp(own, text, wanted) == 0;
      } else {
        holds = wanted == ownLength && std::memcmp(own, text, wanted) == 0;
      }
    }
  }
  return holds != negated;
}

// The step, its name ending at nameEnd, holds for the element.
bool StepHolds(const MusicXMLNode* element, const char* step, int32_t length, int32_t nameEnd) {
  if (!element || !element->name || !step) return false;
  const bool otherName = nameEnd > 0 && step[0] == '!';
  const int32_t skip = otherName ? 1 : 0;
  if (NameIs(element->name, step + skip, nameEnd - skip) == otherName) return false;

  for (int32_t i = nameEnd; i < length;) {
    const char opening = step[i];
    if (opening != '<' && opening != '[') {
      ++i;
      continue;
    }
    const char closing = opening == '<' ? '>' : ']';
    int32_t close = i + 1;
    while (close < length && step[close] != closing) ++close;
    const char* inside = step + i + 1;
    const int32_t insideLength = close - i - 1;
    const bool holds = opening == '<' ? AttributePredicate(element, inside, insideLength)
                                      : TextPredicate(element, inside, insideLength);
    if (!holds) return false;
    i = close + 1;
  }
  return true;
}

bool StepHolds(const MusicXMLNode* element, const Step& step) {
  return StepHolds(element, step.text, step.length, step.nameEnd);
}

bool MatchSteps(const MusicXMLNode* element, const CompiledPath& path);

// The steps from `next` on hold below the element.
bool MatchBelow(const MusicXMLNode* element, const CompiledPath& path, int32_t next) {
  if (next == path.count) return true;
  const Step& step = path.steps[next];
  const bool everyChild = step.length > 0 && step.text[0] == '!';
  for (int32_t i = 0; i < element->childCount; ++i) {
    const MusicXMLNode* child = element->children[i];
    const bool holds =
        StepHolds(child, step) && MatchBelow(child, path, next + 1);
    if (holds != everyChild) return holds;
  }
  return everyChild;
}

bool MatchSteps(const MusicXMLNode* element, const CompiledPath& path) {
  const Step& selected = path.steps[path.selected];
  if (!StepHolds(element, selected)) return false;
  const MusicXMLNode* ancestor = element->parent;
  for (int32_t i = path.selected - 1; i >= 0; --i, ancestor = ancestor->parent)
    if (!ancestor || !StepHolds(ancestor, path.steps[i])) return false;
  return MatchBelow(element, path, path.selected + 1);
}

// The characters that make a path more than one name: a step, a
// predicate, a negation or a selection.
constexpr bool IsPathCharacter(unsigned char c) { return c == '/' || c == '<' || c == '[' || c == '!' || c == '@'; }

struct PathCharacters {
  bool marks[256] = {};
  constexpr PathCharacters() {
    for (int c = 0; c < 256; ++c) marks[c] = IsPathCharacter(static_cast<unsigned char>(c));
  }
};
constexpr PathCharacters kPathCharacters;

// Asked at every child look-up, a score's most frequent call: one table
// look-up a character.
bool IsBareName(const char* path) {
  for (; *path; ++path)
    if (kPathCharacters.marks[static_cast<unsigned char>(*path)]) return false;
  return true;
}

bool Compile(const char* path, CompiledPath* compiled) {
  return path && CompilePath(path, 0, int32_t(std::strlen(path)), compiled);
}

bool AppendMatch(MusicXMLNode*** array, int32_t* count, MusicXMLNode* element) {
  void* block = *array;
  if (*count == INT32_MAX || !GrowPtr(&block, int32_t(sizeof element), *count, *count + 1)) {
    gMemErr = memFullErr;
    return false;
  }
  *array = static_cast<MusicXMLNode**>(block);
  (*array)[(*count)++] = element;
  return true;
}

MusicXMLNode** Exact(MusicXMLNode** array, int32_t count) {
  return static_cast<MusicXMLNode**>(CompactPtrArray(array, int32_t(count * sizeof *array)));
}

// Appends the subtree's matches in document order; false when the array or
// the walk's own stack, one entry per level, could not grow.
bool CollectMatches(const MusicXMLNode* top, const CompiledPath& path, MusicXMLNode*** array,
                    int32_t* count) {
  struct Level {
    const MusicXMLNode* node;
    int32_t nextChild;
  };
  Level* stack = nullptr;
  int32_t depth = 0;
  // A match is appended; any other element is searched below.
  auto visit = [&](const MusicXMLNode* node) {
    if (MatchSteps(node, path)) return AppendMatch(array, count, const_cast<MusicXMLNode*>(node));
    void* block = stack;
    if (depth == INT32_MAX || !GrowPtr(&block, int32_t(sizeof(Level)), depth, depth + 1)) return false;
    stack = static_cast<Level*>(block);
    stack[depth++] = {node, 0};
    return true;
  };
  bool complete = visit(top);
  while (complete && depth > 0) {
    Level& level = stack[depth - 1];
    if (level.nextChild < level.node->childCount) {
      // The visit may move the stack: the level is done with first.
      const MusicXMLNode* child = level.node->children[level.nextChild++];
      complete = visit(child);
    } else {
      void* block = stack;
      GrowPtr(&block, int32_t(sizeof(Level)), depth, depth - 1);
      stack = static_cast<Level*>(block);
      --depth;
    }
  }
  if (stack) DisposePtr(stack);
  if (!complete) gMemErr = memFullErr;
  return complete;
}

}  // namespace

bool MatchXMLStep(const MusicXMLNode* element, const char* step, int32_t length) {
  return step && StepHolds(element, step, length, StepNameEnd(step, length));
}

bool MatchXMLPath(const MusicXMLNode* element, const char* path, int32_t start, int32_t end) {
  CompiledPath compiled;
  if (!element || !path || start < 0 || end < start) return false;
  return CompilePath(path, start, end, &compiled) && MatchSteps(element, compiled);
}

MusicXMLNode** QueryXMLTree(const MusicXMLRoot* root, const char* path, int32_t* count) {
  if (count) *count = 0;
  CompiledPath compiled;
  if (!root || !Compile(path, &compiled)) return nullptr;
  MusicXMLNode** found = nullptr;
  int32_t n = 0;
  bool complete = true;
  // Most queries name one element and nothing else: every element of the
  // tree is compared with that name as it is.
  const Step& first = compiled.steps[0];
  const bool bareName =
      compiled.count == 1 && first.nameEnd == first.length && !(first.length > 0 && first.text[0] == '!');
  if (bareName && first.length > 0) {
    // Asked of every element several times over: the first byte settles
    // nearly all of them.
    const char lead = first.text[0];
    const size_t length = size_t(first.length);
    for (int32_t i = 0; complete && i < root->nodeCount; ++i) {
      MusicXMLNode* node = root->nodes[i];
      const char* name = node->name;
      if (name && name[0] == lead && std::strncmp(name, first.text, length) == 0 && name[length] == 0)
        complete = AppendMatch(&found, &n, node);
    }
  } else {
    for (int32_t i = 0; complete && i < root->nodeCount; ++i) {
      MusicXMLNode* node = root->nodes[i];
      const bool holds =
          bareName ? node->name && NameIs(node->name, first.text, first.length) : MatchSteps(node, compiled);
      if (holds) complete = AppendMatch(&found, &n, node);
    }
  }
  MusicXMLNode** result = Exact(found, n);
  if (count) *count = n;
  gMemErr = complete ? noErr : memFullErr;
  return result;
}

MusicXMLNode* FindXMLChild(const MusicXMLNode* element, const char* path, int32_t n) {
  if (!element || n < 0 || !path) return nullptr;
  // Most readers ask for a child by its bare name, once or more for each
  // note: compared as it is, not compiled as a path each time.
  if (IsBareName(path)) {
    for (int32_t i = 0; i < element->childCount; ++i) {
      const char* name = element->children[i]->name;
      if (name && name[0] == path[0] && std::strcmp(name, path) == 0 && n-- == 0) return element->children[i];
    }
    return nullptr;
  }
  CompiledPath compiled;
  if (!Compile(path, &compiled)) return nullptr;
  for (int32_t i = 0; i < element->childCount; ++i)
    if (MatchSteps(element->children[i], compiled) && n-- == 0) return element->children[i];
  return nullptr;
}

void CollectXMLDescendants(const MusicXMLNode* element, const char* path, MusicXMLNode*** array,
                           int32_t* count) {
  CompiledPath compiled;
  if (!element || !array || !count || !Compile(path, &compiled)) return;
  CollectMatches(element, compiled, array, count);
}

MusicXMLNode** CollectNoteLyrics(MusicXMLNode* const* notes, int32_t noteCount, int32_t* count) {
  if (count) *count = 0;
  CompiledPath compiled;
  Compile("note/@lyric", &compiled);
  MusicXMLNode** found = nullptr;
  int32_t n = 0;
  bool complete = true;
  for (int32_t i = 0; complete && notes && i < noteCount; ++i)
    if (notes[i]) complete = CollectMatches(notes[i], compiled, &found, &n);
  MusicXMLNode** result = Exact(found, n);
  if (count) *count = n;
  gMemErr = complete ? noErr : memFullErr;
  return result;
}
