// The open and save dispatch by file type.
#include "engine/files/file_dispatch.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/audio_services.h"
#include "engine/files/lzw.h"
#include "engine/files/native_file.h"
#include "engine/files/score_settings_file.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/file_beside.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/log.h"

// All rows start null, so a row must be tested before it is called.
ScoreFileReaders gScoreFileReaders = {};

namespace {

enum class Reader { Native, MOD, S3M, Midi, MusicXML, MXL, ABC, None };

struct ReaderRow {
  const char* extension;
  Reader reader;
};
constexpr ReaderRow kReaderRows[] = {
    {"mus", Reader::Native}, {"mu3", Reader::Native},   {"tlv", Reader::Native},      {"mux", Reader::Native},
    {"mod", Reader::MOD},    {"s3m", Reader::S3M},      {"mid", Reader::Midi},        {"kar", Reader::Midi},
    {"cmf", Reader::Midi},   {"xml", Reader::MusicXML}, {"musicxml", Reader::MusicXML}, {"mxl", Reader::MXL},
    {"abc", Reader::ABC},    {"midi", Reader::Midi},
};

// With a text in memory the answer is MusicXML for every path, null included. Without one, a null
// path or an unknown extension gives None.
Reader ReaderFor(const char* path, bool inMemory) {
  for (const ReaderRow& row : kReaderRows)
    if (path && HasExtension(path, row.extension)) {
      // A text handed over in memory is MusicXML whatever the name says.
      if (inMemory && row.reader != Reader::MusicXML) continue;
      return row.reader;
    }
  return inMemory ? Reader::MusicXML : Reader::None;
}

// Returns the readers' failure value, so RunReader can pass it on as its own result.
uint8_t NotAvailable(const char* format) {
  ReportAlert("%s files cannot be opened: this program has no reader for them yet", format);
  return 0;
}

// Runs the one reader chosen by ReaderFor and returns its result, 0 for failure. For a file, the
// engine stream must be open already; the MXL importer is handed the path as well. The two options
// reach the MusicXML and MXL importers only, and abcOption only the ABC one.
uint8_t RunReader(MusicDocument* document, Reader reader, const char* path, Handle source, uint8_t option1,
                  uint8_t option2, uint8_t abcOption) {
  const ScoreFileReaders& r = gScoreFileReaders;
  switch (reader) {
    case Reader::Native:
      // The hooks go in before the native reader touches the stream, as SaveNativeFile does before
      // writing.
      InstallLZWStreamHooks();
      if (!ReadNativeFile(document)) return 0;
      // This row is optional: when it is null the file still opens, only without the joins.
      if (r.RestoreStaffJoins)
        for (int i = 0; i < document->scoreCount; ++i) r.RestoreStaffJoins(document->scores[i]);
      return 1;
    case Reader::MOD:
      return r.ImportMOD ? r.ImportMOD(document) : NotAvailable("MOD");
    case Reader::S3M:
      return r.ImportS3M ? r.ImportS3M(document) : NotAvailable("S3M");
    case Reader::Midi:
      return r.ImportMidiFile ? r.ImportMidiFile(document) : NotAvailable("MIDI");
    case Reader::MusicXML:
      return r.ImportMusicXML ? r.ImportMusicXML(document, source, option1, option2) : NotAvailable("MusicXML");
    case Reader::MXL: {
      if (!r.ImportMXL) return NotAvailable("Compressed MusicXML");
      const uint8_t read = r.ImportMXL(document, path, option1, option2);
      // Set after the import and only on success, so it replaces whatever identifier the importer
      // left.
      if (read) document->file.uniqueId = kMXLUniqueId;
      return read;
    }
    case Reader::ABC:
      // Tested before a score is made, so that a program without the importer does not leave an
      // empty score in the document.
      if (!r.ImportABC) return NotAvailable("ABC");
      // The ABC importer is given a new score that already holds one normal staff.
      if (!NewPartition(document) || !AddPortee(document->currentScore, kPorteeNormal, 0)) {
        ReportAlert("Plus de place memoire");
        return 0;
      }
      return r.ImportABC(document, abcOption);
    case Reader::None:
      break;
  }
  return 0;
}

void DeleteCurrentScore(MusicDocument* document) {
  if (!document->currentScore) return;
  // Playback stops first, because it may still be using the score that is about to be deleted.
  if (gFileAudioServices.StopPlayback) gFileAudioServices.StopPlayback();
  DeletePartition(document, document->currentScore);
}

// Adds a slash only when the folder lacks one: "out" and "out/" both give "out/a.mid" for "a.mid".
// A null or empty folder gives the name alone.
std::string JoinedPath(const char* folder, const char* name) {
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Carries the arguments of WriteNativeFile through the single data pointer that WriteFileBeside
// hands to its callback.
struct NativeSave {
  MusicDocument* document;
  uint8_t compression;
};

// The callback for WriteFileBeside, writing the document to the path it is given. False tells the
// caller that the file is not complete.
bool WriteNativeSave(const char* path, void* data) {
  const NativeSave* save = static_cast<const NativeSave*>(data);
  if (!OpenEngineFile(path, "wb")) return false;
  const bool ok = WriteNativeFile(save->document, 0, save->compression);
  // The close stands first in the expression so that it runs even after a failed write. A close
  // that fails also makes the save fail, since buffered data may be lost at that point.
  return CloseEngineFile() == 0 && ok;
}

bool SaveNativeFile(MusicDocument* document, const std::string& destination, uint8_t compression) {
  const std::string target = LayerFilePath(destination);
  InstallLZWStreamHooks();
  NativeSave save{document, compression};
  // An empty target counts as a failed write and gets the same message.
  if (!target.empty() && WriteFileBeside(target, WriteNativeSave, &save)) return true;
  ReportAlert("Can't write the file %s", destination.c_str());
  return false;
}

// The two metronome instruments, unless the score holds them already.
void EnsureMetronomeInstruments(Partition score) {
  const ScoreInstrument* bell = GetScoreInstrument(score, (*score)->bellInstrument);
  const ScoreInstrument* click = GetScoreInstrument(score, (*score)->clickInstrument);
  // The flag alone is not enough: both instruments must also be found and be in use, otherwise
  // they are added again.
  if ((*score)->metronomeCreated && bell && bell->used && click && click->used) return;
  AddMetronomeInstruments(score);
}

// Wav, Aiff, Mp3 and Ogg must stay together and in this order, because RunWriter turns them into
// an index into kAudioKinds.
enum class Writer { Midi, Karaoke, Wav, Aiff, Mp3, Ogg, Native, None };
struct WriterRow {
  const char* extension;
  Writer writer;
};
constexpr WriterRow kWriterRows[] = {{"mid", Writer::Midi}, {"kar", Writer::Karaoke}, {"wav", Writer::Wav},
                                     {"aif", Writer::Aiff}, {"mp3", Writer::Mp3},     {"ogg", Writer::Ogg},
                                     {"tlv", Writer::Native}};

// Compares the whole extension without a dot, in any case: "WAV" is found, ".wav" is not.
Writer WriterFor(const char* extension) {
  for (const WriterRow& row : kWriterRows)
    if (strcasecmp(extension, row.extension) == 0) return row.writer;
  return Writer::None;
}

// Sends the score to its writer. A case whose service is missing breaks out of the switch to reach
// the message at the end, while the other cases return directly.
bool RunWriter(MusicDocument* document, Writer writer, const std::string& path, int level, bool shortRender,
               uint8_t compression) {
  const FileAudioServices& w = gFileAudioServices;
  // Indexed by the distance from Writer::Wav, so Ogg, three places after it, picks kSaveOgg. A new
  // audio kind needs its place in both lists.
  constexpr int kAudioKinds[] = {kSaveWav, kSaveAiff, kSaveMp3, kSaveOgg};
  switch (writer) {
    case Writer::Midi:
    case Writer::Karaoke:
      if (!w.SaveMidiFile) break;
      return w.SaveMidiFile(document, path.c_str(), writer == Writer::Midi ? kSaveMidiStandard : kSaveMidiKaraoke);
    case Writer::Wav:
    case Writer::Aiff:
    case Writer::Mp3:
    case Writer::Ogg:
      if (!w.RenderScoreToFile) break;
      return w.RenderScoreToFile(document, kAudioKinds[static_cast<int>(writer) - static_cast<int>(Writer::Wav)],
                                 level, path.c_str(), shortRender);
    case Writer::Native:
      // Done before the write so that the saved file contains the metronome instruments.
      EnsureMetronomeInstruments(document->currentScore);
      return SaveNativeFile(document, path, compression);
    case Writer::None:
      return false;
  }
  ReportAlert("%s: this program cannot write this kind of file yet", path.c_str());
  return false;
}

// The document's current score, opened from the MusicXML text, or null.
Partition OpenText(MusicDocument* document, Handle musicXml, uint8_t option1, uint8_t option2) {
  // Opening replaces the document's current score, so the callers here delete the opened score
  // once they have their result. The empty played-bar text leaves the list as the import made it.
  if (!document || !musicXml) return nullptr;
  if (!OpenPartitionFile(document, nullptr, musicXml, "", option1, option2)) return nullptr;
  return document->currentScore;
}

}  // namespace

// Deletes the current score, picks a reader, opens the stream for a file, reads, and then applies
// the synthesizer settings and the played bars. The result is the reader's own value, 0 on
// failure.
uint8_t OpenPartitionFile(MusicDocument* document, const char* path, Handle source, const char* playedMeasures,
                          uint8_t musicXmlOption1, uint8_t musicXmlOption2, uint8_t abcOption) {
  if (!document) return 0;
  InitImportDefaults();
  gDefaultScoreSettings.A[2] = 1;
  // The old score goes before the new file is examined, so a failed open does not bring it back.
  DeleteCurrentScore(document);
  if ((!path || !path[0]) && !source) return 1;
  InitDefaultPageTexts(document);
  // Cut to the size of the field when the path is longer; a text without a path leaves the name
  // empty.
  std::snprintf(document->file.fileName, sizeof document->file.fileName, "%s", path ? path : "");
  const Reader reader = ReaderFor(path, source != nullptr);
  if (reader == Reader::None) {
    // The path cannot be null here: None comes up only without a source, and that case needs a
    // path to get this far.
    ReportAlert("%s: this kind of file cannot be opened", path);
    return 0;
  }
  const bool fromFile = !source;
  if (fromFile) {
    // Only a plain file: a FIFO or a device would block or never end.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || !OpenEngineFile(path, "rb")) {
      ReportAlert("Can't open the file %s", path);
      return 0;
    }
  }
  // A document that is not read from a native file starts its dates now.
  const uint32_t now = NativeFileNow();
  // Set ahead of RunReader, so that values a reader takes from its file replace these.
  document->file.created = document->file.editingStart = now;
  document->file.editingTime = 0;
  document->file.revision = 0;
  document->file.setting3 = 3;
  document->file.documentValue = -1;
  uint8_t result = RunReader(document, reader, path, source, musicXmlOption1, musicXmlOption2, abcOption);
  // Closed before the result is tested, so a failed read does not leave the stream open.
  if (fromFile) CloseEngineFile();
  if (!result) return 0;
  if (gFileAudioServices.ApplyTlvSynthConfig) gFileAudioServices.ApplyTlvSynthConfig(document);
  Partition score = document->currentScore;
  // The order is marked as given only when the text was accepted.
  if (score && playedMeasures && playedMeasures[0] &&
      SetPlayedMesuresFromText(playedMeasures, score, static_cast<int32_t>(std::strlen(playedMeasures))))
    (*score)->playedOrderGiven = 1;
  return result;
}

