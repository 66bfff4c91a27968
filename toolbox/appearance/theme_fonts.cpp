/*
 * Turns a numbered font role into a face, size and style. GetThemeFont tries the theme's own item,
 * then a size derived from a related role, then the fixed Japanese sizes, and last the built-in
 * defaults. Descriptions go through ResolveThemeFontSpec, which parses entry after entry until the
 * font table knows a face. The chosen face is entered in the font table under an alias, and
 * UseThemeFont applies the result to the current port. Alias making switches the shared
 * FontLookupNoDefault flag and puts it back.
 */
#include "toolbox/appearance/theme_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts.h"

namespace {

constexpr int16_t kJapaneseInterface = 5;
constexpr uint8_t kBold = 1;

// Style words, each recognised inside the style field by a part that
// leaves out the letter case of its first letter.
struct StyleWord {
  const char* part;
  int16_t bit;
};
constexpr StyleWord kStyleWords[] = {
    {"old", 1}, {"tali", 2}, {"derli", 4}, {"utlin", 8}, {"hadow", 16}, {"ondens", 32}, {"xtend", 64},
};

constexpr const char* kPlainDefault = "Tahoma,8;MS Sans Serif,8";
constexpr const char* kWineDefault = "DejaVu Sans,8;FreeSans,8;Bitstream Vera Sans,8;Luxi Sans,8";

// One role with a description for each environment; GetThemeFont picks the column.
struct DefaultFont {
  int16_t id;
  const char* macLook;
  const char* wine;
  const char* plain;
};
constexpr DefaultFont kDefaultFonts[] = {
    {0, "LucidaGrande,13px", kWineDefault, kPlainDefault},
    {5, "LucidaGrande,13px", kWineDefault, kPlainDefault},
    {1, "Helvetica,11px", kWineDefault, kPlainDefault},
    {2, "Helvetica,11px", kWineDefault, kPlainDefault},
    {3, "Helvetica,11px", kWineDefault, kPlainDefault},
    {4, "Helvetica,11px", kWineDefault, kPlainDefault},
    {100, "Helvetica,12px", kWineDefault, kPlainDefault},
    {101, "Helvetica,11px", kWineDefault, kPlainDefault},
    {104, "LucidaGrande,13px",
     "DejaVu Sans,10,bold;FreeSans,10,bold;Bitstream Vera Sans,10,bold;Luxi Sans,10,bold",
     "Tahoma,10,bold;MS Sans Serif,10,bold"},
    {105, "LucidaGrande,13px", kWineDefault, kPlainDefault},
    {108, "LucidaGrande,13px", kWineDefault, kPlainDefault},
    {109, "LucidaGrande,13px", kWineDefault, kPlainDefault},
    {106, "Helvetica,10px",
     "DejaVu Sans,8,bold;FreeSans,8,bold;Bitstream Vera Sans,8,bold;Luxi Sans,8,bold",
     "Tahoma,8,bold;MS Sans Serif,6,bold"},
    {150, "Helvetica,12px", kWineDefault, kPlainDefault},
};

// Sizes of the Japanese interface without its language group installed.
struct JapaneseFont {
  int16_t id, size;
  uint8_t style;
};
constexpr JapaneseFont kJapaneseFonts[] = {
    {0, 10, 0}, {1, 10, 0}, {2, 10, kBold}, {3, 10, 0}, {4, 10, kBold}, {5, 10, 0},
    {100, 10, 0}, {101, 10, 0}, {150, 10, 0}, {104, 12, kBold}, {105, 10, 0},
    {108, 9, 0}, {109, 8, 0}, {106, 10, kBold},
};

bool JapaneseInterface() { return InterfaceLanguage == kJapaneseInterface; }

// Cuts the name at 255 bytes and ends it with a zero, so the target needs room for length + 1
// bytes, up to 256.
void CopyName(char* to, const char* from, size_t length) {
  if (length > size_t(kThemeFontNameSize - 1)) length = kThemeFontNameSize - 1;
  std::memcpy(to, from, length);
  to[length] = 0;
}

int16_t ClampSize(double size) {
  // The negated test also catches a size that is not a number. Values in range lose their
  // fraction, so callers round beforehand.
  if (!(size > -32768.0)) return -32768;
  if (size > 32767.0) return 32767;
  return int16_t(size);
}

// The item's text, at most the description limit; false when absent.
bool GetFontItem(ThemeValues values, int32_t id, char* text) {
  if (!values) return false;
  Size size = kThemeFontDescriptionLimit;
  if (GetCollectionItem(values, kThemeFontTag, id, &size, text) != noErr) return false;
  // The position of the closing zero is capped, so the buffer must hold the limit plus one byte.
  text[size < kThemeFontDescriptionLimit ? size : kThemeFontDescriptionLimit] = 0;
  return true;
}

bool HasFontItem(ThemeValues values, int32_t id) {
  // A null buffer with size 0 asks only whether the item exists.
  Size size = 0;
  return values && GetCollectionItem(values, kThemeFontTag, id, &size, nullptr) == noErr;
}

const DefaultFont* FindDefaultFont(int16_t id) {
  for (const DefaultFont& d : kDefaultFonts)
    if (d.id == id) return &d;
  return nullptr;
}

// The face named "~face": made from the table's entry of the plain face
// when the table has none yet.
void MakeAlias(const char* face, char* alias) {
  char name[kThemeFontNameSize] = "~";
  // The name is cut to 254 bytes, because the tilde and the closing zero take the other two of the
  // 256.
  CopyName(name + 1, face, std::min<size_t>(std::strlen(face), kThemeFontNameSize - 2));
  const bool noDefault = FontLookupNoDefault;
  // With the flag set, an unknown name finds nothing instead of the default font; without it, a
  // missing alias would look as if it existed.
  FontLookupNoDefault = true;
  const bool known = GetFontEntryByName(name) != nullptr;
  FontLookupNoDefault = false;
  if (!known) {
    // A face that is not installed is drawn in its replacement (the
    // program's replacement list), else in the table's default font.
    FontLookupNoDefault = true;
    const FontEntry* plain = GetFontEntryByName(face);
    char replacement[kThemeFontNameSize];
    if (!plain && ResolveFontReplacement(face, replacement) == 1) plain = GetFontEntryByName(replacement);
    FontLookupNoDefault = false;
    // The flag is off for this last try, so the default font may stand in for a face that has
    // neither an entry nor a replacement.
    if (!plain) plain = GetFontEntryByName(face);
    if (plain) {
      FontEntry copy = *plain;
      std::memcpy(copy.name, name, sizeof name);
      std::memcpy(copy.utf8Name, name, sizeof name);
      // The copy must not carry the plain face's id, or two names would share one font number.
      copy.id = kUnassignedFontId;
      AddFontEntry(&copy);
    }
  }
  // Puts back the caller's setting, which may have been on.
  FontLookupNoDefault = noDefault;
  std::memcpy(alias, name, sizeof name);
}

}  // namespace

