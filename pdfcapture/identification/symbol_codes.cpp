// The symbol-code table, the predicates over it, and the small helpers the
// recognition passes share.
#include "pdfcapture/identification/symbol_codes.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "toolbox/core/text_charsets.h"

// Table order matters: 87 and 38 have two rows each and the first one names
// the code.
const SymbolCodeName SymbolCodeNames[kSymbolCodeNameCount] = {
    {"???", 0},
    {"QUOTE", 44},
    {"TENUTO", 45},
    {"DIESE", 35},
    {"BECARRE", 110},
    {"BEMOL", 98},
    {"POINTE", 46},
    {"PETIT_DIESE", 73},
    {"PETIT_BECARRE", 233},
    {"PETIT_BEMOL", 105},
    {"CLE_SOL", 38},
    {"CLE_FA", 63},
    {"CLE_UT", 66},
    {"C_BARRE", 67},
    {"C", 99},
    {"PETITE_CROCHE_MONT", 59},
    {"QUADR_MONT_DROITE", 198},
    {"TRIPLE_MONT_DROITE", 114},
    {"DOUBLE_MONT_DROITE", 120},
    {"CROCHE_MONT_DROITE", 101},
    {"NOIRE_MONT_DROITE", 113},
    {"BLANCHE_MONT_DROITE", 104},
    {"RONDE", 119},
    {"RONDE_DOUBLE_BARRE", 87},
    {"RONDE_SIMPLE_BARRE", 88},
    {"BREVE", 87},
    {"LONGUE", 221},
    {"PAUSE", 183},
    {"DEMI_PAUSE", 238},
    {"SOUPIR", 206},
    {"DEMI_SOUPIR", 228},
    {"QUART_SOUPIR", 197},
    {"HUITIEME_SOUPIR", 168},
    {"SEIZIEME_SOUPIR", 244},
    {"DEBUT_REPET", 93},
    {"FIN_REPET", 125},
    {"DEBUT_MUSIQUE", 210},
    {"FIN_MUSIQUE", 211},
    {"SEGNO", 37},
    {"CODA", 222},
    {"DACAPO", 68},
    {"DASEGNO", 100},
    {"CHANGE_TONALITE", 38},
    {"DEBUT_PARTIE", 132},
    {"FIN_PARTIE", 131},
    {"BARLINE_SANS", 32},
    {"BARLINE_EPAISSE", 91},
    {"BARLINE_SIMPLE", 92},
    {"BARLINE_POINTILLE", 241},
    {"BARLINE_DOUBLE", 47},
    {"CORPS_NOIRE", 207},
    {"CORPS_BLANCHE", 250},
    {"HAMPE_MONT_CROCHE", 106},
    {"HAMPE_DESC_CROCHE", 74},
    {"HAMPE_MONT_DOUBLE_CROCHE", 107},
    {"HAMPE_DESC_DOUBLE_CROCHE", 75},
    {"HAMPE_MONT_ELT_TRIPLE_CROCHE", 251},
    {"HAMPE_DESC_ELT_TRIPLE_CROCHE", 240},
    {"PETIT_4", 162},
    {"PETIT_3", 163},
    {"PETIT_6", 164},
    {"PETIT_8", 165},
    {"PETIT_7", 166},
    {"PETIT_2", 170},
    {"PETIT_5", 176},
    {"PETIT_9", 187},
    {"PETIT_0", 188},
    {"PETIT_1", 193},
    {"DIAGRAMME", 116},
    {"DEUX_POINTS", 123},
    {"APPOGIATURE", 201},
    {"REPETE_DERNIERE_MESURE", 212},
    {"TEXTE", 127},
    {"DBL_BEMOL", 186},
    {"DBL_DIESE", 220},
    {"POINT_ORGUE_HAUT", 85},
    {"POINT_ORGUE_BAS", 117},
    {"LIAISON_SEULE_HAUT", 148},
    {"LIAISON_SEULE_BAS", 149},
    {"PEDAL_ON", 161},
    {"PEDAL_OFF", 42},
    {"TRILLE", 96},
    {"VAGUE_TRILLE", 78},
    {"GROUPETTO_MONTANT", 249},
    {"GROUPETTO_DESCENDANT", 84},
    {"MORDANT_SUP", 109},
    {"MORDANT_INF", 77},
    {"DOUBLE_MORDANT_SUP", 181},
    {"DOUBLE_MORDANT_INF", 160},
    {"PONT", 179},
    {"TILDE", 126},
    {"MEDIATOR_BAS", 178},
    {"MEDIATOR_HAUT", 219},
    {"BEND", 150},
    {"RELACHE", 151},
    {"BEND_RELACHE", 152},
    {"ARPEGGIO", 103},
    {"POINT_CREUX", 111},
    {"TRIANGLE_MONTANT", 94},
    {"TRIANGLE_DESCENDANT", 118},
    {"TRIANGLE_MONTANT_POINT", 172},
    {"TRIANGLE_DESCENDANT_POINT", 232},
    {"PIQUE_HAUT", 137},
    {"PIQUE_BAS", 138},
    {"SUPERIEUR", 62},
    {"CORPS_ETOUFFE_NOIRE", 192},
    {"CORPS_ETOUFFE_BLANCHE", 182},
    {"CORPS_PLUS_NOIRE", 43},
    {"CORPS_PLUS_BLANCHE", 171},
    {"CORPS_TRIANGLE_BLANCHE", 177},
    {"CORPS_TRIANGLE_NOIRE", 209},
    {"CORPS_LOSANGE_BLANCHE", 225},
    {"CORPS_LOSANGE_NOIRE", 226},
    {"CORPS_CARRE_BLANCHE", 173},
    {"CORPS_CARRE_NOIRE", 208},
    {"CORPS_FRITE_NOIRE", 159},
    {"CORPS_FRITE_BLANCHE", 158},
    {"CORPS_FLAG_HAUT_RONDE", 245},
    {"CORPS_FLAG_HAUT_BLANCHE", 203},
    {"CORPS_FLAG_HAUT_NOIRE", 202},
    {"CORPS_FLAG_BAS_RONDE", 247},
    {"CORPS_FLAG_BAS_BLANCHE", 205},
    {"CORPS_FLAG_BAS_NOIRE", 204},
    {"CORPS_DEMI_CERCLE_RONDE", 135},
    {"CORPS_DEMI_CERCLE_BLANCHE", 134},
    {"CORPS_DEMI_CERCLE_NOIRE", 133},
    {"CORPS_GOUTTE_RONDE", 254},
    {"CORPS_GOUTTE_BLANCHE", 252},
    {"CORPS_GOUTTE_NOIRE", 253},
    {"CORPS_SABLIER_BLANCHE", 154},
    {"CORPS_SABLIER_NOIRE", 153},
    {"CORPS_ARC_HAUT_BLANCHE", 157},
    {"CORPS_ARC_HAUT_NOIRE", 136},
    {"CORPS_ARC_BAS_BLANCHE", 155},
    {"CORPS_ARC_BAS_NOIRE", 156},
    {"COMA_1_DIESE", 142},
    {"COMA_5_DIESE", 143},
    {"COMA_8_DIESE", 144},
    {"COMA_1_BEMOL", 145},
    {"COMA_4_BEMOL", 146},
    {"COMA_8_BEMOL", 147},
    {"0", 48},
    {"1", 49},
    {"2", 50},
    {"3", 51},
    {"4", 52},
    {"5", 53},
    {"6", 54},
    {"7", 55},
    {"8", 56},
    {"9", 57},
    {"8VA", 195},
    {"8VB", 215},
    {"PPP", 184},
    {"PP", 185},
    {"P", 112},
    {"M", 189},
    {"MF", 70},
    {"MP", 80},
    {"SF", 83},
    {"F", 102},
    {"R", 243},
    {"S", 115},
    {"Z", 122},
    {"FZ", 90},
    {"FF", 196},
    {"FFF", 236},
    {"Parenthese_ouverte", 40},
    {"Parenthese_fermee", 41},
    {"Double_parenthese", 513},
    {"Silence_croche_5", 256},
    {"Accroche_3_up", 257},
    {"Accroche_4_up", 258},
    {"Accroche_5_up", 259},
    {"Accroche_3_down", 260},
    {"Accroche_4_down", 261},
    {"Accroche_5_down", 262},
    {"BAS_CROCHET", 263},
    {"HAUT_CROCHET", 264},
    {"sfp", 272},
    {"sffz", 273},
    {"sfz", 274},
    {"pppp", 275},
    {"sfpp", 276},
    {"fp", 277},
    {"ffff", 278},
    {"Inferieur", 283},
    {"Marcato_Staccato", 286},
    {"Frite_2", 288},
    {"Frite_3", 190},
    {"Frite_4", 290},
    {"Diese_4", 304},
    {"Bemol_4", 305},
    {"Diese_parenthese", 308},
    {"Bemol_parenthese", 309},
    {"Becarre_parenthese", 310},
    {"Double_diese_parenthese", 311},
    {"Double_bemol_parenthese", 312},
    {"Double_pourcent", 320},
    {"egale", 325},
    {"15mb", 336},
    {"15ma", 337},
    {"8ba", 338},
    {"Double_Slashe", 512},
    {"Lignes_portees", 768},
    {"Demi_accolade_haute", 894},
    {"Demi_accolade_basse", 895},
    {"Accolade", 896},
    {"Crochet_complet", 897},
    {"Cle_sol_8va", 1024},
    {"Cle_sol_8vb", 1025},
    {"Cle_fa_8va", 1026},
    {"Cle_fa_8vb", 1027},
    {"Cle_fa_sans_point", 1028},
    {"Accroche_2_up", 1152},
    {"Blanche_down", 1280},
    {"Noire_down", 1281},
    {"Croche_1_down", 1282},
    {"Croche_2_down", 1283},
    {"BRISOLA_TIGE_CROCHE_UP", 1360},
    {"BRISOLA_TIGE_DOUBLE_CROCHE_UP", 1361},
    {"BRISOLA_TIGE_TRIPLE_CROCHE_UP", 1362},
    {"BRISOLA_TIGE_QUADRUPLE_CROCHE_UP", 1363},
    {"BRISOLA_TIGE_CROCHE_DOWN", 1376},
    {"BRISOLA_TIGE_DOUBLE_CROCHE_DOWN", 1377},
    {"BRISOLA_TIGE_TRIPLE_CROCHE_DOWN", 1378},
    {"BRISOLA_TIGE_QUADRUPLE_CROCHE_DOWN", 1379},
    {"TETE_CERCLE_CROIX", 1536},
    {"BARRE_VERTICALE_GENERIQUE", 4096},
    {"ROND_CREUX_GENERIQUE", 4097},
    {"RECTANGLE_TIRET_GENERIQUE", 4098},
    {"TRIANGLE_PLEIN_GENERIQUE", 4100},
    {"LOSANGE_CREUX_GENERIQUE", 4101},
    {"CARRE_CREUX_GENERIQUE", 4102},
    {"CARRE_PLEIN_GENERIQUE", 4103},
    {"X_GENERIQUE", 4104},
    {"SLUR", 4352},
    {"BARRE_ACCROCHE", 4608},
    {"EMPTY_CHORD_DIAGRAM", 4864},
    {"EMPTY_CHORD_DIAGRAM_SILLET", 4865},
    {"DEGRE_BARRE", 12288},
    {"OMIT", 12544},
    {"UNKNOWN", 32767},
};

