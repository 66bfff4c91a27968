/*
 * Parses a theme's setup text, a series of keyword lines, into tagged items in the theme values.
 * ReadThemeSetup takes the next word, skips comments and passes the keyword to RunCommand, whose
 * helpers read their arguments from the same file and store the result. SetupReader carries what
 * lasts between lines: the debug switch, and the text effect that an EFFECT line opens and DISPLAY
 * lines fill. A failed command ends the parse, but the items stored before it remain. The last
 * part derives a Japanese font description from an ordinary one.
 */
#include "toolbox/appearance/theme_setup.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "toolbox/core/log.h"

namespace {

// debug starts false and is set by the DEBUG command, so errors above that line in the file raise
// no alert. effect and effectId belong to the latest EFFECT line.
struct SetupReader {
  FILE* file;
  const char* folder;
  ThemeValues values;
  bool debug;
  bool japanese;
  ThemeTextEffect effect;
  int32_t effectId;
};

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word; empty at the end of the file. A line end after the word is
// left for the caller.
void ReadSetupWord(FILE* file, char* word) {
  // Line ends are skipped like blanks, so an argument missing at the end of a line is taken from
  // the next one.
  int c = std::fgetc(file);
  while (c != EOF && uint8_t(c) <= ' ') c = std::fgetc(file);
  int n = 0;
  // A word longer than the limit is split, and the next read returns the remainder. The buffer
  // needs kSetupWordLength + 1 bytes.
  while (c != EOF && uint8_t(c) > ' ' && n < kSetupWordLength) {
    word[n++] = char(c);
    c = std::fgetc(file);
  }
  // Were the delimiter consumed, a newline here would be lost and ReadSetupLineRest would drop the
  // following line as well.
  if (c != EOF) std::ungetc(c, file);
  word[n] = 0;
}

// The rest of the line without its leading blanks; the line end is consumed.
// text may be null to drop the line.
void ReadSetupLineRest(FILE* file, char* text) {
  // IsBlank leaves out the newline, so an empty rest ends here instead of running into the next
  // line.
  int c = std::fgetc(file);
  while (c != EOF && IsBlank(c)) c = std::fgetc(file);
  int n = 0;
  while (c != EOF && c != '\n') {
    // Text past the limit is cut, but reading goes on to the newline so that the next command
    // starts on a fresh line. Trailing blanks stay in the text.
    if (n < kSetupWordLength) {
      if (text && c != '\r') text[n] = char(c);
      if (c != '\r') ++n;
    }
    c = std::fgetc(file);
  }
  if (text) text[n] = 0;
}

bool Is(const char* word, const char* keyword) { return strcasecmp(word, keyword) == 0; }

// A signed 16-bit decimal; a word that is not a number gives 0.
int16_t NumberOf(const char* word) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(word, &end, 10);
  if (end == word) return 0;
  // Keeps the low 16 bits: 70000 becomes 4464 and 40000 becomes -25536. Text after the digits is
  // ignored, so 12px gives 12.
  return int16_t(uint16_t(uint32_t(value)));
}

// RRGGBB in hexadecimal, each byte widened to 16 bits.
RGBColor ColourOf(const char* word) {
  char* end = nullptr;
  // FF8000 gives 0xFF00, 0x8000 and 0: the low bytes stay zero, so a full component is 0xFF00, not
  // 0xFFFF.
  const uint32_t value = uint32_t(std::strtoul(word, &end, 16));
  if (end == word) return RGBColor{0, 0, 0};
  return RGBColor{uint16_t(((value >> 16) & 0xFF) << 8), uint16_t(((value >> 8) & 0xFF) << 8),
                  uint16_t((value & 0xFF) << 8)};
}

void Store(SetupReader& r, int32_t tag, int32_t id, Size size, const void* data) {
  AddCollectionItem(r.values, tag, id, size, data);
}

// The terminating null is stored too, unlike the font descriptions of ReadFont, which are stored
// by length alone.
void StoreString(SetupReader& r, int32_t tag, int32_t id, const char* text) {
  Store(r, tag, id, Size(std::strlen(text) + 1), text);
}

struct NamedId {
  const char* name;
  int32_t id;
};

