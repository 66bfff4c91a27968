#include "audio/export/score_saving.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/export/file_beside.h"
#include "audio/export/midi_file_writer.h"
#include "audio/export/score_rendering.h"
#include "audio/playback/player/play_state.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/shell_hooks.h"

namespace {


bool WriteMidiThroughTemporary(MusicDocument* document, const std::string& destination, int kind) {
  const std::string target = LayerFilePath(destination);
  const std::string temporary = target.empty() ? "" : NewFileBeside(target);
  if (temporary.empty()) {
    ReportAlert("Can't write the file %s", destination.c_str());
    return false;
  }
  bool ok = OpenEngineFile(temporary.c_str(), "wb");
  if (ok) {
    ok = SaveMidiFile(document, kind);
    ok = CloseEngineFile() == 0 && ok;
  }
  if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  ReportAlert("Can't write the file %s", destination.c_str());
  return false;
}

}  // namespace

bool SavePartitionFile(MusicDocument* document, Handle musicXml, const char* folder, const char* fileName,
                       const char* extension, int level, int tempo, bool shortRender) {
  if (!document || !musicXml || !fileName || !extension) return false;
  int kind = 0;
  int audioKind = 0;
  if (strcasecmp(extension, "mid") == 0)
    kind = kMidiFileStandard;
  else if (strcasecmp(extension, "kar") == 0)
    kind = kMidiFileKaraoke;
  else if (strcasecmp(extension, "wav") == 0)
    audioKind = kAudioFileWav;
  else if (strcasecmp(extension, "aif") == 0)
    audioKind = kAudioFileAiff;
  else if (strcasecmp(extension, "mp3") == 0)
    audioKind = kAudioFileMp3;
  else if (strcasecmp(extension, "ogg") == 0)
    audioKind = kAudioFileOgg;
  if (document->currentScore) {
    StopPlayback(true);
    DeletePartition(document, document->currentScore);
  }
  if (!OpenPartitionFile(document, "", musicXml, "", 1, 0) || !document->currentScore) return false;
  Partition score = document->currentScore;
  if (tempo > 0) {
    (*score)->tempo = static_cast<int16_t>(std::min(tempo, 32767));
    (*score)->tempoFraction = 0;
  }
  (*score)->loopPlay = 0;
  (*score)->playMode = 0;
  UpdatePartition(score, kUpdateTimes);

  std::string destination = folder ? folder : "";
  if (!destination.empty() && destination.back() != '/') destination += '/';
  destination += fileName;
  bool ok = false;
  if (audioKind != 0) {
    AudioRenderParams render = DefaultAudioRenderParams();
    render.masterVolume = static_cast<int16_t>(level < 0 ? 64 : std::min(level, 127));
    ok = RenderScoreToFile(document, audioKind, &render, destination.c_str(), shortRender);
  } else if (kind != 0) {
    const MidiFileSettings saved = gMidiFileSettings;
    // A standard file always carries the lyric tracks the score has.
    if (kind == kMidiFileStandard) gMidiFileSettings.writeLyrics = 1;
    ok = WriteMidiThroughTemporary(document, destination, kind);
    gMidiFileSettings = saved;
  }
  DeletePartition(document, score);
  return ok;
}