namespace {

// Plain linear scan, so the lists below need no sorting, and the length comes from the array type:
// a code can be added to a list without a count to update.
template <size_t N>
constexpr bool InSet(const int32_t (&set)[N], int32_t code) {
  for (int32_t member : set) {
    if (member == code) return true;
  }
  return false;
}

// The unknown code is a member too, so IsClefCode(0x7FFF) is true; a caller that needs an
// identified clef has to rule out kUnknownSymbolCode itself.
constexpr int32_t kClefCodes[] = {38, 63, 66, 1024, 1025, 1026, 1027, 1028, kUnknownSymbolCode};
// PETIT_0 to PETIT_9, in digit order.
constexpr int32_t kSmallDigitCodes[] = {188, 193, 170, 163, 162, 176, 164, 166, 165, 187};
constexpr int32_t kWhiteShapedHeadCodes[] = {134, 154, 155, 157, 173, 177, 182, 203, 205, 225, 252, 4101, 4102};
// 104 and 1280 are half notes with their stem, while 250 is a bare head, so membership says
// nothing about whether the stem still has to be found.
constexpr int32_t kWhiteHeadCodes[] = {104, 111, 158, 250, 1280, 4097};
constexpr int32_t kBlackShapedHeadCodes[] = {133, 136, 153, 156, 192, 202, 204, 208, 209, 253, 4100, 4103};
constexpr int32_t kBlackHeadCodes[] = {113, 159, 207, 226, 1281, 1536, 4104};
// 1284 is a third down-stem flagged note that has no name of its own.
constexpr int32_t kStemmedNoteCodes[] = {59, 101, 113, 114, 120, 198, 201, 1282, 1283, 1284};
// 201 and 221 already pass IsNoteCode; what this list adds to IsNoteOrWholeCode is 87, 88 and 119.
constexpr int32_t kWholeCodes[] = {87, 88, 119, 201, 221};
constexpr int32_t kAccidentalCodes[] = {35, 98, 110, 186, 220, 308, 309, 310, 311, 312};
constexpr int32_t kSlurCodes[] = {148, 149, 4352};
constexpr int32_t kParenthesisCodes[] = {40, 41, 513};
constexpr int32_t kUpFlagCodes[] = {106, 107, 251, 257, 258, 259, 1360, 1361, 1362, 1363};
// 1282 to 1284 are also in kStemmedNoteCodes, so they pass both IsDownFlagCode and IsNoteCode.
// Where a caller treats flags and notes differently, the order of its tests decides.
constexpr int32_t kDownFlagCodes[] = {74,   75,   240,  260,  261,  262,  1282,
                                      1283, 1284, 1376, 1377, 1378, 1379};
constexpr int32_t kDynamicCodes[] = {70,  80,  83,  90,  102, 112, 115, 122, 184, 185, 189,
                                     196, 236, 243, 272, 273, 274, 275, 276, 277, 278};

// The mapping cannot be turned round: 103 and 126 share kind 66, and 288 and 512 share kind 33.
struct EffectKindRow {
  int16_t code;
  int16_t kind;
};
constexpr EffectKindRow kEffectKinds[] = {
    {44, 10},  {45, 4},   {46, 3},   {62, 1},   {77, 28},  {84, 26},  {85, 37},  {94, 2},
    {96, 25},  {103, 66}, {109, 29}, {111, 41}, {117, 38}, {118, 9},  {126, 66}, {137, 7},
    {138, 8},  {160, 30}, {172, 17}, {178, 39}, {179, 40}, {181, 31}, {190, 34}, {232, 18},
    {249, 27}, {286, 13}, {288, 33}, {290, 35}, {512, 33},
};
// Stops the build when a row is lost or added by accident; change the number together with the
// table.
static_assert(sizeof kEffectKinds / sizeof kEffectKinds[0] == 29, "29 effect codes");

// Bounds of the music font's characters 33 to 255 in thousandths of the font
// size: top, left, bottom, right, y downwards from the baseline.
constexpr int kFirstBoxCode = 33;
// Both ends are inclusive: the table has 255 - 33 + 1 = 223 rows, and code c sits in row c - 33.
constexpr int kLastBoxCode = 255;
struct GlyphBoxRow {
  int16_t code;
  int16_t box[4];
};
// A negative top lies above the baseline. Code 119, for instance, reaches from 44 above to 42
// below it and from 2 to 144 across, so it is 86 high and 142 wide.
constexpr GlyphBoxRow kKnownGlyphBoxes[] = {
    {38, {-476, 2, 140, 216}},  {63, {-352, 2, -70, 244}}, {66, {-360, 0, 0, 238}},
    {35, {-134, 0, 134, 80}},   {98, {-176, 0, 62, 70}},   {110, {-126, 0, 124, 62}},
    {113, {-312, 0, 42, 104}},  {207, {-42, 2, 42, 106}},  {119, {-44, 2, 42, 144}},
    {179, {-128, 0, 0, 120}},   {178, {-148, 0, -4, 80}},
};

// The array is wrapped in a struct because a function cannot return a bare array, and
// MakeGlyphBoxTable has to return the finished table.
struct GlyphBoxTable {
  int16_t rows[kLastBoxCode - kFirstBoxCode + 1][4];
};
// The boxes measured on the program's music font; the rows known above
// are exact and win.
constexpr int16_t kMusicFontGlyphBoxes[kLastBoxCode - kFirstBoxCode + 1][4] = {
#include "pdfcapture/identification/reference_glyph_boxes.inc"
};
// The order of the two passes matters: the measured rows are copied first, then the exact ones
// overwrite theirs. Swapped, the exact values would be lost.
constexpr GlyphBoxTable MakeGlyphBoxTable() {
  GlyphBoxTable table{};
  for (int r = 0; r <= kLastBoxCode - kFirstBoxCode; ++r)
    for (int i = 0; i < 4; ++i) table.rows[r][i] = kMusicFontGlyphBoxes[r][i];
  // A code in kKnownGlyphBoxes must lie within 33 to 255. The table is built in a constant
  // expression, so an index outside it fails to compile instead of writing past the rows.
  for (const GlyphBoxRow& row : kKnownGlyphBoxes) {
    for (int i = 0; i < 4; ++i) table.rows[row.code - kFirstBoxCode][i] = row.box[i];
  }
  return table;
}
constexpr GlyphBoxTable kReferenceGlyphBoxes = MakeGlyphBoxTable();

// Octave clefs share their base clef's box; a generic hollow round is a
// half-note head.
int32_t FoldForReferenceBox(int32_t code) {
  // Folding serves the box look-up alone. GetGlyphOriginFromBox keeps the unfolded code as well,
  // because the octave clefs need their own baseline shift afterwards.
  switch (code) {
    case 1024:
    case 1025:
      return 38;
    case 1026:
    case 1027:
    case 1028:
      return 63;
    case 4097:
      return 250;
    default:
      return code;
  }
}

// Covers ASCII alone, so an accented letter does not count here and does not end a run in
// ReverseRightToLeftTail.
bool IsAsciiLetterOrDigit(char16_t unit) {
  return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ||
         (unit >= '0' && unit <= '9');
}

}  // namespace

