// korvalin-engine web IN OUT.html [--setup FILE]: the web page of a score
// without page pictures (the score as the engine lays it out). A MusicXML
// or MXL input is handed over as the recognised text, so that the "xml"
// and "mxl" files embed. The program starts first as a command-line job
// does. OUT is written only when the whole page was made.
#include <cstdio>

#include "app/shell/language.h"
#include "app/webexport/web_export.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/score_job_start.h"

namespace {

int WritePage(const ScoreJobFiles& files) {
  const char* input = files.input.c_str();
  TlvWebOptions options;
  InitTlvWebOptions(&options);
  if (!files.setup.empty() && !LoadTlvWebOptions(files.setup.c_str(), &options)) {
    std::fprintf(stderr, "korvalin-engine: cannot read the option file \"%s\"\n", files.setup.c_str());
    return 1;
  }
  MusicDocument document{};
  if (!OpenPartitionFile(&document, input, nullptr, "", 1, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", input);
    FreeMusicDocument(&document);
    return 1;
  }
  if (IsMusicXMLPath(input)) options.musicXMLText = ReadMusicXMLScoreText(input);
  GetApplicationVersionString(options.appVersion, false);
  std::snprintf(document.file.fileName, sizeof document.file.fileName, "%s", input);
  const bool written = WriteTlvWebPage(&options, &document, TlvWebProviders{}, files.output.c_str(), nullptr);
  if (!written) std::fprintf(stderr, "korvalin-engine: the web page of \"%s\" was not made: %s\n", input,
                             options.errorText);
  if (options.musicXMLText) DisposeHandle(options.musicXMLText);
  FreeMusicDocument(&document);
  return written ? 0 : 1;
}

}  // namespace

int WebCommand(int argc, char** argv) { return RunScoreJobCommand(argc, argv, "web", WritePage); }
