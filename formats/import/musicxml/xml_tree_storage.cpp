// The tree's arena: blocks taken from the memory manager a chunk at a time
// and handed out from the front, so that building a tree takes a few dozen
// blocks instead of one per element, attribute and text, and releasing it
// walks nothing.
#include <cstdint>
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"
#include "formats/import/musicxml/xml_tree_storage.h"

namespace {

// Each block starts with the link to the one taken before it.
struct ArenaBlock {
  ArenaBlock* previous;
};

// Blocks double from the first to the largest; a request above a quarter
// of the usual block takes a block of its own, so that at most a quarter
// of a block is ever left unused at its end.
constexpr size_t kFirstBlock = 16 << 10;
constexpr size_t kLargestBlock = 1 << 20;

}  // namespace

struct XMLTreeArena {
  ArenaBlock* blocks;  // the newest first
  char* next;          // the free bytes of the block being handed out
  char* end;
  size_t blockSize;  // of the next block handed out from
};

namespace {

ArenaBlock* NewBlock(ArenaBlock* previous, size_t bytes) {
  if (bytes > size_t(INT32_MAX) - sizeof(ArenaBlock)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  auto* block = reinterpret_cast<ArenaBlock*>(NewPtrGuarded(Size(sizeof(ArenaBlock) + bytes)));
  if (block) block->previous = previous;
  return block;
}

}  // namespace

XMLTreeArena* NewXMLTreeArena() {
  ArenaBlock* first = NewBlock(nullptr, kFirstBlock);
  if (!first) return nullptr;
  // The arena's own record is the first thing in its first block.
  auto* arena = reinterpret_cast<XMLTreeArena*>(first + 1);
  arena->blocks = first;
  arena->next = reinterpret_cast<char*>(arena + 1);
  arena->end = reinterpret_cast<char*>(first + 1) + kFirstBlock;
  arena->blockSize = kFirstBlock * 2;
  return arena;
}

void DisposeXMLTreeArena(XMLTreeArena* arena) {
  if (!arena) return;
  ArenaBlock* block = arena->blocks;
  while (block) {
    ArenaBlock* previous = block->previous;
    DisposePtr(block);
    block = previous;
  }
}

void* TakeFromXMLArena(XMLTreeArena* arena, size_t bytes, size_t alignment) {
  const auto at = reinterpret_cast<uintptr_t>(arena->next);
  const size_t padding = size_t(-at & (alignment - 1));
  const size_t room = size_t(arena->end - arena->next);
  if (padding <= room && bytes <= room - padding) {
    char* taken = arena->next + padding;
    arena->next = taken + bytes;
    return taken;
  }
  if (bytes > arena->blockSize / 4) {
    // Behind the newest block, which goes on handing out its free bytes.
    ArenaBlock* own = NewBlock(arena->blocks->previous, bytes);
    if (!own) return nullptr;
    arena->blocks->previous = own;
    return own + 1;
  }
  ArenaBlock* block = NewBlock(arena->blocks, arena->blockSize);
  if (!block) return nullptr;
  arena->blocks = block;
  arena->next = reinterpret_cast<char*>(block + 1) + bytes;
  arena->end = reinterpret_cast<char*>(block + 1) + arena->blockSize;
  if (arena->blockSize < kLargestBlock) arena->blockSize *= 2;
  return block + 1;
}

char* CopyXMLString(XMLTreeArena* arena, const char* s, size_t length) {
  if (length >= size_t(INT32_MAX)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  auto* copy = static_cast<char*>(TakeFromXMLArena(arena, length + 1, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, s, length);
  copy[length] = 0;
  return copy;
}

XMLTreeArena* XMLArenaOf(const MusicXMLNode* element) {
  while (element->parent) element = element->parent;
  // The top of every tree is its root's own node, the root's first field.
  return reinterpret_cast<const MusicXMLRoot*>(element)->arena;
}
