// The instrument name patterns of "InstrNameSearch.txt": which playback
// instrument a part name printed left of the staves stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InstrumentNamePattern {
  int32_t instrument;
  std::string pattern;  // Windows-1252, as in the file
  int16_t pan;
};

// Reads the program's pattern file once per run; a missing file leaves
// the table empty.
void LoadInstrNameSearch();
// Replaces the table with the patterns of that file; lines it cannot read
// are logged and skipped. False when the file cannot be opened.
bool ReadInstrNameSearch(const char* path);
const std::vector<InstrumentNamePattern>& InstrumentNamePatterns();

// Score of an expression on a Windows-1252 text, 0 for no match: "|"
// alternatives, "&" pieces that must all match, parentheses, and plain
// patterns with "*" and "." anchors.
double MatchInstrumentPattern(const char* text, const char* expression);
// A UTF-8 name in the patterns' code page.
std::string ToPatternCodePage(const char* name);
// Instrument code of the best-scoring pattern for a UTF-8 name (the
// earlier line on equal scores), -1 when none matches.
int32_t MatchInstrumentName(const char* name);
