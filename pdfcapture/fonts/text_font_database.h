// The text-font database: characters of text-font glyph outlines seen
// before, keyed by the 32-bit MD5 fold of the outline bytes. A system table
// ships with the program ("DataBaseTextFontsSystem.txt", Data folder); the
// user's table ("DataBaseTextFontsUser.txt", "OCRCorrection" folder) holds
// the user's corrections and wins over it.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

struct TextFontEntry {
  uint32_t key;
  uint16_t character;
};
using TextFontTable = std::vector<TextFontEntry>;

uint32_t TextGlyphKey(Handle outline);
// True when known; the character goes to info->textChar and nothing else.
bool LookUpTextGlyph(Handle outline, GlyphInfo* info);
void LearnTextGlyph(Handle outline, uint16_t character);
// Writes the user table when it changed; false when the file failed.
bool SaveUserTextFontDatabase();
void LoadTextFontDatabases();
// A table read from a file of the current folder; empty when missing.
TextFontTable ReadTextFontDatabase(const char* fileName);
// Writes a table, one line per entry in its order, to path (a layer path)
// through a temporary file renamed over it; false when it cannot. The build
// writes the system database with it.
bool WriteTextFontDatabaseFile(const char* path, const TextFontTable& table);
bool FindTextFontEntry(uint32_t key, const TextFontTable& table, uint16_t* character);
// Forgets both tables so that the next use reads the files again.
void ForgetTextFontDatabases();
