// Word building: every character of a page that is no music symbol joins
// the word it continues on its line, or starts a word. A music-font note
// next to a tempo text becomes the text's metronome note ("$T").
#include <cmath>
#include <cstring>
#include <string>

#include "pdfcapture/identification/glyph_identification.h"
#include "recognition/chords/chords.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"
#include "recognition/words/words.h"
#include "toolbox/core/text_encoding.h"

namespace {

// The first two are compared with the symbol codes of glyphs, the last two with character codes of
// a musical font or of no font.
constexpr int32_t DEGRE_BARRE = 12288, OMIT = 12544, DBL_BEMOL = 186, DBL_DIESE = 220;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Counts UTF-16 units, so a character past the basic plane counts as two. A word without a handle
// has none.
long UnitCount(const RecWord& word) {
  return word.chars ? static_cast<long>(GetHandleSize(word.chars) / static_cast<Size>(sizeof(char16_t))) : 0;
}
// Needs a word that has characters. The pointer leads into the handle's block, so fetch it again
// after anything that can grow the text.
char16_t* Units(const RecWord& word) { return reinterpret_cast<char16_t*>(*word.chars); }
// The word's last UTF-16 unit, 0 when it has none.
char16_t LastUnit(const RecWord& word) {
  const long count = UnitCount(word);
  return count > 0 ? Units(word)[count - 1] : 0;
}

// Takes at most 8 characters and drops the rest, so longer expansions need a larger buffer.
bool AppendAscii(RecWord* word, const char* text) {
  char16_t units[8];
  long n = 0;
  for (; text[n] && n < 8; ++n) units[n] = static_cast<unsigned char>(text[n]);
  return AppendUnitsToWord(word, units, n);
}

// One character; past the basic plane as a surrogate pair, nothing for a
// code no character has.
bool AppendCode(RecWord* word, int32_t code) {
  if (code < 0 || code > 0x10FFFF) return false;
  if (code <= 0xFFFF) {
    const char16_t unit = static_cast<char16_t>(code);
    return AppendUnitsToWord(word, &unit, 1);
  }
  // For U+1D15F, v is 0xD15F: the upper bits give 0xD834 and the lower ten give 0xDD5F.
  const int32_t v = code - 0x10000;
  const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  return AppendUnitsToWord(word, pair, 2);
}

void GrowBox(RecWord* word, const FloatRect& box) {
  word->box.left = std::fmin(word->box.left, box.left);
  word->box.top = std::fmin(word->box.top, box.top);
  word->box.right = std::fmax(word->box.right, box.right);
  word->box.bottom = std::fmax(word->box.bottom, box.bottom);
}

struct Ligature {
  int32_t code;
  const char* letters;
};
// Spelled out so that later comparisons see plain letters: U+FB01 followed by "ne" reads "fine".
constexpr Ligature kLigatures[] = {{0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"},
                                   {0xFB04, "ffl"}, {0xFB05, "ft"}, {0xFB06, "st"}, {156, "oe"}};

// Accent, letter and the Latin-1 letter they make.
struct AccentedLetter {
  char16_t accent, letter, result;
};
constexpr char16_t GRAVE = 96, CIRCUMFLEX = 136, DIAERESIS = 168, ACUTE = 180;
constexpr AccentedLetter kAccentedLetters[] = {
    {GRAVE, u'A', u'À'},      {GRAVE, u'E', u'È'},      {GRAVE, u'I', u'Ì'},      {GRAVE, u'O', u'Ò'},
    {GRAVE, u'U', u'Ù'},      {GRAVE, u'a', u'à'},      {GRAVE, u'e', u'è'},      {GRAVE, u'i', u'ì'},
    {GRAVE, u'o', u'ò'},      {GRAVE, u'u', u'ù'},      {CIRCUMFLEX, u'A', u'Â'}, {CIRCUMFLEX, u'E', u'Ê'},
    {CIRCUMFLEX, u'I', u'Î'}, {CIRCUMFLEX, u'O', u'Ô'}, {CIRCUMFLEX, u'U', u'Û'}, {CIRCUMFLEX, u'a', u'â'},
    {CIRCUMFLEX, u'e', u'ê'}, {CIRCUMFLEX, u'i', u'î'}, {CIRCUMFLEX, u'o', u'ô'}, {CIRCUMFLEX, u'u', u'û'},
    {DIAERESIS, u'A', u'Ä'},  {DIAERESIS, u'E', u'Ë'},  {DIAERESIS, u'I', u'Ï'},  {DIAERESIS, u'O', u'Ö'},
    {DIAERESIS, u'U', u'Ü'},  {DIAERESIS, u'a', u'ä'},  {DIAERESIS, u'e', u'ë'},  {DIAERESIS, u'i', u'ï'},
    {DIAERESIS, u'o', u'ö'},  {DIAERESIS, u'u', u'ü'},  {ACUTE, u'A', u'Á'},      {ACUTE, u'E', u'É'},
    {ACUTE, u'I', u'Í'},      {ACUTE, u'O', u'Ó'},      {ACUTE, u'U', u'Ú'},      {ACUTE, u'Y', u'Ý'},
    {ACUTE, u'a', u'á'},      {ACUTE, u'e', u'é'},      {ACUTE, u'i', u'í'},      {ACUTE, u'o', u'ó'},
    {ACUTE, u'u', u'ú'},      {ACUTE, u'y', u'ý'},
};

bool IsSpacingAccent(int32_t code) {
  return code == GRAVE || code == CIRCUMFLEX || code == DIAERESIS || code == ACUTE;
}

// The ticks of a metronome note glyph; 0 when the code is none.
int32_t MetronomeNoteTicks(int32_t symbolCode) {
  if (!IsNoteCode(symbolCode)) return 0;
  const int32_t ticks = NoteHeadDuration(symbolCode);
  return ticks > 0 ? ticks : 0;
}

// The music symbol a character of a music font draws.
int32_t MusicSymbolCode(PDFDocument* document, const CharDescription& c) {
  // Codes of the built-in music font are symbol codes already; those of other fonts are mapped
  // through the glyph.
  if (c.font == MusicFontIndex()) return c.code;
  GlyphInfo info{};
  MapCodeToGlyphNumber(document, c.font, static_cast<uint16_t>(c.code), c.alternativeCode, &info);
  return info.symbolCode;
}

// A new word for the character, with its place and advance; null when the
// list cannot grow.
RecWord* NewWordFor(const CharDescription& c, int32_t font, int16_t style, const RGBColor* color, float angle) {
  return AddWord(c.id, c.words, c.x, c.y, c.width, font, style, c.size, color, angle);
}

// The half-diminished sign of a chord name is written "m7b5".
bool AddHalfDiminished(PDFDocument* document, RecWord* word, const CharDescription& c) {
  if (!word)
    word = FindWordForChar(document, c.words, c.x, c.y, -1, c.style, c.size, c.angle, 0.5f * c.size, 2 * c.size,
                           c.horizontalScale);
  if (!word) word = NewWordFor(c, -1, c.style, c.color, c.angle);
  return word && AppendAscii(word, "m7b5");
}

bool AddMusicGlyph(PDFDocument* document, RecWord* word, const CharDescription& c) {
  const int32_t symbol = MusicSymbolCode(document, c);
  if (symbol == DEGRE_BARRE) return AddHalfDiminished(document, word, c);
  const int32_t ticks = MetronomeNoteTicks(symbol);
  if (ticks == 0) return false;
  // Text already on the page is tried first. Failing that, the note becomes a word with a duration
  // and no characters, which later text can join through FindWordForChar or JoinTempoNumber can
  // pick up.
  if (AttachNoteGlyphToWord(c.words, c.x, c.y, c.width, symbol, c.size)) return true;
  RecWord* made = NewWordFor(c, -1, 0, nullptr, 0);
  if (!made) return false;
  made->right = c.x + c.width;
  made->noteDuration = ticks;
  return true;
}

// Appends the character to the word, expanded or composed; false when
// memory ran out.
bool AppendExpanded(PDFDocument* document, RecWord* word, int32_t code, const CharDescription& c) {
  // The order of these tests matters: the first match decides, and a plain append comes last.
  // Ligatures are expanded whatever the font.
  for (const Ligature& ligature : kLigatures)
    if (ligature.code == code) return AppendAscii(word, ligature.letters);
  if (const char16_t* shown = ChordFontText(document, c.font, code))
    return AppendUnitsToWord(word, shown, static_cast<long>(std::char_traits<char16_t>::length(shown)));
  // A character without a font is read like one of a music font, so small digits and double
  // accidentals are recognised for it too.
  const bool musicOrNoFont = c.font == -1 || IsMusicalFont(document, c.font);
  if (musicOrNoFont) {
    const int digit = CvtSmallDigitToChar(code);
    if (digit >= 0) return AppendCode(word, digit);
  }
  // Typographic quotes become plain ones. The test uses the Unicode value, since the font's own
  // code may be different.
  if (c.alternativeCode >= 0x2019 && c.alternativeCode <= 0x201B) return AppendCode(word, '\'');
  if (c.alternativeCode >= 0x201C && c.alternativeCode <= 0x201F) return AppendCode(word, '"');
  if (musicOrNoFont && code == DBL_BEMOL) return AppendAscii(word, "bb");
  if (musicOrNoFont && code == DBL_DIESE) return AppendAscii(word, "##");
  // This also rewrites an accent that is already in the word, so it must run before the character
  // is appended as it stands.
  if (ComposeAccent(code, word)) return true;
  // A dot in a word with a metronome note lengthens the note by half, 480 ticks becoming 720, and
  // is not stored as text.
  if (code == '.' && word->noteDuration != 0) {
    word->noteDuration += word->noteDuration / 2;
    word->dotted = 1;
    return true;
  }
  return AppendCode(word, code);
}

}  // namespace

CharDescription PageCharDescription(RecPage* page, int32_t id, float x, float y, float width, float size,
                                    int32_t code, int32_t font) {
  // The list is made on demand. It stays null when memory runs out, and AddCharToWord then refuses
  // the character.
  if (!page->words) page->words = NewHandleBudget(0);
  CharDescription c{};
  c.id = id;
  c.words = page->words;
  c.x = x;
  c.y = y;
  c.width = width;
  c.code = code;
  c.font = font;
  c.size = size;
  // Negative limits tell FindWordForChar to work out the reach from the font size and the tuning
  // parameters.
  c.horizontalLimit = c.verticalLimit = -1;
  c.horizontalScale = 1;
  return c;
}

// Compares only with characters already passed through AddCharObjectToWords, so the first copy
// becomes text and later ones are dropped. With a width of 6, a copy 2 further on can be a
// duplicate, but one 3 further on is the next character.
bool IsDuplicateOfProcessedChar(RecPage* page, const PDFObject* object, float size) {
  const float reach = size * Parameter(DistanceMinCaracteresIdentiques);
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* other = ObjectAt(page->objects, i);
    if (other == object || other->kind != PDF_CHAR || !other->takenByWords) continue;
    if (other->pdfIndex == object->pdfIndex || other->character.charCode != object->character.charCode) continue;
    const float dx = std::fabs(other->x - object->x);
    // A narrow glyph repeated one advance further on (the "11" of a raised
    // chord suffix) is the next character, not an overprinted copy.
    if (other->character.charWidth > 0 && dx >= 0.5f * other->character.charWidth) continue;
    if (dx < reach && std::fabs(other->y - object->y) < reach) return true;
  }
  return false;
}