// Going from name to code and back may change the name: "BREVE" gives 87, and 87 gives
// "RONDE_DOUBLE_BARRE", whose row comes first.
const char* GetSymbolCodeName(int32_t code) {
  for (const SymbolCodeName& row : SymbolCodeNames) {
    if (row.code == code) return row.name;
  }
  // The longest text is "?0x" plus eight hex digits and the terminator, 12 bytes, as for -1, which
  // prints as "?0xffffffff". Copy the result if it must outlive another miss.
  static char unnamed[16];
  std::snprintf(unnamed, sizeof unnamed, "?0x%x", static_cast<unsigned>(code));
  return unnamed;
}

int32_t GetSymbolCodeByName(const char* name) {
  if (!name) return -1;
  for (const SymbolCodeName& row : SymbolCodeNames) {
    if (strcasecmp(row.name, name) == 0) return row.code;
  }
  return -1;
}

bool IsClefCode(int32_t code) { return InSet(kClefCodes, code); }

// This test and CvtTimeSigDigitCode do not cover the same codes. The signs 99 and 67 pass here but
// convert to -1, while the bar 4096 converts to 1 but fails here.
bool IsTimeSigDigitCode(int32_t code) {
  return (code >= '0' && code <= '9') || InSet(kSmallDigitCodes, code) || code == 99 ||
         code == 67;
}

