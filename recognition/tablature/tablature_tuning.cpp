// The whole-document step of tablature: each tablature part's tuning from
// the notation part above it, then the pitches of its notes and their
// rhythm from the notation.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognition/records/clef_pitch.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/tablature/tablature.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/resources.h"

namespace {

constexpr char kModule[] = "pdftablature";
constexpr int16_t kTablatureMessageKind = 4;
constexpr int16_t kRecognitionTexts = 131;
constexpr int16_t kTextNoStringOrFret = 6;
constexpr int16_t kTextNoNotationNote = 7;
constexpr int16_t kTablaturePhase = 13;
// The guitar's strings as they sound, from the highest down (E4 .. E2):
// a tablature's notes are written at their sounding pitch, on the scale of
// the G clef, with no octave clef to carry them down.
constexpr int16_t kDefaultTuning[6] = {0, 3, 5, 8, 11, 14};

constexpr int kStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int kAlteration[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};

using Work = std::vector<StringTuning>;

// A notation note as it sounds under the clef in force (an octave clef
// included), and the place of that pitch on the G clef's scale, spelt as
// the notation spells it.
struct Sounding {
  int32_t pitch;
  int16_t position;
};
using NotationPitches = std::unordered_map<const RecSymbol*, Sounding>;

NotationPitches ReadNotationPitches(RecPart* part) {
  NotationPitches pitches;
  std::vector<ClefRecord> clefs;
  std::vector<bool> clefSeen;
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    RecBar* bar = BarAt(part->bars, b);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol* symbol = SymbolAt(bar->symbols, i);
      const size_t staff = static_cast<size_t>(std::max<int16_t>(symbol->staff, 0));
      if (staff >= clefs.size()) {
        clefs.resize(staff + 1);
        clefSeen.resize(staff + 1, false);
      }
      if (symbol->kind == kSymbolClef) {
        clefs[staff] = symbol->clef;
        clefSeen[staff] = true;
      }
      if (symbol->kind != kSymbolNote) continue;
      int32_t step = 0, octave = 0;
      GetPitchStepOctave(clefSeen[staff] ? &clefs[staff] : nullptr, symbol->note.PosVerticale, &step, &octave, 0);
      const int16_t position = static_cast<int16_t>(37 - (7 * octave + step));
      pitches[symbol] = {PitchFromPosition(position, symbol->accidentalShift), position};
    }
  }
  return pitches;
}

int32_t NotePitch(const RecSymbol& note) { return PitchFromPosition(note.note.PosVerticale, note.accidentalShift); }
int32_t NotePitch(const NotationPitches& pitches, const RecSymbol& note) {
  const auto found = pitches.find(&note);
  return found == pitches.end() ? NotePitch(note) : found->second.pitch;
}
int32_t TuningPitch(const StringTuning& t) { return PitchFromPosition(t.position, t.alteration); }
int StringCount(const RecPart& part) {
  return part.stringCount < 0 ? 0 : part.stringCount > kMaxTablatureStrings ? kMaxTablatureStrings : part.stringCount;
}
// What a fret sounds on a string (line index from the top) of the part,
// counted from its capo.
int32_t FretPitch(const RecPart& part, int32_t string, int32_t fret) {
  return TuningPitch(part.tuning[StringCount(part) - string - 1]) + part.capo + fret;
}
bool SameTuning(const StringTuning& a, const StringTuning& b) {
  return a.position == b.position && a.alteration == b.alteration;
}
float CentreX(const RecSymbol& s) { return (s.boxLeft + s.boxRight) / 2; }

// The note's string (line index) and fret when both are there and the
// string is one of the part's; false otherwise.
bool UsableStringAndFret(const RecPart& part, RecSymbol* note, int32_t* string, int32_t* fret) {
  return GetStringAndFret(note, string, fret) && *string >= 0 && *string < StringCount(part);
}

void ReportNote(PDFDocument* document, const RecBar& bar, const RecSymbol& note, int16_t entry) {
  const char* text = InterfaceString(kRecognitionTexts, entry);
  AddDocumentMessage(document, kTablatureMessageKind, bar.pageIndex, CentreX(note), (note.boxTop + note.boxBottom) / 2,
                     text ? text : "", note.pdfIndex);
}

