// The words that are directions: tempo words with their metronome values,
// tempo qualifiers, jumps and marks, expression words.
#include <strings.h>

#include "recognition/directions/directions.h"
#include "toolbox/core/text_utilities.h"

namespace {

struct TempoWord {
  const char* word;
  float tempo;
};

// The first word the text contains wins, so "Engrave", which holds
// "Grave", is tested first and gives no tempo.
constexpr TempoWord kTempoWords[] = {
    {"Engrave", -1},    {"Grave", 40},      {"Largo", 50},     {"Larghetto", 55}, {"Larghissimo", 55},
    {"Lento", 60},      {"Lent", 60},       {"Langsam", 60},   {"Adagio", 70},    {"Adagietto", 75},
    {"Slow", 70},       {"Andante", 88},    {"Andantino", 100}, {"Moderato", 110}, {"Allegretto", 114},
    {"Allegro", 135},   {"Vivace", 140},    {"Presto", 170},   {"Prestissimo", 200}, {"Fast", 170}};

constexpr const char* kTempoQualifiers[] = {"assai", "con brio", "non troppo", "molto",
                                            "poco",  "piu",      "meno",       "accel."};

struct WordKind {
  const char* word;
  int32_t kind;
};

constexpr WordKind kMarkWords[] = {{"fine", 46}, {"to coda", 47}, {"coda", 45}, {"$", 44}};

constexpr WordKind kExpressionWords[] = {
    {"dim.", 40},   {"legato", 40}, {"con forza", 40}, {"poco moto", 40}, {"poco apoco", 40}, {"unis.", 40},
    {"cresc.", 40}, {"gliss.", 40}, {"espr.", 40},     {"simile", 40},    {"accented", 40},   {"ped.", 38},
    {"sub.", 38}};

bool Contains(const char* text, const char* word) { return FindTextNoAccent(text, word) != nullptr; }

template <size_t N>
int32_t ExactKind(const WordKind (&table)[N], const char* text) {
  for (const WordKind& row : table)
    if (strcasecmp(row.word, text) == 0) return row.kind;
  return 0;
}

// A jump "from the start" or "from the sign": its plain, "al Fine" and
// "al Coda" kinds.
int32_t JumpKind(const char* text, int32_t plain, int32_t toFine, int32_t toCoda) {
  if (Contains(text, "fine")) return toFine;
  if (Contains(text, "coda")) return toCoda;
  return plain;
}

}  // namespace

float TempoWordValue(const char* text) {
  if (!text) return -1;
  for (const TempoWord& row : kTempoWords)
    if (Contains(text, row.word)) return row.tempo;
  return -1;
}

bool IsTempoQualifier(const char* text) {
  if (!text) return false;
  for (const char* word : kTempoQualifiers)
    if (Contains(text, word)) return true;
  return false;
}

int32_t DirectionTextKind(const char* text) {
  if (!text) return 0;
  if (const int32_t kind = ExactKind(kMarkWords, text)) return kind;
  if (Contains(text, "da capo") || Contains(text, "D.C.")) return JumpKind(text, 48, 50, 52);
  if (Contains(text, "segno") || Contains(text, "D.S.")) return JumpKind(text, 49, 51, 53);
  if (Contains(text, "to coda")) return 47;
  if (Contains(text, "coda")) return 45;
  return 0;
}

int32_t ExpressionTextKind(const char* text) { return text ? ExactKind(kExpressionWords, text) : 0; }