bool IsWhiteShapedHeadCode(int32_t code) { return InSet(kWhiteShapedHeadCodes, code); }
bool IsWhiteHeadCode(int32_t code) {
  return IsWhiteShapedHeadCode(code) || InSet(kWhiteHeadCodes, code);
}
bool IsBlackShapedHeadCode(int32_t code) { return InSet(kBlackShapedHeadCodes, code); }
bool IsBlackHeadCode(int32_t code) {
  return IsBlackShapedHeadCode(code) || InSet(kBlackHeadCodes, code);
}
bool IsStemmedNoteCode(int32_t code) { return InSet(kStemmedNoteCodes, code); }
// The breve and whole notes 87, 88 and 119 are left out, although the long note 221 is in; use
// IsNoteOrWholeCode to include them.
bool IsNoteCode(int32_t code) {
  return IsBlackHeadCode(code) || IsWhiteHeadCode(code) || code == 221 || IsStemmedNoteCode(code);
}
bool IsNoteOrWholeCode(int32_t code) { return IsNoteCode(code) || InSet(kWholeCodes, code); }
bool IsAccidentalCode(int32_t code) { return InSet(kAccidentalCodes, code); }
bool IsSlurCode(int32_t code) { return InSet(kSlurCodes, code); }
bool IsParenthesisCode(int32_t code) { return InSet(kParenthesisCodes, code); }
bool IsUpFlagCode(int32_t code) { return InSet(kUpFlagCodes, code); }
bool IsDownFlagCode(int32_t code) { return InSet(kDownFlagCodes, code); }
bool IsFlagCode(int32_t code) { return IsUpFlagCode(code) || IsDownFlagCode(code); }

