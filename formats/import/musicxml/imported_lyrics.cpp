// Lyrics of a MusicXML score: each "lyric" of a note becomes a word of its
// verse's line text in the note's bar, one word per note onset, and the
// lyrics phase gives every untexted note of a texted bar its separator.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/layout_units.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/musicxml_texts.h"

namespace {

// The highest verse (plus one) each staff received during this import.
std::vector<std::pair<Portee, int>> gVerseCounts;

// Keeps a count rather than an index: verse 2 records 3, which JoinImportedLyrics uses as its loop
// limit. A lower verse arriving later does not reduce it.
void NoteVerse(Portee staff, int verse) {
  for (auto& entry : gVerseCounts)
    if (entry.first == staff) {
      entry.second = std::max(entry.second, verse + 1);
      return;
    }
  gVerseCounts.emplace_back(staff, verse + 1);
}

// These three characters delimit words in a line text, which is why ReadLyric replaces them inside
// a syllable before storing it.
bool EndsWord(char c) { return c == ' ' || c == '-' || c == '_'; }

// Word n of a line text (each word running to and including its separator),
// or the end of the text with the number of words missing before it.
struct WordSpan {
  int32_t start = 0;
  int32_t end = 0;
  int32_t missing = 0;
};

// Words are counted from 0. In "Glo-ri-a " word 1 is "ri-", from 4 to 7. Word 5 starts at the end,
// 9, with 2 missing, because words 3 and 4 have to be filled in before it.
WordSpan LocateWord(const std::string& line, int n) {
  WordSpan span;
  const int32_t length = static_cast<int32_t>(line.size());
  int32_t at = 0;
  for (int word = 0; word < n; ++word) {
    if (at >= length) {
      span.start = span.end = length;
      span.missing = n - word;
      return span;
    }
    while (at < length && !EndsWord(line[at])) ++at;
    // The separator belongs to the word it ends, so two in a row make a word of one character.
    // That is how a note without text keeps its place in the line.
    if (at < length) ++at;
  }
  span.start = at;
  if (at >= length) return span;
  while (at < length && !EndsWord(line[at])) ++at;
  span.end = at < length ? at + 1 : length;
  return span;
}

// The number of note slots in the bar strictly before the tick, which is also the number of the
// word at that tick: with notes at 0, 40320 and 80640 in the bar, a tick 40320 into it gives 1.
int SlotIndex(Portee staff, int bar, int32_t tick) {
  Partition score = (*staff)->score;
  std::vector<MesureSlot> slots(kMaxMesureSlots);
  int count = BuildMesureSlots(slots.data(), staff, kSlotsAtNotes, 0, bar, false, true, false);
  const int64_t inBar = static_cast<int64_t>(tick) - GetMesureStartTime(score, bar);
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (slots[i].time < inBar) ++index;
  return index;
}

// True for a word of separators alone, and also for an empty string; either way the slot has no
// syllable yet.
bool IsEmptyWord(const std::string& word) {
  for (char c : word)
    if (!EndsWord(c)) return false;
  return true;
}

}  // namespace

void ResetImportedLyricVerses() { gVerseCounts.clear(); }

// An empty text counts as filler. '^' and '=' are included because ReadLyric has already put them
// in place of spaces, underscores and hyphens; the byte pair C2 A0 is the UTF-8 no-break space.
bool IsLyricFiller(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == ' ' || *p == '-' || *p == '=' || *p == '^' || *p == '_') continue;
    if (p[0] == 0xC2 && p[1] == 0xA0) {
      ++p;
      continue;
    }
    return false;
  }
  return true;
}

// The word comes back with its separator, as in "ri-", so callers can tell whether it continues.
// It is empty when the bar has no line for the verse or the line ends before the tick's slot.
std::string GetImportedSyllable(Partition score, Portee staff, int verse, int32_t tick) {
  const int bar = GetMesureAtTime(score, tick);
  const std::string line = GetLyricText(staff, kTexteLyric1, bar, verse);
  if (line.empty()) return "";
  WordSpan span = LocateWord(line, SlotIndex(staff, bar, tick));
  if (span.missing > 0) return "";
  return line.substr(span.start, span.end - span.start);
}

