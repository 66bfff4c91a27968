// Staff texts: the table, its deletions and order, measured plain texts,
// the removal of a range of ticks and the anchors kept across changes.
#include "engine/model/staff_texts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/model/engine_messages.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Holds a staff's texts as a table of records, each owning a separate handle for its characters,
// and creates, replaces, deletes, copies and sorts them. New texts go through SetTexte, which has
// NewTexte append an empty entry and then fills it. Indexes are positions in the table, so
// deleting or sorting changes which text an index names. Around a structural change,
// PreserveTextes ties plain texts to objects by sequence number and RestoreTextes moves them after
// those objects.
constexpr int16_t kDefaultTextFont = 20;  // Times
constexpr uint16_t kMusicTextFont = 63574;
constexpr int kTextMargin = 4;

void ReportBadIndex() { ReportBigBadError("NERTEXT", 1); }

bool ValidIndex(Portee staff, int index) { return staff && index >= 0 && index < TexteCount(staff); }

// A handle holding a copy of the C string; null without memory.
Handle StringHandle(const char* text) {
  if (!text) text = "";
  // The terminating zero is stored too, since the handle is later read as a C string.
  Size length = static_cast<Size>(std::strlen(text)) + 1;
  Handle h = NewHandle(length);
  if (h) std::memcpy(*h, text, static_cast<size_t>(length));
  return h;
}

}  // namespace

TexteRecord* Textes(Portee staff) {
  return staff && (*staff)->texts ? reinterpret_cast<TexteRecord*>(*(*staff)->texts) : nullptr;
}

// textCount counts only while the table exists, so the loops here read it through this function.
int TexteCount(Portee staff) { return staff && (*staff)->texts ? (*staff)->textCount : 0; }

// The pointer leads into the text's own handle and is dead once that text is changed or deleted. A
// bad index gives an empty string, not null.
const char* TexteString(Portee staff, int index) {
  if (!ValidIndex(staff, index)) return "";
  Handle h = Textes(staff)[index].characters;
  return h && *h ? *h : "";
}

int NewTexte(Portee staff) {
  if (!staff) return -1;
  int count = TexteCount(staff);
  // textCount is a 16-bit field, so the table stops at 32767 texts.
  if (count >= INT16_MAX) return -1;
  Size wanted = static_cast<Size>((count + 1) * sizeof(TexteRecord));
  if (!(*staff)->texts) {
    (*staff)->texts = NewHandleClear(wanted);
    if (!(*staff)->texts) return -1;
  } else if (!SetHandleSizeChecked((*staff)->texts, wanted)) {
    return -1;
  }
  // The count goes up only after this succeeds; a failure leaves just an unused slot at the end,
  // which the next call sizes and fills again.
  Handle characters = StringHandle("");
  if (!characters) return -1;
  TexteRecord& r = Textes(staff)[count];
  std::memset(&r, 0, sizeof r);
  r.owner = -2;
  r.anchorObjet = -1;
  r.characters = characters;
  (*staff)->textCount = static_cast<int16_t>(count + 1);
  return count;
}

bool SetTexteString(Portee staff, int index, const char* text) {
  if (!ValidIndex(staff, index)) return false;
  // Copied before the old characters are disposed of, so the text keeps its old string when memory
  // is short.
  Handle copy = StringHandle(text);
  if (!copy) return false;
  DisposeHandle(Textes(staff)[index].characters);
  Textes(staff)[index].characters = copy;
  return true;
}

int SetTexte(Portee staff, int index, const TexteRecord* record, const char* text) {
  if (index < 0) index = NewTexte(staff);
  if (!ValidIndex(staff, index)) return -1;
  TexteRecord& r = Textes(staff)[index];
  // The entry keeps its own handle across the assignment. Taking over the one in the given record
  // would leak this one and could give two owners to the other.
  Handle characters = r.characters;
  r = *record;
  r.characters = characters;
  SetTexteString(staff, index, text);
  return index;
}