// The down-stem notes 1282 to 1284 pass IsFlagCode but have no row here and give 0, so a zero
// count does not prove that a code is no flag.
int FlagCountOfCode(int32_t code) {
  struct FlagGlyph {
    int32_t code;
    int flags;
  };
  static constexpr FlagGlyph kFlagGlyphs[] = {
      {74, 1},   {75, 2},   {106, 1},  {107, 2},  {240, 3},  {260, 3},  {251, 3},  {257, 3},  {258, 4},  {259, 5},
      {261, 4},  {262, 5},  {1360, 1}, {1361, 2}, {1362, 3}, {1363, 4}, {1376, 1}, {1377, 2}, {1378, 3}, {1379, 4}};
  for (const FlagGlyph& glyph : kFlagGlyphs)
    if (glyph.code == code) return glyph.flags;
  return 0;
}
bool IsDynamicCode(int32_t code) { return InSet(kDynamicCodes, code); }

// The position in kSmallDigitCodes is the digit, so reordering that list changes the results: 163
// stands at index 3 and gives '3'.
int CvtSmallDigitToChar(int32_t code) {
  for (int digit = 0; digit < 10; ++digit) {
    if (kSmallDigitCodes[digit] == code) return '0' + digit;
  }
  return -1;
}

int CvtTimeSigDigitCode(int32_t code) {
  if (code == 4096) return 1;  // a plain vertical bar is read as a one
  // The helper returns a character, hence the subtraction: 170 gives '2' and then 2, the same
  // value that the full-size digit code 50 reaches below.
  int small = CvtSmallDigitToChar(code);
  if (small >= 0) return small - '0';
  if (code >= '0' && code <= '9') return code - '0';
  return -1;
}