// The ids are the element numbers of the frames in theme_pictures.cpp, which is how a MARGIN line
// takes the place of measured margins. FOCUS and PRIMARYGROUP share an id, so the later of the two
// stays.
constexpr NamedId kMarginElements[] = {
    {"DOCUMENTWINDOW", 0}, {"DIALOGWINDOW", 1}, {"MOVABLEDIALOGWINDOW", 2}, {"ALERTWINDOW", 3},
    {"MOVABLEALERTWINDOW", 4}, {"PLAINDIALOGWINDOW", 5}, {"SHADOWDIALOGWINDOW", 6},
    {"POPUPWINDOW", 7}, {"UTILITYWINDOW", 8}, {"UTILITYSIDEWINDOW", 9}, {"EDITTEXT", 1000},
    {"LIST", 1001}, {"FOCUS", 1002}, {"PRIMARYGROUP", 1002}, {"PUSHBUTTON", 1004},
    {"POPUPBUTTON", 1005}, {"BEVELBUTTON", 1007}, {"TABFRONT", 1009}, {"TABBACK", 1010},
};
constexpr NamedId kExtraMarginElements[] = {
    {"DEFAULTBUTTON", 0}, {"POPUPARROW", 1}, {"PUSHBUTTONCAPTION", 2}, {"POPUPBUTTONCAPTION", 3},
};
constexpr NamedId kFontElements[] = {
    {"SYSTEM", 5}, {"MENUTITLE", 100}, {"MENUITEM", 101}, {"WINDOWTITLE", 104},
    {"PUSHBUTTON", 105}, {"UTILITYWINDOWTITLE", 106}, {"TABTITLE", 150},
};
constexpr NamedId kWindowClasses[] = {
    {"MENUBAR", 1}, {"FIRSTMENUPANE", 10}, {"HIERARCHICALMENUPANE", 11}, {"POPUPMENUPANE", 12},
    {"OTHERMENUPANE", 13}, {"ALERTWINDOW", 101}, {"MODALWINDOW", 103}, {"FLOATINGWINDOW", 105},
    {"DOCUMENTWINDOW", 106},
};
constexpr NamedId kSettings[] = {
    {"TITLETOPOFFSET", 0}, {"CENTERDOCUMENTTITLE", 1}, {"TRANSPARENTWIDGETS", 2},
};
constexpr NamedId kTransitions[] = {
    {"NONE", 0}, {"FROMTOP", 1}, {"FROMLEFT", 2}, {"FROMBOTTOM", 4},
    {"FROMRIGHT", 5}, {"FROMBOTRIGHT", 6}, {"FADE", 7},
};
enum : int32_t { kTabFront = 1000, kTabBack = 1001, kMenuTitle = 1003, kMenuItem = 1004 };
// TABBACK is stored as element 1000 like TABFRONT; its own number here only
// chooses its states.
constexpr NamedId kEffectElements[] = {
    {"PUSHBUTTON", 0}, {"CHECKBOX", 1}, {"RADIOBUTTON", 2}, {"POPUPBUTTON", 5},
    {"STATICTEXT", 127}, {"TABFRONT", kTabFront}, {"TABBACK", kTabBack},
    {"WINDOWTITLE", 1002}, {"MENUTITLE", kMenuTitle}, {"MENUITEM", kMenuItem},
};
// State numbers: tab front, tab back, menu title and item, other elements.
struct EffectState {
  const char* name;
  int16_t states[4];
};
// Front tabs use states 3 and 4 and back tabs 0 to 2, so both fit under element 1000 without a
// clash. Names can share a number, as ACTIVE and DEFAULT do for menus with 0; the effect read last
// for a number then stays.
constexpr EffectState kEffectStates[] = {
    {"INACTIVE", {4, 2, 3, 0}}, {"ACTIVE", {3, 0, 0, 1}}, {"PRESSED", {3, 1, 1, 2}},
    {"SELECTED", {3, 1, 1, 2}}, {"UNDERMOUSE", {3, 0, 4, 4}}, {"DEFAULT", {3, 0, 0, 5}},
};

template <size_t N>
const NamedId* Find(const NamedId (&table)[N], const char* word) {
  for (const NamedId& entry : table)
    if (Is(word, entry.name)) return &entry;
  return nullptr;
}

void Word(SetupReader& r, char* word) { ReadSetupWord(r.file, word); }

// Returns false with or without the alert, so that a caller can report and give up in one
// statement.
bool Fail(SetupReader& r, const char* text, const char* a, const char* b = "") {
  if (r.debug) AlertPrintf(text, r.folder, a, b);
  return false;
}