void AddCharObjectToWords(PDFDocument* document, RecPage* page, PDFObject* object) {
  if (object->kind != PDF_CHAR) return;
  PDFCharData& ch = object->character;
  const float advance = ch.charWidth;
  // A box without width is measured from the font and stored back in the object. If that fails, it
  // is estimated from the advance and one font size above the baseline.
  if (ch.box.right - ch.box.left == 0) {
    float scale = ch.horizontalScale;
    FloatRect measured;
    if (GetCharBounds(document, static_cast<uint16_t>(ch.charCode), ch.unicode, ch.charX, ch.charY, ch.fontSize,
                      ch.fontIndex, &scale, ch.textMatrix, &measured))
      ch.box = measured;
    else
      ch.box = {object->x, object->y - ch.fontSize, object->x + advance, object->y};
  }
  const FloatRect box = ch.box;
  const float boxWidth = box.right - box.left;
  const float height = ch.fontSize > 0 ? ch.fontSize : box.bottom - box.top;
  const int32_t textCode = ch.unicode != 0 ? ch.unicode : ch.charCode;
  const bool finite = std::isfinite(height) && std::isfinite(object->x) && std::isfinite(object->y);
  // A glyph accepted as part of a chord diagram goes into no word.
  bool add = finite && !AddChordDiagramGlyph(page, textCode, box);
  if (add && IsDuplicateOfProcessedChar(page, object, std::trunc(std::fmin(height, 1e6f)))) add = false;
  if (add && !page->words && !(page->words = NewHandleBudget(0))) add = false;
  if (add) {
    RGBColor color{ch.red, ch.green, ch.blue};
    CharDescription c = PageCharDescription(page, object->pdfIndex, object->x, object->y, 0, height, 0, -1);
    // The description only points to this local colour, so it must not be used outside this block.
    c.color = &color;
    c.angle = ch.angle;
    c.horizontalScale = ch.horizontalScale;
    c.alternativeCode = ch.unicode;
    // A letter recognised from its shape keeps font -1: it skips the music-font path, joins words
    // of any font, and has its case corrected by FixRecognisedLetter.
    if (ch.forcedTextChar != 0) {
      c.code = ch.forcedTextChar;
      c.width = advance > 0 ? advance : boxWidth;
      c.recognisedLetter = true;
      AddCharToWord(document, nullptr, c);
    } else {
      GlyphInfo info{};
      const bool musical = IsMusicalFont(document, ch.fontIndex);
      // For a system font the info stays zeroed, so the OMIT test below cannot drop the character.
      if (!ch.isSystemFont)
        MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
      if (info.symbolCode != OMIT) {
        // A music font is read by its own code; text by its Unicode value.
        c.code = musical ? ch.charCode : textCode;
        c.font = ch.fontIndex;
        c.style = ch.fontFace;
        c.width = box.right < 0 || boxWidth == 0 ? advance : boxWidth;
        AddCharToWord(document, nullptr, c);
      }
    }
  }
  // Set for dropped characters too, so that IsDuplicateOfProcessedChar also compares later ones
  // with them.
  object->takenByWords = 1;
}