// Rewrites the whole line of the verse in the tick's bar: the word at the tick's slot is cut out,
// the new one is put in its place, and the line is stored again. The tick must lie in a bar.
void InsertImportedSyllable(Portee staff, int32_t tick, int verse, const char* syllable, const LyricStyle* style,
                            bool continuesWord) {
  MeasuringPort port;
  Partition score = (*staff)->score;
  FontSpec font;
  const FontSpec* given = nullptr;
  if (style && style->font >= 0) {
    font.font = style->font;
    font.size = style->size;
    font.style = static_cast<uint8_t>(style->face);
    font.color = style->colour;
    (*staff)->lyricSettings[0].font = font;
    given = &font;
  }
  const int bar = GetMesureAtTime(score, tick);
  FontSpec lineFont;
  std::string line = GetLyricText(staff, kTexteLyric1, bar, verse, &lineFont);
  // Without a font from the style, a line that already exists keeps its own; a new line is stored
  // with none given.
  if (!given && FindTexteAt(staff, kTexteLyric1, bar, verse) >= 0) given = &lineFont;
  const WordSpan span = LocateWord(line, SlotIndex(staff, bar, tick));
  std::string word = syllable;
  // A span of one byte is normally a bare separator and is simply replaced. A longer one holds
  // letters, so the new ones go in before the old separator: "ri-" and "a " become "ria-".
  if (span.end - span.start >= 2) {
    // Two lyrics on one slot of one verse form one word.
    const std::string old = line.substr(span.start, span.end - span.start);
    size_t letters = old.size();
    while (letters > 0 && EndsWord(old[letters - 1])) --letters;
    std::string added = word;
    while (!added.empty() && (EndsWord(added.back()) || added.back() == '\r')) added.pop_back();
    word = old.substr(0, letters) + added + old.substr(letters);
  }
  line.erase(span.start, span.end - span.start);
  // One separator for each missing word keeps the new word on its slot: "ri-" for slot 3 of "Glo-"
  // has 2 missing and gives "Glo---ri-". Hyphens are used when the syllable continues a word, so
  // that the word is not broken by spaces.
  const std::string fill(span.missing, continuesWord ? '-' : ' ');
  // Without a closing separator the next word of the line would run into this one.
  if (!word.empty() && !EndsWord(word.back())) word += ' ';
  line.insert(span.start, fill + word);
  SetLyricText(staff, bar, verse, kTexteLyric1, line.c_str(), given);
  NoteVerse(staff, verse);
}

