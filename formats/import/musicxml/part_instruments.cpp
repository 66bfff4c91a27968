// The score instruments of the part list: one per `score-instrument`, filled
// from its `midi-instrument`, and the list that maps the file's instrument
// ids to the instruments' indexes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_passes.h"
#include "toolbox/core/text_charsets.h"

namespace {

// An id given twice keeps its first instrument.
std::unordered_map<std::string, int32_t> gInstrumentIds;

// Scales are figured in single precision, so that pan 0 is 63, not 62.
// A decimal number at the start of the element's text; false when the text
// does not start like one.
bool ChildNumber(const MusicXMLNode* parent, const char* name, double* value) {
  const MusicXMLNode* child = FindXMLChild(parent, name, 0);
  if (!child || !child->text) return false;
  char* end = nullptr;
  const double v = std::strtod(child->text, &end);
  if (end == child->text || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
  *value = v;
  return true;
}

const MusicXMLNode* MidiInstrumentFor(const MusicXMLNode* scorePart, const char* id) {
  if (!scorePart) return nullptr;
  for (int32_t i = 0; i < scorePart->childCount; ++i) {
    const MusicXMLNode* child = scorePart->children[i];
    const char* childId = GetXMLAttr(child, "id");
    if (std::strcmp(child->name, "midi-instrument") == 0 && childId && std::strcmp(childId, id) == 0) return child;
  }
  return nullptr;
}

int16_t Clamp16(double v, int lo, int hi) { return static_cast<int16_t>(std::clamp<double>(std::trunc(v), lo, hi)); }

void ReadMidiSettings(const MusicXMLNode* midi, ScoreInstrument* r, int32_t* explicitSound) {
  double v = 0;
  if (ChildNumber(midi, "midi-channel", &v)) r->channel = Clamp16(v, 1, 16) - 1;
  if (ChildNumber(midi, "midi-bank", &v) && v > 0) {
    r->midiBank = Clamp16(v - 1, 0, 16383);
    r->midiBankEnabled = 1;
  }
  if (ChildNumber(midi, "midi-program", &v)) r->midiProgram = Clamp16(v - 1, 0, 127);
  if (ChildNumber(midi, "iddigit", &v)) *explicitSound = static_cast<int32_t>(std::trunc(v));
  if (ChildNumber(midi, "midi-volume", &v)) {
    r->volumeEnabled = 1;
    r->volume = Clamp16(v, -32768, 32767);
  }
  if (ChildNumber(midi, "volume", &v)) {
    r->volumeEnabled = 1;
    r->volume = Clamp16(static_cast<float>(v) * 127 * 0.01f, -32768, 32767);
  }
  for (const char* name : {"midi-panning", "pan"})
    if (ChildNumber(midi, name, &v)) {
      r->panEnabled = 1;
      r->pan = Clamp16((static_cast<float>(v) + 90) * 0.7f, 0, 127);
    }
  if (ChildNumber(midi, "elevation", &v)) {
    r->elevationEnabled = 1;
    r->elevation = Clamp16((static_cast<float>(v) + 180) * 0.35f, -32768, 32767);
  }
  if (ChildNumber(midi, "midi-unpitched", &v)) {
    r->transposition = Clamp16(v - 1, -32768, 32767);
    r->fixedKey = 1;
  }
}

// The engine's sound id of a program, bank and (on the percussion channel)
// the unpitched key.
int32_t SoundIdOf(const ScoreInstrument& r) {
  if (r.channel == 9) {
    const int q = r.midiProgram <= 63 ? r.midiProgram : 0;
    return 20000 + q * 125 + std::min<int>(r.transposition, 124);
  }
  const int bank = r.midiBank;
  return r.midiProgram * 100 + (bank % 10) * 10 + (bank / 10) % 10;
}

}  // namespace

void AddInstrumentId(int32_t instrument, const char* id, bool /*copy*/) {
  // Ids are kept as copies: the tree is freed before the list.
  gInstrumentIds.emplace(id ? id : "", instrument);
}

int32_t InstrumentIndexForId(const char* id) {
  if (!id) return 0;
  const auto found = gInstrumentIds.find(id);
  return found != gInstrumentIds.end() ? found->second : 0;
}

void FreeInstrumentIds() { gInstrumentIds.clear(); }

void ReadMidiInstruments(MusicDocument* document, const MusicXMLNode* scoreInstrument, int16_t transposition,
                         int32_t partListIndex) {
  Partition score = document->currentScore;
  const int index = NewScoreInstrument(score);
  ScoreInstrument* r = GetScoreInstrument(score, index);
  if (!r) return;
  r->used = 1;
  r->outputKind = kOutputSynth;
  r->transposition = transposition;
  if (const MusicXMLNode* name = scoreInstrument ? FindXMLChild(scoreInstrument, "instrument-name", 0) : nullptr)
    if (name->text) {
      std::strncpy(r->name, name->text, 79);
      r->name[79] = 0;
      // The engine keeps instrument names in its own 8-bit character set.
      Utf8ToMacRomanInPlace(r->name);
    }
  const char* id = GetXMLAttr(scoreInstrument, "id");
  if (!id) {
    std::snprintf(r->name, sizeof r->name, "def %d", static_cast<int>(partListIndex));
    AddInstrumentId(index, ("default " + std::to_string(partListIndex)).c_str(), true);
    return;
  }
  int32_t explicitSound = 0;
  if (const MusicXMLNode* midi = MidiInstrumentFor(scoreInstrument->parent, id))
    ReadMidiSettings(midi, r, &explicitSound);
  r->soundId = explicitSound != 0 ? explicitSound : SoundIdOf(*r);
  AddInstrumentId(index, id, false);
}
