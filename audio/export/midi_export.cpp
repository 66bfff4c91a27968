// The export kinds of a recognised document that the engine saves: its
// MusicXML result saved through the engine, a MIDI file with the JSON list
// of the pages' element positions beside it, a karaoke file, or the score
// rendered to a WAV, AIFF, MP3 or OGG file.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/export/midi_export.h"
#include "audio/export/score_saving.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/score_model.h"
#include "pdfcapture/capture.h"
#include "recognised/json_positions.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"

namespace {

// The engine's one document, which every save fills and empties again.
MusicDocument gEngineDocument{};
MidiFileSettings (*gSettingsNow)() = nullptr;

int16_t SaveThroughEngine(PDFDocument* document, const char* folder, const char* fileName, char* message,
                          int32_t kind) {
  message[0] = 0;
  if (!document->musicXml || GetHandleSize(document->musicXml) == 0) BuildResultMusicXML(document);
  const std::string path = std::string(folder ? folder : "") + fileName;
  if (!document->musicXml || GetHandleSize(document->musicXml) == 0) {
    std::snprintf(message, kExportMessageCapacity, "no music was recognised");
    return 0;
  }
  gSingingEnabled = document->singingEnabled;
  gMidiFileSettings = gSettingsNow ? gSettingsNow() : DefaultMidiFileSettings();
  const bool saved = SavePartitionFile(&gEngineDocument, document->musicXml, folder, fileName,
                                       ExportKindExtension(kind), document->playbackLevel, document->tempoOverride,
                                       false);
  FreeMusicDocument(&gEngineDocument);
  gEngineDocument = MusicDocument{};
  if (!saved) {
    std::snprintf(message, kExportMessageCapacity, "%s could not be written", path.c_str());
    return 0;
  }
  if (kind == kExportMidi && !SaveJSONPositions(document, path.c_str())) {
    std::snprintf(message, kExportMessageCapacity, "the positions beside %s could not be written", path.c_str());
    return 0;
  }
  return 1;
}

int16_t WriteMidiResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportMidi);
}

int16_t WriteKaraokeResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportKaraoke);
}

int16_t WriteWavResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportWav);
}

int16_t WriteNativeResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportNative);
}

int16_t WriteAiffResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportAiff);
}

int16_t WriteMp3Result(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportMp3);
}

int16_t WriteOggResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  return SaveThroughEngine(document, folder, fileName, message, kExportOgg);
}

// The recognised document frees its played-bar lists as budgeted memory.
Handle BudgetCopy(Handle h) {
  if (!h) return nullptr;
  const Size size = GetHandleSize(h);
  Handle copy = NewHandleBudget(size);
  if (copy && size > 0) std::memcpy(*copy, *h, size);
  DisposeHandle(h);
  return copy;
}

Handle EnginePlayedRanges(Handle musicXml) {
  Handle ranges = GetPlayedMesureList(&gEngineDocument, musicXml);
  FreeMusicDocument(&gEngineDocument);
  gEngineDocument = MusicDocument{};
  return BudgetCopy(ranges);
}

Handle EnginePlayedMeasureList(Handle musicXml, Handle barRanges) {
  Handle list = SetPlayedMesureList(&gEngineDocument, musicXml, barRanges);
  FreeMusicDocument(&gEngineDocument);
  gEngineDocument = MusicDocument{};
  return BudgetCopy(list);
}

}  // namespace

void InstallMidiExport(MidiFileSettings (*settingsNow)()) {
  gSettingsNow = settingsNow;
  // The engine saves these kinds through its dispatch's rows.
  InstallScoreFileRows();
  gResultWriters[kExportNative] = WriteNativeResult;
  gResultWriters[kExportMidi] = WriteMidiResult;
  gResultWriters[kExportKaraoke] = WriteKaraokeResult;
  gResultWriters[kExportWav] = WriteWavResult;
  gResultWriters[kExportAiff] = WriteAiffResult;
  gResultWriters[kExportMp3] = WriteMp3Result;
  gResultWriters[kExportOgg] = WriteOggResult;
  // The played-bar order of a recognised result is the engine's.
  gGetPlayedMesureList = EnginePlayedRanges;
  gSetPlayedMesureList = EnginePlayedMeasureList;
}