int CvtGlyphCodeToEffectKind(int32_t code) {
  for (const EffectKindRow& row : kEffectKinds) {
    if (row.code == code) return row.kind;
  }
  return 0;
}

bool GetReferenceGlyphBox(int32_t code, int16_t box[4], float size) {
  // Folding has to come before the range test, since the octave clefs lie above 255: 1025 becomes
  // 38 and reads row 5, but unfolded it would be refused.
  code = FoldForReferenceBox(code);
  if (code < kFirstBoxCode || code > kLastBoxCode) return false;
  const int16_t* row = kReferenceGlyphBoxes.rows[code - kFirstBoxCode];
  // The cast drops the fraction towards zero, so edges move towards the origin. Code 119 at size
  // 24 gives top -1.056, left 0.048, bottom 1.008 and right 3.456, stored as -1, 0, 1 and 3.
  for (int i = 0; i < 4; ++i) box[i] = static_cast<int16_t>(row[i] * size * 0.001f);
  return true;
}

// The box is ordered x0, y0, x1, y1, unlike the reference rows with their top, left, bottom,
// right. Several paths leave some outputs alone, and sizeRatio is written in the reference-box
// path alone, so callers must set all three beforehand; GetMusicGlyphOrigin presets x and y this
// way.
void GetGlyphOriginFromBox(int32_t code, const float box[4], float size, float* x, float* y,
                           float* sizeRatio) {
  const float x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  const float half = size * 0.5f;
  // Must come before the reference look-up, because both codes lie within 33 to 255 and would
  // otherwise be placed from their table row. With the box bottom at 100 and size 20 the baseline
  // becomes 90.
  if (code == 113 || code == 104) {  // stem-up notes: the stem dominates the box
    *x = x0;
    *y = y1 - half;
    return;
  }
  // The mirror case for stems that point down, measured from the top edge: top 80 and size 20 give
  // 90. Both codes lie beyond the reference table, so without this branch they would get no
  // origin.
  if (code == 1280 || code == 1281) {
    *x = x0;
    *y = y0 + half;
    return;
  }
  int32_t folded = FoldForReferenceBox(code);
  if (folded >= kFirstBoxCode && folded <= kLastBoxCode) {
    const int16_t* row = kReferenceGlyphBoxes.rows[folded - kFirstBoxCode];
    const float top = row[0], left = row[1], bottom = row[2], right = row[3];
    // A character without known bounds cannot place its origin.
    if (bottom == top || right == left) return;
    // v is the number of page units per thousandth of the font size. For code 119 in a box from y
    // 100 to 108.6, v is 8.6 / 86 = 0.1 and the baseline 100 + 44 * 0.1 = 104.4. A zero size
    // yields ratio 0 instead of a division by zero.
    float v = (y1 - y0) / (bottom - top);
    *y = y0 - top * v;
    *sizeRatio = size != 0 ? v * 8740.7084f / size : 0;
    // The horizontal scale is worked out apart from v, so a glyph stretched in one direction still
    // finds its origin. Code 119 from x 50 to 64.2 gives h = 0.1 and an origin of 50 - 2 * 0.1 =
    // 49.8.
    float h = (x1 - x0) / (right - left);
    *x = x0 - left * h;
    // The octave digit enlarges the clef's box; move the baseline back.
    switch (code) {
      // y grows downwards, so adding lowers the baseline: a box 100 high moves it down by 13 here,
      // and up by 6 for 1025.
      case 1024:
        *y += (y1 - y0) * 0.13f;
        break;
      case 1025:
        *y -= (y1 - y0) * 0.06f;
        break;
      case 1026:
        *y += (y1 - y0) * 0.27f;
        break;
      case 1027:
        *y += (y1 - y0) * 0.29f;
        break;
      // 1028 ends here as well: it borrows the box of 63 but carries no octave digit, so its
      // baseline stays as computed.
      default:
        break;
    }
    return;
  }
  // Here y alone is set, and x and sizeRatio keep what the caller put there. Other codes beyond
  // the table leave all three untouched.
  if (code == 1282) *y = y0 + half;
}