bool ReadMargin(SetupReader& r, const char* command, bool extra) {
  char word[kSetupWordLength + 1];
  Word(r, word);
  const NamedId* element = extra ? Find(kExtraMarginElements, word) : Find(kMarginElements, word);
  if (!element) return Fail(r, "Theme : %s, command : %s\n Error : unknown %s", command, word);
  int16_t n[4];
  for (int16_t& value : n) {
    char number[kSetupWordLength + 1];
    Word(r, number);
    value = NumberOf(number);
  }
  if (extra) {
    // The file gives left, top, right, bottom, while Rect and the insets begin with top: 3 4 5 6
    // becomes top 4, left 3, bottom 6, right 5.
    const Rect margin = {n[1], n[0], n[3], n[2]};
    Store(r, kThemeExtraMarginTag, element->id, sizeof margin, &margin);
  } else {
    // The six zeros are placeholders until the frame is cut; StoreFrameInsets then measures them
    // and keeps the four margins.
    const ThemeFrameInsets insets = {n[1], n[0], n[3], n[2], 0, 0, 0, 0, 0, 0};
    Store(r, kThemeInsetsTag, element->id, sizeof insets, &insets);
  }
  return true;
}

// In Japanese mode a FONT line fills both ids, its own as written and the offset one with a
// derived description, and a JPFONT line is read but not stored. Otherwise the two commands are
// stored as written, under separate ids.
bool ReadFont(SetupReader& r, bool jpFont) {
  char word[kSetupWordLength + 1];
  char description[kSetupWordLength + 1];
  Word(r, word);
  ReadSetupLineRest(r.file, description);
  const NamedId* element = Find(kFontElements, word);
  if (!element) return Fail(r, "Theme : %s, command : %s\n Error : unknown %s", "FONT", word);
  const Size length = Size(std::strlen(description));
  if (!r.japanese) {
    Store(r, kThemeFontTag, element->id + (jpFont ? kThemeJapaneseFontOffset : 0), length,
          description);
  } else if (!jpFont) {
    Store(r, kThemeFontTag, element->id, length, description);
    char derived[kSetupWordLength + 64];
    // Derivation fails when no entry names a usable face; the description is then stored
    // unchanged.
    if (!DeriveJapaneseFontDescription(description, derived, sizeof derived))
      std::snprintf(derived, sizeof derived, "%s", description);
    Store(r, kThemeFontTag, element->id + kThemeJapaneseFontOffset,
          Size(std::strlen(derived)), derived);
  }
  return true;
}

bool ReadEffect(SetupReader& r) {
  char element[kSetupWordLength + 1], state[kSetupWordLength + 1];
  Word(r, element);
  const NamedId* e = Find(kEffectElements, element);
  if (!e) return Fail(r, "Theme : %s, command : EFFECT\n Error : unknown %s", element);
  Word(r, state);
  const EffectState* s = nullptr;
  for (const EffectState& entry : kEffectStates)
    if (Is(state, entry.name)) s = &entry;
  if (!s) return Fail(r, "Theme : %s, command : EFFECT %s\n Error : unknown %s", element, state);
  const int column = e->id == kTabFront ? 0
                     : e->id == kTabBack ? 1
                     : (e->id == kMenuTitle || e->id == kMenuItem) ? 2
                                                                     : 3;
  const int32_t stored = e->id == kTabBack ? kTabFront : e->id;
  // The effect starts empty and nothing is stored yet; the DISPLAY lines that follow do that.
  r.effect = ThemeTextEffect{};
  // TABBACK ACTIVE gives 1000 * 256 + 0 = 256000, and MENUITEM UNDERMOUSE 1004 * 256 + 4 = 257028.
  r.effectId = stored * 256 + s->states[column];
  return true;
}

bool ReadDisplay(SetupReader& r) {
  char colour[kSetupWordLength + 1], a[kSetupWordLength + 1], b[kSetupWordLength + 1];
  Word(r, colour);
  Word(r, a);
  Word(r, b);
  // The record has room for five displays; a sixth ends the whole parse, not just this effect.
  if (r.effect.count >= 5) {
    if (r.debug)
      AlertPrintf("Theme : %s, command : DISPLAY\n Error : too many DISPLAY for an EFFECT",
                  r.folder);
    return false;
  }
  ThemeTextDisplay& display = r.effect.displays[r.effect.count++];
  display.color = ColourOf(colour);
  // The file gives the horizontal offset first, but Point starts with the vertical one: 1 2
  // becomes v 2, h 1.
  display.offset = Point{NumberOf(b), NumberOf(a)};
  // No command closes an effect, so the whole record is stored again after each display, replacing
  // the shorter one.
  Store(r, kThemeTextEffectTag, r.effectId, sizeof r.effect, &r.effect);
  return true;
}

