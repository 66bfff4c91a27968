/*
 * Measures the horizontal room that clefs, key signatures and time signatures need at the start of
 * a bar. AttributesWidth adds up, for one staff, the kinds picked by flag bits; the score-wide
 * functions choose the staves, keys and flags to hand it and keep the widest result, so one width
 * serves all staves of the bar. What a bar shows (shownFlags) and what changes there (changeFlags)
 * are kept apart and give separate widths. Results depend on the current drawing zoom and on the
 * staff's music size, and text is measured only once a measuring port and the music font are set.
 */
#include "engine/layout/attribute_widths.h"

#include <algorithm>
#include <cstdint>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/staff_kinds.h"
#include "engine/model/score_model.h"
#include "toolbox/graphics/quickdraw.h"

// Scaled by ScaleByResolution at each use, so these stay in unscaled points.
AttributeSpacing gAttributeSpacing = {8, 4, 6, 4, 6, 4, 6};

namespace {

// The clef glyph's width, measured again when the size, font or zoom changes.
struct ClefWidthCache {
  // The starting -1 matches no real size, so the first request always measures.
  int32_t size = -1;
  int16_t font = -1;
  int32_t zoom = -1;
  int32_t width = 0;
} gClefWidth;

// CharWidth measures with the font, size and face set in the current port, so the caller must set
// them first, as AttributesWidth does. Otherwise a wrong width would be cached under a valid key.
int32_t ClefGlyphWidth(int32_t size) {
  int16_t font = MusicGlyphFontFor(size);
  if (gClefWidth.size != size || gClefWidth.font != font || gClefWidth.zoom != gDrawingZoom) {
    gClefWidth = {size, font, gDrawingZoom, CharWidth(static_cast<int16_t>(kClefGlyph))};
  }
  return gClefWidth.width;
}

bool TakesNoAttributes(Portee staff) {
  return (*staff)->kind == kPorteeGrid || (*staff)->kind == kPorteeTempo || (*staff)->owner != 0;
}

bool IsPrintHidden(Portee staff) { return (*staff)->hiddenInVariant != 0; }

// Shown values replace the real ones where they are set: shown 0 over 0 in a 3/4 bar is measured
// as 3 over 4. The two rows are stacked, so the wider one decides.
int32_t TimeSignatureWidth(const TimeSignature* time) {
  TimeSignatureText text{time->shownNumerator, time->shownNumerator2, time->shownDenominator, time->symbolForm};
  if (text.numerator <= 0) text.numerator = time->numerator;
  if (text.denominator == 0) text.denominator = time->denominator;
  char upper[16], lower[16];
  FormatTimeSignature(text, upper, lower);
  return std::max(StringWidth(upper), StringWidth(lower));
}

}  // namespace

int32_t KeySignatureWidth(Portee staff, const KeySignature* key, const KeySignature* previous) {
  // Counts the signs to draw. With cancel style 1 a position that had an accidental takes one
  // sign, new or natural. With style 2 a changed position takes a natural plus the new sign if
  // there is one, so a flat turning into a sharp counts 1 in style 1 and 2 in style 2. Otherwise
  // only the new accidentals count.
  int n = 0;
  bool naturals = false;
  for (int j = 0; j < 7; ++j) {
    int now = key->accidentals[j];
    int old = previous ? previous->accidentals[j] : 0;
    if (key->cancelStyle == 1 && previous && old != 0) {
      ++n;  // either the new sign or a natural
      if (now == 0) naturals = true;
    } else if (key->cancelStyle == 2 && previous && old != 0 && old != now) {
      ++n;
      naturals = true;
      if (now != 0) ++n;
    } else if (now != 0) {
      ++n;
    }
  }
  // No signs means no lead or trail space either.
  if (n == 0) return 0;
  const AttributeSpacing& s = gAttributeSpacing;
  // With the default spacing, scaling one to one, a music size of 24 and three signs: 4 + 6 * 2 +
  // 24 / 12 * 3 = 22. Naturals add 4 and the trail space 6, giving 32.
  int32_t width = ScaleByResolution(s.keyLeadSpace) + ScaleByResolution(s.keyStep * (n - 1)) +
                  ScaleByResolution((*staff)->musicSize) / 12 * n;
  width = static_cast<int16_t>(width);
  if (naturals) width += ScaleByResolution(s.keyNaturalSpace);
  return width + ScaleByResolution(s.keyTrailSpace);
}

