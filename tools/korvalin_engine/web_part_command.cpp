// korvalin-engine web-part IN KIND [ARG] OUT [--setup FILE]: one kind of
// chunk of a score as the web score's data file holds it, written to OUT
// only when the whole chunk was made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/export/web/backgrounds.h"
#include "audio/export/web/chunk_file.h"
#include "audio/export/web/web_areas.h"
#include "audio/playback/model_playback_services.h"
#include "audio/voice/lyrics_text.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/files.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// The fields point into argv and own nothing. Null means that the argument was not given or that
// the kind takes none.
struct WebPartRequest {
  const char* input;
  const char* kind;
  const char* argument;  // staff number, or the background file
  const char* mode;      // background repeat mode
  const char* output;
  const char* setup;
};

// The index of the n-th staff (from 1) whose lyric line 1 has a text.
int LyricStaffIndex(Partition score, long n) {
  // n counts down on staves with lyrics only. If staves 1 and 3 of the score's array have them, n
  // = 2 passes over 0 and 2 and returns 3.
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (!(*staff)->lyricLines || !BuildStaffLyricsText(1, staff, false, false, nullptr, 0, 0, 0)) continue;
    if (--n == 0) return i;
  }
  return -1;
}

// The lyrics picture's chunks; the staff's identity comes with the data
// tree, not here.
bool WriteLyricsContent(void* document, TlvWebOptions* options, int32_t staff) {
  // A background that is not enabled counts as done, so the picture is still written.
  const bool backgroundDone =
      !options->pictures[kTlvWebPictLyrics].enabled ||
      WriteContainerChunk(document, "Backgr", options, VectBackGroundTlvWeb, kTlvWebPictLyrics);
  // The chunks are written in this order and the first failure stops the rest. The tab areas are
  // freed either way.
  const bool ok = backgroundDone && WriteContainerChunk(document, "Picture", options, WriteLyricsPicture, staff) &&
                  WriteContainerChunk(document, "AreaList", options, WriteAreaChunks, 0);
  FreeTabAreas();
  return ok;
}

// The lyric times come from the picture's walk: the picture is made and
// dropped.
bool WriteLyricTimes(MusicDocument* document, TlvWebOptions* options, int32_t staff) {
  Handle scratch = NewHandle(0);
  if (!scratch) return false;
  // The caller's own memory stream is open at this point. Its whole state is copied aside, since
  // the scratch stream takes over the same global, and put back once the scratch stream has ended.
  const EngineStream outer = gEngineStream;
  BeginMemoryStream(scratch);
  // The times must be set up before the picture is made and kept until AreaTime has been written,
  // so they outlive the scratch handle.
  InitLyricTimes();
  const bool made = WriteLyricsPicture(document, options, staff);
  EndMemoryStream();
  gEngineStream = outer;
  SelectStreamCallbacks();
  DisposeHandle(scratch);
  FreeTabAreas();
  // By now the caller's stream is back, so this chunk goes into the real output and not into the
  // scratch picture.
  const bool ok = made && WriteContainerChunk(document, "AreaTime", options, WriteLyricsTimes, staff);
  FreeLyricTimes();
  return ok;
}

// The context is the handle with the finished bytes. An empty one succeeds without a write.
bool WriteHandleToFile(FILE* file, void* context) {
  Handle h = static_cast<Handle>(context);
  const auto n = static_cast<size_t>(GetHandleSize(h));
  return n == 0 || std::fwrite(*h, 1, n, file) == n;
}