// The notation note nearest in x, less than 2 interlines away; null when none.
RecSymbol* FindClosestNote(RecBar* bar, const RecSymbol& tabNote) {
  RecSymbol* best = nullptr;
  float bestGap = 0;
  const float limit = 2 * bar->interline;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote) continue;
    const float gap = std::fabs(CentreX(*note) - CentreX(tabNote));
    if (!(gap < limit) || (best && !(gap < bestGap))) continue;
    best = note;
    bestGap = gap;
  }
  return best;
}

// The notes of the bar within 1.5 interlines of the note, one per drawing.
std::vector<RecSymbol*> CollectChordNotes(RecBar* bar, const RecSymbol& at) {
  std::vector<RecSymbol*> chord;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || !(std::fabs(note->XBar - at.XBar) <= 1.5f * bar->interline)) continue;
    bool seen = false;
    for (const RecSymbol* other : chord) seen = seen || other->pdfIndex == note->pdfIndex;
    if (!seen) chord.push_back(note);
  }
  return chord;
}

bool HasChordAt(RecBar* bar, const RecSymbol& at) { return CollectChordNotes(bar, at).size() > 1; }

std::vector<RecSymbol*> CollectOverlappingNotes(RecBar* bar, const RecSymbol& at) {
  std::vector<RecSymbol*> notes;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind == kSymbolNote && note->boxLeft <= at.boxRight && at.boxLeft <= note->boxRight)
      notes.push_back(note);
  }
  return notes;
}

bool IsPitchExplained(const NotationPitches& pitches, const Work& work, const RecPart& tabPart,
                      const RecSymbol& notationNote, const std::vector<RecSymbol*>& tabChord) {
  const int n = StringCount(tabPart);
  for (RecSymbol* t : tabChord) {
    int32_t string, fret;
    if (!UsableStringAndFret(tabPart, t, &string, &fret)) continue;
    const StringTuning& open = work[n - string - 1];
    if (open.position != kUnknownTuning && TuningPitch(open) + tabPart.capo + fret == NotePitch(pitches, notationNote))
      return true;
  }
  return false;
}

enum class Reference { kNone, kFirst, kAgrees, kDiffers };

Reference SetStringReference(const NotationPitches& pitches, const RecPart& tabPart, RecSymbol* tabNote,
                             const RecSymbol& notationNote, Work* work) {
  int32_t string, fret;
  if (!UsableStringAndFret(tabPart, tabNote, &string, &fret)) return Reference::kNone;
  const StringTuning open = PositionOfPitch(NotePitch(pitches, notationNote) - tabPart.capo - fret);
  StringTuning& entry = (*work)[StringCount(tabPart) - string - 1];
  if (entry.position == kUnknownTuning) {
    entry = open;
    LogPrintf(2, "String %d reference note id #%ld", int(string + 1), long(notationNote.pdfIndex));
    return Reference::kFirst;
  }
  if (SameTuning(entry, open)) return Reference::kAgrees;
  tabNote->voiceError = 1;
  LogError(kModule, __LINE__, "Problem in tuning string %d reference note id #%ld", int(string + 1),
                  long(notationNote.pdfIndex));
  return Reference::kDiffers;
}

// Each usable note of the tablature with the closest note of the notation's
// bar over it; visit returns true to end the walk, and the walk then answers
// true.
template <typename Visit>
bool ForEachTabNoteOverNotation(RecPart* notationPart, RecPart* tabPart, Visit visit) {
  for (long b = 0; b < CountBarRecords(tabPart->bars); ++b) {
    RecBar* tabBar = BarAt(tabPart->bars, b);
    RecBar* notationBar = BarAt(notationPart->bars, b);
    for (long i = 0; i < CountSymbols(tabBar->symbols); ++i) {
      RecSymbol* t = SymbolAt(tabBar->symbols, i);
      int32_t string, fret;
      if (t->kind != kSymbolNote || !UsableStringAndFret(*tabPart, t, &string, &fret)) continue;
      const RecSymbol* m = FindClosestNote(notationBar, *t);
      if (m && visit(tabBar, notationBar, t, string, *m)) return true;
    }
  }
  return false;
}