int32_t WindowClassOf(const char* word) {
  const NamedId* c = Find(kWindowClasses, word);
  return c ? c->id : -1;
}

// Alerts and modal dialogs have a second class that shares their item.
void StoreByClass(SetupReader& r, int32_t tag, int32_t windowClass, Size size, const void* data) {
  Store(r, tag, windowClass, size, data);
  // Class 101 also fills 102, and 103 also fills 104.
  if (windowClass == 101 || windowClass == 103) Store(r, tag, windowClass + 1, size, data);
}

void ReadWindowEffect(SetupReader& r) {
  char words[6][kSetupWordLength + 1];
  for (int i = 0; i < 6; ++i) Word(r, words[i]);
  // The extra value is optional within its line: the line's last word.
  char rest[kSetupWordLength + 1];
  // Reading a seventh word instead would take the next line's keyword whenever the extra value is
  // absent.
  ReadSetupLineRest(r.file, rest);
  const char* last = nullptr;
  for (char* p = std::strtok(rest, " \t"); p; p = std::strtok(nullptr, " \t")) last = p;
  WindowTransition t = {};
  t.openEffect = ThemeTransitionCode(words[1]);
  t.openDuration = NumberOf(words[2]);
  t.closeEffect = ThemeTransitionCode(words[3]);
  t.closeDuration = NumberOf(words[4]);
  t.transparency = NumberOf(words[5]);
  t.extra = last ? NumberOf(last) : 0;
  StoreByClass(r, kThemeTransitionTag, WindowClassOf(words[0]), sizeof t, &t);
}

void ReadWindowShadow(SetupReader& r) {
  char word[kSetupWordLength + 1];
  Word(r, word);
  // Looked up now because word is reused for the numbers below.
  const int32_t windowClass = WindowClassOf(word);
  WindowShadow shadow = {};
  for (int16_t& value : shadow.values) {
    Word(r, word);
    value = NumberOf(word);
  }
  Word(r, word);
  shadow.color = ColourOf(word);
  StoreByClass(r, kThemeShadowTag, windowClass, sizeof shadow, &shadow);
}

void StoreSwitch(SetupReader& r, int32_t id) {
  char word[kSetupWordLength + 1];
  Word(r, word);
  // Just the exact text 1 switches on; 01 or yes gives 0. The item is one byte long, while
  // StoreNumber writes two, so readers must ask for the matching size.
  const uint8_t value = std::strcmp(word, "1") == 0 ? 1 : 0;
  Store(r, kThemeValueTag, id, 1, &value);
}

void StoreNumber(SetupReader& r, int32_t id) {
  char word[kSetupWordLength + 1];
  Word(r, word);
  const int16_t value = NumberOf(word);
  Store(r, kThemeValueTag, id, sizeof value, &value);
}

void StoreFileName(SetupReader& r, int32_t id) {
  char name[kSetupWordLength + 1];
  // Taking the whole rest of the line allows blanks in a file name. A refused name does not end
  // the parse; it is simply not stored.
  ReadSetupLineRest(r.file, name);
  if (!IsPlainThemeFileName(name)) {
    if (r.debug) AlertPrintf("Theme : %s\n Error : refused file name %s", r.folder, name);
    return;
  }
  StoreString(r, kThemeStringTag, id, name);
}

// Used for commands whose arguments have no effect here. Reading them by count keeps arguments
// that run over to another line from being taken as commands.
void SkipWords(SetupReader& r, int count) {
  char word[kSetupWordLength + 1];
  for (int i = 0; i < count; ++i) Word(r, word);
}

