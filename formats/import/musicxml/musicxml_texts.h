// The texts of a MusicXML score: lyrics into the staves' verse lines, the
// shared text-format attributes, direction words into staff texts, credits
// into page objects or the document's titles, and the degrees of harmony
// chord kinds. The measure and note passes call these element by element.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"
#include "formats/import/musicxml/xml_tree.h"
#include "toolbox/core/quickdraw_types.h"

// ---- Text formats ----
struct XMLTextFormat {
  int16_t justify;  // 0 left, 1 center, -1 right
  int16_t halign;
  int16_t valign;   // 0 top, 1 middle, 2 bottom, 3 baseline
  int16_t font;
  int16_t size;
  int16_t face;     // 0x80 set, plus 2 italic, plus 1 bold
};
constexpr int16_t kSerifFont = 20;
constexpr int16_t kSansSerifFont = 21;

// colour and rotation are read only when given.
void ReadTextFormat(const MusicXMLNode* element, XMLTextFormat* format, RGBColor* colour, float* rotation);
// "#RRGGBB" or "#AARRGGBB"; false, colour unchanged, for anything else.
bool ParseXMLColor(const char* value, RGBColor* colour);
// The font number of a "font-family" list.
int16_t FontFamilyNumber(const char* families);

// ---- Lyrics ----
// A lyric's style: font, size, face and colour; -1 numbers for none.
struct LyricStyle {
  int16_t font;
  int16_t size;
  int16_t face;
  RGBColor colour;
};

bool IsLyricFiller(const char* text);
// The word of the verse's line text at the tick's slot; "" when none.
std::string GetImportedSyllable(Partition score, Portee staff, int verse, int32_t tick);
void InsertImportedSyllable(Portee staff, int32_t tick, int verse, const char* syllable, const LyricStyle* style,
                            bool continuesWord);
void ReadLyric(Portee staff, int32_t tick, const MusicXMLNode* lyric);
void JoinImportedLyrics(MusicDocument* document);

// ---- Direction words ----
// placement: 1 above, 0 below, -1 not given.
void ReadDirectionWords(const MusicXMLNode* words, Portee staff, int32_t tick, int32_t divisions, int32_t placement);

// ---- Credits ----
void ReadAllCredits(MusicDocument* document, const MusicXMLRoot* tree);
void ReadCredits(MusicDocument* document, const MusicXMLNode* credit);
// Moves the reference point (x, y, millimetres) of a box of that width and
// height to its top-left corner, by the justification and vertical alignment.
void PlaceCreditBox(float x, float y, float width, float height, float ascent, int16_t justify, int16_t valign,
                    float* left, float* top);
void MergeTitleCredits(MusicDocument* document);
bool MatchTitleCredit(MusicDocument* document, int pageObject, DocumentTitle* title);

// ---- Harmony ----
struct HarmonyDegree {
  int16_t degree;  // 1 to 13
  int32_t type;    // 0 set, 1 alter, 2 subtract
  int16_t value;
};
struct HarmonyChordRecord {
  int32_t kind;  // 0 not set
  HarmonyDegree degrees[8];
};
constexpr int16_t kDegreeAbsent = -9;
void ChordKindDegrees(HarmonyChordRecord* chord, int16_t alterations[14]);

// Longest chord name kept, in bytes, cut between two characters.
constexpr size_t kChordNameLimit = 51;
struct ChordShape;
// The engine's name of a harmony's chord (root, suffix, bass) in the
// engine's note naming; chord, when given, receives its parse.
std::string HarmonyChordName(const MusicXMLNode* harmony, ChordShape* chord);
// A bar's chord-line text with the name in place of syllable `slot`.
std::string PlaceChordInLine(const std::string& line, int slot, const std::string& name);
// Puts the name into the staff's chord line (its second lyric line) at the
// beat slot of the tick; false when no slot or no room takes it.
bool PutChordInLyricLine(Portee staff, const char* name, int32_t tick, int32_t vertical, const FontSpec* style);
