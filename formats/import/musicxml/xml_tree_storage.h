// What the tree's files share of its storage: every element, attribute,
// string and list of a tree is taken from the tree's own arena, a few large
// blocks of the memory manager released together with the tree. Nothing
// taken from it is ever freed alone.
#pragma once

#include <cstddef>

struct MusicXMLNode;
struct XMLTreeArena;

// A new arena with its first block; none when it cannot be made.
XMLTreeArena* NewXMLTreeArena();
void DisposeXMLTreeArena(XMLTreeArena* arena);
// `bytes` bytes aligned to `alignment` (a power of two up to a pointer's);
// none, with MemError() -108, when the arena cannot grow.
void* TakeFromXMLArena(XMLTreeArena* arena, size_t bytes, size_t alignment);
// A copy of `length` bytes and a terminating null; none when it cannot be made.
char* CopyXMLString(XMLTreeArena* arena, const char* s, size_t length);
// The arena of the tree the element belongs to.
XMLTreeArena* XMLArenaOf(const MusicXMLNode* element);
