/*
 * Turns chord names and note names typed as text into chord shapes and MIDI pitches, and back. A
 * chord shape holds a root step plus, for the third, fifth, seventh and ninth, an alteration of
 * that interval, with 2 marking an absent tone; the parser, the formatter and the pitch
 * conversions all meet in these fields. ParseChordName reads the root itself and hands the rest to
 * ReadChordTokens, FormatChordName writes a name from the fields, and IntervalsToChord turns them
 * into pitches. Display names sit in a shared table filled by LoadNoteNames, so a change of naming
 * must go through SetSyllableNoteNames or be followed by a reload.
 */
#include "engine/model/chord_symbols.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/model/accidental_spelling.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/text_utilities.h"

uint8_t gSyllableNoteNames = 0;
uint8_t gChordBassNotes = 1;

namespace {

constexpr int16_t kSyllableNamesList = 1020;
constexpr int16_t kLetterNamesList = 1021;

struct RootName {
  const char* name;
  int step;
};
// Tried in this order, so that DO wins over D and FA over F.
constexpr RootName kRootNames[] = {{"DO", 0}, {"C", 0}, {"RE", 1}, {"D", 1},  {"MI", 2},
                                   {"E", 2},  {"FA", 3}, {"F", 3}, {"SOL", 4}, {"G", 4},
                                   {"LA", 5}, {"A", 5},  {"SI", 6}, {"B", 6}};
constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Semitones from the root to the unaltered tone. The seventh is the major one, so a plain 7 chord
// stores -1 (11 - 1 = 10 semitones) and a sixth chord stores -2 in the same field (9 semitones).
constexpr int kThirdInterval = 4, kFifthInterval = 7, kSeventhInterval = 11, kNinthInterval = 14;
// Marks a tone the chord lacks. It shares the field with real alterations, so code that raises or
// lowers a field must step around the value 2, as the DIM and AUG branches do.
constexpr int kAbsent = 2;

struct SpelledClass {
  int step;
  uint8_t accidental;
};
// Indexed by pitch % 12. The spelling is fixed whatever the key: sharps on C, F and G, flats on E
// and B.
constexpr SpelledClass kPitchClassNames[12] = {{0, kNoAccidental}, {0, kSharp}, {1, kNoAccidental}, {2, kFlat},
                                               {2, kNoAccidental}, {3, kNoAccidental}, {3, kSharp},
                                               {4, kNoAccidental}, {4, kSharp}, {5, kNoAccidental}, {6, kFlat},
                                               {6, kNoAccidental}};

// Rows: seventh -2..2; columns: ninth -2..2.
constexpr const char* kSeventhNinthSuffix[5][5] = {
    {"?", "6-9", "6/9", "6+9", "6"},
    {"?", "7-9", "9", "7+9", "7"},
    {"?", "M7-9", "M7/9", "M7+9", "M7"},
    {"?", "?", "?", "?", "?"},
    {"?", "Add-9", "Add9", "Add+9", ""},
};

constexpr const char* kBuiltInNames[2][7] = {{"C", "D", "E", "F", "G", "A", "B"},
                                             {"DO", "RE", "MI", "FA", "SOL", "LA", "SI"}};

char gNoteNames[7][4];
// Names are loaded at first use and then kept; setting gSyllableNoteNames directly does not
// refresh them.
bool gNoteNamesLoaded = false;

const char* NoteDisplayName(int step) {
  if (!gNoteNamesLoaded) LoadNoteNames();
  return step >= 0 && step < 7 ? gNoteNames[step] : "";
}

const char* AccidentalText(int code) {
  switch (code) {
    case kSharp: return "#";
    case kDoubleSharp: return "##";
    case kFlat: return "b";
    case kDoubleFlat: return "bb";
    default: return "";
  }
}

int AccidentalSemitones(uint8_t accidental) { return accidental == kSharp ? 1 : accidental == kFlat ? -1 : 0; }

bool StartsWith(const char* s, const char* word) { return std::strncmp(s, word, std::strlen(word)) == 0; }

// A number of at most a few digits; longer runs saturate instead of overflowing.
int ReadSmallNumber(const char** cursor) {
  const char* p = *cursor;
  bool negative = *p == '-';
  if (negative) ++p;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Digits beyond the limit are still stepped over, so the cursor always ends after the whole
    // run; the value cannot pass 999999.
    if (v < 100000) v = v * 10 + (*p - '0');
    ++p;
  }
  *cursor = p;
  return static_cast<int>(negative ? -v : v);
}