// Bytes are compared as signed values, so every byte of a multi-byte UTF-8
// character counts as a control character.
int RemoveBlanks(char* text) {
  // Compacts in place: kept never runs ahead of i, so no byte is overwritten before it has been
  // read. " 1 2" becomes "12", and the new length 2 is returned.
  if (!text) return 0;
  int kept = 0;
  for (int i = 0; text[i]; ++i) {
    if (static_cast<signed char>(text[i]) > 32) text[kept++] = text[i];
  }
  text[kept] = 0;
  return kept;
}

int CleanControlChars(char* text) {
  if (!text) return 0;
  int kept = 0;
  for (int i = 0; text[i]; ++i) {
    char c = text[i];
    // Bytes from 0x80 up are pieces of UTF-8 characters, not controls.
    if (static_cast<unsigned char>(c) < 32) {
      // A control character straight after a kept blank is dropped, so a tab and a line feed in a
      // row leave one blank. True blanks are not merged: a tab followed by a blank leaves two.
      if (kept > 0 && text[kept - 1] == ' ') continue;
      c = ' ';
    }
    text[kept++] = c;
  }
  text[kept] = 0;
  return kept;
}

bool IsDecimalNumberText(const char* text) {
  if (!text || !*text) return false;
  while (*text == ' ') ++text;
  // Refuses ".5", yet a leading comma passes, as do several separators in one text. Signs and
  // trailing blanks fail in the loop below.
  if (*text == '.') return false;
  for (; *text; ++text) {
    if (!((*text >= '0' && *text <= '9') || *text == '.' || *text == ',')) return false;
  }
  return true;
}

