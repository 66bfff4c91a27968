// korvalin-engine web IN OUT.html [--setup FILE]: the web page of a score
// without page pictures (the score as the engine lays it out). A MusicXML
// or MXL input is handed over as the recognised text, so that the "xml"
// and "mxl" files embed. The program starts first as a command-line job
// does. OUT is written only when the whole page was made.
#include <cstdio>

#include "app/webexport/web_export.h"
#include "engine/model/score_model.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/score_job_start.h"

namespace {

int WritePage(const ScoreJobFiles& files) {
  const char* input = files.input.c_str();
  TlvWebOptions options;
  MusicDocument document{};
  if (!OpenWebScore(files, &options, &document)) return 1;
  std::snprintf(document.file.fileName, sizeof document.file.fileName, "%s", input);
  const bool written = WriteTlvWebPage(&options, &document, TlvWebProviders{}, files.output.c_str(), nullptr);
  if (!written) std::fprintf(stderr, "korvalin-engine: the web page of \"%s\" was not made: %s\n", input,
                             options.errorText);
  CloseWebScore(&options, &document);
  return written ? 0 : 1;
}

}  // namespace

int WebCommand(int argc, char** argv) { return RunScoreJobCommand(argc, argv, "web", WritePage); }
