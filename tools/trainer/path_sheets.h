// The paths of an engraver's sheet that draws its symbols as paths, as the
// program records them from a document without a music font, each matched
// with the symbol that drew it (the sheet's label file, made with the sheet
// by tools/sheets/abcm2ps/make_sheets.py).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

namespace trainer {

// One inked path record of complexity above 0, as path identification
// takes it. `symbolClass` is the label file's class of the one symbol whose
// fills (and nothing else) the path holds; empty when the path holds
// several symbols, part of one, or only unlabelled fills (`why` says which).
struct SheetPath {
  int32_t page = 0;            // 1-based
  FloatRect box{};             // PDF points, top-down
  int32_t complexity = 0;
  std::string symbolClass;
  const char* why = "";
  Handle outline = nullptr;    // the record's outline, valid during the visit
};

// "<sheet>.labels.txt" beside "<sheet>.pdf".
std::string PathSheetLabelFile(const std::string& pdf);

// Captures the sheet as the program captures a document whose paths are its
// symbols, reads its label file and calls `visit` for every path record
// identification would take. False with a message when the PDF or its label
// file cannot be read.
// `symbolsDrawn`, when given, receives the number of symbols of each class
// the label file lists.
using SheetPathVisitor = std::function<void(const SheetPath&)>;
bool ForEachSheetPath(const std::string& pdf, const SheetPathVisitor& visit, std::string* error,
                      std::map<std::string, int32_t>* symbolsDrawn = nullptr);

}  // namespace trainer
