// The MusicXML import driver: prepares the document for a new score,
// builds the element tree, runs the body's reading phases in their fixed
// order, then the phases that finish the score, and puts its own settings
// back on every return.
#include "formats/import/musicxml/musicxml_import.h"

#include <cstring>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/slur_adjustment.h"
#include "engine/layout/slur_shapes.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/bar_map.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "formats/import/musicxml/page_setup.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"

namespace {

// The import's steps are a trace for -v, not phases a user follows.
void Progress(const char* text) { LogPrintf(2, "%s", text); }

// What the driver changes for the length of one import, put back on
// every return.
class ImportRun {
 public:
  // The previous running flag is taken before the body sets it to 1, so an import started inside
  // another puts back 1, not 0. gPreserveSwitch is not remembered in this way: the destructor sets
  // it to 1 whatever it was.
  ImportRun() : running_(gMusicXMLImportRunning) {
    gMusicXMLImportRunning = 1;
    gPreserveSwitch = 0;
    if (!SlurDefaultsInitialised()) ResetSlurScratch();
    SaveSlurDefaults();
  }
  // Runs on early failures as well as on success. The null tests cover both a resource that was
  // never made and one already released, since FreeTree and StoreAndFreeMeasureTable null their
  // pointers.
  ~ImportRun() {
    FreeJumpLabels();
    if (tree) FreeXMLTree(tree);
    if (measureTable) DisposeHandle(measureTable);
    gMusicXMLImportRunning = running_;
    if (SlurDefaultsInitialised()) RestoreSlurDefaults();
    gPreserveSwitch = 1;
  }
  // A copy would own the same tree and measure table and free them a second time.
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The part elements point into the tree, so they are dropped before it goes. Nothing that reads
  // parts or timings may run after this.
  void FreeTree() {
    parts.clear();
    timings.clear();
    if (tree) FreeXMLTree(tree);
    tree = nullptr;
  }
  // The bar map is stored while the table still exists. Nulling the handle afterwards keeps the
  // destructor from disposing of it again.
  void StoreAndFreeMeasureTable(Partition score) {
    StoreBarMap(score, measureTable);
    if (measureTable) DisposeHandle(measureTable);
    measureTable = nullptr;
  }

  MusicXMLRoot* tree = nullptr;
  Handle measureTable = nullptr;
  PartElements parts;  // point into the tree
  NoteTimings timings;

 private:
  uint8_t running_;
  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // it is in place for the whole import, clean-up included.
  MeasuringPort port_;  // texts are measured in the scratch port
};

void ResetDocumentForScore(MusicDocument* document) {
  document->displaySwitches[0] = document->displaySwitches[1] = 0;
  uint64_t now = 0;
  GetDateTime(&now);
  // The clock is read once, so all the document's dates agree.
  for (uint32_t& date : document->dates) date = static_cast<uint32_t>(now);
  SelectVariant(document, -1);
  for (DocumentTitle& title : document->titles) std::memset(&title, 0, sizeof title);
  // SourcePageCount adds this number at the end of the import, so a value left from the previous
  // file would raise the page count.
  document->reservedPages = 0;
}

// A re-import starts from an empty score: nothing of the previous file
// (staves, bars, marks, played order, bar map, page objects) may survive
// into a shorter one.
void EmptyScore(Partition score) {
  // The lock is a count: raising and lowering it by one leaves a lock held by a caller in place.
  ++(*score)->lock;
  DeleteAllPortees(score);
  DisposeRenvois(score);
  (*score)->playedOrderGiven = 0;
  // Taken by reference, so that the score's own slots are cleared and not a copy of the handles.
  // The two bar counts are zeroed next to match.
  for (Handle& table : (*score)->barTables) DisposeHandleAndClear(&table);
  (*score)->barTableCount = 0;
  (*score)->barsInUse = 0;
  DisposeHandleAndClear(&(*score)->playedSequence);
  (*score)->playedCount = 0;
  ClearTempoMaps(score);
  ClearBarMap(score);
  DeleteAllPageObjects(score);
  --(*score)->lock;
}

// Every instrument of the previous score gives back its sounds and
// virtual instrument and becomes free.
void ReleaseInstruments(Partition score) {
  FreeScoreInstruments((*score)->instruments, (*score)->instrumentCount);
  for (int i = 0; i < (*score)->instrumentCount; ++i) FreeScoreInstrumentSlot(score, i);
}

// The jumps are sorted before the repeats are unrolled, and the check comes last because it looks
// at the sequence that the unrolling made.
void BuildPlayedOrder(Partition score) {
  if (RenvoiCount(score) > 0) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
}

// Counts from 1 because a break separates two pages: three bars with a page break make 4 pages,
// and 2 reserved pages bring that to 6. Only the first bar table is consulted.
int32_t SourcePageCount(MusicDocument* document, Partition score) {
  int32_t pages = 1;
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  for (int i = 0, n = MesureTableCount((*score)->barTables[0]); i < n; ++i)
    if (bars[i].pageBreak) ++pages;
  if (document->reservedPages > 0) pages += document->reservedPages;
  return pages;
}

}  // namespace

