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
#include "engine/model/voice_params.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/core/log.h"

namespace {

// Scales font sizes and places credits by the page layout in gImportPageLayout, reads and writes a
// staff's transposition in its voice parameters, and frees the route and instrument lists.
// NotBuilt keeps the names it has told in a static list, so each name is logged once per run.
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
  // Clamped before the cast, which would be undefined outside the range of int16_t, then cut, not
  // rounded: size 10 at scale 0.8 gives 12.5 and returns 12.
  return static_cast<int16_t>(std::clamp(v, 1.0f, 32767.0f));
}

void ClearMusicXMLImportState() {}

void FreeImportLists() {
  FreeStaffRoutes();
  FreeInstrumentIds();
}
void FreeImportScratchHandle() {}

void ReadCreditPosition(int32_t, const MusicXMLNode* credit, float* x, float* y) {
  const float factor = gImportPageLayout.millimetres;
  const float dx = GetXMLAttrFloat(credit, "default-x");
  const float dy = GetXMLAttrFloat(credit, "default-y");
  // A missing coordinate leaves the caller's x or y as it was.
  if (dx < kXMLMissingFloat) *x = factor * dx;
  // default-y counts up from the page's bottom and y down from its top: with pageHeight 2970 and
  // factor 0.1, 1000 gives 297 - 100 = 197.
  if (dy < kXMLMissingFloat) *y = gImportPageLayout.pageHeight / 10.0f - factor * dy;
}



void MapInstrumentSoundIds(MusicDocument*) { NotBuilt("sound-base mapping"); }

void PrepareImportedLyricStaff(Portee) { NotBuilt("predefined singing voices"); }
int16_t StaffSingingLanguage(Portee) { return 0; }
void SetStaffSingingLanguage(Portee, int16_t) {}

bool GetVoiceTransposition(Portee staff, int16_t* octave, int16_t* semitones) {
  const VoiceParams* voice = StaffVoiceParams((*staff)->voiceParams);
  if (!voice) return false;
  *octave = voice->decalageOctave;
  *semitones = voice->decalageDemiTon;
  return true;
}

void SetVoiceTransposition(Portee staff, int16_t octave, int16_t semitones) {
  VoiceParams* voice = StaffVoiceParams((*staff)->voiceParams);
  if (!voice) return;
  voice->decalageOctave = octave;
  voice->decalageDemiTon = semitones;
}

// The staff's sung-voice flags come with the singing preparation.
void MarkSungVoiceStale(Portee) {}