bool SavePartitionFile(MusicDocument* document, Handle musicXml, const char* folder, const char* fileName,
                       const char* extension, int level, int tempo, bool shortRender, uint8_t nativeCompression) {
  if (!document || !musicXml || !fileName || !fileName[0] || !extension) return false;
  // The kind is checked before OpenText, so an extension that cannot be saved does not cost the
  // document its current score.
  const Writer writer = WriterFor(extension);
  if (writer == Writer::None) {
    ReportAlert("%s: this program cannot save files of the kind \"%s\"", fileName, extension);
    return false;
  }
  if (!OpenText(document, musicXml, 1, 0)) return false;
  return SaveOpenedPartition(document, folder, fileName, extension, level, tempo, shortRender, nativeCompression);
}

bool SaveOpenedPartition(MusicDocument* document, const char* folder, const char* fileName, const char* extension,
                         int level, int tempo, bool shortRender, uint8_t nativeCompression) {
  Partition score = document ? document->currentScore : nullptr;
  // A missing name or extension returns with the score still open; from here on each path deletes
  // it.
  if (!score || !fileName || !fileName[0] || !extension) return false;
  const Writer writer = WriterFor(extension);
  if (writer == Writer::None) {
    ReportAlert("%s: this program cannot save files of the kind \"%s\"", fileName, extension);
    DeletePartition(document, score);
    return false;
  }
  // Zero or less keeps the score's own tempo. A larger value is capped, so 40000 becomes 32767,
  // and the fraction is cleared to make the given tempo exact.
  if (tempo > 0) {
    (*score)->tempo = static_cast<int16_t>(std::min(tempo, 32767));
    (*score)->tempoFraction = 0;
  }
  (*score)->loopPlay = 0;
  (*score)->playMode = 0;
  // Must follow the changes to tempo, loop and play mode, so the times passed to the writer agree
  // with them.
  UpdatePartition(score, kUpdateTimes);
  // Only the upper end of the level is limited; a negative one passes through, as it means none.
  const bool ok = RunWriter(document, writer, JoinedPath(folder, fileName), std::min(level, 127), shortRender,
                            nativeCompression);
  DeletePartition(document, score);
  return ok;
}

