// The MusicXML import's element tree: a whole document read into memory by
// Expat (with the elements of "Talvex" processing instructions merged where
// they stand), a small path language to query it, attribute readers and
// writers, and the growable arrays the queries fill.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"

struct XMLTreeArena;

struct XMLAttrPair {
  char* name;
  char* value;
};

struct MusicXMLNode {
  int32_t seq;  // index in the root's `nodes`
  char* name;   // first character '*' when the end tag named another element
  char* text;   // none when absent or dropped as blank
  MusicXMLNode* parent;
  int32_t attrCount;
  XMLAttrPair* attrs;
  int32_t computedCount;  // attributes added by SetXMLAttr
  XMLAttrPair* computed;
  int32_t childCount;
  MusicXMLNode** children;
};

// The root: an empty node holding the top-level elements, and every
// element of the tree in document order. Elements, attributes, texts and
// lists all live in the arena, released at once by FreeXMLTree: none of
// them is ever freed or reallocated alone.
struct MusicXMLRoot {
  MusicXMLNode node;
  int32_t nodeCount;
  MusicXMLNode** nodes;
  XMLTreeArena* arena;
};

// Room for the parser's longest message and a line number.
constexpr int kXMLErrorTextSize = 256;

// Reads the handle's bytes, or without a handle the whole file from its
// start. On failure writes "%s at line %ld" (or why the bytes could not be
// read) into `errorText` when given, and returns none.
MusicXMLRoot* ParseMusicXMLTree(Handle source, FILE* file, char* errorText);
void FreeXMLTree(MusicXMLRoot* root);

// ---- Path queries ----
// Steps separated by '/'; '@' marks the selected step (else the first).
// A step is a name ("!name": any other name) followed by predicates:
// <attr> <attr=value> <!attr> <!attr=value> [text] [*end] [begin*]
// [*inside*], '!' after '[' negating. Steps before the selected one match
// its ancestors, steps after it hold below it.
//
// Every matching element in document order, in a new block of exactly that
// many entries (DisposePtr), or none with a count of 0. When the result
// could not grow, the matches found so far come back and MemError() is -108.
MusicXMLNode** QueryXMLTree(const MusicXMLRoot* root, const char* path, int32_t* count);
// The n-th (from 0) child matching the path.
MusicXMLNode* FindXMLChild(const MusicXMLNode* element, const char* path, int32_t n);
// Appends the matching elements of the subtree (a match's own descendants
// are not searched) to a growable array; stops appending, with MemError()
// -108, when the array cannot grow.
void CollectXMLDescendants(const MusicXMLNode* element, const char* path, MusicXMLNode*** array,
                           int32_t* count);
// The `lyric` children of the notes, note by note, in a new exact block.
MusicXMLNode** CollectNoteLyrics(MusicXMLNode* const* notes, int32_t noteCount, int32_t* count);
// The element against the path's bytes [start, end).
bool MatchXMLPath(const MusicXMLNode* element, const char* path, int32_t start, int32_t end);
// The element against one step of `length` bytes.
bool MatchXMLStep(const MusicXMLNode* element, const char* step, int32_t length);

// ---- Attributes and texts ----
// Own attributes first, then computed ones; none without element.
const char* GetXMLAttr(const MusicXMLNode* element, const char* name);
// kXMLMissingInt when missing or not a number; saturated to 32 bits.
constexpr int32_t kXMLMissingInt = 2147483647;
constexpr float kXMLMissingFloat = 1e30f;
int32_t GetXMLAttrInt(const MusicXMLNode* element, const char* name);
float GetXMLAttrFloat(const MusicXMLNode* element, const char* name);
int32_t GetXMLTextInt(const MusicXMLNode* element);
// Replaces an own attribute's value, else adds a computed attribute.
void SetXMLAttr(MusicXMLNode* element, const char* name, const char* value);
void SetXMLAttrInt(MusicXMLNode* element, const char* name, long number);

// ---- Growable arrays ----
// A growable block's size is implied by its byte length: a power of two
// up to 4096, then a multiple of 4096, and geometric beyond 64 KiB so that
// long growth stays linear.
int64_t GrowableBlockSize(int64_t bytes);
// Resizes *block from oldCount to newCount elements of elementSize bytes
// (no block: a new one; newCount 0: freed, *block none). False when it
// cannot grow: the block stays as it was and MemError() is -108.
bool GrowPtr(void** block, int32_t elementSize, int32_t oldCount, int32_t newCount);
// A new block of exactly `length` bytes holding the first bytes of the
// old one, which is freed; none for a length of 0. On failure the old block
// is kept and returned.
void* CompactPtrArray(void* block, int32_t length);
