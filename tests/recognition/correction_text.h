// The correction table of a test document as records, and as the keyed
// text the settings object stores it in, written and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/corrections/corrections.h"
#include "toolbox/core/settings.h"

inline std::vector<CorrectionRecord> CorrectionTable(PDFDocument* document) {
  std::vector<CorrectionRecord> table;
  for (long i = 0; i < CountCorrections(document->corrections); ++i)
    table.push_back(*CorrectionAt(document->corrections, i));
  return table;
}

// The table written as keyed text into a handle, as a string.
inline std::string WrittenCorrections(PDFDocument* document) {
  Handle out = NewHandle(0);
  gCfgStream = CfgStream{out, nullptr, 0, 0, 0};
  EXPECT_TRUE(WriteCorrections(document));
  std::string text(*out, static_cast<size_t>(GetHandleSize(out)));
  DisposeHandle(out);
  return text;
}

// Reads text as the settings reader does: up to the begin key, then the
// block. The result of ReadCorrections.
inline bool ReadCorrectionsText(PDFDocument* document, const std::string& text) {
  Handle in = NewHandle(static_cast<Size>(text.size()));
  if (!text.empty()) std::memcpy(*in, text.data(), text.size());
  gCfgStream = CfgStream{in, nullptr, 0, 0, 0};
  const bool read = FindCfgKey("CorrectionSymbolsBegin", nullptr) && ReadCorrections(document);
  DisposeHandle(in);
  return read;
}