int32_t AttributesWidth(Portee staff, const KeySignature* key, const KeySignature* previous, int32_t flags,
                        const TimeSignature* time) {
  if (!staff || TakesNoAttributes(staff)) return 0;
  // The port has to exist before the font calls below and stay alive until the last width is
  // measured.
  MeasuringPort port;
  const int32_t size = ScaleByResolution((*staff)->musicSize);
  SetMusicGlyphFont(size);
  TextSize(static_cast<int16_t>(size));
  TextFace(0);
  int32_t width = 0;
  if (flags & kChangeClef) width += ScaleByResolution(gAttributeSpacing.clefSpace) + ClefGlyphWidth(size);
  if ((flags & kChangeKey) && key) width += KeySignatureWidth(staff, key, previous);
  if ((flags & kChangeTime) && time)
    width += ScaleByResolution(gAttributeSpacing.timeLeadSpace) + TimeSignatureWidth(time) +
             ScaleByResolution(gAttributeSpacing.timeTrailSpace);
  return width;
}

// Finds the key of the latest change at or before `bar` that shows one; `bar` itself counts, so
// callers wanting the key before a bar pass bar - 1. Without such a change the key at bar 0 is
// used. An empty change table makes the loop start at -1 and not run.
void FindShownKeyBefore(Portee staff, int bar, KeySignature* key) {
  const PorteeChange* changes = PorteeChanges(staff);
  for (int i = std::min(FindPorteeChange(staff, bar), PorteeChangeCount(staff) - 1); i >= 0; --i) {
    if (changes[i].bar <= bar && (changes[i].shownFlags & kChangeKey)) {
      GetKeyAt(staff, changes[i].bar, key);
      return;
    }
  }
  GetKeyAt(staff, 0, key);
}

// Walks back from `bar` for the latest shown clef and the latest shown key, which may come from
// different changes. With no changes at all only the two found flags are set, so the caller must
// initialize the other outputs. `previous` is filled only when a key is found.
void FindShownAttributes(Portee staff, int bar, KeySignature* key, KeySignature* previous, bool* keyFound,
                         ClefSpec* clef, bool* clefFound) {
  *keyFound = false;
  *clefFound = false;
  int count = PorteeChangeCount(staff);
  if (count == 0) return;
  const PorteeChange* changes = PorteeChanges(staff);
  *clef = changes[0].clef;
  for (int i = std::min(FindPorteeChange(staff, bar), count - 1); i >= 0 && !(*keyFound && *clefFound); --i) {
    if (changes[i].bar > bar) continue;
    if (!*clefFound && (changes[i].shownFlags & kChangeClef)) {
      *clef = changes[i].clef;
      *clefFound = true;
    }
    if (!*keyFound && (changes[i].shownFlags & kChangeKey)) {
      *key = changes[i].key;
      *keyFound = true;
      // Searched from the bar before the requested one, not from before the change found. For a
      // key shown at bar 5, asking for bar 5 gives the older key, so its cancelling naturals are
      // measured; asking for bar 9 gives the same key twice, and no naturals.
      FindShownKeyBefore(staff, bar - 1, previous);
    }
  }
}

