// korvalin-engine save IN.xml|IN.mxl OUT.mid|OUT.kar [--level N] [--tempo T]:
// the score saved through the engine's save dispatch, as the program's
// export of a recognised score saves it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/playback/model_playback_services.h"
#include "audio/playback/score_instrument_services.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr long kLargestScore = 256L << 20;

// The MusicXML text of the input, extracted from its container for ".mxl".
Handle ReadScoreText(const char* path) {
  if (HasExtension(path, "mxl")) return OpenMXLContainer(path);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kLargestScore, &bytes)) return nullptr;
  Handle text = NewHandle(static_cast<Size>(bytes.size()));
  if (text && !bytes.empty()) std::memcpy(*text, bytes.data(), bytes.size());
  return text;
}

}  // namespace

int SaveCommand(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 6) return Usage("save");
  long level = -1;
  long tempo = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--level") == 0 && ParseNumber(argv[i + 1], 0, 127, &level)) continue;
    if (std::strcmp(argv[i], "--tempo") == 0 && ParseNumber(argv[i + 1], 1, 999, &tempo)) continue;
    return Usage("save");
  }
  const std::string out = argv[1];
  const size_t slash = out.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : out.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  SendMessagesToConsole();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  InstallScoreInstrumentServices();
  Handle text = ReadScoreText(argv[0]);
  if (!text) {
    std::fprintf(stderr, "korvalin-engine: cannot read the score \"%s\"\n", argv[0]);
    return 1;
  }
  MusicDocument document{};
  const bool saved = SavePartitionFile(&document, text, folder.c_str(), name.c_str(), extension.c_str(),
                                       static_cast<int>(level), static_cast<int>(tempo), false);
  FreeMusicDocument(&document);
  DisposeHandle(text);
  if (!saved) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" was not written\n", out.c_str());
    return 1;
  }
  return 0;
}