// The sequence has to exist before it can be turned into text, and the text is made while the
// score still exists. The caller receives the handle.
Handle GetPlayedMesureList(MusicDocument* document, Handle musicXml) {
  Partition score = OpenText(document, musicXml, 0, 1);
  if (!score) return nullptr;
  EnsurePlayedSequence(score);
  Handle text = PlayedSequenceToText(score);
  DeletePartition(document, score);
  return text;
}

Handle SetPlayedMesureList(MusicDocument* document, Handle musicXml, Handle bars) {
  Partition score = OpenText(document, musicXml, 0, 1);
  if (!score) return nullptr;
  bool ok = true;
  if (bars) {
    (*score)->playedOrderGiven = 1;
    // The length comes from the handle, so the text needs no terminating zero.
    ok = SetPlayedMesuresFromText(reinterpret_cast<const char*>(*bars), score, GetHandleSize(bars));
  } else {
    EnsurePlayedSequence(score);
  }
  const int count = PlayedMesureCount(score);
  // A rejected text gives no list but still falls through to the deletion of the score. Each bar
  // takes two bytes, so 5 played bars make a handle of 10.
  Handle list = ok ? NewHandle(static_cast<Size>(count) * 2) : nullptr;
  if (list)
    for (int i = 0; i < count; ++i)
      reinterpret_cast<uint16_t*>(*list)[i] = static_cast<uint16_t>(PlayedMesures(score)[i].bar);
  DeletePartition(document, score);
  return list;
}

