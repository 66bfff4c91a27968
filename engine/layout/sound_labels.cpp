/*
 * Keeps the text labels that show which sound record a note plays, for one group of staves at a
 * time. PlaceObjetSymbols marks the objects with kLabelVisit while it collects the notes that want
 * a label. Labels already there keep their place and act as obstacles; new ones are handled from
 * right to left, each searching for a spot clear of the boxes settled before it. Setting a label
 * clears the mark, and objects still marked at the end lose their labels, so collecting, setting
 * and sweeping must run in that order.
 */
#include "engine/layout/sound_labels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/model/object_positions.h"
#include "engine/model/play_rules.h"
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int kLabelKind = 100;
constexpr int kLongestLabel = 512;
// Symbol offsets are stored in signed bytes, so a label can sit at most 127 units from its anchor
// in either direction.
constexpr int kLabelOffsetLimit = 127;

// One note that wants a label. The box is measured at once for an existing label and stays zero
// for a new one until the placing loop fills it.
struct SoundLabelRecord {
  int32_t x;
  int16_t y;
  int32_t object;
  int16_t sound;
  int16_t staff;
  SymbolBox box;
  uint8_t isNew;
};

// Existing labels sort first, so their boxes are known before any new label looks for room. Within
// each part larger x comes first, then larger y: notes at x 300, 100 and 200 are handled as 300,
// 200, 100.
int CompareSoundLabelRecords(const SoundLabelRecord& a, const SoundLabelRecord& b) {
  if (a.isNew != b.isNew) return a.isNew < b.isNew ? -1 : 1;
  if (a.x != b.x) return a.x > b.x ? -1 : 1;
  if (a.y != b.y) return a.y > b.y ? -1 : 1;
  return 0;
}

// The kind-100 symbol of the record, searched from the first or from the
// last; -1 without one.
int FindLabelSymbol(const ParamEffet* record, bool fromLast) {
  const int count = CountParamEffetSymbolsOf(record);
  for (int k = 0; k < count; ++k) {
    const int i = fromLast ? count - 1 - k : k;
    if (ObjetSymbolAt(record, i)->kind == kLabelKind) return i;
  }
  return -1;
}

// kindData must have room for the name and its terminator; names beyond 512 bytes are cut.
void SetLabelText(ObjetSymbol* symbol, const char* name) {
  const size_t n = strnlen(name, kLongestLabel);
  std::memcpy(symbol->kindData, name, n);
  symbol->kindData[n] = 0;
}

const char* SoundName(Portee staff, int sound) {
  const PorteeSoundRecord* records = PorteeSoundRecords(staff);
  return records && sound >= 0 && sound < PorteeSoundRecordCount(staff) ? records[sound].name : "";
}

// A sound record's name as a text of its own (the record holds up to 255 bytes).
std::string NameOf(Portee staff, int sound) {
  // The length is bounded by the field's size, so a name that fills it without a terminator is not
  // read past its end.
  const char* name = SoundName(staff, sound);
  return std::string(name, strnlen(name, sizeof(PorteeSoundRecord::name)));
}

