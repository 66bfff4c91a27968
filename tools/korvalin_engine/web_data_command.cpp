// korvalin-engine web-data IN OUT.tlvweb [--setup FILE]: the whole data
// file of a score's web page, without page pictures or progress window. A
// MusicXML or MXL input is handed over as the recognised text, so that the
// "xml" and "mxl" files embed. The program starts first as a command-line
// job does (the audio tracks need the sound base). OUT is written only
// when the whole tree was made.

#include <cstdio>
#include <string>
#include <vector>

#include "audio/export/web/web_data.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/files.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/score_job_start.h"

namespace {

bool WriteHandleToFile(FILE* file, void* context) {
  Handle h = static_cast<Handle>(context);
  const auto n = static_cast<size_t>(GetHandleSize(h));
  return n == 0 || std::fwrite(*h, 1, n, file) == n;
}

int WriteWebData(const ScoreJobFiles& files) {
  const char* input = files.input.c_str();
  const char* output = files.output.c_str();
  TlvWebOptions options;
  MusicDocument document{};
  if (!OpenWebScore(files, &options, &document)) return 1;
  Handle bytes = NewHandle(0);
  bool written = false;
  if (bytes) {
    gEngineStream.compression = 0;
    BeginMemoryStream(bytes);
    gEngineStream.writeError = 0;
    written = WriteTlvWebDataTree(&document, &options) && !gEngineStream.writeError;
    EndMemoryStream();
    SelectStreamCallbacks();
  }
  int code = 0;
  if (!written) {
    std::fprintf(stderr, "korvalin-engine: the web data of \"%s\" was not made%s\n", input, options.errorText);
    code = 1;
  } else if (!ReplaceFileContents(output, WriteHandleToFile, bytes)) {
    std::fprintf(stderr, "korvalin-engine: cannot write \"%s\"\n", output);
    code = 1;
  }
  if (bytes) DisposeHandle(bytes);
  CloseWebScore(&options, &document);
  return code;
}

}  // namespace

int WebDataCommand(int argc, char** argv) { return RunScoreJobCommand(argc, argv, "web-data", WriteWebData); }