Handle OpenAndReadLyrics(MusicDocument* document, Handle musicXml) {
  Partition score = OpenText(document, musicXml, 0, 0);
  if (!score) return nullptr;
  Handle result = nullptr;
  const ScoreFileReaders& r = gScoreFileReaders;
  // Both hooks are tested in the loop condition: if either is missing no staff is visited and the
  // result stays null.
  for (int s = 0; r.StaffPartNumber && gFileAudioServices.StaffLyricsText && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int32_t part = 0;
    if (TexteCount(staff) == 0 || !r.StaffPartNumber(staff, &part)) continue;
    LyricEntry entry{part, static_cast<uint16_t>(s), gFileAudioServices.StaffLyricsText(staff)};
    if (!entry.lyrics) continue;
    // Once appended, the lyrics handle belongs to the table. If the append fails, nothing else
    // holds it, so it is released here.
    if (!AppendTableRecord(&result, &entry, sizeof entry)) DisposeHandle(entry.lyrics);
  }
  DeletePartition(document, score);
  return result;
}

bool OpenPartitionForPlay(MusicDocument* document, const char* path, int32_t soundId, int volume, int pan,
                          int transposition) {
  // An empty path makes OpenPartitionFile return 1 without reading anything, hence the second test
  // for a score.
  if (!OpenPartitionFile(document, path, nullptr, "", 0, 0) || !document->currentScore) {
    ReportAlert("File '%s' not found", path ? path : "");
    return false;
  }
  Partition score = document->currentScore;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    ScoreInstrument& r = (*score)->instruments[i];
    r.soundId = soundId;
    r.volumeEnabled = 1;
    r.volume = static_cast<int16_t>(volume);
    r.panEnabled = 1;
    r.pan = static_cast<int16_t>(pan);
    r.transposition = static_cast<int16_t>(transposition);
  }
  // OpenPartitionFile applied this already, but before the instruments were changed, so it is
  // applied again.
  if (gFileAudioServices.ApplyTlvSynthConfig) gFileAudioServices.ApplyTlvSynthConfig(document);
  // Playback cannot be started from the engine yet.
  return false;
}