// The label style in the current port; the font's ascent.
int32_t SetLabelStyle(Partition score, Portee staff) {
  // A zeroed label symbol asks for the default style, the same one a new label gets in
  // SetSoundLabel, so widths measured here fit the text set later.
  ObjetSymbol label{};
  label.kind = kLabelKind;
  int16_t font;
  int size;
  uint8_t face;
  GetSymbolTextStyle(&label, &font, &size, &face);
  SetSymbolTextStyle(score, staff, size, font, face);
  FontInfo info{};
  GetFontInfo(&info);
  return info.ascent;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Whether the note gets a label by its record's mode; the record's entry
// in `last` keeps the mode's state.
bool WantsLabel(Partition score, Handle bars, int32_t mode, int32_t tick, int16_t* last) {
  switch (mode) {
    case kLabelFirstNote:
      if (*last != -1) return false;
      *last = 0;
      return true;
    case kLabelEachSystem: {
      const int b = GetMesureAtTime(score, tick);
      if (b == *last) return false;
      // The first note of a record is labelled in whatever bar it falls.
      if (*last < 0) {
        *last = static_cast<int16_t>(b);
        return true;
      }
      const MesureRecord* table = bars ? MesureTable(bars) : nullptr;
      const int count = bars ? MesureTableCount(bars) : 0;
      bool starts = false;
      // Looks for a system start after the last labelled bar, up to the note's own. With last 3,
      // the note in bar 7 and a system starting at bar 6, the note is labelled and last becomes 7.
      // Without a bar table no further label follows the first.
      for (int k = *last + 1; k <= b && k < count; ++k) starts = starts || table[k].startsSystem;
      if (starts) *last = static_cast<int16_t>(b);
      return starts;
    }
    case kLabelEveryNote:
      return true;
    default:
      return false;
  }
}

void CollectLabels(Partition score, Handle bars, Portee staff, std::vector<SoundLabelRecord>* records) {
  const int sounds = PorteeSoundRecordCount(staff);
  if (sounds <= 0) return;
  // One state per sound record, fresh for every staff; -1 means no label given yet.
  std::vector<int16_t> last(static_cast<size_t>(sounds), -1);
  const int16_t w = (*staff)->metrics.headWidthBase;
  for (int j = 0; j < (*staff)->objectCount; ++j) {
    // Every object is marked before any test, so a note that drops out below keeps the mark and
    // loses an old label in the final sweep.
    Objets(staff)[j].flags2 |= kLabelVisit;
    PorteeObjet object = Objets(staff)[j];
    if (object.pitch < 0) continue;
    const int32_t tick = GetObjetTime(staff, j);
    const int d = FindPlayRuleForObjet(staff, 0, j, tick);
    if (d < 0 || d >= sounds) continue;
    if (!WantsLabel(score, bars, PorteeSoundRecords(staff)[d].labelMode, tick, &last[static_cast<size_t>(d)]))
      continue;
    int64_t x = GetObjetX(staff, j);
    if ((object.flags & kHeadShifted) || (object.flags2 & 0x01)) x += (object.flags & kStemDown) ? -w : w;
    x += w;
    uint8_t display = 0;
    const int32_t y = (*staff)->handlers.objetY2Proc(staff, tick, j, &object, &display);
    SoundLabelRecord r{Clamp32(x), To16(y), j, static_cast<int16_t>(d), (*staff)->index, SymbolBox{0, 0, 0, 0}, 1};
    ParamEffet* effect = GetObjetParamEffet(staff, j);
    if (FindLabelSymbol(effect, false) >= 0) {
      r.isNew = 0;
      // The label stays, so the mark goes. The copy is then read again so that measuring sees the
      // flags without it.
      Objets(staff)[j].flags2 &= static_cast<uint8_t>(~kLabelVisit);
      object = Objets(staff)[j];
      MeasureSoundLabel(staff, effect, NameOf(staff, d).c_str(), r.x, y, &object, j, &r.box);
    }
    records->push_back(r);
  }
}

// Closed ranges, so touching edges count as overlap: a box from 10 to 20 meets 20 to 30 but not 21
// to 30. The last test covers a span that encloses the box.
bool Overlaps(const SymbolBox& j, int32_t left, int32_t right) {
  return (j.left <= left && left <= j.right) || (j.left <= right && right <= j.right) ||
         (left < j.left && right > j.right);
}

}  // namespace

void MeasureSoundLabel(Portee staff, ParamEffet* record, const char* name, int32_t x, int32_t y,
                       const PorteeObjet* object, int32_t objectIndex, SymbolBox* box) {
  const int i = FindLabelSymbol(record, false);
  if (i < 0) return;
  SetLabelText(ObjetSymbolAt(record, i), name);
  int32_t ax = x, ay = y;
  GetObjetSymbolAnchor(staff, object, objectIndex, static_cast<int16_t>(i), x, y, &ax, &ay, object->paramIndex);
  const ObjetSymbol symbol = *ObjetSymbolAt(record, i);
  GetObjetSymbolBox(staff, &symbol, ax, ay, box, nullptr);
  // The 8 taken off the left matches the 8 that SetSoundLabel adds to a new label's x offset.
  box->left = Clamp32(static_cast<int64_t>(box->left) - ScaleByResolution(8));
}