// The chunk asked for, into the engine stream; 2 for a wrong argument.
int WriteRequestedPart(const WebPartRequest& r, MusicDocument* document, TlvWebOptions* options) {
  // 0 means the chunk is in the stream, 1 that it could not be made and 2 that the command line
  // was wrong, which the command answers with its usage text.
  const std::string kind = r.kind;
  if (kind == "areas") return WriteContainerChunk(document, "AreaList", options, WriteBarAreaList, 0) ? 0 : 1;
  if (kind == "times") return WriteContainerChunk(document, "AreaTime", options, WriteBarTimes, 0) ? 0 : 1;
  if (kind == "lyrics" || kind == "lyric-times") {
    long n = 0;
    if (!r.argument || !ParseNumber(r.argument, 1, 32767, &n)) return 2;
    const int staff = LyricStaffIndex(document->currentScore, n);
    if (staff < 0) {
      std::fprintf(stderr, "korvalin-engine: the score has no lyric staff %ld\n", n);
      return 1;
    }
    if (kind == "lyrics") return WriteContainerChunk(document, "Lyrics", options, WriteLyricsContent, staff) ? 0 : 1;
    return WriteLyricTimes(document, options, staff) ? 0 : 1;
  }
  if (kind == "background") {
    long mode = 0;
    if (!r.argument || !r.mode || !ParseNumber(r.mode, INT32_MIN, INT32_MAX, &mode)) return 2;
    TlvWebPicture& picture = options->pictures[kTlvWebPictBackground];
    const char* path = FromStartFolder(r.argument);
    // A path that doesn't fit is refused, because snprintf would cut it silently and name another
    // file. One byte is kept for the terminator.
    if (std::strlen(path) >= sizeof picture.fileName) {
      std::fprintf(stderr, "korvalin-engine: the picture's path is longer than %zu bytes\n",
                   sizeof picture.fileName - 1);
      return 1;
    }
    picture.enabled = 1;
    std::snprintf(picture.fileName, sizeof picture.fileName, "%s", path);
    // The parse limits are those of a 32-bit integer, so the cast loses nothing.
    picture.repeatMode = static_cast<int32_t>(mode);
    return WriteContainerChunk(document, "Backgr", options, VectBackGroundTlvWeb, kTlvWebPictBackground) ? 0 : 1;
  }
  return 2;
}

bool ParseRequest(int argc, char** argv, WebPartRequest* r) {
  *r = WebPartRequest{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The option is recognised only as the last two arguments. It is taken off first, so that the
  // output is the last one left: IN background FILE MODE OUT --setup S goes from 7 arguments to 5.
  if (argc >= 2 && std::strcmp(argv[argc - 2], "--setup") == 0) {
    r->setup = argv[argc - 1];
    argc -= 2;
  }
  if (argc < 3) return false;
  r->input = argv[0];
  r->kind = argv[1];
  r->output = argv[argc - 1];
  // What lies between the kind and the output. Each kind accepts one exact number: none for the
  // bar kinds, one for the lyric kinds, two for a background.
  const int extra = argc - 3;
  const std::string kind = r->kind;
  if (kind == "areas" || kind == "times") return extra == 0;
  if (kind == "lyrics" || kind == "lyric-times") {
    r->argument = argv[2];
    return extra == 1;
  }
  if (kind == "background") {
    r->argument = argv[2];
    r->mode = argv[3];
    return extra == 2;
  }
  return false;
}

}  // namespace

int WebPartCommand(int argc, char** argv) {
  WebPartRequest request;
  if (!ParseRequest(argc, argv, &request)) return Usage("web-part");
  SendMessagesToConsole();
  TlvWebOptions options;
  InitTlvWebOptions(&options);
  if (request.setup && !LoadTlvWebOptions(FromStartFolder(request.setup), &options)) {
    std::fprintf(stderr, "korvalin-engine: cannot read the option file \"%s\"\n", request.setup);
    return 1;
  }
  const char* input = FromStartFolder(request.input);
  const char* output = FromStartFolder(request.output);
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  MusicDocument document{};
  // A file that opens without giving a current score is a failure too, as the part writers read
  // that score.
  if (!OpenPartitionFile(&document, input, nullptr, nullptr, 0, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", request.input);
    FreeMusicDocument(&document);
    return 1;
  }
  Handle bytes = NewHandle(0);
  // Stays 1 if the handle can't be allocated, so the command fails without touching the output.
  int code = 1;
  if (bytes) {
    gEngineStream.compression = 0;
    BeginMemoryStream(bytes);
    gEngineStream.writeError = 0;
    options.packingDepth = 0;
    code = WriteRequestedPart(request, &document, &options);
    // The stream is closed before its handle is written to disk or disposed of.
    EndMemoryStream();
    SelectStreamCallbacks();
    // The output file is replaced only after a complete chunk. A code of 2 prints nothing here, as
    // the usage text follows.
    if (code == 0 && !ReplaceFileContents(output, WriteHandleToFile, bytes)) {
      std::fprintf(stderr, "korvalin-engine: cannot write \"%s\"\n", request.output);
      code = 1;
    } else if (code == 1) {
      std::fprintf(stderr, "korvalin-engine: no \"%s\" chunk made of \"%s\"\n", request.kind, request.input);
    }
    DisposeHandle(bytes);
  }
  FreeMusicDocument(&document);
  // Usage comes last, when the document has already been released.
  return code == 2 ? Usage("web-part") : code;
}