void DeleteTexte(Portee staff, int index) {
  if (!ValidIndex(staff, index)) {
    ReportBadIndex();
    return;
  }
  int count = TexteCount(staff);
  TexteRecord* records = Textes(staff);
  DisposeHandle(records[index].characters);
  std::memmove(records + index, records + index + 1, (count - index - 1) * sizeof(TexteRecord));
  (*staff)->textCount = static_cast<int16_t>(count - 1);
  // The last deletion frees the table and leaves texts null, the state from which NewTexte
  // allocates afresh.
  if (count == 1)
    DisposeHandleAndClear(&(*staff)->texts);
  else
    SetHandleSize((*staff)->texts, static_cast<Size>((count - 1) * sizeof(TexteRecord)));
}

void DeleteTextesOfKind(Portee staff, int32_t lineKind) {
  // Going down from the end, a deletion shifts only entries already tested.
  for (int i = TexteCount(staff) - 1; i >= 0; --i)
    if (Textes(staff)[i].lineKind == lineKind) DeleteTexte(staff, i);
}

void DeleteEmptyTextes(Portee staff) {
  for (int i = TexteCount(staff) - 1; i >= 0; --i)
    if (!TexteString(staff, i)[0]) DeleteTexte(staff, i);
}

void DeleteMarkedTextes(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = TexteCount(staff) - 1; i >= 0; --i)
      if (std::strstr(TexteString(staff, i), "$!")) DeleteTexte(staff, i);
  }
}

int CountLyricTextes(Portee staff) {
  int n = 0;
  for (int i = 0; i < TexteCount(staff); ++i) n += Textes(staff)[i].lineKind == kTexteLyric1;
  return n;
}

void FreePorteeTexts(Portee staff) {
  if (!staff) return;
  // The characters go first, because their handles can be reached only through the table.
  for (int i = 0; i < TexteCount(staff); ++i) DisposeHandle(Textes(staff)[i].characters);
  DisposeHandleAndClear(&(*staff)->texts);
  (*staff)->textCount = 0;
}

// The copy owns its own strings, so both tables can be freed independently. Null means either no
// texts or no memory.
Handle CopyTexteStrings(Portee staff) {
  int count = TexteCount(staff);
  if (count == 0) return nullptr;
  Handle copy = NewHandle(static_cast<Size>(count * sizeof(TexteRecord)));
  if (!copy) return nullptr;
  std::memcpy(*copy, Textes(staff), count * sizeof(TexteRecord));
  auto* records = reinterpret_cast<TexteRecord*>(*copy);
  for (int i = 0; i < count; ++i) {
    records[i].characters = StringHandle(TexteString(staff, i));
    if (!records[i].characters) {
      // Only the entries before i hold new strings; those after it still carry the staff's own
      // handles from the block copy and must not be disposed of.
      for (int j = 0; j < i; ++j) DisposeHandle(records[j].characters);
      DisposeHandle(copy);
      return nullptr;
    }
  }
  return copy;
}

void SortTextes(Portee staff) {
  int count = TexteCount(staff);
  if (count < 2) return;
  TexteRecord* records = Textes(staff);
  // Records at (start 480, top 30), (480, 10) and (0, 50) come out as (0, 50), (480, 10), (480,
  // 30). Full ties keep their order, and each characters handle moves with its record.
  std::stable_sort(records, records + count, [](const TexteRecord& a, const TexteRecord& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.top != b.top) return a.top < b.top;
    return a.bottom < b.bottom;
  });
}

void SetTextStyleFont(const FontSpec* font) {
  TextFont(font->font);
  TextSize(font->size);
  // kStyleFromLine is a mark kept in the style byte, not a type face, so it is masked out before
  // drawing.
  TextFace(static_cast<uint8_t>(font->style & ~kStyleFromLine));
  RGBForeColor(&font->color);
}

