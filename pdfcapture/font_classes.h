// Font classification: which document fonts draw music symbols, which draw
// text, and which draw shapes, decided from the font-class lists (program
// data, the user's settings, the document's own choices) and, for fonts no
// list names, from where their characters stand on the pages.
#pragma once

#include <cstdint>

#include "pdfcapture/pdf_document.h"
#include "toolbox/core/memory.h"

// A font-class list: a Handle of `char*` entries, each owned by the list.
int32_t CountListEntries(Handle list);
int32_t FindFontInClassList(Handle list, const char* familyName);
void AppendToClassList(Handle* list, const char* name);
void RemoveFromClassList(Handle list, const char* name);
void FreeClassList(Handle* list);
Handle ReadClassListFile(const char* fileName);
bool WriteClassListFile(Handle list, const char* fileName);

void LoadFontClassLists();
void ResetFontClassLists();

int32_t GetMusicalListClass(PDFDocument* document, const char* fontName);
int32_t GetTextListClass(PDFDocument* document, const char* fontName);
int32_t GetFontClass(PDFDocument* document, int32_t font);
void AddFontToClass(PDFDocument* document, const char* fontName, int32_t fontClass);
void RemoveFontFromClass(PDFDocument* document, const char* fontName, int32_t fontClass);

// False when the user stopped or identification stopped; *found tells
// whether a musical font was found.
bool ClassifyDocumentFonts(PDFDocument* document, bool* found);
bool IsMusicalFont(PDFDocument* document, int32_t font);
bool IsGraphicFont(PDFDocument* document, int32_t font);
bool AcceptsMusicalFont(PDFDocument* document, int32_t font);
bool IsTempoOrDynamicsFont(PDFDocument* document, int32_t font);
bool HasPrintableTextChars(PDFDocument* document, int32_t font);
int32_t FindGlyphTextChar(PDFDocument* document, int32_t font, int32_t glyph);
void SetDocumentType(PDFDocument* document);