int16_t ThemeScreenResolution() {
  const int16_t dpi = gThemeHooks.screenResolution ? gThemeHooks.screenResolution() : 72;
  // A hook that answers zero or less counts as 72, so the scale is never zero or negative.
  return dpi > 0 ? dpi : 72;
}

// For "Tahoma,10,bold;MS Sans Serif,10,bold" this gives face Tahoma, size 10 and style 1, and
// returns the text from "MS" on.
const char* ParseThemeFontEntry(const char* text, char* face, float* size, bool* inPixels,
                                int16_t* style) {
  const char* p = text;
  while (*p == ' ') ++p;
  const char* end = p + std::strcspn(p, ",;");
  const char* last = end;
  while (last > p && last[-1] == ' ') --last;
  CopyName(face, p, size_t(last - p));
  p = end;
  if (*p == ',') {
    ++p;
    const char* fieldEnd = p + std::strcspn(p, ",;");
    char field[64];
    const size_t length = std::min<size_t>(size_t(fieldEnd - p), sizeof field - 1);
    std::memcpy(field, p, length);
    field[length] = 0;
    char* after = nullptr;
    const float value = std::strtof(field, &after);
    // A field that is no number, or not a positive finite one, leaves both size and unit as the
    // caller had them. For "13px" the parse stops at "px", which sets the unit.
    if (after != field && std::isfinite(value) && value > 0) {
      *size = value;
      while (*after == ' ') ++after;
      *inPixels = after[0] == 'p' && after[1] == 'x';
    }
    p = fieldEnd;
    if (*p == ',') {
      ++p;
      // The style field runs to the semicolon, so commas between style words belong to it:
      // "bold,italic" gives 1 + 2 = 3.
      const char* styleEnd = p + std::strcspn(p, ";");
      std::string words(p, size_t(styleEnd - p));
      int16_t bits = 0;
      for (const StyleWord& w : kStyleWords)
        if (words.find(w.part) != std::string::npos) bits = int16_t(bits | w.bit);
      *style = bits;
      p = styleEnd;
    }
  }
  // A semicolon at the very end starts no new entry, so the result is null there.
  if (*p == ';' && p[1]) return p + 1;
  return nullptr;
}

void ResolveThemeFontSpec(const char* description, char* face, int16_t* size, uint8_t* style) {
  const double scale = ThemeScreenResolution() / 72.0;
  char entryFace[kThemeFontNameSize] = "";
  // These values outlive one pass of the loop, so an entry without a size or style takes over that
  // of the entry before: in "A,10,bold;B" face B is also 10 and bold.
  float entrySize = 12;
  bool inPixels = false;
  int16_t entryStyle = 0;
  for (const char* p = description; p && *p;) {
    p = ParseThemeFontEntry(p, entryFace, &entrySize, &inPixels, &entryStyle);
    if (std::strchr(entryFace, '*'))
      GetDefaultFontName(JapaneseInterface() ? kJapaneseInterface : 0, entryFace);
    // The parser has already moved p on, so skipping an empty name cannot loop forever.
    if (!entryFace[0]) continue;
    const FontEntry* entry = GetFontEntryByName(entryFace);
    // An entry with id 0 counts as unknown and the next one is tried. Sizes in points are scaled
    // and rounded, so 8 at 96 dots per inch gives 10.67 and then 11, while pixel sizes stay as
    // written.
    if (entry && entry->id != 0) {
      std::memcpy(face, entryFace, sizeof entryFace);
      *size = inPixels ? ClampSize(entrySize) : ClampSize(std::floor(entrySize * scale + 0.5));
      *style = uint8_t(entryStyle);
      return;
    }
  }
  face[0] = 0;
  *size = int16_t(8 * scale + 0.5);
  *style = 0;
}

