/*
 * Reads the label table once, as characters or as symbols depending on textOutputs, then has the
 * trainer add each font's glyphs by name, stopping at the first failure.
 */
#include "tools/trainer/trainer_sources.h"

namespace trainer {

bool AddGlyphNameSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error) {
  LabelTable table;
  const bool read = trainer.options().textOutputs ? ReadCharacterLabels(labels, &table, error)
                                                  : ReadSymbolLabels(labels, &table, error);
  if (!read) return false;
  for (const std::string& font : files)
    if (!trainer.AddFont(font, table, error)) return false;
  return true;
}

}  // namespace trainer
