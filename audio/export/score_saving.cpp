/*
 * Links the importers, the MIDI writer and the audio renderer to the service tables through which
 * the engine's file code calls them. InstallScoreFileRows fills the tables, partly with functions
 * of other modules and partly with the small adapters defined before it. A MIDI save goes through
 * WriteFileBeside and borrows the global MIDI settings while it runs. An audio save builds a fresh
 * parameter record and leaves the file handling to the renderer.
 */
#include "audio/export/score_saving.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/export/midi_file_writer.h"
#include "audio/export/score_rendering.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_samples.h"
#include "audio/playback/mixer/master_effects.h"
#include "audio/playback/pedal_marks.h"
#include "audio/playback/player/play_state.h"
#include "audio/voice/lyrics_language.h"
#include "audio/voice/lyrics_text.h"
#include "audio/voice/sing_languages.h"
#include "engine/files/audio_services.h"
#include "engine/model/score_model.h"
#include "formats/import/abc/abc_import.h"
#include "formats/import/modules/modules_import.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/file_beside.h"
#include "toolbox/core/log.h"

namespace {

struct MidiSave {
  MusicDocument* document;
  int format;
};

// Callback of WriteFileBeside, so path is the one that function passes in, and data is the
// MidiSave on SaveMidi's stack.
bool WriteMidiSave(const char* path, void* data) {
  const MidiSave* save = static_cast<const MidiSave*>(data);
  if (!OpenEngineFile(path, "wb")) return false;
  const bool ok =
      SaveMidiFile(save->document, save->format == kSaveMidiStandard ? kMidiFileStandard : kMidiFileKaraoke);
  // The close comes first in the condition, so the file is closed after a failed save too; a
  // failing close also fails the save.
  return CloseEngineFile() == 0 && ok;
}

bool SaveMidi(MusicDocument* document, const char* destination, int format) {
  const std::string target = LayerFilePath(destination);
  // The whole record is copied and put back after the write, successful or not, so the forced
  // lyrics setting ends with this save.
  const MidiFileSettings saved = gMidiFileSettings;
  // A standard file always carries the lyric tracks the score has.
  if (format == kSaveMidiStandard) gMidiFileSettings.writeLyrics = 1;
  MidiSave save{document, format};
  // An empty target skips the write and ends in the same alert as a failed one.
  const bool ok = !target.empty() && WriteFileBeside(target, WriteMidiSave, &save);
  gMidiFileSettings = saved;
  if (!ok) ReportAlert("Can't write the file %s", destination);
  return ok;
}

bool RenderAudio(MusicDocument* document, int kind, int level, const char* path, bool shortRender) {
  AudioRenderParams render = DefaultAudioRenderParams();
  // A negative level means the usual 64 and higher ones stop at 127: -1 gives 64, 0 stays 0, 200
  // gives 127.
  render.masterVolume = static_cast<int16_t>(level < 0 ? 64 : std::min(level, 127));
  return RenderScoreToFile(document, kind, &render, path, shortRender);
}

void StopPlaying() { StopPlayback(true); }

// Returns a new handle that the caller owns, or null when there is no text or no memory. The size
// includes the terminating 0, so a two-byte text takes 3 bytes.
Handle StaffLyrics(Portee staff) {
  std::unique_ptr<LyricTextRecord> text =
      BuildStaffLyricsText(kTexteLyric1, staff, false, true, nullptr, 0, 0, 0);
  if (!text) return nullptr;
  const std::string plain = text->text;
  Handle h = NewHandle(static_cast<Size>(plain.size() + 1));
  if (h) std::memcpy(*h, plain.c_str(), plain.size() + 1);
  return h;
}

}  // namespace

void InstallScoreFileRows() {
  InstallMusicXMLReaders();
  InstallMidiReaders();
  InstallABCReader();
  InstallModuleReaders();
  gMidiImportServices.AddPedalMark = AddPedalMark;
  gMidiImportServices.FindClosestSoundBaseEntry = FindClosestSoundBaseEntry;
  gMidiImportServices.DetectLyricsLanguage = DetectLyricsLanguage;
  gMusicXMLImportServices.IsoCodeToSingLanguage = IsoCodeToSingLanguage;
  gMusicXMLImportServices.FindSingLanguage = FindSingLanguage;
  gFileAudioServices.StopPlayback = StopPlaying;
  gFileAudioServices.StaffLyricsText = StaffLyrics;
  gFileAudioServices.SaveMidiFile = SaveMidi;
  gFileAudioServices.RenderScoreToFile = RenderAudio;
  gFileAudioServices.ConvertSample = CvtBuffDugit;
  gFileAudioServices.ConvertOldEqualizerSettings = ConvertOldEqualizerSettings;
}
