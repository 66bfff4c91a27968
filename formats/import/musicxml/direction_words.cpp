// The words of a direction: a staff text in the words' font, placed where
// the direction says, its baseline raised by the font's ascent.
#include "engine/layout/drawing_scale.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/graphics/fonts.h"

// Returns without making anything when the element, staff or text is missing or the text is empty.
void ReadDirectionWords(const MusicXMLNode* words, Portee staff, int32_t tick, int32_t divisions, int32_t placement) {
  if (!words || !staff || !words->text || !words->text[0]) return;
  float at = 0, height = 0, shift = 0;
  // The -1 says there is no note, so a relative height counts from the standing height above or
  // below the staff.
  ReadPosition(words, staff, -1, tick, divisions, &at, &height, placement, &shift);
  const int32_t x = TruncatedPosition(at), y = TruncatedPosition(height), offset = TruncatedPosition(shift);
  XMLTextFormat format;
  RGBColor colour{0, 0, 0};
  float rotation = 0;
  ReadTextFormat(words, &format, &colour, &rotation);
  const int16_t size = ScaleImportedFontSize(format.size);
  SetGlyphFontAndSize(static_cast<uint16_t>(format.font), size);
  FontInfo info{};
  // The ascent must be known before the text is made, because it is taken off the height passed to
  // NewTexteAt.
  FetchFontInfo(format.font, size, &info);
  const int i = NewTexteAt(staff, words->text, format.font, size, static_cast<uint8_t>(format.face), x,
                           y - info.ascent, rotation);
  if (i < 0) return;
  // Colour and shift are not arguments of NewTexteAt, so they are written into the finished
  // record.
  TexteRecord& record = Textes(staff)[i];
  record.font.color = colour;
  if (offset != 0) {
    // Limited before the cast to 16 bits, where a larger shift would wrap round to the other side.
    const int16_t clamped = static_cast<int16_t>(offset < INT16_MIN ? INT16_MIN : offset > INT16_MAX ? INT16_MAX : offset);
    record.xOffset[0] = record.xOffset[1] = clamped;
  }
}
