// korvalin_trainer: makes a trained filter file from labelled font glyphs.
//
//   korvalin_trainer --symbols LABELS | --characters LABELS
//                    --output FILE [--name NAME] FONT...
//
// --symbols reads "glyph SYMBOL_NAME" labels (MusicSymbols.flt),
// --characters "glyph U+XXXX" labels (Alphanum.flt). Fonts are OpenType/CFF,
// bare CFF or Type 1 files. Run it again on the same files to get the same
// bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/trainer/filter_trainer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: korvalin_trainer (--symbols LABELS | --characters LABELS) --output FILE "
               "[--name NAME] FONT...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string labelsPath, output, name;
  bool characters = false, haveLabels = false;
  std::vector<std::string> fonts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "--symbols" || arg == "--characters") && hasValue) {
      characters = arg == "--characters";
      labelsPath = argv[++i];
      haveLabels = true;
    } else if (arg == "--output" && hasValue) {
      output = argv[++i];
    } else if (arg == "--name" && hasValue) {
      name = argv[++i];
    } else if (arg.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      fonts.push_back(arg);
    }
  }
  if (!haveLabels || output.empty() || fonts.empty()) return Usage();

  trainer::LabelTable labels;
  std::string error;
  const bool read = characters ? trainer::ReadCharacterLabels(labelsPath, &labels, &error)
                               : trainer::ReadSymbolLabels(labelsPath, &labels, &error);
  if (!read) {
    std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
    return 1;
  }

  trainer::TrainerOptions options;
  options.filterName = !name.empty() ? name : characters ? "Alphanum" : "MusicSymbols";
  options.textOutputs = characters;
  trainer::FilterTrainer trainer(options);
  for (const std::string& font : fonts) {
    if (!trainer.AddFont(font, labels, &error)) {
      std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
      return 1;
    }
  }
  if (trainer.referenceCount() == 0) {
    std::fprintf(stderr, "korvalin_trainer: no labelled glyph in the fonts given\n");
    return 1;
  }

  OCRFilter* filter = trainer.MakeFilter();
  const bool written = trainer::WriteFilterFile(*filter, output, &error);
  const trainer::TrainerCounts& counts = trainer.counts();
  if (written) {
    std::printf("%s: %zu references, %zu outputs from %d labelled glyphs (%d without ink, %d repeated, "
                "%d drawn like a glyph of another code)\n",
                output.c_str(), trainer.referenceCount(), filter->outputs.size(), counts.glyphs, counts.blank,
                counts.duplicates, counts.conflicts);
  } else {
    std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
  }
  FreeOCRFilter(filter);
  return written ? 0 : 1;
}
