// The notations of a note: ornaments, technical marks, articulations,
// fermatas, arpeggios, accidental marks and other notations become symbols
// attached to the note's object, placed as the file places them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "formats/import/musicxml/note_pass.h"
#include "engine/layout/objet_display.h"
#include "engine/model/staff_header.h"
#include "toolbox/graphics/colors.h"

namespace {

// Turns the children of a note's `notations` into symbol records on an object that is already in
// its staff. Each reader maps an element name, sometimes with an attribute or number, to a symbol
// kind; AddSymbol or AddTextSymbol fills a blank record, ReadSymbolPlacement adds side and
// offsets, and StoreSymbol attaches it. Fret and string numbers and the arpeggio direction are
// written straight to the object or its effect record instead. The readers take a staff and an
// object index, so the note must be inserted first.
constexpr int kTextSymbol = 99;
constexpr int kSpreadSymbol = 98;
// Counted without the closing zero, which AddTextSymbol writes one byte further on.
constexpr size_t kLongestNotationText = 511;

// The clamp comes before the cast because converting a float outside the byte's range is undefined
// in C++; 200 becomes 127.
int8_t ClampByte(float v) { return static_cast<int8_t>(std::clamp(v, -128.0f, 127.0f)); }

bool Named(const MusicXMLNode* e, const char* name) { return std::strcmp(e->name, name) == 0; }

// A symbol's placement and offsets from the element's attributes.
void ReadSymbolPlacement(Portee staff, int object, ObjetSymbol* symbol, const MusicXMLNode* element) {
  const bool stemDown = (Objets(staff)[object].flags & kStemDown) != 0;
  // The import's page scale turns the file's offsets into symbol offsets, with 0.15 standing in
  // when no scale was read. At 0.15 a relative-x of 10 gives 10 * 3 * 0.15 = 4.5, stored as 4.
  const float k = gImportPageLayout.millimetres > 0 ? gImportPageLayout.millimetres : 0.15f;
  if (const char* placement = GetXMLAttr(element, "placement")) {
    // A placement attribute replaces the side the caller set, and a value other than "above"
    // counts as below. Without the attribute the caller's side stays.
    const bool above = std::strcmp(placement, "above") == 0;
    if (symbol->displayFlag == 0)
      symbol->placement = above ? 0 : kSymbolBelow;
    else
      symbol->placement = (above ? !stemDown : stemDown) ? kSymbolBelow : 0;
  }
  const float x = GetXMLAttrFloat(element, "relative-x");
  // A value of 1e20 or more means the attribute is absent, so the offset keeps its zero.
  if (x < 1e20f) symbol->xOffset = ClampByte(std::trunc(x * 3 * k));
  float y = GetXMLAttrFloat(element, "relative-y");
  if (y < 1e20f) {
    // The vertical offset gets 5 more when the symbol sits above a stem-down note and 5 less when
    // it sits below a stem-up one. This runs after the placement is settled, as it depends on it,
    // and only when the file gives a relative-y.
    if (symbol->placement == 0 && stemDown) y += 5;
    if (symbol->placement == kSymbolBelow && !stemDown) y -= 5;
    symbol->yOffset = ClampByte(std::trunc(y * 3 * k));
  }
}

// Adds the symbol and writes the built record over the stored one; false
// when the object could not take it.
bool StoreSymbol(Portee staff, int object, const ObjetSymbol& built) {
  // The slot is added with zero offsets and the whole record is then copied over it, so fields
  // AddObjetSymbol does not take, such as font and text, arrive too. The effect record is fetched
  // after the add, since it may not exist before the first symbol.
  const int slot = AddObjetSymbol(staff, object, built.kind, 0, 0, 0);
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (slot < 0 || !r) return false;
  *ObjetSymbolAt(r, slot) = built;
  return true;
}

// The placement argument is only a default for elements that carry no placement attribute of their
// own.
void AddSymbol(Portee staff, int object, int kind, const MusicXMLNode* element, uint8_t placement = 0) {
  ObjetSymbol symbol{};
  symbol.kind = static_cast<uint8_t>(kind);
  symbol.active = 1;
  symbol.placement = placement;
  ReadSymbolPlacement(staff, object, &symbol, element);
  StoreSymbol(staff, object, symbol);
}

void AddTextSymbol(Portee staff, int object, const char* text, const MusicXMLNode* element, bool styled) {
  ObjetSymbol symbol{};
  symbol.kind = kTextSymbol;
  symbol.active = 1;
  ReadSymbolPlacement(staff, object, &symbol, element);
  // Unstyled symbols keep zero in the font, size, face and colour fields.
  if (styled) {
    XMLTextFormat format{};
    RGBColor colour{0, 0, 0};
    float rotation = 0;
    ReadTextFormat(element, &format, &colour, &rotation);
    symbol.font = format.font;
    symbol.size = static_cast<uint8_t>(std::clamp<int>(format.size, 0, 255));
    symbol.face = static_cast<uint8_t>(format.face);
    symbol.colour = static_cast<int16_t>(Color2Index(&colour));
    symbol.textExtra = format.justify;
  }
  // Longer text is cut to 511 bytes, leaving room for the terminator.
  const size_t n = std::min(std::strlen(text), kLongestNotationText);
  std::memcpy(symbol.kindData, text, n);
  symbol.kindData[n] = 0;
  StoreSymbol(staff, object, symbol);
}

// Decides what a `string` number means in ReadTechnical: a string to play on, or a numbered
// symbol. A staff counts when its kind is tablature or its header names a family.
bool IsFrettedStaff(Portee staff) {
  if ((*staff)->kind == kPorteeTablature) return true;
  const PorteeHeader* header = (*staff)->header ? GetPorteeHeader(staff) : nullptr;
  return header && header->family;
}

// The absent value lets each caller choose its default: one stroke for a tremolo, or -1 to reject
// a fingering, fret or string without a number.
int TextNumber(const MusicXMLNode* e, int absent) {
  const int32_t v = GetXMLTextInt(e);
  return v == kXMLMissingInt ? absent : v;
}

}  // namespace