void SetSoundLabel(Portee staff, int32_t objectIndex, const char* name, int16_t dx, int16_t dy) {
  if (objectIndex < 0 || objectIndex >= (*staff)->objectCount) return;
  Objets(staff)[objectIndex].flags2 &= static_cast<uint8_t>(~kLabelVisit);
  ParamEffet* record = GetObjetParamEffet(staff, objectIndex);
  const int existing = FindLabelSymbol(record, true);
  if (existing >= 0) {
    SetLabelText(ObjetSymbolAt(record, existing), name);
    return;
  }
  const int slot = AddObjetSymbol(staff, objectIndex, kLabelKind, 0, -16, 0x20);
  if (slot < 0) return;
  // The record is looked up again after the add, since the pointer fetched before it may no longer
  // hold.
  ObjetSymbol* symbol = ObjetSymbolAt(GetObjetParamEffet(staff, objectIndex), slot);
  if (!symbol) return;
  SetLabelText(symbol, name);
  symbol->font = 0;
  symbol->size = 0;
  symbol->face = 0;
  // The sum is formed as int and clamped before it is narrowed: dx 125 gives 133, stored as 127.
  symbol->xOffset = static_cast<int8_t>(std::clamp(dx + 8, -kLabelOffsetLimit, kLabelOffsetLimit));
  symbol->yOffset = static_cast<int8_t>(std::clamp<int>(dy, -kLabelOffsetLimit, kLabelOffsetLimit));
}

void RemoveSoundLabels(Portee staff, int32_t objectIndex) {
  if (objectIndex < 0 || objectIndex >= (*staff)->objectCount) return;
  Objets(staff)[objectIndex].flags2 &= static_cast<uint8_t>(~kLabelVisit);
  // Runs backwards so that a removal does not shift the symbols still to be checked.
  for (int i = CountParamEffetSymbolsOf(GetObjetParamEffet(staff, objectIndex)) - 1; i >= 0; --i) {
    const ObjetSymbol* symbol = ObjetSymbolAt(GetObjetParamEffet(staff, objectIndex), i);
    if (symbol && symbol->kind == kLabelKind) RemoveObjetSymbol(staff, objectIndex, i);
  }
}