// One command; false when the parse fails. *lineDone: the command read its
// line to the end.
bool RunCommand(SetupReader& r, const char* keyword, bool* lineDone) {
  *lineDone = false;
  char word[kSetupWordLength + 1];
  if (Is(keyword, "DEBUG")) {
    r.debug = true;
  } else if (Is(keyword, "VERSION") || Is(keyword, "COMMENT") || Is(keyword, "COPYRIGHT") ||
             Is(keyword, "EMAIL") || Is(keyword, "HOMEPAGE") || Is(keyword, "DOWNLOADPAGE")) {
    Word(r, word);
    ReadSetupLineRest(r.file, nullptr);
    *lineDone = true;
  } else if (Is(keyword, "NOSTEMFONTANTIALIAS")) {
    const int16_t off = 0;
    // Replaces the default of 1 that ReadThemeSetup stores before the first line.
    Store(r, kThemeValueTag, kThemeFontAntialiasValue, sizeof off, &off);
  } else if (Is(keyword, "DRAWBYHAND")) {
    StoreSwitch(r, kThemeDrawByHandValue);
  } else if (Is(keyword, "ALLOWUNDERMOUSE")) {
    StoreSwitch(r, kThemeUnderMouseValue);
  } else if (Is(keyword, "NBFLASHESMENU")) {
    StoreNumber(r, kThemeMenuFlashesValue);
  } else if (Is(keyword, "CHILDMENUDELAY")) {
    StoreNumber(r, kThemeChildMenuDelayValue);
  } else if (Is(keyword, "THEMEBMP") || Is(keyword, "THEMEPICTURE")) {
    StoreFileName(r, 0);
    *lineDone = true;
  } else if (Is(keyword, "BACKGROUNDBMP") || Is(keyword, "BACKGROUNDPICTURE")) {
    StoreFileName(r, 1);
    *lineDone = true;
  } else if (Is(keyword, "BACKGROUNDTYPE")) {
    Word(r, word);
    int16_t type;
    if (Is(word, "STRETCH")) type = 1;
    else if (Is(word, "MOSAIC")) type = 0;
    else return Fail(r, "Theme : %s, command : BACKGROUNDTYPE\n Error : unknown type %s", word);
    Store(r, kThemeValueTag, kThemeBackgroundTypeValue, sizeof type, &type);
  } else if (Is(keyword, "THEMEGLOBALCOLOR") || Is(keyword, "KNOBARROWCOLOR")) {
    SkipWords(r, 1);
  } else if (Is(keyword, "KNOBARROWSHAPE")) {
    SkipWords(r, 5);
  } else if (Is(keyword, "KNOBSHADOW")) {
    SkipWords(r, 2);
  } else if (Is(keyword, "MARGIN") || Is(keyword, "EXTRAMARGIN")) {
    if (!ReadMargin(r, keyword, Is(keyword, "EXTRAMARGIN"))) return false;
  } else if (Is(keyword, "FONT") || Is(keyword, "JPFONT")) {
    *lineDone = true;
    return ReadFont(r, Is(keyword, "JPFONT"));
  } else if (Is(keyword, "EFFECT")) {
    return ReadEffect(r);
  } else if (Is(keyword, "DISPLAY")) {
    return ReadDisplay(r);
  } else if (Is(keyword, "WINDOWEFFECT")) {
    ReadWindowEffect(r);
    *lineDone = true;
  } else if (Is(keyword, "WINDOWSHADOW")) {
    ReadWindowShadow(r);
  } else if (Is(keyword, "SETTING")) {
    char value[kSetupWordLength + 1];
    Word(r, word);
    Word(r, value);
    // The value is kept as text, and an unknown setting name is passed over without an alert.
    if (const NamedId* setting = Find(kSettings, word)) StoreString(r, kThemeSettingTag, setting->id, value);
  } else if (r.debug) {
    // An unknown command does not end the parse, so a setup with commands this reader lacks still
    // loads.
    AlertPrintf("Theme : %s\n Error : unknown command %s", r.folder, keyword);
  }
  return true;
}

}  // namespace

// An unknown word gives 0, the same as NONE.
int32_t ThemeTransitionCode(const char* word) {
  const NamedId* code = Find(kTransitions, word);
  return code ? code->id : 0;
}

// The name is joined to the theme's folder, so both kinds of separator and two dots in a row are
// refused to keep the path inside it. The dots count anywhere, so a..b is refused too.
bool IsPlainThemeFileName(const char* name) {
  return name[0] && !std::strchr(name, '/') && !std::strchr(name, '\\') &&
         !std::strstr(name, "..");
}

bool ReadThemeSetup(FILE* file, const char* folder, ThemeValues values, bool japanese) {
  SetupReader r = {file, folder, values, false, japanese, ThemeTextEffect{}, 0};
  const int16_t on = 1;
  // Stored before the first line is read so that a command can override it.
  Store(r, kThemeValueTag, kThemeFontAntialiasValue, sizeof on, &on);
  char word[kSetupWordLength + 1];
  for (;;) {
    ReadSetupWord(file, word);
    if (!word[0]) return true;  // the end of the file
    const char* keyword = word;
    // Declared outside the inner block because keyword may point into it until RunCommand returns.
    char next[kSetupWordLength + 1];
    // A command behind #~ is still run: #~FONT and #~ FONT both act as FONT. Other words that
    // begin with # open a comment line.
    if (word[0] == '#' && word[1] == '~') {
      keyword = word + 2;
      if (!*keyword) {
        ReadSetupWord(file, next);
        if (!next[0]) return true;
        keyword = next;
      }
    } else if (word[0] == '#') {
      ReadSetupLineRest(file, nullptr);
      continue;
    }
    bool lineDone = false;
    if (!RunCommand(r, keyword, &lineDone)) return false;
    // A command that has read its line to the end must not get here, or the next line would be
    // lost.
    if (!lineDone) ReadSetupLineRest(file, nullptr);
  }
}