bool AddCharToWord(PDFDocument* document, RecWord* word, const CharDescription& c) {
  // Coordinates that are not finite are refused before they can spoil a word's box or the distance
  // tests.
  if (!c.words || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.size) || !std::isfinite(c.width))
    return false;
  if (!c.noMusicGlyph && c.font != -1 && IsMusicalFont(document, c.font)) return AddMusicGlyph(document, word, c);
  int32_t code = c.code;
  // A code outside 32 to 127 depends on the font's encoding, so the Unicode value replaces it when
  // there is one.
  if (c.alternativeCode != 0 && (code < 32 || code > 127)) code = c.alternativeCode;
  // Blanks and control codes are not stored; whether the next character continues the word is
  // decided by its distance in FindWordForChar.
  if (code <= 32) return false;
  if (!word) {
    word = FindWordForChar(document, c.words, c.x, c.y, c.font, c.style, c.size, c.angle, c.horizontalLimit,
                           c.verticalLimit, c.horizontalScale, ReadsAsChordName(document, c.font, code));
    // A larger character raises the word's size, which also widens the vertical reach for the
    // characters after it.
    if (word && c.size > word->size) word->size = c.size;
  }
  if (c.recognisedLetter) code = FixRecognisedLetter(word, code);
  if (c.alternativeCode > 0 && c.alternativeCode <= 0xFFFF) {
    const int direction = GetCharDirectionClass(static_cast<char16_t>(c.alternativeCode));
    if (direction == 1 || direction == 2) document->rightToLeftText = 1;
  }
  // Remembered before the word is created: a new word already has its place and advance from
  // NewWordFor and needs only its text refreshed.
  const bool isNew = word == nullptr;
  if (isNew && !(word = NewWordFor(c, c.font, c.style, c.color, c.angle))) return false;
  if (!AppendExpanded(document, word, code, c)) return false;
  if (isNew) {
    RefreshWordText(word);
    return true;
  }
  // The end of the word follows its angle, with y growing downwards. At 90 degrees a width of 6
  // leaves the right edge at c.x and puts endY 6 higher, where the next character is expected.
  const float radians = word->angle * kDegreesToRadians;
  word->lastCharX = c.x;
  word->right = c.x + std::cos(radians) * c.width;
  word->endY = c.y - std::sin(radians) * c.width;
  GrowBox(word, {c.x, c.y - c.size, c.x + c.width, c.y});
  RefreshWordText(word);
  // The longer word may now reach one built earlier. Each merge moves the right edge, so the
  // search repeats until nothing more is in reach.
  while (MergeFollowingWord(c.words, word, Parameter(DistanceMaxHorizCarMot) * c.size)) {
  }
  return true;
}