// A string that no lone note explained: the notation chord over one of its
// notes less the pitches the other strings explain leaves one note.
bool RecoverString(const NotationPitches& pitches, RecPart* notationPart, RecPart* tabPart, int32_t line,
                   Work* work) {
  return ForEachTabNoteOverNotation(
      notationPart, tabPart,
      [&](RecBar* tabBar, RecBar* notationBar, RecSymbol* t, int32_t string, const RecSymbol& m) {
        if (string != line) return false;
        std::vector<RecSymbol*> others = CollectOverlappingNotes(tabBar, *t);
        for (size_t k = 0; k < others.size(); ++k)
          if (others[k] == t) others.erase(others.begin() + static_cast<long>(k--));
        RecSymbol* left = nullptr;
        int unexplained = 0;
        for (RecSymbol* candidate : CollectChordNotes(notationBar, m)) {
          if (IsPitchExplained(pitches, *work, *tabPart, *candidate, others)) continue;
          left = candidate;
          ++unexplained;
        }
        if (unexplained != 1) return false;
        SetStringReference(pitches, *tabPart, t, *left, work);
        return true;
      });
}

void SetDefaultTuning(RecPart* part) {
  if (part->stringCount <= 0) part->stringCount = part->lineCount;
  const int n = StringCount(*part);
  for (int k = 0; k < n && n <= 6; ++k) part->tuning[k].position = kDefaultTuning[n - k - 1];
}

// The key in force in each bar of the tablature: a tablature prints none,
// so the first other part's that has one in that bar, else the bar
// before's.
std::vector<KeyRecord> KeysInForce(PDFDocument* document, const RecPart& tabPart) {
  std::vector<KeyRecord> keys;
  KeyRecord key{};
  for (long b = 0; b < CountBarRecords(tabPart.bars); ++b) {
    for (long p = 0; p < CountPartRecords(document->parts); ++p) {
      const RecPart& other = *PartAt(document->parts, p);
      if (other.isTablature || b >= CountBarRecords(other.bars) || !BarAt(other.bars, b)->keyAtStart.keyPresent)
        continue;
      key = BarAt(other.bars, b)->keyAtStart;
      break;
    }
    keys.push_back(key);
  }
  return keys;
}

// How many of the tablature's notes the key in force writes without an
// accidental, each raised by shift semitones.
long NotesInKey(const RecPart& tabPart, const std::vector<KeyRecord>& keys, int shift) {
  long inKey = 0;
  for (long b = 0; b < CountBarRecords(tabPart.bars); ++b) {
    int16_t state[kKeyStateSize];
    InitKeyState(keys[static_cast<size_t>(b)], state);
    bool scale[12] = {};
    for (int step = 0; step < 7; ++step) scale[(PitchFromPosition(2 - step, state[step]) % 12 + 12) % 12] = true;
    RecBar* bar = BarAt(tabPart.bars, b);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      int32_t string, fret;
      if (note->kind != kSymbolNote || !UsableStringAndFret(tabPart, note, &string, &fret)) continue;
      inKey += scale[((FretPitch(tabPart, string, fret) + shift) % 12 + 12) % 12];
    }
  }
  return inKey;
}

// The pitch spelt as the key writes it where the key holds it (E sharp in F
// sharp major, B flat in F major), else as the tuning gives it.
StringTuning SpellInKey(int32_t pitch, const int16_t key[kKeyStateSize]) {
  const StringTuning plain = PositionOfPitch(pitch);
  const auto step = [](int32_t position) { return ((2 - position) % 7 + 7) % 7; };
  if (plain.alteration == key[step(plain.position)]) return plain;
  for (int32_t position = plain.position - 1; position <= plain.position + 1; ++position) {
    const int32_t alteration = pitch - PitchFromPosition(position, 0);
    if (alteration != 0 && alteration == key[step(position)])
      return {static_cast<int16_t>(position), static_cast<int16_t>(alteration)};
  }
  return plain;
}

