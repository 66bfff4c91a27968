// korvalin-engine save IN OUT.mid|OUT.kar|OUT.wav|OUT.aif|OUT.mp3|OUT.ogg|OUT.tlv
// [--level N] [--tempo T] [--plain] [--virtual P.vph P.vpl]: the score saved
// through the engine's save dispatch, as the program's export of a
// recognised score saves it. A MusicXML or MXL input is handed over as its
// text, as the recognised score is; any other input (a native file too) is
// opened through the open dispatch. --plain writes a native file without
// coding; SOURCE_DATE_EPOCH, when set, is the time of saving. --virtual
// gives every melodic instrument the virtual instrument of the two presets.
// An audio file needs the sound base: the program starts first as a
// command-line job does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "audio/export/score_saving.h"
#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "audio/playback/model_playback_services.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/command_line.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/virtual_presets.h"

namespace {

struct SaveRequest {
  const char* input;
  std::string output;
  std::string folder;
  std::string name;
  std::string extension;
  long level = -1;
  long tempo = 0;
  uint8_t compression = 1;
  VirtualPresets presets{};
};
SaveRequest gSave;

int Save() {
  MusicDocument document{};
  bool saved = false;
  // With virtual instruments the score is opened first, so that its
  // instruments can change before it is saved.
  if (IsMusicXMLPath(gSave.input) && !gSave.presets.physical) {
    Handle text = ReadMusicXMLScoreText(gSave.input);
    if (!text) {
      std::fprintf(stderr, "korvalin-engine: cannot read the score \"%s\"\n", gSave.input);
      return 1;
    }
    saved = SavePartitionFile(&document, text, gSave.folder.c_str(), gSave.name.c_str(), gSave.extension.c_str(),
                              static_cast<int>(gSave.level), static_cast<int>(gSave.tempo), false, gSave.compression);
    DisposeHandle(text);
  } else if (OpenPartitionFile(&document, gSave.input, nullptr, "", 1, 0) && document.currentScore) {
    if (!ApplyVirtualPresets(document.currentScore, gSave.presets)) {
      FreeMusicDocument(&document);
      return 1;
    }
    saved = SaveOpenedPartition(&document, gSave.folder.c_str(), gSave.name.c_str(), gSave.extension.c_str(),
                                static_cast<int>(gSave.level), static_cast<int>(gSave.tempo), false,
                                gSave.compression);
  } else {
    std::fprintf(stderr, "korvalin-engine: cannot read the score \"%s\"\n", gSave.input);
    FreeMusicDocument(&document);
    return 1;
  }
  FreeMusicDocument(&document);
  if (!saved) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" was not written\n", gSave.output.c_str());
    return 1;
  }
  return 0;
}

int RunAudioSave(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  return Save();
}

}  // namespace

int SaveCommand(int argc, char** argv) {
  if (argc < 2) return Usage("save");
  gSave = SaveRequest{};
  gSave.input = FromStartFolder(argv[0]);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) {
      gSave.compression = 0;
      continue;
    }
    if (ParseVirtualOption(argc, argv, &i, &gSave.presets)) {
      gSave.presets.physical = FromStartFolder(gSave.presets.physical);
      gSave.presets.playing = FromStartFolder(gSave.presets.playing);
      continue;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--level") == 0 && ParseNumber(argv[i + 1], 0, 127, &gSave.level)) {
      ++i;
      continue;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--tempo") == 0 && ParseNumber(argv[i + 1], 1, 999, &gSave.tempo)) {
      ++i;
      continue;
    }
    return Usage("save");
  }
  gSave.output = FromStartFolder(argv[1]);
  const std::string& out = gSave.output;
  const size_t slash = out.rfind('/');
  gSave.folder = slash == std::string::npos ? "" : out.substr(0, slash + 1);
  gSave.name = slash == std::string::npos ? out : out.substr(slash + 1);
  const size_t dot = gSave.name.rfind('.');
  gSave.extension = dot == std::string::npos ? "" : gSave.name.substr(dot + 1);
  const char* name = gSave.name.c_str();
  if (HasExtension(name, "wav") || HasExtension(name, "aif") || HasExtension(name, "mp3") ||
      HasExtension(name, "ogg")) {
    InstallApplicationHooks();
    SendMessagesToConsole();
    char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
    return WinMain(1, arguments, RunAudioSave);
  }
  SendMessagesToConsole();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  InstallVirtualInstrumentServices();
  return Save();
}