RecWord* FindWordForChar(PDFDocument* document, Handle words, float x, float y, int32_t font, int16_t style,
                         float size, float angle, float horizontalLimit, float verticalLimit,
                         float horizontalScale, bool chordName) {
  if (font != -1 && IsMusicalFont(document, font)) return nullptr;
  const bool complexChords = document->options.chordsComplexTypo != 0;
  // A chord font raises and sizes its suffixes apart from the root: its
  // characters are read that way within a word of the same font.
  auto complexWith = [&](const RecWord& word) { return complexChords || (chordName && word.font == font); };
  RecWord* best = nullptr;
  float bestDistance = 0;
  for (long i = 0; i < CountWords(words); ++i) {
    RecWord* word = WordAt(words, i);
    // A closed word takes no more characters unless it carries a metronome note.
    if ((word->closed && word->noteDuration == 0) || word->category == kWordMerged) continue;
    if (!(std::fabs(angle - word->angle) < 1)) continue;
    float across = horizontalLimit >= 0 ? horizontalLimit
                                        : Parameter(DistanceMaxHorizCarMot) * size * horizontalScale;
    // The text after a metronome note may stand further off, so the reach is tripled.
    if (word->noteDuration != 0) across *= 3;
    const float upDown = verticalLimit >= 0 ? verticalLimit : word->size * Parameter(DistanceMaxVertCarMot);
    const float d = std::fabs(y - word->endY);
    // True when the character overlaps the word in height. For a word of size 12 ending at y 100,
    // a suffix of size 8 at y 96 passes, since 90 <= 100 and 88 <= 94; at y 88 it fails, since 88
    // > 86.
    const bool raisedOrLowered =
        complexWith(*word) && y - 0.75f * size <= word->endY && word->endY - word->size <= y - 0.25f * size;
    if (!(d < upDown) && !raisedOrLowered) continue;
    if (!(x >= word->x && x <= word->right + across)) continue;
    // The nearest baseline wins, and the earlier word when two are equally near.
    if (!best || d < bestDistance) {
      best = word;
      bestDistance = d;
    }
  }
  if (!best) return nullptr;
  // A change of font, style or at least one unit of size ends the word: 12 to 11.5 goes on, 12 to
  // 11 closes it. Chord typography, metronome notes and unknown fonts are exempt.
  if (!complexWith(*best) && best->noteDuration == 0 && font != -1 && best->font != -1) {
    if (best->font != font || best->style != style || std::fabs(best->size - size) >= 1) {
      best->closed = 1;
      return nullptr;
    }
  }
  // A word begun without a font takes the font, style and size of the character that joins it, and
  // later characters are compared with those.
  if (best->font == -1) {
    best->font = font;
    best->style = style;
    best->size = size;
  }
  return best;
}

