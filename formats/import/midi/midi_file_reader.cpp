// The MIDI file frame: the header (also behind a RIFF header), the track
// chunks, the order in which the tracks' events are merged, and the steps
// that finish the score.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/file_dispatch.h"
#include "engine/layout/drawing_scale.h"
#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/progress.h"

MidiImportOptions gMidiImportOptions;
MidiImportServices gMidiImportServices;
MidiReaderState gMidiReader;
MidiParameterSelection gMidiParameters[16];

namespace {

// The largest MIDI file read: far beyond any real one, and bounded so that
// a device or a runaway stream cannot take the memory.
constexpr size_t kLargestMidiFile = size_t{256} << 20;
constexpr int16_t kDefaultDivision = 96;
// Steps of the merge between two looks at the cancel button.
constexpr int kStepsPerProgress = 256;

bool ReadTag(ByteReader* reader, const char* tag) {
  const uint8_t* p = reader->Take(4);
  return p && std::memcmp(p, tag, 4) == 0;
}

// The whole engine stream, which the dispatch opened on the file.
bool ReadStreamBytes(std::vector<uint8_t>* bytes) {
  if (!gEngineStream.ReadCar) return false;
  for (;;) {
    const int c = gEngineStream.ReadCar();
    if (c < 0) return true;
    if (bytes->size() >= kLargestMidiFile) return false;
    bytes->push_back(static_cast<uint8_t>(c));
  }
}

// Chunks from the reader's position to the end of the file; a chunk's
// length is cut to the bytes left.
uint32_t CountChunks(ByteReader reader) {
  uint32_t count = 0;
  while (reader.remaining() >= 8) {
    reader.Skip(4);
    const uint32_t length = reader.U32BE();
    reader.Skip(std::min<uint64_t>(length, reader.remaining()));
    ++count;
  }
  return count;
}

void ResetChannels() {
  for (MidiImportChannel& c : gMidiReader.channels)
    c = {kMidiNone, kMidiNone, kMidiNone, kMidiNone, kMidiNone, kMidiNone, kMidiNone, kMidiNone};
}

// Reads the chunks into the track table; false when a chunk is no track.
bool ReadTrackChunks(ByteReader* reader, int64_t* totalBytes) {
  const size_t count = gMidiReader.tracks.size();
  for (size_t i = 0; i < count; ++i) {
    MidiImportTrack& track = gMidiReader.tracks[i];
    track.index = static_cast<int16_t>(i);
    if (reader->remaining() < 8 || !ReadTag(reader, "MTrk")) return false;
    uint64_t length = reader->U32BE();
    // Some writers leave the length of a lone track open.
    if (count == 1 && length > 0xFFFFFF) length = reader->remaining();
    length = std::min<uint64_t>(length, reader->remaining());
    track.data = reader->Part(reader->position(), length);
    reader->Skip(length);
    track.time = ReadMidiVarLen(&track);
    *totalBytes += static_cast<int64_t>(length);
  }
  return true;
}

// The folder the file was opened from, kept as the file dialogs keep
// folders; the current folder when the file name has none.
void SetDocumentFolder(MusicDocument* document) {
  char path[kFolderPathSize] = "";
  const char* name = document->file.fileName;
  const char* slash = std::strrchr(name, '/');
  int32_t folderID = 0;
  if (slash && ResolveLayerPath(std::string(name, slash + 1).c_str(), path, sizeof path - 1)) {
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') std::strcat(path, "/");
    EnterFolderTableLock();
    folderID = FolderIDFromPath(path);
    LeaveFolderTableLock();
  } else {
    FolderParamBlock block = {0, 0, path};
    const OSErr error = PBHGetVol(&block);
    if (error != noErr) {
      ReportError("PBHGetVol : error# %d", error);
      return;
    }
    folderID = block.folderID;
  }
  DocumentFolder& folder = document->folder;
  folder.volume = kLayerVolume;
  folder.folderID = folderID;
  std::snprintf(folder.path, sizeof folder.path, "%s", path);
}

int64_t ReadPositions() {
  int64_t sum = 0;
  for (const MidiImportTrack& t : gMidiReader.tracks) sum += static_cast<int64_t>(t.data.position());
  return sum;
}

// Track 0 whole first (its tempo and signatures come before any note),
// then the other tracks together in time order. True when cancelled; the
// last time reached goes to `endTime`.
bool MergeTracks(Partition score, int64_t* endTime) {
  std::vector<MidiImportTrack>& tracks = gMidiReader.tracks;
  MidiImportTrack& first = tracks[0];
  int64_t time = 0;
  while (ReadMidiTrackUntil(score, time, &first)) time = first.time > time ? first.time : time + 1;
  *endTime = time;
  if (tracks.size() < 2) return false;
  time = 0;
  for (int64_t step = 1;; ++step) {
    bool more = false;
    for (size_t i = 1; i < tracks.size(); ++i) more = ReadMidiTrackUntil(score, time, &tracks[i]) || more;
    *endTime = std::max(*endTime, time);
    if (!more) return false;
    // The next time at which some track has an event. Going there at once
    // rather than in fixed steps keeps huge delta times from taking hours.
    int64_t next = INT64_MAX;
    for (size_t i = 1; i < tracks.size(); ++i)
      if (!tracks[i].ended && tracks[i].time > time) next = std::min(next, tracks[i].time);
    time = next == INT64_MAX ? time + 1 : next;
    if (step % kStepsPerProgress == 0 && ProgressCancelled(ReadPositions())) return true;
  }
}

// Finishing steps of the reading, also after a cancel or bad chunks.
void FinishTracks(Partition score, int64_t endTime, int16_t* charset) {
  ReadMidiTempoChanges(score);
  FlushMidiNotes(score, -1, endTime);
  MoveTempoMarksToFirstPortee(score);
  BuildMidiParamCurves(score);
  FreeMidiControllers();
  for (MidiImportTrack& track : gMidiReader.tracks) WriteMidiPendingLyric(score, &track);
  *charset = DetectLyricCharset();
  ConvertMidiTrackNames(*charset);
  if ((*score)->porteeCount <= 1) {
    Portee staff = AddPortee(score, kPorteeNormal, 0);
    const int instrument = staff ? NewScoreInstrument(score) : -1;
    if (instrument >= 0) {
      (*staff)->instrument = static_cast<int16_t>(instrument);
      (*staff)->trackIndex = 0;
      SetupMidiInstrument(score, instrument, 0, -1, -1, -1);
    }
  }
  NameMidiChannelStaff(score);
  if (gMidiReader.notesNotWritten > 0)
    ReportError("%d notes of the MIDI file could not be written to the score", gMidiReader.notesNotWritten);
}

// A file that goes on in silence after its last note (its end of track or
// tempo events later) keeps the bars that silence fills, so that it plays
// as long as the file.
void KeepBarsToFileEnd(Partition score) {
  if (gMidiReader.endTime <= 1) return;
  const int32_t end = MidiTicksToTicks(gMidiReader.endTime);
  const int bars = std::min(GetMesureAtTime(score, end - 2) + 1, static_cast<int>(kMaxMesures));
  if (bars <= (*score)->barsInUse) return;
  (*score)->barsInUse = static_cast<int16_t>(bars);
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
}

// The rests that pad a staff beyond `end` (to the old end of its last bar)
// stop there, so that the bar count follows the shortened bar.
void CutTrailingRests(Portee staff, int32_t end) {
  for (int i = (*staff)->objectCount - 1; i >= 0; --i) {
    PorteeObjet& o = Objets(staff)[i];
    const int32_t start = GetObjetTime(staff, i);
    if (o.pitch >= 0 || (i > 0 && (Objets(staff)[i - 1].flags & kChordNext)) || start + o.duration <= end) return;
    if (start < end) {
      o.duration = end - start;
      InvalidateObjetTimes(staff, i);
      MarkPorteeChanged(staff);
      return;
    }
    DeleteObjet(staff, i);
    MarkPorteeChanged(staff);
  }
}

// A file that stops partway through its last bar (a played take rarely ends
// on a bar line) gets a last bar that stops at the first beat after its end
// rather than a bar of silence: saved or played again, it lasts as long as
// the file. The bar keeps its denominator, so its signature stays readable.
void EndLastBarAtFileEnd(Partition score) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  // The notes end by the file's last event; the rests that fill the bar
  // after them do not count.
  const int32_t end = MidiTicksToTicks(gMidiReader.endTime);
  const int bar = GetMesureAtTime(score, end - 2);
  // A file of one bar keeps the signature it states.
  if (end <= 2 || bar < 1 || bar + 1 != (*score)->barsInUse) return;
  TimeSignature sig{};
  GetMesureInfo(score, bar, &sig);
  const int64_t length = TimeSignatureTicks(sig.numerator, sig.denominator);
  const int32_t start = GetMesureStartTime(score, bar);
  const int32_t used = end - start;
  if (sig.numerator <= 1 || sig.denominator <= 0 || length <= 0 || used <= 0 || used >= length) return;
  const int32_t beat = TICKS_PER_WHOLE / sig.denominator;
  const int beats = static_cast<int>((used + beat - 1) / beat);
  if (beats >= sig.numerator) return;
  const int32_t newEnd = start + beats * beat;
  // The curves' closing points, at the old end of the bar, come back with it.
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    CutTrailingRests((*score)->portees[i], newEnd);
    ShiftParamCurves((*score)->portees[i], newEnd, static_cast<int32_t>(start + length));
  }
  // Every object and text keeps its tick (only the last bar's end moves):
  // nothing is mapped back through the snapshot, which would move the
  // texts of a lyrics staff, a staff without objects, to bar starts.
  const uint8_t preserve = gPreserveSwitch;
  gPreserveSwitch = 0;
  SetSimpleTimeSignature(score, bar, beats, sig.denominator);
  gPreserveSwitch = preserve;
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
}

}  // namespace