uint8_t ImportMusicXML(MusicDocument* document, Handle source, uint8_t rescale, uint8_t skeletonOnly) {
  if (!document) return 0;
  // Declared ahead of every change to the document, so each return below passes through its
  // destructor.
  ImportRun run;
  ResetDocumentForScore(document);
  Partition score = document->currentScore;
  if (!score) score = NewPartition(document);
  if (!score) {
    ReportAlert("MusicXML: no memory for a new score");
    return 0;
  }
  // The old instruments go before the metronome's are added; in the other order the loop over all
  // slots would free the new ones too.
  ReleaseInstruments(score);
  AddMetronomeInstruments(score);
  // The previous score is gone from here on. A return of 0 further down leaves the document with
  // an emptied or partly filled score, not with the old one.
  EmptyScore(score);
  (*score)->tempo = 80;
  SetPartitionViewMode(score, kLinearView);

  Progress("Browsing MusicXML tree.");
  char error[kXMLErrorTextSize] = "";
  if (!source && !gEngineStream.file) {
    ReportAlert("MusicXML: there is no file to read");
    return 0;
  }
  // A source handle takes precedence; the engine's stream is passed only when there is none. The
  // error buffer starts empty, so a parser that gives no text of its own leads to the general
  // message below.
  run.tree = ParseMusicXMLTree(source, source ? nullptr : gEngineStream.file, error);
  if (!run.tree) {
    ReportAlert("%s", error[0] ? error : "MusicXML: the file cannot be read");
    return 0;
  }
  ClearMusicXMLImportState();
  ResetSlurScratch();
  ResetImportTables(document);
  ResetImportedLyricVerses();
  ReadIdentification(run.tree, document);
  ReadMusicXMLDefaults(run.tree);
  // The part list says why it cannot be read.
  run.parts = PartsById(run.tree);
  // Kept in run at once, so a later failure still disposes of it.
  run.measureTable = ReadPartList(run.tree, run.parts, document);
  if (!run.measureTable) return 0;

  // The skeleton takes its own short road: measures, bar map, bar count and played order, then
  // out. No notes are read, and rescale has no effect here.
  if (skeletonOnly) {
    Progress("MusicXML: Processing skeleton.");
    if (!ReadMeasures(run.tree, run.parts, document, run.measureTable, &run.timings)) {
      ReportAlert("MusicXML: the measures cannot be read");
      return 0;
    }
    run.FreeTree();
    run.StoreAndFreeMeasureTable(score);
    FreeImportLists();
    FreeImportScratchHandle();
    UpdateMesureCount(score, true);
    BuildPlayedOrder(score);
    return 1;
  }

  if (!ReadMeasures(run.tree, run.parts, document, run.measureTable, &run.timings)) {
    ReportAlert("MusicXML: the measures cannot be read");
    return 0;
  }
  Progress("MusicXML: Adding notes and lyrics.");
  // Has to follow ReadMeasures, which fills the timings that are passed in here.
  ReadNotes(run.tree, run.parts, document, run.measureTable, run.timings);
  ApplyStaffTranspositions(document);
  // The notes were the last pass to need the element tree, so its memory is given back before the
  // layout work starts. The measure table lives on until its bar map is stored below.
  run.FreeTree();
  for (int i = 0; i < (*score)->porteeCount; ++i) ApplyChordSpreads((*score)->portees[i]);
  run.StoreAndFreeMeasureTable(score);
  FreeImportLists();
  UpdateMesureCount(score, true);
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);

  Progress("MusicXML: Adjusting bars.");
  UpdatePartition(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  ResetImportTables(nullptr);

  Progress("MusicXML: Processing lyrics.");
  JoinImportedLyrics(document);

  Progress("MusicXML: Processing dynamics.");
  MarkDynamicsStaves(document);
  ScaleImportedDefaults(document);
  CopyImportedPlaySettings(score);
  FreeImportScratchHandle();
  BuildPlayedOrder(score);
  MapInstrumentSoundIds(document);
  document->lowerStaves = 1;
  PlaceImportedStaffTexts(document);
  PlaceImportedChordDiagrams(document);

  Progress("MusicXML: Adjusting slurs.");
  AdjustAllSlurs(score);

  Progress("MusicXML: Adjusting dynamics.");
  FixupPartitionAfterLoad(score);
  UpdateAllLyricTextLines(score);

  // This is the page count of the source, taken from its breaks and reserved pages, and serves as
  // the target for the fit below.
  const int32_t pages = SourcePageCount(document, score);
  Progress("MusicXML: Computing document scale.");
  // A one-page source gives nothing to fit. Otherwise the layout is first counted at the scale
  // read from the file, and that scale is replaced only if the count differs from the source's.
  if (rescale && pages > 1) {
    PageLayoutSettings settings{gImportPageLayout.scale, 0, -1};
    if (CountLayoutPages(document, &settings) != pages) {
      FitLayoutScaleToPageCount(document, &settings, pages);
      gImportPageLayout.scale = settings.scale;
    }
  }
  return 1;
}