bool MergeFollowingWord(Handle words, RecWord* word, float horizontalLimit) {
  for (long i = 0; i < CountWords(words); ++i) {
    RecWord* next = WordAt(words, i);
    if (next == word || next->category != kWordUntreated) continue;
    if (!(std::fabs(next->y - word->y) < next->size * Parameter(DistanceMaxVertCarMot))) continue;
    if (!(std::fabs(next->x - word->right) < horizontalLimit)) continue;
    if (!AppendUnitsToWord(word, next->chars ? Units(*next) : nullptr, UnitCount(*next))) return false;
    // The merged word stays in the list with this category, so indices and pointers held by
    // callers remain valid.
    next->category = kWordMerged;
    word->lastCharX = next->lastCharX;
    word->right = next->right;
    // A negative split was left by AttachNoteGlyphToWord for a note placed before the text; the
    // start of the first word merged fills it in.
    if (word->tempoSplitX < 0) word->tempoSplitX = next->x;
    GrowBox(word, next->box);
    RefreshWordText(word);
    return true;
  }
  return false;
}

// An "=" alone does not count, so AttachNoteGlyphToWord passes over such a word. Only single-byte
// characters are looked at: bytes above 127 match none of the ranges.
bool WordHasLetterOrDigit(const RecWord& word) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(WordText(word)); *p; ++p)
    if ((*p >= 'A' && *p <= 127) || (*p >= '0' && *p <= '9') || *p == '(' || *p == ')') return true;
  return false;
}

