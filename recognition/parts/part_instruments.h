// The playback instrument of every part of a document: chosen from its name,
// its sung range or a percussion clef, with its channel, pan, singing
// language and transposition.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/records/part_records.h"

// True for the sung-voice codes.
bool IsVoiceInstrument(int32_t instrument);

// The instruments' replacement table: a guessed code listed there plays as
// its replacement (-1 none). Empty until the instrument banks fill it.
struct InstrumentReplacement {
  int32_t instrument;
  int32_t replacement;
};
void SetInstrumentReplacements(const std::vector<InstrumentReplacement>& table);
int32_t ReplacedInstrument(int32_t instrument);

// The language a voice sings in when its words tell no other (the language
// of the sung words comes from the floor's stand-ins, stand_ins.h).
constexpr int32_t kDefaultSingLanguage = 3;

// (pitch code, duration class) pairs of the part's notes in bar order, and
// whether some note carries lyrics, effects or belongs to a chord.
std::vector<uint8_t> CollectPartNoteStats(const RecPart* part, bool* hasLyrics, bool* hasEffects, bool* hasChords);

// One instrument entry per part: code, channel, pan, language; pans of the
// instruments centred, voices spread; then the transpositions.
void AssignInstrumentsFromPartNames(PDFDocument* document);
// Transpositions of the parts whose first key differs from the others'.
void EstimatePartTranspositions(PDFDocument* document);