int AddImportedText(Portee staff, int32_t lineKind, int32_t y, int32_t start, int32_t end, const char* text) {
  TexteRecord r{};
  r.start = start;
  r.end = end;
  r.top = y;
  // The height is fixed rather than measured: y = 100 gives a bottom of 114 for the size 10 set
  // below.
  r.bottom = y + 14;
  r.lineKind = lineKind;
  r.font.font = kDefaultTextFont;
  r.font.style = kStyleFromLine;
  r.font.size = 10;
  r.owner = -2;
  r.anchorObjet = -1;
  return SetTexte(staff, -1, &r, text);
}

int NewTexteAt(Portee staff, const char* text, int16_t font, int16_t size, uint8_t style, int32_t start,
               int32_t y, double extraValue) {
  if (!text) text = "";
  TextState saved;
  SaveTextState(&saved);
  // Only the measuring uses kMusicFontId; the record keeps the font number it was given.
  const int16_t selected = static_cast<uint16_t>(font) == kMusicTextFont ? static_cast<int16_t>(kMusicFontId) : font;
  TextFont(selected);
  TextSize(size);
  TextFace(style);
  int32_t margin = kTextMargin;
  if (std::strstr(text, "$X")) {
    // Room for the music glyph the macro draws.
    int16_t musicSize = staff && (*staff)->musicSize > 0 ? (*staff)->musicSize : 72;
    // At the fallback size of 72 the margin becomes 4 + 2 x 18 = 40. It widens the text and lowers
    // its bottom alike.
    margin += 2 * (musicSize / 4);
  }
  int32_t width = TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)), false);
  FontInfo info{};
  FetchFontInfo(selected, size, &info);
  RestoreTextState(&saved);

  TexteRecord r{};
  r.start = start;
  // Added in 64 bits so that a text near the end of the timeline is held at the limit and does not
  // wrap.
  r.end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(start) + WidthToTicks(width + margin), INT32_MAX));
  r.top = y;
  r.bottom = y + info.ascent + margin;
  r.font.font = font;
  r.font.style = style;
  r.font.size = size;
  // Converting a double outside the range of int16_t is undefined, so it is clamped before the
  // cast.
  double clamped = std::clamp(extraValue, static_cast<double>(INT16_MIN), static_cast<double>(INT16_MAX));
  r.extraValue = static_cast<int16_t>(clamped);
  r.anchorObjet = -1;
  return SetTexte(staff, -1, &r, text);
}

// Closes up the ticks from..to, to excluded. Removing 960 to 1920 moves a text at 2400 to 1440,
// deletes one at 1000 and leaves one at 500 as it is, even if its end reaches into the range.
void ShiftTextes(Portee staff, int32_t from, int32_t to) {
  if (!staff || from >= to) return;
  int32_t removed = to - from;
  for (int i = 0; i < TexteCount(staff);) {
    TexteRecord& r = Textes(staff)[i];
    if (r.start >= to) {
      r.start -= removed;
      r.end = static_cast<int32_t>(static_cast<int64_t>(r.end) - removed);
    } else if (r.start >= from) {
      DeleteTexte(staff, i);
      // The next text has moved into slot i, so i must not advance; r no longer names the tested
      // text.
      continue;
    }
    ++i;
  }
}

// Run SetPorteeObjetSequence first, as the anchors are sequence numbers, and run this before each
// change: anchors left from an earlier one would pull texts back to old places.
void PreserveTextes(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < TexteCount(staff); ++i) {
      TexteRecord& r = Textes(staff)[i];
      if (r.lineKind != kTextePlain) continue;
      int32_t anchor, offset;
      AnchorAtTime(staff, r.start, &anchor, &offset);
      r.anchorObjet = anchor;
      r.anchorOffset = offset;
    }
  }
}

void RestoreTextes(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < TexteCount(staff); ++i) {
      TexteRecord& r = Textes(staff)[i];
      // The start is set from the object, not added to, so the anchors need no clearing
      // afterwards. Texts with anchor -1, or whose object is gone, stay where they are.
      RestoreAnchoredSpan(staff, r.anchorObjet, r.anchorOffset, &r.start, &r.end);
    }
  }
}
