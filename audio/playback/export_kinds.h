// The formats a document can be exported to: each kind's file extension,
// its preferences key and its place in the export menu.
#pragma once

#include <cstdint>

// Every export kind of the program, the PDF (13) included, which has no
// menu item and no writer.
constexpr int kExportKindCount = 14;

// -1 for an item that is not a kind (a separator or past the menu).
int MenuIndexToExportKind(int menuItem);
// 0 for a kind without a menu item or an unknown kind.
int ExportKindToMenuIndex(int kind);
// An empty text for an unknown kind.
const char* GetExportKindName(int kind);
const char* GetExportKindConfigName(int kind);
// Exact comparison; -1 when no kind has that key.
int FindExportKindByConfigName(const char* key);
// The first kind whose extension equals the text ignoring case; -1 for none.
int FindExportKindByName(const char* extension);