void ApplyStaffTranspositions(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    const PorteeRecord& p = **staff;
    // Voice staves count as sung in any case; normal and tablature staves and those of kind 3 only
    // when they have lyric lines. Other staves keep their transposition.
    const bool sings = ((p.kind == kPorteeNormal || p.kind == kPorteeTablature || p.kind == 3) && p.lyricLines) ||
                       p.kind == kPorteeVoice;
    const ScoreInstrument* instrument = GetScoreInstrument(score, p.instrument);
    int16_t octave = 0, semitones = 0;
    if (!sings || !instrument || !GetVoiceTransposition(staff, &octave, &semitones)) continue;
    int t = instrument->transposition;
    // Whole octaves move out of the instrument's transposition and are added to those the staff
    // already has, leaving a rest of -11 to 11 with its sign: 14 becomes one octave up and 2, -12
    // one octave down and 0.
    while (t >= 12) {
      t -= 12;
      ++octave;
    }
    while (t <= -12) {
      t += 12;
      --octave;
    }
    const bool changed = t != semitones;
    SetVoiceTransposition(staff, octave, changed ? static_cast<int16_t>(t) : semitones);
    if (changed) MarkSungVoiceStale(staff);
  }
}

void CopyImportedPlaySettings(Partition score) {
  if (!score) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
    if (!instrument) continue;
    // Volume and pan each have their own switch; where it is off, the staff keeps the value it
    // has.
    if (instrument->volumeEnabled) (*staff)->volume = instrument->volume;
    if (instrument->panEnabled) (*staff)->pan = instrument->pan;
  }
}
