#include "tools/trainer/seed_data.h"

namespace trainer {

bool WriteSeedGlyphBase(const FilterTrainer&, const std::string&, std::string* error) {
  *error = "the seed glyph base is not made yet";
  return false;
}

bool WriteTextFontDatabase(const FilterTrainer&, const std::string&, std::string* error) {
  *error = "the text-font database is not made yet";
  return false;
}

}  // namespace trainer
