// A document's page presentation in native files: page texts and layout
// blocks with their two sets of header and footer lines.
#pragma once

#include "engine/model/page_presentation.h"

bool WritePageText(const PageText* text);
// Reads over the record; false when the stream ended.
bool ReadPageText(PageText* text);

// The kind is not stored: a reader first gives the block the defaults of
// its kind and reads over them.
bool WriteLayoutBlock(const LayoutBlock* block);
bool ReadLayoutBlock(LayoutBlock* block);

// The smallest number of bytes each record takes in a file.
constexpr int kSmallestPageText = 1 + 13 + 1 + 8;
constexpr int kSmallestLayoutBlock = 4 + 8 + 4 + 2 * (1 + 3 + 3 * 13 + 4 + 6 + 1) + 4 + 8 + 2 + 1 + 8 + 2 + 16;
