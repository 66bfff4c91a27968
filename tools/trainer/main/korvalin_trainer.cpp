// korvalin_trainer: makes a trained filter file from labelled glyphs.
//
//   korvalin_trainer --output FILE [--name NAME] [--text]
//                    [--seed-base FILE] [--text-database FILE] GROUP...
//
// Each GROUP names a kind of material, its label file and its files:
//   --glyph-names LABELS FONT...     fonts named by glyph (--symbols is the
//                                    same; --characters also sets --text)
//   --code-points LABELS FONT...     fonts read through their character map
//   --pdf-code-points LABELS PDF...  embedded fonts of glyph sheets (ToUnicode)
//   --path-sheets LABELS PDF...      path-drawn sheets of an engraver
//   --shapes LABELS [FILE...]        synthetic path shapes
// --text makes a text filter (outputs named after the glyph). The same
// inputs give the same bytes.
//
//   korvalin_trainer --ready-form FILE
//
// writes the ready form of the filter file FILE beside it, which the
// program reads instead of the text while the text is unchanged.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_ready_form.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/seed_data.h"
#include "tools/trainer/trainer_sources.h"

namespace {

using SourceReader = bool (*)(trainer::FilterTrainer&, const std::string&, const std::vector<std::string>&,
                              std::string*);

struct SourceKind {
  const char* option;
  SourceReader read;
  bool needsFiles;
  bool seeded;  // its outlines go into the seeded glyph base
};

constexpr SourceKind kSourceKinds[] = {
    {"--glyph-names", trainer::AddGlyphNameSources, true, true},
    {"--symbols", trainer::AddGlyphNameSources, true, true},
    {"--characters", trainer::AddGlyphNameSources, true, true},
    {"--code-points", trainer::AddCodePointSources, true, true},
    {"--pdf-code-points", trainer::AddPdfCodePointSources, true, true},
    // Finale's fonts are not free: the filter learns them, the seed base
    // ships none of their outlines.
    {"--pdf-character-codes", trainer::AddPdfCharacterCodeSources, true, false},
    {"--path-sheets", trainer::AddPathSheetSources, true, true},
    {"--shapes", trainer::AddSyntheticShapes, false, false},
};

struct SourceGroup {
  const SourceKind* kind;
  std::string labels;
  std::vector<std::string> files;
};

const SourceKind* FindKind(const std::string& option) {
  for (const SourceKind& kind : kSourceKinds)
    if (option == kind.option) return &kind;
  return nullptr;
}

int Usage() {
  std::fprintf(stderr,
               "usage: korvalin_trainer --output FILE [--name NAME] [--text] [--seed-base FILE] "
               "[--text-database FILE]\n"
               "       (--glyph-names | --symbols | --characters | --code-points | --pdf-code-points |\n"
               "        --pdf-character-codes | --path-sheets) LABELS FILE... | --shapes LABELS [FILE...]  ...\n"
               "       korvalin_trainer --ready-form FILE\n");
  return 2;
}

int WriteReadyForm(const char* path) {
  OCRFilter* filter = LoadOCRFilter(path);
  if (!filter) {
    std::fprintf(stderr, "korvalin_trainer: %s: not a filter file that can be read\n", path);
    return 1;
  }
  std::string error;
  const bool written = WriteOCRFilterReadyForm(*filter, path, &error);
  FreeOCRFilter(filter);
  if (!written) {
    std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s%s: written\n", path, kFilterReadyFormSuffix);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ready-form") == 0) return WriteReadyForm(argv[2]);
  std::string output, name, seedBase, textDatabase;
  bool text = false;
  std::vector<SourceGroup> groups;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (const SourceKind* kind = FindKind(arg)) {
      if (!hasValue) return Usage();
      groups.push_back({kind, argv[++i], {}});
      if (arg == "--characters") text = true;
    } else if (arg == "--text") {
      text = true;
    } else if (arg == "--output" && hasValue) {
      output = argv[++i];
    } else if (arg == "--name" && hasValue) {
      name = argv[++i];
    } else if (arg == "--seed-base" && hasValue) {
      seedBase = argv[++i];
    } else if (arg == "--text-database" && hasValue) {
      textDatabase = argv[++i];
    } else if (arg.compare(0, 2, "--") == 0 || groups.empty()) {
      return Usage();
    } else {
      groups.back().files.push_back(arg);
    }
  }
  if (output.empty() || groups.empty()) return Usage();
  for (const SourceGroup& group : groups)
    if (group.kind->needsFiles && group.files.empty()) return Usage();

  trainer::TrainerOptions options;
  options.filterName = !name.empty() ? name : text ? "Alphanum" : "MusicSymbols";
  options.textOutputs = text;
  trainer::FilterTrainer trainer(options);
  std::string error;
  for (const SourceGroup& group : groups) {
    trainer.KeepOutlinesForSeeds(group.kind->seeded);
    if (!group.kind->read(trainer, group.labels, group.files, &error)) {
      std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
      return 1;
    }
  }
  if (trainer.referenceCount() == 0) {
    std::fprintf(stderr, "korvalin_trainer: no labelled glyph in the files given\n");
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
  }
  FreeOCRFilter(filter);
  if (!written) {
    std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
    return 1;
  }
  // The seeded data answers exactly the glyphs trained here.
  const struct {
    const std::string& path;
    bool (*write)(const trainer::FilterTrainer&, const std::string&, std::string*);
  } seeds[] = {{seedBase, trainer::WriteSeedGlyphBase}, {textDatabase, trainer::WriteTextFontDatabase}};
  for (const auto& seed : seeds) {
    if (seed.path.empty()) continue;
    if (!seed.write(trainer, seed.path, &error)) {
      std::fprintf(stderr, "korvalin_trainer: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: written\n", seed.path.c_str());
  }
  return 0;
}