// Returns true when the glyph is dealt with and the caller must make no word for it. The scan runs
// from the newest word back, and the note may stand on either side of the text.
bool AttachNoteGlyphToWord(Handle words, float x, float y, float width, int32_t symbolCode, float size) {
  const float tempoReach = Parameter(DistanceMaxHorizCarTempo);
  const float textReach = std::trunc(Parameter(DistanceMaxHorizCarMot) * size);
  for (long i = CountWords(words) - 1; i >= 0; --i) {
    RecWord* word = WordAt(words, i);
    if (word->category != kWordUntreated) continue;
    if (!(std::fabs(word->y - y) < word->size * Parameter(DistanceMaxVertCarMot))) continue;
    const bool follows = std::fabs(word->right - x) < tempoReach;
    if (!follows && !(std::fabs(word->x - (x + width)) < textReach)) continue;
    if (!WordHasLetterOrDigit(*word)) continue;
    // A word holds one marker only; a second note glyph beside it is used up without changing
    // anything.
    if (std::strstr(WordText(*word), "$T")) return true;
    if (follows) {
      // "Allegro" followed by a note becomes "Allegro$T", and the split is put at the note's right
      // edge.
      AppendAscii(word, "$T");
      word->tempoSplitX = x + width;
    } else {
      PrependMarkerToUnicodeHandle(word->chars);
      RefreshWordText(word);
      word->tempoSplitX = -1;
    }
    word->lastCharX = x;
    // A note before the text leaves the text's end where it is.
    word->right = std::fmax(word->right, x + width);
    word->noteDuration = MetronomeNoteTicks(symbolCode);
    GrowBox(word, {x, y - size, x + width, y});
    // Uses the tempo reach, which does not depend on the font size, to collect words standing
    // after the note.
    while (MergeFollowingWord(words, word, tempoReach)) {
    }
    return true;
  }
  return false;
}

int32_t FixRecognisedLetter(const RecWord* word, int32_t code) {
  // At the start of a word a zero is taken for the capital letter.
  if (!word) return code == '0' ? 'O' : code;
  const char16_t last = LastUnit(*word);
  // Capitals stay only after a space or a full stop: "ALLEGRO" becomes "Allegro", while "D.C."
  // keeps its C.
  if (code >= 'A' && code <= 'Z' && last != u' ' && last != u'.') return code - 'A' + 'a';
  // A zero stays a digit only after another digit, so "10" survives while a zero after a letter
  // becomes "o".
  if (code == '0') return last >= u'0' && last <= u'9' ? '0' : 'o';
  return code;
}

bool ComposeAccent(int32_t code, RecWord* word) {
  const long count = UnitCount(*word);
  if (count == 0) return false;
  const char16_t last = Units(*word)[count - 1];
  char16_t accent, letter;
  // The accent may come before or after its letter in the page's character order, so both orders
  // are handled: an acute and "e" give "é" either way.
  if (IsSpacingAccent(last)) {
    accent = last;
    if (code < 0 || code > 0xFFFF) return false;
    letter = static_cast<char16_t>(code);
  } else if (IsSpacingAccent(code)) {
    accent = static_cast<char16_t>(code);
    letter = last;
  } else {
    return false;
  }
  // A pair missing from the table falls back to the bare letter. An accent before "x" is then
  // replaced by "x", but after "x" the result equals the last unit, and the false return lets the
  // caller append the accent.
  char16_t result = letter;
  for (const AccentedLetter& row : kAccentedLetters)
    if (row.accent == accent && row.letter == letter) result = row.result;
  if (result == last) return false;
  // One unit replaces another in place, so the text does not grow and memory cannot run out here.
  Units(*word)[count - 1] = result;
  RefreshWordText(word);
  return true;
}

// Covers the free texts of every page and does not look at document->rightToLeftText itself. Texts
// without characters are passed over.
void ReorderFreeTextsRightToLeft(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle texts = PageAt(document->pages, p)->freeTexts;
    for (long i = 0; i < CountFreeTexts(texts); ++i) {
      RecFreeText* text = FreeTextAt(texts, i);
      if (text->chars) ReverseRightToLeftTail(text->chars);
    }
  }
}