// Code 2 covers both missing and unlisted text. The numbers do not follow pitch order: natural is
// 0, sharp 1, flat 3.
uint8_t AccidentalCode(const char* text) {
  if (!text) return 2;
  static const struct {
    const char* name;
    uint8_t code;
  } kCodes[] = {{"sharp", 1}, {"natural", 0}, {"flat", 3}, {"double-sharp", 4}, {"sharp-sharp", 4}, {"flat-flat", 5}};
  for (const auto& c : kCodes)
    if (std::strcmp(text, c.name) == 0) return c.code;
  return 2;
}

void ReadOrnaments(const MusicXMLNode* element, Portee staff, int object) {
  // The first accidental mark is looked up before the loop because it selects the trill's kind and
  // may come after the trill in the file. A flat turns kind 31 into 32, a sharp into 33, a natural
  // into 34.
  const MusicXMLNode* mark = FindXMLChild(element, "accidental-mark", 0);
  const uint8_t accidental = mark ? AccidentalCode(mark->text) : 2;
  for (int32_t c = 0; c < element->childCount; ++c) {
    const MusicXMLNode* e = element->children[c];
    const char* isLong = GetXMLAttr(e, "long");
    const bool longOne = isLong && strcasecmp(isLong, "yes") == 0;
    int kind = 0;
    if (Named(e, "trill-mark")) kind = accidental == 0 ? 34 : accidental == 1 ? 33 : accidental == 3 ? 32 : 31;
    else if (Named(e, "turn")) kind = 29;
    else if (Named(e, "delayed-turn")) kind = 30;
    else if (Named(e, "mordent")) kind = longOne ? 39 : 37;
    else if (Named(e, "inverted-mordent")) kind = longOne ? 38 : 36;
    else if (Named(e, "tremolo")) {
      // A tremolo without a number, or with one outside 2 to 4, gets the single-stroke kind 51.
      const int strokes = TextNumber(e, 1);
      kind = strokes == 2 ? 52 : strokes == 3 ? 53 : strokes == 4 ? 54 : 51;
    }
    if (kind) AddSymbol(staff, object, kind, e);
  }
}

