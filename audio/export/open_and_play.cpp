/*
 * Loads a score into the playback document and starts it on the live device. OpenAndPlayFile
 * clears the previous score, opens the new one, sets level, output format and latency, then
 * applies tempo, transposition and the selected bars before the start. PlayDocument feeds it a
 * recognised document's MusicXML and records the result in gDocumentPlaying, which
 * DocumentIsPlaying combines with the state of the device. InstallDocumentPlayback publishes these
 * entry points as hooks, so that the recognition side can call them.
 */
#include "audio/export/open_and_play.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "audio/export/player_controls.h"
#include "audio/export/score_saving.h"
#include "audio/playback/output/audio_config_files.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/player/metronome.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/synth/output_format.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "pdfcapture/capture.h"
#include "recognition/result_export.h"
#include "recognition/window_hooks.h"

int16_t gPlayerLevel = 64;
uint8_t gCrossMixPreference = 0;

namespace {

// Holds the result of the last PlayDocument start. It stays set when the music runs out by itself,
// which is why DocumentIsPlaying also asks the output; StopDocumentPlayback clears it.
bool gDocumentPlaying = false;

// Compares without regard to case. The quality must not be null, so callers test it first.
bool Named(const char* quality, const char* name) { return strcasecmp(quality, name) == 0; }

void SetPlayerSettings(PlayerSettings* p) {
  p->masterVolume = static_cast<uint16_t>(gPlayerLevel);
  p->crossMixOn = gCrossMixPreference;
  p->limiterRelease = 500;
  p->limiterOn = 1;
  p->crossMixDelay = 15;
  p->crossMixLevel = 5000;
}

}  // namespace

bool OpenAndPlayFile(const char* path, Handle musicXml, const char* playedBars, const char* quality, int level,
                     int tempo, int transposition, uint8_t scoreByte, int32_t seekCountdown) {
  ResetMetronome();
  RefreshOutputDeviceNames();
  MusicDocument* document = PlaybackDocument();
  if (document->currentScore) {
    // Playback has to stop before the partition it reads is deleted.
    StopPlayback(true);
    DeletePartition(document, document->currentScore);
  }
  // With neither a path nor a MusicXML text the call just empties the player, and that counts as
  // success.
  if (!path && !musicXml) return true;
  if (!OpenPartitionFile(document, path, musicXml, playedBars, 0, 0) || !document->currentScore) return false;
  Partition score = document->currentScore;
  (*score)->file.byte1 = scoreByte;
  if (quality && quality[0] && !Named(quality, "MIDI")) {
    // A named digital quality moves every instrument that is not virtual to the synthesizer, and
    // the sound ids are mapped again afterwards to suit the new outputs.
    for (int i = 0; i < (*score)->instrumentCount; ++i)
      if ((*score)->instruments[i].outputKind != kOutputVirtual) (*score)->instruments[i].outputKind = kOutputSynth;
    MapInstrumentSoundIds(document);
  }
  // The count-in the play starts with, in bars of the metronome.
  gPlayState.countIn = static_cast<int16_t>(std::clamp<int32_t>(seekCountdown, 0, INT16_MAX));
  // The level asked for is heard at once: the master volume takes it
  // before the play starts, not at the next play.
  if (level >= 0) gPlayerLevel = static_cast<int16_t>(level > 127 ? 127 : level);
  SetPlayerSettings(&document->playerSettings);
  DigitalOutputConfig& live = LiveOutputConfig();
  // The score is loaded and its settings are in place by now, so this false does not mean that
  // opening failed.
  if (quality && Named(quality, "MIDI")) return false;
  if (quality && Named(quality, "DIGIT_QUALITE_OPTIMISE")) {
    // The rate is 16.16 fixed point: 44100 << 16 is 2890137600, which fits an unsigned 32-bit
    // value but not a signed one.
    ChooseSupportedOutputFormat(44100u << 16);
    SetLatencyPreset(&live, 2);
  } else if (quality && Named(quality, "DIGIT_QUALITE")) {
    ChooseSupportedOutputFormat(44100u << 16);
    SetLatencyPreset(&live, 0);
  } else if (quality && Named(quality, "DIGIT_VITESSE")) {
    ChooseSupportedOutputFormat(22050u << 16);
    SetLatencyPreset(&live, 0);
  } else if (quality && Named(quality, "DIGIT_NO_TOUCH")) {
    // Changes the latency alone; the output format stays as the caller configured it.
    SetLatencyPreset(&live, 1);
  }
  (*score)->loopPlay = gLoopPreference;
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  ApplyPlayRangeToScore(score);
  if (tempo > 0) SetDocumentTempo(tempo);
  if (transposition != 0) SetPlaybackTransposition(transposition);
  // The selection outlives the score it was made for. Its bar numbers are looked up again here,
  // since the same bars may start at other ticks in the new score.
  const PlayRangeSelection& range = SelectedPlayRange();
  SetPlayRangeBars(range.firstPart, range.lastPart, range.firstBar, range.lastBar);
  return StartLivePlayback(score);
}

bool PlayDocument(PDFDocument* document) {
  // Runs before the null test, so a call without a document still stops the music.
  StopDocumentPlayback();
  if (!document) return false;
  if (!document->musicXml || GetHandleSize(document->musicXml) == 0) BuildResultMusicXML(document);
  // Tested again because the build may have produced nothing.
  if (!document->musicXml || GetHandleSize(document->musicXml) == 0) return false;
  gSingingEnabled = document->singingEnabled;
  // The live output plays with the user's output settings.
  LiveOutputConfig() = OutputSettingsConfig();
  // Sized from the live configuration, so it must follow the copy of the user's settings.
  AllocMixerVoiceTable(LiveOutputConfig());
  // A negative playback level means none was chosen and becomes 64; zero is kept and plays
  // silently.
  gDocumentPlaying = OpenAndPlayFile("", document->musicXml, "", "DIGIT_NO_TOUCH",
                                     document->playbackLevel < 0 ? 64 : document->playbackLevel,
                                     document->tempoOverride, 0, 0, 0);
  // The metronome switch acts on the current score and its staff blocks, so it waits until the
  // play has started.
  if (gDocumentPlaying && PlaybackDocument()->currentScore) SetMetronome(document->metronome != 0);
  return gDocumentPlaying;
}

// Only an open device moves the music on: without one (no device of the
// selected name) the play would never end.
bool DocumentIsPlaying() {
  return gDocumentPlaying && GetPlayingScore() && WaveOutputIsOpen() && !IsPlaybackDrained();
}

void StopDocumentPlayback() {
  StopPlayback(true);
  gDocumentPlaying = false;
}

void InstallDocumentPlayback() {
  // The engine opens the recognised score through its dispatch.
  InstallScoreFileRows();
  gRecognitionWindowHooks.PlayDocument = PlayDocument;
  gRecognitionWindowHooks.DocumentIsPlaying = DocumentIsPlaying;
  gRecognitionWindowHooks.StopDocumentPlayback = StopDocumentPlayback;
}