int32_t SystemStartWidth(Partition score, int bar) {
  int32_t widest = 0;
  TimeSignature time;
  GetMesureInfo(score, bar, &time);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!(*staff)->shown || (*staff)->kind == kPorteeGrid || ((*score)->document && IsPrintHidden(staff))) continue;
    KeySignature key{}, previous{};
    ClefSpec clef{};
    bool keyFound, clefFound;
    FindShownAttributes(staff, bar, &key, &previous, &keyFound, &clef, &clefFound);
    // Clef and key are repeated at a system start wherever they were set, but a time signature
    // counts only if this very bar has its flag.
    int32_t flags = (keyFound ? kChangeKey : 0) + (clefFound ? kChangeClef : 0) + (GetChangeFlags(staff, bar) & kChangeTime);
    widest = std::max(widest, AttributesWidth(staff, &key, &previous, flags, &time));
  }
  return widest;
}

int32_t ShownAttributesWidth(Partition score, bool checkPrintHidden, int bar) {
  // This is the base table slot, where LayoutMesures puts the table it is building, so the layout
  // marks seen here are those of the table in progress.
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  if (bars && bar >= 0 && bar < MesureTableCount((*score)->barTables[0]) && bars[bar].layoutMark)
    return SystemStartWidth(score, bar);
  int32_t widest = 0;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!(*staff)->shown || (checkPrintHidden && IsPrintHidden(staff))) continue;
    int i = FindPorteeChangeExact(staff, bar);
    if (i < 0) continue;
    const PorteeChange& change = PorteeChanges(staff)[i];
    if (change.shownFlags == 0) continue;
    TimeSignature time;
    GetMesureInfo(score, bar, &time);
    // The key of the preceding change record, whether or not that one was shown; the first record
    // has nothing to cancel.
    const KeySignature* previous = i > 0 ? &PorteeChanges(staff)[i - 1].key : nullptr;
    KeySignature key = change.key;
    KeySignature before{};
    if (previous) before = *previous;
    widest = std::max(widest, AttributesWidth(staff, &key, previous ? &before : nullptr, change.shownFlags, &time));
  }
  return widest;
}

// Measures what really changes at the bar, by changeFlags, against the key in force one bar
// earlier. Bar 0 has no earlier bar and gives 0. Staves that are hidden or not shown still count
// here.
int32_t ChangeAttributesWidth(Partition score, int bar) {
  if (bar <= 0) return 0;
  int32_t widest = 0;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->kind == kPorteeGrid) continue;
    int i = FindPorteeChangeExact(staff, bar);
    if (i < 0) continue;
    int32_t flags = PorteeChanges(staff)[i].changeFlags;
    if (flags == 0) continue;
    KeySignature key, previous;
    GetKeyAt(staff, bar, &key);
    GetKeyAt(staff, bar - 1, &previous);
    TimeSignature time;
    GetMesureInfo(score, bar, &time);
    widest = std::max(widest, AttributesWidth(staff, &key, &previous, flags, &time));
  }
  return widest;
}

namespace {

// Stops at the first visible staff with any flag set. True does not promise a width: a grid staff
// can have flags, yet AttributesWidth gives it 0.
bool SomeStaffFlagsAt(Partition score, int bar, bool shown) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!(*staff)->shown || IsPrintHidden(staff)) continue;
    int i = FindPorteeChangeExact(staff, bar);
    if (i >= 0 && (shown ? PorteeChanges(staff)[i].shownFlags : PorteeChanges(staff)[i].changeFlags) != 0) return true;
  }
  return false;
}

}  // namespace

bool HasShownAttributesAt(Partition score, int bar) { return SomeStaffFlagsAt(score, bar, true); }

bool HasChangeAttributesAt(Partition score, int bar) { return SomeStaffFlagsAt(score, bar, false); }

int32_t GetMaxTimeSigWidth(Partition score) {
  // The update comes first, so that the stored widths read below are current. LayoutMesures fills
  // timeSigWidth with the whole ShownAttributesWidth, clef and key included.
  UpdatePartition(score, kUpdateMesures);
  Handle table = GetViewBarTable(score);
  const MesureRecord* bars = MesureTable(table);
  int32_t widest = 0;
  for (int i = 0; bars && i < MesureTableCount(table); ++i) widest = std::max(widest, bars[i].timeSigWidth);
  return widest;
}