namespace {

// One entry of a font description: "face,size[px][,style words]".
struct FontEntry {
  char face[kSetupWordLength + 1];
  double size;  // negative: pixels
  int style;
};

constexpr const char* kStyleWords[] = {"bold", "italic", "underline", "outline",
                                       "shadow", "condense", "extend"};

void TrimInto(const char* start, const char* end, char* out, size_t outSize) {
  while (start < end && IsBlank(*start)) ++start;
  while (end > start && IsBlank(end[-1])) --end;
  const size_t n = std::min(size_t(end - start), outSize - 1);
  std::memcpy(out, start, n);
  out[n] = 0;
}

// The face is replaced each time, even by an empty one, but a missing or unusable size or style
// leaves the entry's value alone. Calls on the same entry thus pass these on from one description
// to the next.
void ParseFontEntry(const char* start, const char* end, FontEntry* entry) {
  char fields[3][kSetupWordLength + 1] = {{0}, {0}, {0}};
  int field = 0;
  const char* p = start;
  // The scan includes end itself so that the last field, which has no comma after it, is closed
  // too. A third comma ends the style field, and text beyond it is not read.
  for (const char* q = start; q <= end && field < 3; ++q) {
    if (q == end || *q == ',') {
      TrimInto(p, q, fields[field++], sizeof fields[0]);
      p = q + 1;
    }
  }
  std::snprintf(entry->face, sizeof entry->face, "%s", fields[0]);
  if (fields[1][0]) {
    char* tail = nullptr;
    const double size = std::strtod(fields[1], &tail);
    // Sizes must be above 0 and below 10000, which leaves the sign free to mark pixels: 12px gives
    // -12, while 12 or 12pt gives 12.
    if (tail != fields[1] && size > 0 && size < 10000)
      entry->size = strncasecmp(tail, "px", 2) == 0 ? -size : size;
  }
  if (fields[2][0]) {
    entry->style = 0;
    // A word counts wherever it occurs in the field, in either case: Bold Italic sets bits 0 and
    // 1, style 3.
    for (size_t bit = 0; bit < sizeof kStyleWords / sizeof kStyleWords[0]; ++bit)
      if (strcasestr(fields[2], kStyleWords[bit])) entry->style |= 1 << bit;
  }
}

}  // namespace

// Takes the first entry with a real face, skipping empty ones and those that begin with *, and
// enlarges its size by a quarter. From *,16,bold;Serif the second entry is used with the size and
// style of the first, giving Serif at 20.000000 with bold; Sans,12px gives Sans,15.000000px,std.
// Returns false, with out untouched, when no entry qualifies.
bool DeriveJapaneseFontDescription(const char* description, char* out, size_t outSize) {
  FontEntry entry = {{0}, 12, 0};
  const char* start = description;
  for (;;) {
    const char* end = std::strchr(start, ';');
    if (!end) end = start + std::strlen(start);
    ParseFontEntry(start, end, &entry);
    if (entry.face[0] && entry.face[0] != '*') break;
    if (!*end) return false;
    start = end + 1;
  }
  // The seven style words with their blanks take 53 characters, so 80 is enough for the unchecked
  // appends; a longer table would need this looked at again.
  char style[80] = "";
  for (size_t bit = 0; bit < sizeof kStyleWords / sizeof kStyleWords[0]; ++bit) {
    if (!(entry.style & (1 << bit))) continue;
    std::strcat(style, kStyleWords[bit]);
    std::strcat(style, " ");
  }
  if (!style[0]) std::strcpy(style, "std");
  // The factor is 10 / 8 = 1.25 and keeps the sign, which still tells pixels from points below.
  const double size = entry.size * 10 * 0.125;
  if (size < 0) std::snprintf(out, outSize, "%s,%fpx,%s", entry.face, -size, style);
  else std::snprintf(out, outSize, "%s,%f,%s", entry.face, size, style);
  return true;
}