bool PlaceObjetSymbols(Portee p) {
  if (!p || PorteeSoundRecordCount(p) <= 0) return true;
  Partition score = (*p)->score;
  if (!score) return true;
  const int first = GetFirstPorteeOfGroup(score, (*p)->index);
  const int last = GetLastJoinedPortee(score, (*p)->index);
  MeasuringPort port;
  Handle bars = GetPartitionBarTable(score);
  if (!(*score)->document) ReportAlert("GetDialogPortee");
  std::vector<SoundLabelRecord> records;
  for (int s = first; s <= last; ++s)
    if (Portee q = GetPortee(score, s)) CollectLabels(score, bars, q, &records);
  // The stable sort leaves notes at the same position in staff and object order, so repeated runs
  // place them alike.
  std::stable_sort(records.begin(), records.end(), [](const SoundLabelRecord& a, const SoundLabelRecord& b) {
    return CompareSoundLabelRecords(a, b) < 0;
  });

  const int32_t a = SetLabelStyle(score, p);
  const PorteeMetrics& m = (*p)->metrics;
  const float s = m.lineSpacingLayout;
  const int32_t top = m.topLayout;
  const int32_t bottomLine = Clamp32(static_cast<int64_t>(top) + m.bottomLine.layout);
  // The lowest top a label above the staff may have: its foot stays half a space clear of the line
  // four spaces above the bottom one. With bottomLine 100, s 8 and ascent 10 this is 100 - 32 - 10
  // - 4 = 54.
  const int32_t upperLimit = TruncToInt32(static_cast<float>(bottomLine) - 4 * s - static_cast<float>(a) - s / 2);
  const int32_t lowerRestart = Clamp32(static_cast<int64_t>(top) + m.height.layout - a);
  const int32_t lowerLimit = Clamp32(static_cast<int64_t>(bottomLine) + a);
  // Further right than this the offset would not fit the symbol's byte.
  const int32_t reach = ScaleByResolution(127);
  // An empty name or a font without ascent would never move the search on.
  const int32_t down = std::max<int32_t>(a, 1);
  for (size_t k = 0; k < records.size(); ++k) {
    SoundLabelRecord& r = records[k];
    if (!r.isNew) continue;
    Portee staff = GetPortee(score, r.staff);
    const std::string name = NameOf(staff, r.sound);
    SetLabelStyle(score, p);
    const int32_t q = TextWidth(name.c_str(), 0, static_cast<int32_t>(name.size()), false);
    const int64_t x0 = static_cast<int64_t>(r.x) + (*staff)->metrics.headWidthBase / 2;
    int64_t left = x0;
    int64_t y = top;
    bool upper = true, placed = false;
    while (left < x0 + reach) {
      bool collides = false;
      // Only earlier records have settled boxes. Above the staff a label must start below every
      // overlapping box, under the staff it must end above them, so labels stack from the band's
      // edges towards the staff.
      for (size_t j = 0; j < k && !collides; ++j) {
        const SymbolBox& b = records[j].box;
        if (!Overlaps(b, Clamp32(left), Clamp32(left + q))) continue;
        collides = upper ? (b.top < bottomLine && y < b.bottom) : (b.top >= bottomLine && y + a > b.top);
      }
      if (!collides) {
        placed = true;
        break;
      }
      // Tries the rows above from the top down, then those below from the bottom up, then moves
      // right by the label's width. With top 0, step 10 and limit 54 the upper rows are 0 to 50.
      if (upper) {
        y += down;
        if (y > upperLimit) {
          upper = false;
          y = lowerRestart;
        }
      } else {
        y -= down;
        if (y < lowerLimit) {
          upper = true;
          left += std::max<int32_t>(q, 1);
          y = top;
        }
      }
    }
    // With no free spot the label goes half a head right of r.x, and its box covers the whole
    // width searched so that later labels avoid it.
    if (placed)
      r.box = SymbolBox{Clamp32(left), Clamp32(left + q), Clamp32(y), Clamp32(y + a)};
    else
      r.box = SymbolBox{Clamp32(x0), Clamp32(left + q), r.y, Clamp32(static_cast<int64_t>(r.y) + a)};
  }
  for (const SoundLabelRecord& r : records) {
    if (!r.isNew) continue;
    Portee staff = GetPortee(score, r.staff);
    // Positive when the label's foot lies above the note: note y 80 and box bottom 20 give 60
    // before scaling.
    const int32_t dy = ScaleFromDpi(score, Clamp32(static_cast<int64_t>(r.y) - r.box.bottom));
    const int32_t dx = ScaleFromDpi(score, Clamp32(static_cast<int64_t>(r.box.left) - r.x));
    SetSoundLabel(staff, r.object, NameOf(staff, r.sound).c_str(), To16(std::clamp(dx, -32768, 32767)),
                  To16(std::clamp(dy, -32768, 32767)));
  }
  for (int s2 = first; s2 <= last; ++s2) {
    Portee q = GetPortee(score, s2);
    // Objects still marked did not ask for a label in this pass. Removing also clears the mark, so
    // none is left for the next pass.
    for (int j = 0; q && j < (*q)->objectCount; ++j)
      if (Objets(q)[j].flags2 & kLabelVisit) RemoveSoundLabels(q, j);
  }
  return true;
}

bool PlaceAllObjetSymbols(Partition score) {
  if (!score) return true;
  // The layout has to be current first, because collecting reads note positions and system starts.
  // Joined staves can be passed over more than once; labels made earlier are then found as
  // existing and stay put.
  UpdatePartition(score, 7);
  for (int s = 0; s < (*score)->porteeCount; ++s) PlaceObjetSymbols((*score)->portees[s]);
  return true;
}