// The strings the print names keep their default octave: each takes the
// named pitch nearest its default one. The frets count from a stated
// capo, unless they fit the music's key better counted from the nut: the
// engraver then printed the frets of the sounding pitches and the capo
// only as a word.
void ApplyPrintedTuning(PDFDocument* document, RecPart* part) {
  const int n = StringCount(*part);
  if (n == 0 || n > 6) return;
  const PrintedTuning printed = FindPrintedTuning(document, n);
  for (int k = 0; k < n; ++k) {
    if (printed.strings[k] < 0) continue;
    const int32_t open = TuningPitch(part->tuning[k]);
    int32_t pitch = open - ((open - printed.strings[k]) % 12 + 12) % 12;
    if (open - pitch > 6) pitch += 12;
    part->tuning[k] = PositionOfPitch(pitch);
  }
  if (printed.capo == 0) return;
  const std::vector<KeyRecord> keys = KeysInForce(document, *part);
  if (NotesInKey(*part, keys, 0) > NotesInKey(*part, keys, printed.capo)) {
    LogPrintf(2, "Capo %d: the frets fit the key counted from the nut", int(printed.capo));
    return;
  }
  part->capo = printed.capo;
}

// The first note of the notation bar near enough with the same pitch.
RecSymbol* FindMatchingNote(const NotationPitches& pitches, RecBar* notationBar, const RecSymbol& tabNote) {
  for (long i = 0; i < CountSymbols(notationBar->symbols); ++i) {
    RecSymbol* note = SymbolAt(notationBar->symbols, i);
    if (note->kind != kSymbolNote) continue;
    if (std::fabs(CentreX(*note) - CentreX(tabNote)) <= 1.5f * notationBar->interline &&
        NotePitch(pitches, *note) == NotePitch(tabNote))
      return note;
  }
  return nullptr;
}

// Adds a symbol to a tablature bar after every symbol at or before its x.
bool InsertByX(RecBar* tabBar, const RecSymbol& symbol) {
  if (!AppendRecord(&tabBar->symbols, &symbol, sizeof symbol)) return false;
  RecSymbol* first = SymbolAt(tabBar->symbols, 0);
  RecSymbol* last = first + CountSymbols(tabBar->symbols) - 1;
  RecSymbol* place = std::find_if(first, last, [&](const RecSymbol& s) { return s.XBar > symbol.XBar; });
  std::rotate(place, last, last + 1);
  return true;
}

// A tablature prints no rests; the rests of the notation's staves that
// hold the tablature's twins, where no tablature note or rest of the same
// voice fills them, are copied, so that each voice of the tablature's bar
// lasts as long as the notation's and the bars after it do not start
// early. False when memory ran out.
bool CopyNotationRests(const RecBar& notationBar, const std::vector<int16_t>& staves, RecBar* tabBar) {
  std::vector<RecSymbol> rests;
  for (long i = 0; i < CountSymbols(notationBar.symbols); ++i) {
    const RecSymbol& rest = *SymbolAt(notationBar.symbols, i);
    if (rest.kind != kSymbolRest || std::find(staves.begin(), staves.end(), rest.staff) == staves.end()) continue;
    bool filled = false;
    for (long k = 0; k < CountSymbols(tabBar->symbols) && !filled; ++k) {
      const RecSymbol& t = *SymbolAt(tabBar->symbols, k);
      filled = (t.kind == kSymbolNote || t.kind == kSymbolRest) && t.voice == rest.voice &&
               t.TimeInBar >= rest.TimeInBar && t.TimeInBar < rest.TimeInBar + std::max(rest.realDuration, 1);
    }
    if (!filled) rests.push_back(rest);
  }
  for (RecSymbol rest : rests) {
    // The copy owns nothing of the original's.
    ForgetOwnedHandles(&rest);
    rest.staff = 0;
    rest.page = static_cast<int16_t>(tabBar->pageIndex);
    if (!InsertByX(tabBar, rest)) return false;
  }
  return true;
}