int32_t MidiTicksToTicks(int64_t t) {
  const int64_t division = gMidiReader.division > 0 ? gMidiReader.division : kDefaultDivision;
  if (t <= 0) return 0;
  // Far beyond the last tick at any division; keeps the product in 64 bits.
  if (t >= int64_t{1} << 40) return kMidiLastTick;
  const int64_t ticks = (2 * t * kMidiQuarterTicks + division) / (2 * division);
  return static_cast<int32_t>(std::min<int64_t>(ticks, kMidiLastTick));
}

bool IsMidiPercussionChannel(int channel) {
  const int option = gMidiReader.percussionChannel;
  return option < 0 ? channel == 8 || channel == 9 : channel + 1 == option;
}

void BeginMidiImport(MusicDocument* document) {
  gMidiReader = MidiReaderState{};
  gMidiReader.document = document;
  gMidiReader.percussionChannel = gMidiImportOptions.percussionChannel;
  gMidiReader.lyricMetaType = document && HasExtension(document->file.fileName, "kar") ? 1 : 5;
  ResetChannels();
  ClearMidiTextState();
}

bool ReadMidiHeader(ByteReader* reader) {
  if (!ReadTag(reader, "MThd")) {
    // A RIFF MIDI file (form RMID) holds the header at byte 20.
    if (!reader->Seek(20) || !ReadTag(reader, "MThd")) {
      ReportError("Can't find 'Mthd' header");
      return false;
    }
  }
  const uint32_t length = reader->U32BE();
  const uint16_t format = reader->U16BE();
  if (!reader->ok()) {
    ReportError("The MIDI file ends inside its header");
    return false;
  }
  if (length != 6) ReportError("Bad header chunk");
  if (format > 2) {
    ReportError("This MIDI file format is unknown : not a 0,1 or 2 MIDI, perhaps this is **not** a MIDI file.");
    return false;
  }
  gMidiReader.format = static_cast<uint8_t>(format == 2 ? 1 : format);
  if (gMidiReader.document) gMidiReader.document->sourceFormat = format == 0 ? 4 : 5;
  return true;
}

