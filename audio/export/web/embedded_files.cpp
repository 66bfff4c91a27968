// The files a web score carries: each is produced by the program's own
// writer into a private temporary folder, copied whole into a leaf of the
// data file, and deleted. The source file, MusicXML plain and compressed,
// MIDI, the native file, the PDF, and the rendered audio of the tracks.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/export/midi_file_writer.h"
#include "audio/export/mp3_file_writer.h"
#include "audio/export/score_rendering.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/tempo_map.h"
#include "engine/files/byte_stream.h"
#include "engine/files/lzw.h"
#include "engine/files/native_file.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

namespace {

constexpr char kTemporaryName[] = "xxxxxxxxxxx";
// The render stops here for the longest scores: 45 minutes of 44100-Hz
// 16-bit stereo.
constexpr uint32_t kLongRenderBytes = 2700u * 44100u * 4u;
constexpr uint32_t kRate44100 = 44100u << 16;

// A private folder (mode 0700) for one file, removed with what it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/korvalin-web-XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern + "/";
  }
  ~TemporaryFolder() {
    if (!path_.empty()) RemoveTree(path_);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  bool made() const { return !path_.empty(); }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  // Only what this run made lives here: files and the images folder.
  static void RemoveTree(const std::string& folder) {
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
          RemoveTree(path + "/");
        else
          unlink(path.c_str());
      }
      closedir(d);
    }
    rmdir(folder.c_str());
  }
  std::string path_;
};

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsNativeName(const char* name) {
  const uint32_t kind = GetWebFileKind(name);
  return kind == kFileKindTlv;
}

// The bytes of the handle as a file, through the engine stream.
bool WriteTextFile(const std::string& path, Handle text) {
  if (!text || !OpenEngineFile(path.c_str(), "wb")) return false;
  gEngineStream.writeError = 0;
  const Size n = GetHandleSize(text);
  bool ok = n == 0 || WriteBytes(*text, n);
  ok = CloseEngineFile() == 0 && ok && !gEngineStream.writeError;
  return ok;
}

bool WriteMidiTemporary(MusicDocument* document, const std::string& path) {
  if (!OpenEngineFile(path.c_str(), "wb")) return false;
  bool ok = SaveMidiFile(document, kMidiFileStandard);
  ok = CloseEngineFile() == 0 && ok;
  return ok;
}

bool WriteNativeTemporary(MusicDocument* document, const std::string& path) {
  InstallLZWStreamHooks();
  if (!OpenEngineFile(path.c_str(), "wb")) return false;
  bool ok = WriteNativeFile(document, 0, 1);
  ok = CloseEngineFile() == 0 && ok;
  return ok;
}

// The score alone from its beginning, without metronome and without the
// lyric frames of MP3 tags.
bool RenderTemporary(MusicDocument* document, int kind, const TlvWebOptions* options, uint32_t byteLimit,
                     const std::string& path) {
  Partition score = document->currentScore;
  const uint8_t metronome = (*score)->metronomeOn;
  const uint8_t playMode = (*score)->playMode;
  const uint8_t syncLyrics = Mp3TagSyncLyrics;
  const uint8_t rawLyrics = Mp3TagRawLyrics;
  (*score)->metronomeOn = 0;
  (*score)->playMode = 0;
  Mp3TagSyncLyrics = Mp3TagRawLyrics = 0;
  AudioRenderParams params = DefaultAudioRenderParams();
  params.rate = kRate44100;
  params.bits = 16;
  params.channelsMinusOne = 1;
  params.encoderQuality = options->exportQuality;
  params.byteLimit = byteLimit;
  const bool ok = RenderScoreToFile(document, kind, &params, path.c_str(), false);
  (*score)->metronomeOn = metronome;
  (*score)->playMode = playMode;
  Mp3TagSyncLyrics = syncLyrics;
  Mp3TagRawLyrics = rawLyrics;
  return ok;
}

// Scores of 45 minutes or more stop there: the cut tick and the render's
// size limit. False when the person asked refuses.
bool LimitExportLength(MusicDocument* document, TlvWebOptions* options, uint32_t* byteLimit) {
  options->cutTick = 0;
  *byteLimit = 0;
  const int32_t ms = PlayedLengthMs(document);
  if (ms >= 0 && ms / 1000 < kLongestWebExportMs / 1000) return true;
  char text[kAlertTextSize];
  std::snprintf(text, sizeof text, "%.400s lasts 45 minutes or more: the web score stops at 45 minutes.",
                document->file.fileName);
  if (PersonCanBeAsked()) {
    if (!AskYesNoText(text)) return false;
  } else {
    // A job goes on, and says so: a shorter export is never silent.
    ShowMessage(text);
    WriteProgramLog("%s", text);
  }
  *byteLimit = kLongRenderBytes;
  options->cutTick = MillisecondsToTicks(document->currentScore, kLongestWebExportMs, true);
  return true;
}