// A chord struck again on a bare stem is struck again on the strings: the
// tablature chord before it, copied to its time (the tablature hides its
// numbers as the staff hides its heads).
bool CopyStruckChords(const RecBar& notationBar, const std::vector<int16_t>& staves, RecBar* tabBar) {
  std::vector<RecSymbol> copies;
  int32_t done = -1;
  for (long i = 0; i < CountSymbols(notationBar.symbols); ++i) {
    const RecSymbol& struck = *SymbolAt(notationBar.symbols, i);
    if (struck.kind != kSymbolNote || !struck.struckAgain || struck.TimeInBar == done ||
        std::find(staves.begin(), staves.end(), struck.staff) == staves.end())
      continue;
    done = struck.TimeInBar;
    int32_t before = -1;
    bool taken = false;
    for (long k = 0; k < CountSymbols(tabBar->symbols); ++k) {
      const RecSymbol& t = *SymbolAt(tabBar->symbols, k);
      if (t.kind != kSymbolNote) continue;
      taken = taken || t.TimeInBar == struck.TimeInBar;
      if (t.TimeInBar < struck.TimeInBar) before = std::max(before, t.TimeInBar);
    }
    if (taken || before < 0) continue;
    for (long k = 0; k < CountSymbols(tabBar->symbols); ++k) {
      RecSymbol t = *SymbolAt(tabBar->symbols, k);
      if (t.kind != kSymbolNote || t.TimeInBar != before) continue;
      ForgetOwnedHandles(&t);
      t.TimeInBar = struck.TimeInBar;
      t.XBar = struck.XBar;
      t.displayedDuration = struck.displayedDuration;
      t.compatibleDuration = struck.compatibleDuration;
      t.realDuration = struck.realDuration;
      t.dots = struck.dots;
      t.tupletState = struck.tupletState;
      t.multiplicateur = struck.multiplicateur;
      t.diviseur = struck.diviseur;
      t.struckAgain = 1;
      copies.push_back(t);
    }
  }
  for (const RecSymbol& copy : copies)
    if (!InsertByX(tabBar, copy)) return false;
  return true;
}

}  // namespace

StringTuning PositionOfPitch(int32_t pitch) {
  // Floor division: a pitch below 0 still has a step and an alteration.
  const int32_t octave = pitch >= 0 ? pitch / 12 : -((-pitch + 11) / 12);
  const int32_t semitone = pitch - 12 * octave;
  return {static_cast<int16_t>(37 - 7 * octave - kStep[semitone]), static_cast<int16_t>(kAlteration[semitone])};
}

bool RecoverTuning(PDFDocument*, RecPart* notationPart, RecPart* tabPart) {
  const int n = StringCount(*tabPart);
  Work work(static_cast<size_t>(n), StringTuning{kUnknownTuning, 0});
  if (notationPart->isTablature || CountBarRecords(notationPart->bars) != CountBarRecords(tabPart->bars)) return false;
  const NotationPitches pitches = ReadNotationPitches(notationPart);
  long fitting = 0;  // notes that set or confirm their string's pitch
  std::vector<RecSymbol*> differing;
  ForEachTabNoteOverNotation(notationPart, tabPart,
                             [&](RecBar*, RecBar* notationBar, RecSymbol* t, int32_t, const RecSymbol& m) {
                               if (HasChordAt(notationBar, m)) return false;
                               const Reference r = SetStringReference(pitches, *tabPart, t, m, &work);
                               if (r == Reference::kFirst || r == Reference::kAgrees) ++fitting;
                               if (r == Reference::kDiffers) differing.push_back(t);
                               return false;
                             });
  // A part above that is other music (a singer's line over the guitar's
  // tablature) gives the strings open pitches that disagree more often than
  // they fit: it is not this tablature's notation, and the tablature keeps
  // its default tuning rather than one made of chance pairs.
  if (long(differing.size()) > fitting) {
    for (RecSymbol* t : differing) t->voiceError = 0;
    return false;
  }
  bool special = false;
  for (int i = 0; i < n; ++i) {
    if (work[i].position != kUnknownTuning) {
      if (!SameTuning(work[i], tabPart->tuning[i])) special = true;
      tabPart->tuning[i] = work[i];
    } else if (RecoverString(pitches, notationPart, tabPart, n - i - 1, &work)) {
      LogPrintf(2, "Recovered : string %d = %d, %d", n - i, int(work[i].position), int(work[i].alteration));
      if (!SameTuning(work[i], tabPart->tuning[i])) special = true;
      tabPart->tuning[i] = work[i];
    } else {
      LogWarning(kModule, __LINE__, "Tuning not found for string %d", n - i);
    }
  }
  if (special) {
    LogPrintf(2, "Special tuning (down to up):");
    for (int i = 0; i < n; ++i)
      LogPrintf(2, "     string %d = %d, %d", i + 1, int(work[i].position), int(work[i].alteration));
  } else {
    LogPrintf(2, "Tuning is standard");
  }
  return true;
}