// Expects upper-cased text, where a flat sign has become B. Signs add up: ## gives 2 and #B gives
// 0.
void SkipAccidentalSigns(const char** p, int* alteration) {
  for (;; ++*p) {
    if (**p == '#') ++*alteration;
    else if (**p == 'B') --*alteration;
    else return;
  }
}

// The seventh a ninth implies, unless the ninth was added.
void ApplyNinth(ChordShape* chord, int16_t ninth, bool added) {
  // A 9 on a chord without a seventh brings in the minor seventh, while a sixth or seventh already
  // read stays, which is how 6/9 keeps its sixth.
  chord->ninth = ninth;
  if (chord->seventh == kAbsent && !added) chord->seventh = -1;
}

// "/" and a bass note: the tone it names, or the chord keeps only its text.
void ReadBassNote(ChordShape* chord, const char* note) {
  int pitch = gChordBassNotes ? ParseNoteName(note) : -1;
  if (pitch >= 0) {
    int tones[kChordTones];
    // The tones come from the tokens read before the slash. For C/E they are 48, 52 and 55; E
    // parses as 64, and 64 % 12 equals 52 % 12, so bass becomes 1, the third.
    IntervalsToChord(chord, tones, false);
    for (int i = 0; i < kChordTones; ++i)
      if (tones[i] >= 0 && tones[i] % 12 == pitch % 12) {
        chord->bass = static_cast<uint8_t>(i);
        return;
      }
  }
  chord->isText = 1;
}

// Reads the upper-cased text after the root, accidental and minor sign, one token per turn, and
// updates the shape in place. Later tokens act on what earlier ones left, so order matters.
// Unknown characters are skipped rather than rejected, and each path moves p forward or leaves the
// loop.
void ReadChordTokens(const char* p, ChordShape* chord) {
  while (*p) {
    // The flag lives for one turn, so ADD affects just the token right behind it: C9 gains a minor
    // seventh, Cadd9 does not.
    bool added = StartsWith(p, "ADD");
    if (added) p += 3;
    char c = *p;
    if (!c) break;
    char next = p[1];
    if (c == '-' || c == 'B' || c == '+' || c == '#') {
      int16_t way = (c == '-' || c == 'B') ? -1 : 1;
      if (next == '5') {
        chord->fifth = way;
        p += 2;
      } else if (next == '9' || next == '2') {
        ApplyNinth(chord, way, added);
        p += 2;
      } else {
        ++p;
      }
    } else if (c == '4') {
      chord->third = 1;
      ++p;
    } else if (c == '5') {
      if (next == 'M') {
        chord->fifth = -1;
        p += 2;
      } else {
        // A bare 5 is the power chord: root and fifth without a third.
        chord->third = kAbsent;
        ++p;
      }
    } else if (c == '6' || c == '7') {
      chord->seventh = c == '6' ? -2 : -1;
      ++p;
    } else if (c == '9' || c == '2') {
      ApplyNinth(chord, 0, added);
      ++p;
    } else if (c == 'M') {
      chord->seventh = 0;
      // The 7 of Maj7 must be consumed here; read as a token of its own it would replace the major
      // seventh by the minor one.
      for (++p; *p == '7' || *p == 'A' || *p == 'J';) ++p;
    } else if (c == '/') {
      if (!next) break;
      // A digit after the slash is the 9 of "6/9", never a bass note.
      if (!std::isdigit(static_cast<unsigned char>(next))) ReadBassNote(chord, p + 1);
      ++p;
    } else if (StartsWith(p, "SUS")) {
      p += 3;
      chord->third = kAbsent;
      if (*p == '4') {
        chord->third = 1;
        ++p;
      }
    } else if (StartsWith(p, "DIM")) {
      p += 3;
      for (int16_t* v : {&chord->third, &chord->fifth, &chord->ninth})
        if (*v > -1 && *v < 2) --*v;
      // Lowers a seventh read earlier: in C7dim the 7 gives -1 and DIM makes it -2, the diminished
      // seventh. An absent seventh stays absent.
      if (chord->seventh > -2 && chord->seventh < 2) --chord->seventh;
    } else if (StartsWith(p, "AUG")) {
      // Only the fifth is raised: an augmented chord keeps its third and seventh.
      p += 3;
      if (chord->fifth < 1) ++chord->fifth;
    } else if (StartsWith(p, "OMIT")) {
      p += 4;
      switch (*p) {
        case '3': chord->third = kAbsent; break;
        case '5': chord->fifth = kAbsent; break;
        case '6':
        case '7': chord->seventh = kAbsent; break;
        case '9':
        case '2': chord->ninth = kAbsent; break;
        // The character is left for the next turn of the loop, which still advances because p has
        // moved past OMIT.
        default: continue;
      }
      ++p;
    } else {
      ++p;
    }
  }
}