uint8_t ReadMidiTracks(ByteReader* reader, uint8_t lyricMetaType, Partition score, int16_t* charset) {
  gMidiReader.lyricMetaType = lyricMetaType;
  uint32_t count = reader->U16BE();
  const int16_t division = reader->I16BE();
  if (reader->ok()) count = std::min(count, CountChunks(*reader));
  if (!reader->ok() || count == 0) {
    ReportError("The MIDI file holds no tracks");
    *charset = -1;
    return 1;
  }
  gMidiReader.trackCount = static_cast<uint16_t>(count);
  gMidiReader.division = division;
  if (division < 0) {
    ReportError("This is a valid format but I can't load time division format. Sorry.");
    gMidiReader.division = kDefaultDivision;
  } else if (division == 0) {
    gMidiReader.division = kDefaultDivision;
  }
  gMidiReader.tracks.assign(count, MidiImportTrack{});
  for (MidiImportTrack& t : gMidiReader.tracks) t.nextString = kMidiNoString;
  gMidiReader.notes.assign(16, MidiPendingNote{});

  int64_t totalBytes = 0;
  const bool allTracks = ReadTrackChunks(reader, &totalBytes);
  SetProgressText("Reading the MIDI file", nullptr);
  SetProgressMax(totalBytes, nullptr);
  int64_t endTime = 0;
  const bool cancelled = MergeTracks(score, &endTime);
  gMidiReader.endTime = endTime;
  if (!allTracks) ReportError("Some tracks are incorrect and will not be processed.");
  FinishTracks(score, endTime, charset);
  return cancelled ? 1 : 0;
}