void ReadLyric(Portee staff, int32_t tick, const MusicXMLNode* lyric) {
  if (!staff || !lyric) return;
  Partition score = (*staff)->score;
  LyricStyle style{};
  style.colour = RGBColor{0, 0, 0};
  ParseXMLColor(GetXMLAttr(lyric, "color"), &style.colour);
  // The first lyric of a staff switches its lyrics on, even when that lyric turns out below to
  // have no text.
  if (!(*staff)->lyricLines) {
    ToggleLyricsDisplay(staff);
    PrepareImportedLyricStaff(staff);
  }
  const MusicXMLNode* text = FindXMLChild(lyric, "text", 0);
  int verse = -1;
  const char* number = GetXMLAttr(lyric, "number");
  if (number && ((number[0] >= '0' && number[0] <= '9') || number[0] == '-' || number[0] == '+')) {
    const int32_t n = GetXMLAttrInt(lyric, "number");
    if (n != kXMLMissingInt && n >= 1 && n <= kVerseTableSize) verse = n - 1;
  }
  // A number that is missing, not numeric or out of range leaves the choice to the notes: the
  // first verse with no syllable at this tick is taken. If verse 0 already has "Glo-" here, the
  // lyric goes to verse 1. The last verse is not tested, so it takes whatever is left over.
  if (verse < 0) {
    verse = 0;
    while (verse < kVerseTableSize - 1) {
      const std::string found = GetImportedSyllable(score, staff, verse, tick);
      if (found.empty() || IsEmptyWord(found)) break;
      ++verse;
    }
  }
  if (!text) return;
  XMLTextFormat format;
  float rotation = 0;
  ReadTextFormat(text, &format, &style.colour, &rotation);
  style.font = format.font;
  style.face = format.face;
  style.size = ScaleImportedFontSize(format.size);
  const MusicXMLNode* note = lyric->parent;
  const char* printLyric = note ? GetXMLAttr(note, "print-lyric") : nullptr;
  // Set after the text's own colour so that it wins. The hidden syllable is still stored, in
  // white, and so holds its slot in the line.
  if (printLyric && std::strcmp(printLyric, "no") == 0) style.colour = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};

  std::string syllable = text->text ? text->text : "";
  for (char& c : syllable) {
    // Separators inside the syllable would split it into several words and shift all later ones by
    // a slot: "to the" is stored as "to^the" and "a-b" as "a=b".
    if (c == ' ' || c == '_') c = '^';
    else if (c == '-') c = '=';
  }
  const MusicXMLNode* syllabicNode = FindXMLChild(lyric, "syllabic", 0);
  // Without "syllabic" the syllable stands alone, as MusicXML means it.
  std::string syllabic = syllabicNode && syllabicNode->text ? syllabicNode->text : "single";
  if (syllabic.empty()) syllabic = "single";
  if (syllabic == "begin") syllable += '-';
  if (syllabic == "middle") {
    // A middle syllable made only of filler is reduced to the hyphen, which then reads as an empty
    // word instead of as text.
    if (IsLyricFiller(syllable.c_str())) syllable.clear();
    syllable += '-';
  }
  if (FindXMLChild(lyric, "end-line", 0)) syllable += '\r';
  if (FindXMLChild(lyric, "end-paragraph", 0)) syllable += "\r\r";
  InsertImportedSyllable(staff, tick, verse, syllable.c_str(), &style, syllabic == "middle" || syllabic == "end");
  const char* language = GetXMLAttr(text, "xml:lang");
  // The first language the voice knows decides for the staff; later ones are ignored.
  if (language && StaffSingingLanguage(staff) == 0) {
    const int16_t sung = ImportedSingLanguage(language);
    if (sung != 0) SetStaffSingingLanguage(staff, sung);
  }
}

MusicXMLImportServices gMusicXMLImportServices = {};

int16_t ImportedSingLanguage(const char* isoCode) {
  const MusicXMLImportServices& voice = gMusicXMLImportServices;
  // The service table starts zeroed, so until both functions are set every language gives 0.
  if (!voice.IsoCodeToSingLanguage || !voice.FindSingLanguage) return 0;
  const int16_t number = voice.IsoCodeToSingLanguage(isoCode);
  return voice.FindSingLanguage(number) >= 0 ? number : 0;
}

// Runs after all lyrics are read. For each verse it walks the staff's notes in order, remembers
// how the last syllable ended, and puts that separator on the notes without text.
void JoinImportedLyrics(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!(*staff)->lyricLines) continue;
    int verses = 0;
    for (const auto& entry : gVerseCounts)
      if (entry.first == staff) verses = entry.second;
    for (int v = 0; v < verses; ++v) {
      char separator = ' ';
      for (int i = 0; i < (*staff)->objectCount; ++i) {
        if (Objets(staff)[i].pitch < 0) continue;
        const int32_t tick = GetObjetTime(staff, i);
        const int bar = GetMesureAtTime(score, tick);
        if (GetPlayedIndex(score, bar, v) < 0) continue;
        const std::string word = GetImportedSyllable(score, staff, v, tick);
        if (!word.empty() && !IsEmptyWord(word)) {
          // After "Glo-" the untexted notes get hyphens until the next syllable; after "a " they
          // get spaces.
          separator = word.back() == '-' ? '-' : ' ';
          continue;
        }
        const char placed[2] = {separator, 0};
        // Verse 0 is filled wherever it is played; a higher verse only in bars that already have a
        // line for it, so no new lines appear there.
        if (v == 0) {
          InsertImportedSyllable(staff, tick, v, placed, nullptr, false);
        } else if (FindTexteAt(staff, kTexteLyric1, bar, v) >= 0) {
          InsertImportedSyllable(staff, tick, v, placed, nullptr, separator == '-');
        }
      }
    }
  }
  // The counts are keyed by staff handles of this score and must not carry over into another
  // import.
  ResetImportedLyricVerses();
}