// One element can set a symbol, a value on the object, or nothing. Names in the table map
// directly; fingering, fret and string depend on their number, and a number out of range leaves
// the kind at 0, which adds no symbol.
void ReadTechnical(const MusicXMLNode* element, Portee staff, int object) {
  static const struct {
    const char* name;
    int kind;
  } kPlain[] = {{"up-bow", 15},  {"down-bow", 44}, {"harmonic", 20}, {"open-string", 22}, {"thumb-position", 83},
                {"hammer-on", 1}, {"pull-off", 2},  {"bend", 8},       {"tap", 16}};
  for (int32_t c = 0; c < element->childCount; ++c) {
    const MusicXMLNode* e = element->children[c];
    int kind = 0;
    for (const auto& p : kPlain)
      if (Named(e, p.name)) kind = p.kind;
    if (Named(e, "fingering")) {
      const int finger = TextNumber(e, -1);
      // Finger 3 gives kind 25, and finger 0 gives 22, the same kind as an open string.
      if (finger >= 0 && finger <= 5) kind = 22 + finger;
    } else if (Named(e, "fret")) {
      const int fret = TextNumber(e, -1);
      // The fret is stored on the object itself, cut to the 255 its byte holds.
      if (fret >= 0) ObjetFret(Objets(staff)[object]) = static_cast<uint8_t>(std::min(fret, 255));
    } else if (Named(e, "string")) {
      const int string = TextNumber(e, -1);
      if (IsFrettedStaff(staff)) {
        // The file counts strings from 1 and the object from 0, so string 6 is stored as 5. On
        // other staves the number selects a symbol instead: string 2 gives kind 89.
        if (string >= 1) ObjetString(Objets(staff)[object]) = static_cast<uint8_t>(std::min(string - 1, 255));
      } else if (string >= 0 && string <= 6) {
        kind = 87 + string;
      }
    }
    if (kind) AddSymbol(staff, object, kind, e);
  }
}

// The "down" type matters only to strong accents and staccatissimi, which have a separate kind for
// each direction; the other marks ignore it.
void ReadArticulations(const MusicXMLNode* element, Portee staff, int object) {
  for (int32_t c = 0; c < element->childCount; ++c) {
    const MusicXMLNode* e = element->children[c];
    const char* type = GetXMLAttr(e, "type");
    const bool down = type && std::strcmp(type, "down") == 0;
    int kind = 0;
    if (Named(e, "accent")) kind = 94;
    else if (Named(e, "strong-accent")) kind = down ? 56 : 55;
    else if (Named(e, "staccato")) kind = 60;
    else if (Named(e, "tenuto")) kind = 59;
    else if (Named(e, "detached-legato")) kind = 62;
    else if (Named(e, "staccatissimo")) kind = down ? 102 : 101;
    else if (Named(e, "breath-mark")) kind = 95;
    else if (Named(e, "caesura")) kind = 96;
    if (kind) AddSymbol(staff, object, kind, e);
  }
}

void ReadFermata(const MusicXMLNode* element, Portee staff, int object) {
  const char* type = GetXMLAttr(element, "type");
  const bool inverted = type && std::strcmp(type, "inverted") == 0;
  // An inverted fermata starts out below the note, and a placement attribute can still move it.
  AddSymbol(staff, object, inverted ? 50 : 49, element, inverted ? kSymbolBelow : 0);
}

void ReadArpeggiate(const MusicXMLNode* element, Portee staff, int object) {
  AddSymbol(staff, object, kSpreadSymbol, element);
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r) return;
  const char* direction = GetXMLAttr(element, "direction");
  // A given direction other than "up" counts as downward. The second field keeps a missing
  // direction apart from an explicit "up", since both leave the first at 0.
  r->spreadDownward = direction && strcasecmp(direction, "up") != 0 ? 1 : 0;
  r->spreadDirectionGiven = direction ? 1 : 0;
}

// The mark is stored as a plain text symbol, with the letters "n", "#" and "b" for natural, sharp
// and flat.
void ReadAccidentalMark(const MusicXMLNode* element, Portee staff, int object) {
  const uint8_t code = AccidentalCode(element->text);
  AddTextSymbol(staff, object, code == 0 ? "n" : code == 1 ? "#" : code == 3 ? "b" : "", element, false);
}

void ReadOtherNotation(const MusicXMLNode* element, Portee staff, int object) {
  AddTextSymbol(staff, object, element->text ? element->text : "", element, true);
}