// Appends text, lower-cased (except M) when the names are letters.
void AppendSuffix(std::string* out, const char* text) {
  for (const char* p = text; *p; ++p)
    out->push_back(!gSyllableNoteNames && *p != 'M' ? static_cast<char>(std::tolower(static_cast<unsigned char>(*p))) : *p);
}

}  // namespace

void LoadNoteNames() {
  // This index runs opposite to CurrentChordNotation: here 1 means syllables, there 0 does.
  const int naming = gSyllableNoteNames ? 1 : 0;
  for (int i = 0; i < 7; ++i) {
    // Items of a string list count from 1; an empty item gives way to the built-in name.
    const char* name = GetIndStringBuf(naming ? kSyllableNamesList : kLetterNamesList, static_cast<int16_t>(i + 1));
    StrCopyBounded(gNoteNames[i], *name ? name : kBuiltInNames[naming][i], sizeof gNoteNames[i]);
  }
  gNoteNamesLoaded = true;
}

int CurrentChordNotation() { return gSyllableNoteNames ? 0 : 1; }

namespace {

// Step's name in a notation: its list's text, else the built-in one.
void NotationName(int notation, int step, char out[16]) {
  // Valid for notation 0 or 1 alone, which TranslateChordRoot checks before calling.
  const int16_t list = static_cast<int16_t>(kSyllableNamesList + notation);
  const char* name = GetIndStringBuf(list, static_cast<int16_t>(step + 1));
  StrCopyBounded(out, *name ? name : kBuiltInNames[list == kSyllableNamesList ? 1 : 0][step], 16);
}

}  // namespace

// From notation 0 to 1, "SOLm7" matches step 4 over three characters and becomes "Gm7". The match
// is case-sensitive, unlike MatchNoteRootName.
void TranslateChordRoot(char* text, size_t size, int from, int to) {
  if (from == to || (from != 0 && from != 1) || (to != 0 && to != 1) || size == 0) return;
  int step = -1;
  size_t matched = 0;
  for (int i = 0; i < 7; ++i) {
    char name[16];
    NotationName(from, i, name);
    size_t n = std::strlen(name);
    // The longest matching name wins, so a name that begins another cannot cut it short. An empty
    // name has length 0 and never matches.
    if (n > matched && std::strncmp(text, name, n) == 0) {
      step = i;
      matched = n;
    }
  }
  if (step < 0) return;
  char root[16];
  NotationName(to, step, root);
  // Joined in a separate string because text supplies the tail and is also the destination.
  std::string translated = std::string(root) + (text + matched);
  StrCopyBounded(text, translated.c_str(), static_cast<int32_t>(size));
}

void SetSyllableNoteNames(bool syllables) {
  gSyllableNoteNames = syllables ? 1 : 0;
  LoadNoteNames();
}