// Accepts digits and parentheses, as in "(3)", but no point or comma. Whether the parentheses pair
// up is not checked, so ")3(" passes too.
bool IsNumberText(const char* text) {
  if (!text || !*text) return false;
  while (*text == ' ') ++text;
  for (; *text; ++text) {
    if (!((*text >= '0' && *text <= '9') || *text == '(' || *text == ')')) return false;
  }
  return true;
}

void ReverseUnitRange(Handle text, int32_t start, int32_t end) {
  if (!text || !*text) return;
  // The handle's size is in bytes and the range in 16-bit units, hence the halving. Clamping to it
  // lets callers pass a range that overshoots either end.
  int32_t count = static_cast<int32_t>(GetHandleSize(text) / 2);
  if (start < 0) start = 0;
  if (end > count) end = count;
  char16_t* units = reinterpret_cast<char16_t*>(*text);
  // Swaps inwards from both ends: [1, 4) of "abcde" gives "adcbe". An empty or inverted range does
  // nothing.
  for (int32_t a = start, b = end - 1; a < b; ++a, --b) {
    char16_t unit = units[a];
    units[a] = units[b];
    units[b] = unit;
  }
}

// Works on every right-to-left run and not just the last one, in place, and returns the handle it
// was given. With X and Y as right-to-left letters, "ab XY, 12" becomes "ab  ,YX12": the comma and
// the blank before the 1 belong to the run and are reversed with it.
Handle ReverseRightToLeftTail(Handle text) {
  if (!text || !*text) return text;
  int32_t count = static_cast<int32_t>(GetHandleSize(text) / 2);
  int32_t runStart = 0;
  bool inRightToLeft = false;
  for (int32_t i = 0; i < count; ++i) {
    char16_t unit = reinterpret_cast<char16_t*>(*text)[i];
    if (GetCharDirectionClass(unit) != 0) {
      inRightToLeft = true;
    } else if (!inRightToLeft) {
      // Until a run opens, the start moves along behind the current unit, so it points at the
      // first right-to-left unit when one arrives.
      runStart = i + 1;
    } else if (IsAsciiLetterOrDigit(unit)) {
      // Blanks and punctuation stay inside the run; a letter or digit ends it.
      ReverseUnitRange(text, runStart, i);
      // The letter or digit that closed the run stays in place, and the search for the next run
      // starts after it.
      runStart = i + 1;
      inRightToLeft = false;
    }
  }
  // Reverses a run that is still open at the end of the text. When none is open, runStart has
  // reached count and nothing happens.
  if (runStart < count) ReverseUnitRange(text, runStart, count);
  return text;
}