// Produces the file of the kind; its path out, and whether it is ours to
// delete.
bool ProduceFile(MusicDocument* document, uint32_t kind, TlvWebOptions* options, uint32_t byteLimit,
                 const TemporaryFolder& folder, std::string* path) {
  const std::string temporary = folder / kTemporaryName;
  switch (kind) {
    case kFileKindTlv:
      if (IsNativeName(document->file.fileName)) {
        *path = document->file.fileName;
        return true;
      }
      *path = folder / (WithoutExtension(BaseName(document->file.fileName)) + ".tlv");
      return WriteNativeTemporary(document, *path);
    case kFileKindBrt:
    case kFileKindPdf:
      *path = document->file.fileName;
      return path->size() > 0;
    case kFileKindMp3:
    case kFileKindOgg:
    case kFileKindWav:
      *path = temporary;
      return RenderTemporary(document, ExportKindForFileKind(kind), options, byteLimit, temporary);
    case kFileKindMxl:
      *path = temporary;
      return WriteWebMxlFile(document, options, BaseName(document->file.fileName).c_str(), temporary.c_str());
    case kFileKindXml:
      *path = temporary;
      return WriteTextFile(temporary, options->musicXMLText);
    case kFileKindMid:
      *path = temporary;
      return WriteMidiTemporary(document, temporary);
    default:
      ReportAlert("EmbedMusicalFileTlvWeb: file format not handled");
      return false;
  }
}

struct FileListRow {
  uint8_t TlvWebOptions::*chosen;
  uint32_t kind;  // 0: the document's own kind
  const char* failure;
};
constexpr FileListRow kFileListRows[] = {
    {&TlvWebOptions::embedOriginal, 0, ": Can't embed original file"},
    {&TlvWebOptions::embedMXL, kFileKindMxl, ": Can't embed MXL file"},
    {&TlvWebOptions::embedMID, kFileKindMid, ": Can't embed MID file"},
    {&TlvWebOptions::embedXML, kFileKindXml, ": Can't embed XML file"},
    {&TlvWebOptions::embedTLV, kFileKindTlv, ": Can't embed TLV file"},
    {&TlvWebOptions::embedPDF, kFileKindPdf, ": Can't embed PDF file"},
};

}  // namespace

bool EmbedMusicalFileTlvWeb(const char* tag, MusicDocument* document, uint32_t kind, TlvWebOptions* options) {
  if (!document) return false;
  // The data file's stream is set aside while the writers use the stream.
  const EngineStream outer = gEngineStream;
  uint32_t byteLimit = 0;
  if (!LimitExportLength(document, options, &byteLimit)) return false;
  TemporaryFolder folder;
  if (!folder.made()) {
    ReportAlert("Can't make a temporary folder for the web score");
    return false;
  }
  std::string path;
  gEngineStream.file = nullptr;
  gEngineStream.memoryMode = 0;
  const bool produced = ProduceFile(document, kind, options, byteLimit, folder, &path);
  if (gEngineStream.file) CloseEngineFile();
  gEngineStream = outer;
  SelectStreamCallbacks();
  if (!produced) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ReportAlert("Can't open '%s'", path.c_str());
    return false;
  }
  const bool ok = WriteFileChunk(tag, file);
  std::fclose(file);
  return ok;
}

bool WriteTlvWebFile(void* document, TlvWebOptions* options, int32_t fileKind) {
  const auto kind = static_cast<uint32_t>(fileKind);
  return WriteTagStr("type", FileKindExtension(kind)) &&
         EmbedMusicalFileTlvWeb("Data", static_cast<MusicDocument*>(document), kind, options);
}

bool WriteTlvWebFileList(void* context, TlvWebOptions* options, int32_t) {
  auto* document = static_cast<MusicDocument*>(context);
  if (!document) return false;
  const std::string name = BaseName(document->file.fileName);
  const uint32_t own = GetWebFileKind(name.c_str());
  if (!WriteTagStr("name", WithoutExtension(name).c_str())) return false;
  for (const FileListRow& row : kFileListRows) {
    if (!(options->*row.chosen)) continue;
    // A copy in the document's own format is the original already.
    if (row.kind != 0 && row.kind == own) continue;
    const uint32_t kind = row.kind != 0 ? row.kind : own;
    if (!WriteContainerChunk(document, "File", options, WriteTlvWebFile, static_cast<int32_t>(kind))) {
      std::snprintf(options->errorText, sizeof options->errorText, "%s", row.failure);
      return false;
    }
  }
  return true;
}

bool WriteWebMxlFile(MusicDocument*, TlvWebOptions* options, const char* documentName, const char* target) {
  if (!options->musicXMLText) return false;
  TemporaryFolder folder;
  if (!folder.made()) return false;
  const std::string xml = folder / (WithoutExtension(documentName) + ".xml");
  const std::string images = folder / "images";
  if (mkdir(images.c_str(), 0700) != 0) return false;
  if (!WriteTextFile(xml, options->musicXMLText)) return false;
  return SaveCompressedMusicXML(xml.c_str(), target, images.c_str()) == 0;
}
