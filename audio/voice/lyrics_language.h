// The singing language of a lyric text, told by its words.
#pragma once

#include <cstdint>

// The language number of the UTF-8 text (0 when none wins); the winning
// score, higher is better, goes to `score` when given (0 without a result).
int DetectLyricsLanguage(const char* text, int32_t length, float* score);
// Reads the language model of the singing data folder (made when absent).
void LoadBayesLanguage();