uint8_t ImportMidiFile(MusicDocument* document) {
  if (!document) return 0;
  BeginProgress(0, 0, nullptr);
  document->file.setting1 = 0;
  document->file.setting2 = 0;
  document->file.setting3 = 0;
  SetDocumentFolder(document);
  if (document->currentScore) DeletePartition(document, document->currentScore);
  Partition score = NewPartition(document);
  if (!score) {
    EndProgress(nullptr);
    return 0;
  }
  (*score)->tempo = 120;
  BeginMidiImport(document);
  FreeScoreInstruments((*score)->instruments, (*score)->instrumentCount);
  for (int i = 0; i < (*score)->instrumentCount; ++i) FreeScoreInstrumentSlot(score, i);

  std::vector<uint8_t> bytes;
  if (!ReadStreamBytes(&bytes)) {
    ReportError("The MIDI file is too large to be read");
    EndProgress(nullptr);
    return 0;
  }
  ByteReader reader(bytes.data(), bytes.size());
  uint8_t result = 0;
  if (ReadMidiHeader(&reader)) {
    int16_t charset = -1;
    const bool cancelled = ReadMidiTracks(&reader, gMidiReader.lyricMetaType, score, &charset) != 0;
    if (cancelled) {
      if (!gMidiReader.tracks.empty()) ReportError("Arret utilisateur/User break");
    } else {
      ConvertImportedTexts(score, charset);
      SetProgressText("Building the score", nullptr);
      SelectWholePartition(document);
      SplitPercussionStaves(document);
      for (int i = 0; i < (*score)->instrumentCount; ++i)
        if ((*score)->instruments[i].used && (*score)->instruments[i].channel < 0) FreeScoreInstrumentSlot(score, i);
      SetMidiInstrumentLevels(score);
      AddMetronomeInstruments(score);
      UpdatePorteesLayout(score);
      RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
      FinishMidiLyricsStaves(score);
      SetMidiDocumentTexts(document);
      DeleteEmptyPortees(score);
      if ((*score)->porteeCount == 0 && AddPortee(score, kPorteeNormal, 0)) AddStaffInstrument(score, (*score)->portees[0]);
      if ((*score)->porteeCount > 0) {
        PorteeMetrics& m = (*(*score)->portees[0])->metrics;
        m.barNumberMode = 1;
        m.barNumberFace = 2;
        m.barNumberSystemStarts = 1;
        m.barNumberAfterClef = 0;
        m.barNumberSwitch = 0;
      }
      if (gMidiReader.format >= 1 && gMidiImportOptions.groupTrackStaves) GroupMidiTrackStaves(score);
      KeepBarsToFileEnd(score);
      EndLastBarAtFileEnd(score);
      SetPartitionSelection(document, 0, 0, 0, 0);
      result = 1;
    }
  }
  SetPartitionViewMode(score, 1);
  document->pageSetupFlag = 3;
  document->pageSetupFields[0] = 1;
  document->pageSetupFields[1] = 0x101;
  gMidiReader.tracks.clear();
  gMidiReader.notes.clear();
  gMidiReader.noProgram.clear();
  gMidiReader.textSample.clear();
  EndProgress(nullptr);
  return result;
}

void InstallMidiReaders() { gScoreFileReaders.ImportMidiFile = ImportMidiFile; }