void GetThemeFont(ThemeValues values, int16_t fontId, char* face, int16_t* size, uint8_t* style) {
  // Alert text has no item of its own: it is the application font, with bold added at the end.
  const bool alertText = fontId == kThemeAlertTextFont;
  if (alertText) fontId = kThemeApplicationFont;
  const int32_t japaneseOffset = JapaneseInterface() ? kThemeJapaneseFontOffset : 0;
  char chosen[kThemeFontNameSize] = "";
  int16_t chosenSize = 0;
  uint8_t chosenStyle = 0;

  char description[kThemeFontDescriptionLimit + 1];
  bool found = false;
  if (GetFontItem(values, fontId + japaneseOffset, description)) {
    ResolveThemeFontSpec(description, chosen, &chosenSize, &chosenStyle);
    // An item whose faces are all unknown counts as missing, and the search goes on below.
    found = chosen[0] != 0;
  }
  if (!found) {
    // Roles derived from another role of the theme.
    int16_t base = -1, numerator = 10;
    if ((fontId == kThemeSmallFont || fontId == kThemeSmallBoldFont) &&
        HasFontItem(values, kThemeBaseFont + japaneseOffset)) {
      base = kThemeBaseFont;
    } else if ((fontId == kThemeSmallPushButtonFont || fontId == kThemeSmallestPushButtonFont) &&
               HasFontItem(values, kThemePushButtonFont + japaneseOffset)) {
      base = kThemePushButtonFont;
      if (fontId == kThemeSmallestPushButtonFont) numerator = 9;
    }
    // The recursion goes one level deep, because the two base roles are not derived themselves. A
    // base size of 13 gives 13 * 10 / 11 = 11, and 13 * 9 / 11 = 10 for the smallest push button.
    if (base >= 0) {
      int16_t baseSize = 0;
      uint8_t baseStyle = 0;
      GetThemeFont(values, base, face, &baseSize, &baseStyle);
      if (fontId == kThemeSmallBoldFont) baseStyle |= kBold;
      if (size) *size = int16_t(baseSize * numerator / 11);
      if (style) *style = baseStyle;
      return;
    }
  }
  // These sizes are used as they stand, without scaling to the screen. A role missing from the
  // table returns with the outputs untouched.
  if (!found && JapaneseInterface() && !JapaneseSupportInstalled()) {
    for (const JapaneseFont& j : kJapaneseFonts) {
      if (j.id != fontId) continue;
      GetDefaultFontName(kJapaneseInterface, chosen);
      chosenSize = j.size;
      chosenStyle = j.style;
      found = true;
    }
    if (!found) return;
  }
  if (!found) {
    const DefaultFont* d = FindDefaultFont(fontId);
    if (!d) return;
    const bool macLook = IsMacLookTheme();
    const bool wine = IsRunningOnWine();
    // The two base roles put the Mac look before Wine and the others do the reverse. With the Mac
    // look on Wine, role 0 gets LucidaGrande but role 1 gets the Wine list.
    const bool macFirst = fontId == kThemeBaseFont || fontId == kThemeApplicationFont;
    const char* text = macFirst ? (macLook ? d->macLook : wine ? d->wine : d->plain)
                                : (wine ? d->wine : macLook ? d->macLook : d->plain);
    ResolveThemeFontSpec(text, chosen, &chosenSize, &chosenStyle);
    if (fontId == kThemeSmallBoldFont || fontId == kThemeDefaultSmallBoldFont) chosenStyle |= kBold;
    // The reduction works on the resolved pixel size: 11 becomes 10 here and 9 for the smallest
    // role.
    if (fontId == kThemeSmallPushButtonFont) chosenSize = int16_t(chosenSize * 10 / 11);
    if (fontId == kThemeSmallestPushButtonFont) chosenSize = int16_t(chosenSize * 9 / 11);
  }
  if (chosen[0]) MakeAlias(chosen, face);
  else face[0] = 0;
  if (alertText) chosenStyle |= kBold;
  if (size) *size = chosenSize;
  if (style) *style = chosenStyle;
}

OSErr UseThemeFont(int16_t fontId) {
  char face[kThemeFontNameSize] = "";
  // These presets matter for an id that is no role, since GetThemeFont then leaves its outputs
  // alone: the port gets font 0 at size 12, plain.
  int16_t size = 12;
  uint8_t style = 0;
  GetThemeFont(GetCurrentThemeValues(), fontId, face, &size, &style);
  int16_t number = 0;
  if (face[0]) FontNumFromName(face, &number);
  TextFont(number);
  TextSize(size);
  TextFace(style);
  return noErr;
}
