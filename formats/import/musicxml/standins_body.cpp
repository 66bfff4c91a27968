// Stand-ins for the MusicXML import's notes and directions and for the
// neighbours the driver calls that are not built yet. Every stand-in that
// does nothing says so once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/core/log.h"
#include "toolbox/core/shell_hooks.h"

namespace {

void NotBuilt(const char* name) {
  static std::vector<std::string> told;
  if (std::find(told.begin(), told.end(), name) != told.end()) return;
  told.push_back(name);
  LogPrintf(2, "MusicXML: %s is not built yet", name);
}

}  // namespace

int16_t ScaleImportedFontSize(int16_t size) {
  const float scale = gImportPageLayout.scale > 0.01f ? gImportPageLayout.scale : 1.0f;
  const float v = size / scale;
  return static_cast<int16_t>(std::clamp(v, 1.0f, 32767.0f));
}

void ClearMusicXMLImportState() {}

// Until directions are read, the jumps of their `sound` elements (segno,
// coda, fine, to coda, dal segno, da capo) still shape the played order.
namespace {

enum : int { kSegnoMark = 11, kCodaMark = 12, kFineMark = 13, kToCodaMark = 14, kDaCapoMark = 15, kDalSegnoMark = 16 };

void AddSoundJumps(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event,
                   const MusicXMLNode* sound) {
  Partition score = document->currentScore;
  const int bar = GetMesureAtTime(score, frames[event.frame].start);
  if (bar < 0) return;
  const int last = event.frame + 1 < static_cast<int32_t>(frames.size()) ? frames[event.frame + 1].bar - 1 : bar;
  const struct {
    const char* name;
    int mark;
    bool atStart;
  } kJumps[] = {{"segno", kSegnoMark, true},   {"coda", kCodaMark, true},         {"fine", kFineMark, false},
                {"tocoda", kToCodaMark, false}, {"dalsegno", kDalSegnoMark, false}, {"dacapo", kDaCapoMark, false}};
  for (const auto& jump : kJumps)
    if (GetXMLAttr(sound, jump.name)) AddRenvoi(score, jump.mark, jump.atStart ? bar : std::max(bar, last), jump.atStart, false);
}

}  // namespace

void ReadDirection(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event) {
  NotBuilt("reading directions");
  for (int32_t i = 0; i < event.element->childCount; ++i)
    if (std::strcmp(event.element->children[i]->name, "sound") == 0)
      AddSoundJumps(document, frames, event, event.element->children[i]);
}

void ReadSound(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event) {
  NotBuilt("reading sound tempos");
  AddSoundJumps(document, frames, event, event.element);
}

void FinishDirectionJumps(Partition score) {
  bool toCoda = false, fine = false;
  for (int i = 0; i < RenvoiCount(score); ++i) {
    toCoda |= Renvois(score)[i].kind == kRenvoiToCoda;
    fine |= Renvois(score)[i].kind == kRenvoiFine;
  }
  const int32_t al = toCoda ? 1 : fine ? 2 : 0;
  for (int i = 0; i < RenvoiCount(score); ++i) {
    RenvoiRecord& mark = Renvois(score)[i];
    if (al && (mark.kind == kRenvoiDaCapo || mark.kind == kRenvoiDalSegno)) mark.alTarget = al;
  }
}

void FreeImportLists() {
  FreeStaffRoutes();
  FreeInstrumentIds();
}
void FreeImportScratchHandle() {}
void MarkDynamicsStaves(MusicDocument*) {}
void ScaleImportedDefaults(MusicDocument*) {}
void PlaceImportedChordDiagrams(MusicDocument*) {}

void ReadPosition(int32_t, const MusicXMLNode*, Portee, int32_t*, int32_t*, const MusicXMLNode*, int32_t* offset) {
  NotBuilt("reading positions");
  if (offset) *offset = 0;
}

void ReadCreditPosition(int32_t, const MusicXMLNode* credit, float* x, float* y) {
  const float factor = gImportPageLayout.millimetres;
  const float dx = GetXMLAttrFloat(credit, "default-x");
  const float dy = GetXMLAttrFloat(credit, "default-y");
  if (dx < kXMLMissingFloat) *x = factor * dx;
  if (dy < kXMLMissingFloat) *y = gImportPageLayout.pageHeight / 10.0f - factor * dy;
}



namespace {
bool gSlurDefaultsSet = false;
}
bool SlurDefaultsInitialised() { return gSlurDefaultsSet; }
void ResetSlurScratch() { gSlurDefaultsSet = true; }
void SaveSlurDefaults() {}
void RestoreSlurDefaults() {}
void AdjustAllSlurs(Partition) { NotBuilt("slur adjustment"); }
void MapInstrumentSoundIds(MusicDocument*) { NotBuilt("sound-base mapping"); }

void PrepareImportedLyricStaff(Portee) { NotBuilt("predefined singing voices"); }
int16_t StaffSingingLanguage(Portee) { return 0; }
void SetStaffSingingLanguage(Portee, int16_t) {}
int16_t IsoCodeToSingLanguage(const char*) { return 0; }
int16_t FindSingLanguage(int16_t) { return -1; }

// The voice block's layout belongs to the singing voice; until it exists
// the transposition lives in the block's first bytes.
bool GetVoiceTransposition(Portee staff, int16_t* octave, int16_t* semitones) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return false;
  std::memcpy(octave, *block, 2);
  std::memcpy(semitones, *block + 2, 2);
  return true;
}

void SetVoiceTransposition(Portee staff, int16_t octave, int16_t semitones) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return;
  std::memcpy(*block, &octave, 2);
  std::memcpy(*block + 2, &semitones, 2);
}

void MarkSungVoiceStale(Portee staff) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return;
  (*block)[4] = 1;  // changed
  (*block)[5] = 0;  // not rendered
}
