// The singing language of a lyric text, told by its words: a model of
// letter groups of one to four letters counted per language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A node reached from the root through letters l1 .. ln holds, per
// language of the language table, the count of the group l1 .. ln.
struct LetterBranch {
  uint16_t letter = 0;  // one folded UTF-16 unit; 0 for the root
  std::vector<int32_t> counts;  // empty, or one per language
  std::vector<LetterBranch> children;
};

struct BayesModel {
  int32_t languageCount = 0;
  LetterBranch root;
  int32_t baseCount = 0;  // for languages that never showed a group
};
extern BayesModel gBayesModel;

// The language number of the UTF-8 text (0 when none wins); the winning
// score, higher is better, goes to `score` when given (0 without a result).
int DetectLyricsLanguage(const char* text, int32_t length, float* score);
// Reads "BayesLanguage.txt" of the singing data folder into the model;
// without the file the model stays empty.
void LoadBayesLanguage();
// The model from the file's text; false, the model empty, when the text
// is not of the known version.
bool ReadBayesLanguageText(const std::string& text);
