// The learned glyph base: outlines of musical glyphs that the trained
// filter identified, kept with their identification across runs in
// "BrisolaBase.txt" of the user's "GlyphesData" folder, so that an outline
// met again is identified at once. Active only while the preference
// CacheGlyphes or the glyph-base debug switch is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// One learned glyph: its own copy of the outline stream and the record it
// had when it was learned.
struct GlyphBaseEntry {
  Handle outline;
  GlyphInfo info;
};

constexpr char kGlyphBaseFileName[] = "BrisolaBase.txt";
// Longest code name a line of the file may hold.
constexpr int kGlyphBaseMaxNameLength = 255;

// The preference CacheGlyphes as the application (at start-up) or the
// trainer hands it over; off until then.
void SetGlyphBaseKept(bool kept);
// True when look-ups and learning are on: the preference CacheGlyphes or
// the glyph-base debug switch.
bool GlyphBaseActive();
// True at the first entry whose outline matches; the entry's whole record
// is then copied into *info. Loads the file on first use.
bool FindInGlyphBase(Handle outline, GlyphInfo* info);
// Adds an identified glyph when the base is active. `excluded` (images and
// paths) keeps fermatas and the generic dashed rectangle out. `bitmap` may
// be null; it is written only with the glyph-base debug switch.
void LearnGlyph(bool excluded, Handle outline, const GlyphInfo* info, GWorldPtr bitmap);
// Appends a copy of the outline and of the record; false when memory ran out.
bool AddGlyphBaseEntry(Handle outline, const GlyphInfo* info);
int32_t CountGlyphBaseEntries();
// A point to return to: what a trial identification learns after it can
// be taken back. Marking loads the file first, so that its entries are
// never taken for learned ones.
struct GlyphBaseMark {
  size_t count;
  bool changed;
};
GlyphBaseMark MarkGlyphBase();
// Removes the entries learned since the mark (and their debug bitmaps);
// the base counts as changed only if it did at the mark.
void RollBackGlyphBase(const GlyphBaseMark& mark);
// True when entries were learned since the file was last written.
bool GlyphBaseChanged();
// Reads the file into memory; lines that do not follow the format are
// skipped with an error line. Nothing of the file is lost by writing it
// again: those lines are written back verbatim after the entries, and an
// entry whose code name this program does not know keeps its line.
void ReadGlyphBase();
// The same from an open file, which stays open.
void ReadGlyphBaseFrom(FILE* file);
// Writes the whole base through a temporary file; false (and the changed
// flag kept) when it cannot.
bool WriteGlyphBase();
// Writes entries, numbered from 1, in the file's format to path (a layer
// path) through a temporary file renamed over it; false when it cannot.
// The build writes the shipped seed of the base with it.
bool WriteGlyphBaseFile(const char* path, const GlyphBaseEntry* entries, size_t count);
// Deletes the file and the debug bitmaps of a base that is in memory, and
// the base itself; with no base in memory nothing is deleted.
void ClearGlyphBase();
// Drops the base from memory without touching any file; the next look-up
// reads the file again.
void ForgetGlyphBase();
