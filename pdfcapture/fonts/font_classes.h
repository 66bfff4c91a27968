// Font classification: which document fonts draw music symbols, which draw
// text, and which draw shapes, decided from the font-class lists (program
// data, the user's settings, the document's own choices) and, for fonts no
// list names, from where their characters stand on the pages.
#pragma once

#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

// A font-class list: a Handle of `char*` entries, each owned by the list
// (NewPtr blocks). A null list counts as empty. An entry "!x" negates x;
// "*x" matches names containing x, "x*" names beginning with x, otherwise
// the name must equal x; ASCII letters match without regard to case and the
// first entry that matches decides.
int32_t CountListEntries(Handle list);
// Index of the entry that matches the family name; -1 when none does or a
// negated entry matched first.
int32_t FindFontInClassList(Handle list, const char* familyName);
// The list is created when null; false when memory ran out.
bool AppendToClassList(Handle* list, const char* name);
void RemoveFromClassList(Handle list, const char* name);
// Frees the entries and the list; the variable becomes null.
void FreeClassList(Handle* list);
// A file that cannot be opened gives an empty list; null only when memory
// ran out. Words longer than kMaxClassListEntry are skipped with a warning.
Handle ReadClassListFile(const char* fileName);
// Writes one entry a line through a temporary file renamed over the old
// one; false (the old file untouched) when the file cannot be written.
bool WriteClassListFile(Handle list, const char* fileName);
constexpr int kMaxClassListEntry = 255;

// The program's lists (its data folder, "MusicalFonts.txt", "TextFonts.txt",
// "GraphicFonts.txt") and the user's lists (the settings folder,
// "MusicalFonts.txt", "TextFonts.txt"); loaded at start-up.
extern Handle programMusicalFonts;
extern Handle programTextFonts;
extern Handle programGraphicFonts;
extern Handle userMusicalFontList;
extern Handle userTextFontList;

void LoadFontClassLists();
// Deletes the user's two list files and empties the user's lists.
void ResetFontClassLists();
// Releases the five program and user lists, at the end of the program.
void FreeProgramFontClassLists();
// Rewrites a user list file in the settings folder; false when the folder
// is not known or the file cannot be written.
bool WriteUserClassListFile(Handle list, const char* fileName);

// Class codes: 0 text (automatic), 1 musical (automatic), 2 program text
// list, 3 program musical list (GetMusicalListClass only), 4 text for this
// document, 5 user text list, 6 musical for this document, 7 user musical
// list, 8 text read by the character recogniser, 9 graphic.
int32_t GetMusicalListClass(PDFDocument* document, const char* fontName);
int32_t GetTextListClass(PDFDocument* document, const char* fontName);
int32_t GetFontClass(PDFDocument* document, int32_t font);
// Classes 0 to 3 change nothing; 5 and 7 also rewrite the user's list file.
void AddFontToClass(PDFDocument* document, const char* fontName, int32_t fontClass);
void RemoveFontFromClass(PDFDocument* document, const char* fontName, int32_t fontClass);

// False when the user stopped or identification stopped; *found tells
// whether a musical font was found.
bool ClassifyDocumentFonts(PDFDocument* document, bool* found);
bool IsMusicalFont(PDFDocument* document, int32_t font);
bool IsGraphicFont(PDFDocument* document, int32_t font);
// The font index of a glyph that stands for any music font.
constexpr int32_t kAnyMusicFont = -2;
// -2 stands for any font.
bool AcceptsMusicalFont(PDFDocument* document, int32_t font);
bool IsTempoOrDynamicsFont(PDFDocument* document, int32_t font);
bool HasPrintableTextChars(PDFDocument* document, int32_t font);
int32_t FindGlyphTextChar(PDFDocument* document, int32_t font, int32_t glyph);
void SetDocumentType(PDFDocument* document);

// True when the share of the font's characters (for a Type 3 font, also
// every Type 3 glyph) that stand on a staff is above the tuning parameter
// RatioPoliceMusicale; false without characters.
bool IsMusicFontByStaves(PDFDocument* document, int32_t font);