void InitChordShape(ChordShape* chord) {
  // Zeroed third and fifth mean unaltered, so a root with nothing after it is a major triad.
  std::memset(chord, 0, sizeof *chord);
  chord->root = -1;
  chord->accidental = kNoAccidental;
  chord->seventh = kAbsent;
  chord->ninth = kAbsent;
  // Chord octaves count from pitch 0, so C in octave 4 is 48, while ParseNoteName puts C4 at 60.
  chord->octave = 4;
}

// Ignores case and does not look at what follows the name. The cursor stays put when nothing
// matches, which lets ParseNoteName go on to try a plain number.
int MatchNoteRootName(const char** cursor) {
  for (const RootName& r : kRootNames) {
    size_t n = std::strlen(r.name);
    size_t i = 0;
    while (i < n && (*cursor)[i] && UpcaseNoAccent(static_cast<uint8_t>((*cursor)[i])) == r.name[i]) ++i;
    if (i == n) {
      *cursor += n;
      return r.step;
    }
  }
  return -1;
}

int ParseNoteName(const char* text) {
  if (!text) return -1;
  if (EqualNoAccentN(text, "Max", 4) == 0) return 127;
  char work[64];
  StrCopyBounded(work, text, sizeof work);
  UpcaseNoAccentString(work);
  const char* p = work;
  int step = MatchNoteRootName(&p);
  if (step < 0) {
    if (!*p || std::strspn(p, "0123456789-") != std::strlen(p)) return -1;
    int v = ReadSmallNumber(&p);
    return v >= 0 && v <= 127 ? v : -1;
  }
  while (*p == ' ') ++p;
  int alteration = 0;
  // Signs are accepted before or after the octave, so C#4 and C4# both give 61.
  SkipAccidentalSigns(&p, &alteration);
  int octave = 4;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    octave = ReadSmallNumber(&p);
    while (*p == ' ' || std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  SkipAccidentalSigns(&p, &alteration);
  // For Bb3 this is 11 + 36 + 12 - 1 = 58. A result outside 0..127 counts as no note.
  long pitch = kStepSemitones[step] + 12L * octave + 12 + alteration;
  return pitch >= 0 && pitch <= 127 ? static_cast<int>(pitch) : -1;
}

void FormatNoteName(int pitch, int refOctave, char out[16]) {
  if (pitch == 127) {
    std::snprintf(out, 16, "Max");
  } else if (pitch < 12) {
    // Below 12 the octave would be -1, and ParseNoteName reads no negative octave after a name, so
    // the plain number is written.
    std::snprintf(out, 16, "%d", pitch);
  } else {
    const SpelledClass& c = kPitchClassNames[pitch % 12];
    int octave = pitch / 12 - 1;
    if (octave == refOctave || refOctave < -2)
      std::snprintf(out, 16, "%s%s", NoteDisplayName(c.step), AccidentalText(c.accidental));
    else
      std::snprintf(out, 16, "%s%s%d", NoteDisplayName(c.step), AccidentalText(c.accidental), octave);
  }
}

bool ParseChordName(const char* text, ChordShape* chord) {
  InitChordShape(chord);
  if (!text) return false;
  // Copied before any check, so the shape keeps the typed text even when no root is found.
  StrCopyBounded(chord->text, text, sizeof chord->text);
  while (*text == ' ') ++text;
  size_t length = std::strlen(text);
  size_t kept = length > 19 ? 18 : length;
  char work[20];
  std::memcpy(work, text, kept);
  work[kept] = 0;
  UpcaseNoAccentString(work);
  const char* p = work;
  int step = MatchNoteRootName(&p);
  if (step < 0) return false;
  chord->root = static_cast<int8_t>(step);
  size_t at = static_cast<size_t>(p - work);
  // Case is tested in the original text, because work no longer tells b from B or m from M. The
  // index fits both, as they start at the same character.
  if (at < kept && text[at] == '#') chord->accidental = kSharp;
  else if (at < kept && text[at] == 'b') chord->accidental = kFlat;
  if (chord->accidental != kNoAccidental) ++at;
  // An m followed by a belongs to "maj" and is left for ReadChordTokens. In "Bbm7" the b gives the
  // flat, the m the minor third, and "7" goes on as a token.
  if (at < kept && text[at] == 'm' && (at + 1 >= kept || text[at + 1] != 'a')) {
    chord->third = -1;
    ++at;
  }
  ReadChordTokens(work + at, chord);
  return true;
}

void FormatChordName(const ChordShape* chord, char out[kChordTextSize]) {
  out[0] = 0;
  if (chord->isText) {
    StrCopyBounded(out, chord->text, kChordTextSize);
    return;
  }
  if (chord->root < 0) return;
  std::string s = NoteDisplayName(chord->root);
  if (chord->accidental == kSharp || chord->accidental == kFlat) s += AccidentalText(chord->accidental);
  bool diminishedForm = false;
  if (chord->third == -1) {
    // These names already state the seventh and ninth, so the table is skipped for them. A minor
    // chord with lowered fifth and minor seventh matches none and comes out as "Cm7-5".
    const char* dim = nullptr;
    if (chord->fifth == -1 && chord->ninth == kAbsent && chord->seventh == kAbsent) dim = "Dim";
    else if (chord->seventh == -2 && chord->ninth == kAbsent) dim = "7Dim";
    else if (chord->seventh == -2 && chord->ninth == -1) dim = "9Dim";
    if (dim) {
      AppendSuffix(&s, dim);
      diminishedForm = true;
    } else {
      s += "m";
    }
  } else if (chord->third == kAbsent) {
    AppendSuffix(&s, "Sus");
  }
  if (!diminishedForm) {
    // ChordToIntervalsInKey puts no upper limit on an alteration, so the range is checked before
    // indexing.
    bool inTable = chord->seventh >= -2 && chord->seventh <= 2 && chord->ninth >= -2 && chord->ninth <= 2;
    AppendSuffix(&s, inTable ? kSeventhNinthSuffix[chord->seventh + 2][chord->ninth + 2] : "?");
    if (chord->fifth == -1) AppendSuffix(&s, "-5");
    else if (chord->fifth == 1) AppendSuffix(&s, "+5");
    else if (chord->fifth == kAbsent) AppendSuffix(&s, "Omit5");
    if (chord->third == 1) AppendSuffix(&s, "Sus4");
  }
  if (chord->bass != 0 && gChordBassNotes) {
    int tones[kChordTones];
    IntervalsToChord(chord, tones, true);
    int lowest = -1;
    for (int t : tones)
      if (t >= 0 && (lowest < 0 || t < lowest)) lowest = t;
    // Adding 12 keeps a C flat root, 0 - 1, from going negative.
    int rootClass = (kStepSemitones[chord->root % 7] + AccidentalSemitones(chord->accidental) + 12) % 12;
    // For C/E the inverted tones are 60, 52 and 55; the lowest, 52, differs from the root class,
    // so "/E" follows.
    if (lowest >= 0 && lowest % 12 != rootClass) {
      char name[16];
      FormatNoteName(lowest, -3, name);
      s += "/";
      s += name;
    }
  }
  StrCopyBounded(out, s.c_str(), kChordTextSize);
}

void IntervalsToChord(const ChordShape* chord, int tones[kChordTones], bool invert) {
  for (int i = 0; i < kChordTones; ++i) tones[i] = -1;
  if (chord->root < 0 || chord->root > 6) return;
  int root = 12 * chord->octave + kStepSemitones[chord->root] + AccidentalSemitones(chord->accidental);
  const int16_t fields[kChordTones - 1] = {chord->third, chord->fifth, chord->seventh, chord->ninth};
  const int intervals[kChordTones - 1] = {kThirdInterval, kFifthInterval, kSeventhInterval, kNinthInterval};
  tones[0] = root;
  for (int i = 0; i < kChordTones - 1; ++i)
    if (fields[i] != kAbsent) tones[i + 1] = root + intervals[i] + fields[i];
  if (invert && chord->bass != 0) {
    for (int i = 0; i < kChordTones; ++i) {
      // Absent tones are -1 and must not be shifted into real pitches.
      if (tones[i] <= 0) continue;
      if (chord->bass >= 4) tones[i] -= 12;
      else if (i < chord->bass) tones[i] += 12;
    }
  }
  for (int i = 0; i < kChordTones; ++i)
    if (tones[i] < 0 || tones[i] > 127) tones[i] = -1;
}

// Spells the root as in C major. The whole shape is reset first, so its text is lost, unlike with
// ChordToIntervalsInKey.
void ChordToIntervals(int32_t neckId, const int pitches[kChordTones], ChordShape* chord) {
  InitChordShape(chord);
  KeySignature cMajor{};
  cMajor.tonicAccidental = kNoAccidental;
  cMajor.mode = 1;
  ChordToIntervalsInKey(neckId, &cMajor, pitches, chord);
}

void ChordToIntervalsInKey(int32_t format, const KeySignature* key, const int pitches[kChordTones], ChordShape* chord) {
  chord->neckId = format;
  chord->isText = 0;
  chord->bass = 0;
  int root = pitches[0];
  int16_t* fields[kChordTones - 1] = {&chord->third, &chord->fifth, &chord->seventh, &chord->ninth};
  if (root < 0 || root > 127) {
    // No chord: the intervals of a new chord.
    chord->root = -1;
    chord->accidental = kNoAccidental;
    chord->third = chord->fifth = 0;
    chord->seventh = chord->ninth = kAbsent;
    return;
  }
  int step;
  uint8_t code;
  GetStepOfPitchClass(&step, &code, root, key);
  chord->root = static_cast<int8_t>(step);
  chord->accidental = code == kSharp || code == kFlat ? code : kNoAccidental;
  chord->octave = static_cast<uint8_t>(root / 12);
  const int intervals[kChordTones - 1] = {kThirdInterval, kFifthInterval, kSeventhInterval, kNinthInterval};
  for (int i = 0; i < kChordTones - 1; ++i) {
    int pitch = pitches[i + 1];
    if (pitch < 0) {
      *fields[i] = kAbsent;
      continue;
    }
    // The distance from the unaltered tone. A tone given below its usual octave is lifted by 12:
    // root 60 with ninth 62 gives 62 - 60 - 14 = -12, which becomes 0.
    int v = pitch - root - intervals[i];
    if (i == kChordTones - 2) {
      while (v < -2) v += 12;
    } else if (v < -2) {
      v += 12;
    }
    *fields[i] = static_cast<int16_t>(v);
  }
}

int ParseNoteList(const char* text, int values[kMaxNoteList + 1]) {
  values[0] = -1;
  if (!text) return 0;
  std::string work(text);
  for (char& c : work) c = static_cast<char>(UpcaseNoAccent(static_cast<uint8_t>(c)));
  const char* start = work.c_str() + std::strspn(work.c_str(), " ");
  // The first note decides: DO, FA or a leading L, M, R or S means syllables, while D and F alone
  // stay letters.
  bool syllables = StartsWith(start, "DO") || StartsWith(start, "FA") ||
                   (*start && std::strchr("LMRS", *start) != nullptr);
  // The engine-wide naming is switched during the scan and put back before returning.
  const uint8_t saved = gSyllableNoteNames;
  if (syllables != (saved != 0)) SetSyllableNoteNames(syllables);
  int count = 0;
  const char* p = work.c_str();
  while (*p && count < kMaxNoteList) {
    size_t n = 0;
    while (p[n] && (std::isupper(static_cast<unsigned char>(p[n])) || std::isdigit(static_cast<unsigned char>(p[n])) ||
                    p[n] == '#'))
      ++n;
    if (n == 0) {
      ++p;
      continue;
    }
    std::string token(p, n);
    p += n;
    int pitch = ParseNoteName(token.c_str());
    // Tokens that name no note are dropped without ending the list, so count covers valid pitches
    // alone.
    if (pitch >= 0) values[count++] = pitch;
  }
  values[count] = -1;
  if (gSyllableNoteNames != saved) SetSyllableNoteNames(saved != 0);
  return count;
}
