// Data the build seeds beside the filters from the same labelled glyphs: a
// learned glyph base ("BrisolaBase.txt") that answers the trained music
// glyphs at once, and the system text-font database
// ("DataBaseTextFontsSystem.txt") that answers the trained text glyphs.
#pragma once

#include <string>

#include "tools/trainer/filter_trainer.h"

namespace trainer {

bool WriteSeedGlyphBase(const FilterTrainer& trainer, const std::string& path, std::string* error);
bool WriteTextFontDatabase(const FilterTrainer& trainer, const std::string& path, std::string* error);

}  // namespace trainer