void SetTabNotePitches(PDFDocument* document, RecPart* tabPart) {
  const std::vector<KeyRecord> keys = KeysInForce(document, *tabPart);
  for (long b = 0; b < CountBarRecords(tabPart->bars); ++b) {
    RecBar* bar = BarAt(tabPart->bars, b);
    int16_t key[kKeyStateSize];
    InitKeyState(keys[static_cast<size_t>(b)], key);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      if (note->kind != kSymbolNote) continue;
      int32_t string, fret;
      if (UsableStringAndFret(*tabPart, note, &string, &fret)) {
        const StringTuning pitch = SpellInKey(FretPitch(*tabPart, string, fret), key);
        note->note.PosVerticale = pitch.position;
        note->accidentalShift = pitch.alteration;
        continue;
      }
      note->voiceError = 1;
      if (!document->captureSettings.errorTab) continue;
      LogError(kModule, __LINE__, "Can't extract string-fret for note part %ld bar %ld",
                      long(tabPart->partIndex) + 1, b + 1);
      ReportNote(document, *bar, *note, kTextNoStringOrFret);
    }
  }
}

void SetTabNotesFromNotation(PDFDocument* document, RecPart* notationPart, RecPart* tabPart) {
  SetTabNotePitches(document, tabPart);
  const NotationPitches pitches = ReadNotationPitches(notationPart);
  const long bars = std::min(CountBarRecords(tabPart->bars), CountBarRecords(notationPart->bars));
  std::vector<int16_t> twinStaves;
  for (long b = 0; b < bars; ++b) {
    RecBar* tabBar = BarAt(tabPart->bars, b);
    RecBar* notationBar = BarAt(notationPart->bars, b);
    for (long i = 0; i < CountSymbols(tabBar->symbols); ++i) {
      RecSymbol* t = SymbolAt(tabBar->symbols, i);
      if (t->kind != kSymbolNote) continue;
      const RecSymbol* m = FindMatchingNote(pitches, notationBar, *t);
      if (m) {
        if (std::find(twinStaves.begin(), twinStaves.end(), m->staff) == twinStaves.end())
          twinStaves.push_back(m->staff);
        // Same pitch: the notation's spelling (a flat where the tuning
        // gives a sharp) is the one the music is written in.
        t->note.PosVerticale = pitches.at(m).position;
        t->accidentalShift = m->accidentalShift;
        t->displayedDuration = m->displayedDuration;
        t->compatibleDuration = m->compatibleDuration;
        t->realDuration = m->realDuration;
        t->TimeInBar = m->TimeInBar;
        t->isGrace = m->isGrace;
        t->XBar = m->XBar;
        t->voice = m->voice;
        t->chordWithNext = m->chordWithNext;
        t->dots = m->dots;
        t->tupletState = m->tupletState;
        t->multiplicateur = m->multiplicateur;
        t->diviseur = m->diviseur;
        continue;
      }
      t->voiceError = 1;
      if (!document->captureSettings.errorTab) continue;
      LogError(kModule, __LINE__, "Note not found for tablature bar#%ld", b + 1);
      ReportNote(document, *tabBar, *t, kTextNoNotationNote);
    }
  }
  for (long b = 0; b < bars; ++b)
    // Out of memory: the bars left keep their notes without rests.
    if (!CopyStruckChords(*BarAt(notationPart->bars, b), twinStaves, BarAt(tabPart->bars, b)) ||
        !CopyNotationRests(*BarAt(notationPart->bars, b), twinStaves, BarAt(tabPart->bars, b)))
      return;
}

void BuildTablatureNotes(PDFDocument* document) {
  SetProgressPhase(kTablaturePhase);
  RemoveDocumentMessages(document, -1, kTablatureMessageKind);
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    if (!PartAt(document->parts, p)->isTablature) continue;
    SetDefaultTuning(PartAt(document->parts, p));
    ApplyPrintedTuning(document, PartAt(document->parts, p));
  }
  for (long p = 0; p < parts; ++p) {
    RecPart* tab = PartAt(document->parts, p);
    if (!tab->isTablature) continue;
    RecPart* notation = p > 0 ? PartAt(document->parts, p - 1) : nullptr;
    if (notation && RecoverTuning(document, notation, tab))
      SetTabNotesFromNotation(document, notation, tab);
    else {
      // No notation to learn from: the notes still sound, on the default
      // tuning, rather than stay without a pitch.
      SetTabNotePitches(document, tab);
      TimeTablatureColumns(document, tab);
    }
  }
  DrawProgressBar(1, 1);
}
