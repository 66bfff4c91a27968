// The recognition options as the program keeps them: one copy for batch
// exports and one for all other documents, and their keyed block in the
// settings format.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// The options of batch exports (command-line jobs and folder batches) and
// of every other document. Every field is 0 until they are filled.
extern PrmCalcul prmBatchProcess;
extern PrmCalcul prmDefaultDoc;

// The keyed block of the options in the settings format: the block key
// alone on its line, one line per field, then "FinPrmCalcul". Written at the
// writer's current nesting level; false when the output failed.
constexpr char kRecognitionBlockEnd[] = "FinPrmCalcul";
bool WriteRecognitionOptions(const char* blockKey, const PrmCalcul* options);
// The per-key callback of the block's reader (context: the PrmCalcul). A
// known key takes its value; a value that is not a number fitting its field
// (0 to 255 for the switches and the high-definition setting, 16 bits for
// the level) leaves the field as it was. Unknown keys are ignored. Always
// true.
bool ReadRecognitionOption(const char* key, void* options);
// Reads the rest of a block, after its key, up to "FinPrmCalcul"; false
// when the input ended first.
bool ReadRecognitionOptions(PrmCalcul* options);

// When set, only the first page of a document is recognised. Kept with the
// preferences, 0 until they are read.
extern uint8_t OnlyFirstPage;

// When set, a symbol that finds no bar is reported (an error line and a
// document message). Kept with the preferences, 0 until they are read.
extern uint8_t ErrorBarSymbol;
