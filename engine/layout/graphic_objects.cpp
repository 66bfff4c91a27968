/*
 * Keeps each staff's pictures in one resizable block hung on the staff header, with graphicCount
 * changed in step with its size. An object's start and end are ticks or x values, as its xPosition
 * says, and code that moves objects treats the two cases apart. PreserveGraphicObjects turns each
 * start into an anchor, a note or a place in a bar, and RestoreGraphicObjects computes the start
 * again from that anchor once the bars have changed. The two calls come in pairs with the same
 * `byObject`, because the saved fields mean different things in each mode.
 */
#include "engine/layout/graphic_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

namespace {

constexpr int32_t kBuiltInFigure = 999;
constexpr int32_t kPerBar = 10000;  // the by-bar anchor: bar x 10000 + ten-thousandths of the bar

// A null staff or one without a header counts as empty, so loops over it end at once.
int GraphicCount(Portee staff) { return staff && (*staff)->header ? (*staff)->graphicCount : 0; }

// byte1 is the high half of the kind, so any nonzero byte1 takes the value out of the range 1 to 6
// tested by GetGraphicObjectFrame.
int GraphicKind(const GraphicObject& g) { return (g.byte1 << 8) | g.pictureKind; }

// A 16-bit big-endian value of a resource, 0 past its end.
int16_t ResourceShort(Handle h, int offset) {
  if (!h || GetHandleSize(h) < offset + 2) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h) + offset;
  return static_cast<int16_t>((p[0] << 8) | p[1]);
}

int32_t Clamp32(double v) {
  // NaN is the one value unequal to itself. It becomes 0, and 3e9 becomes 2147483647, because
  // converting a double that does not fit an int32_t is undefined.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t MesureWidth(Partition score, int bar) { return GetMesureXBase(score, bar + 1) - GetMesureXBase(score, bar); }

// The bar of an x-positioned object's start.
int MesureOfX(Partition score, int32_t start) { return GetMesureAtX(score, ScaleToDpi(score, start) / 32); }

void PreserveByObject(Partition score, Portee staff, GraphicObject& g) {
  const int count = (*staff)->objectCount;
  const int32_t c = g.start;
  int k;
  if (g.xPosition) {
    const int32_t e = ScaleToDpi(score, c);
    const int32_t t = XToTime(score, e / 32);
    k = GetObjetAtTime(staff, t);
    // The lookup can land on an object that does not start at t, or past the last one. Stepping
    // back anchors the picture to the object before it; ahead of the first object k becomes -1 and
    // there is no anchor.
    if (k >= 0 && (k >= count || GetObjetTime(staff, k) != t)) --k;
    if (k >= 0 && k < count) {
      // The sequence number is saved, not the index, since indexes shift when objects are added or
      // removed between preserve and restore.
      g.savedAnchor = Objets(staff)[k].sequence;
      g.savedOffset = e / 32 - GetObjetX(staff, k);
    } else {
      g.savedAnchor = -1;
    }
    return;
  }
  k = GetObjetAtTime(staff, c);
  if (k < 0) {
    g.savedAnchor = -1;
    return;
  }
  if (k < count && GetObjetTime(staff, k) == c) {
    g.savedOffset = 0;
  } else if (k > 0) {
    --k;
    // The offset is in ticks here: a start of 1000 after a note at 960 saves 40.
    g.savedOffset = c - GetObjetTime(staff, k);
  }
  if (k >= 0 && k < count) {
    g.savedAnchor = Objets(staff)[k].sequence;
  } else {
    g.savedAnchor = -1;
    g.savedOffset = 0;
  }
}

void PreserveByBar(Partition score, GraphicObject& g) {
  // An object placed by time needs no place in the bar. An anchor of -1 makes RestoreOne leave its
  // start alone.
  if (!g.xPosition) {
    g.savedAnchor = -1;
    return;
  }
  const int32_t e = ScaleToDpi(score, g.start);
  const int bar = GetMesureAtX(score, e / 32);
  const int32_t w = MesureWidth(score, bar);
  // With bar 3 at x 200 and 100 wide, an object at x 225 is 2500 ten-thousandths in, and the
  // anchor becomes 32500. A bar of zero width counts as its own start.
  const double part = w != 0 ? std::round((e - 32.0 * GetMesureXBase(score, bar)) * kPerBar / (w * 32.0)) : 0;
  g.savedAnchor = Clamp32(static_cast<double>(bar) * kPerBar + static_cast<int16_t>(Clamp32(part)));
}

void RestoreOne(Partition score, Portee staff, GraphicObject& g, bool byObject) {
  // The length is taken in 64 bits before start moves, as the difference of two 32-bit values may
  // not fit in 32.
  const int64_t length = static_cast<int64_t>(g.end) - g.start;
  if (g.savedAnchor >= 0) {
    if (byObject) {
      const int32_t f = GetObjetTimeBySeq(staff, g.savedAnchor);
      // A negative answer means the anchoring note is gone; the object then keeps its present
      // start.
      if (f >= 0) {
        if (g.xPosition)
          g.start = Clamp32(32.0 * ScaleFromDpi(score, Clamp32(static_cast<double>(g.savedOffset) + TimeToX(score, f))));
        else
          g.start = Clamp32(static_cast<double>(g.savedOffset) + f);
      }
    } else if (g.xPosition) {
      // Splits the anchor again: 32500 is bar 3 and 2500. If that bar is now 200 wide at x 200,
      // the object lands at x 250, still a quarter of the way in.
      const int bar = g.savedAnchor / kPerBar;
      const int16_t p = static_cast<int16_t>(g.savedAnchor - bar * kPerBar);
      const double x = GetMesureXBase(score, bar) + p * static_cast<double>(MesureWidth(score, bar)) * 0.0001;
      g.start = ScaleFromDpi(score, Clamp32(std::round(x * 32)));
    }
  }
  g.end = Clamp32(static_cast<double>(g.start) + length);
}

}  // namespace

GraphicObject* GraphicObjects(Portee staff) {
  if (!staff || !(*staff)->header) return nullptr;
  Handle table = GetPorteeHeader(staff)->graphics;
  // This is the block's current address, not a lasting one. Adding or deleting an object can move
  // the block, so fetch the pointer again afterwards.
  return table ? reinterpret_cast<GraphicObject*>(*table) : nullptr;
}

int16_t NewGraphicObject(Portee staff) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return -1;
  const int count = GraphicCount(staff);
  // Index and count are both 16-bit, so the table stops at 32767 objects.
  if (count >= INT16_MAX) return -1;
  const Size size = static_cast<Size>(count + 1) * static_cast<Size>(sizeof(GraphicObject));
  if (!header->graphics) {
    Handle made = NewHandleClear(size);
    if (!made) return -1;
    // The header is fetched again because allocating memory can move relocatable blocks, and the
    // pointer taken above may no longer hold.
    GetPorteeHeader(staff)->graphics = made;
  } else {
    SetHandleSize(header->graphics, size);
    // SetHandleSize returns nothing; MemError tells whether it worked. Leaving here keeps the
    // count equal to the old size.
    if (MemError() != noErr) return -1;
  }
  // Growing a block does not clear the new part, so the record is zeroed before the count includes
  // it.
  std::memset(&GraphicObjects(staff)[count], 0, sizeof(GraphicObject));
  (*staff)->graphicCount = static_cast<int16_t>(count + 1);
  return static_cast<int16_t>(count);
}

void DeleteGraphicObject(Portee staff, int index) {
  const int count = GraphicCount(staff);
  if (index < 0 || index >= count) {
    ReportBigBadError("SGRAPHIX", 1);
    return;
  }
  GraphicObject* objects = GraphicObjects(staff);
  // The object's own data goes first, while its record still exists; the move below overwrites it.
  FreeGraphicObjectData(&objects[index]);
  std::memmove(&objects[index], &objects[index + 1], static_cast<size_t>(count - index - 1) * sizeof(GraphicObject));
  SetHandleSize(GetPorteeHeader(staff)->graphics, static_cast<Size>(count - 1) * static_cast<Size>(sizeof(GraphicObject)));
  (*staff)->graphicCount = static_cast<int16_t>(count - 1);
}

void DeleteAllGraphicObjects(Portee staff) {
  if (!staff || !(*staff)->header) return;
  while (GraphicCount(staff) > 0) DeleteGraphicObject(staff, 0);
  // Disposing the block alone would not free what each object owns, which is why the loop above
  // deletes them one by one first.
  DisposeHandleAndClear(&GetPorteeHeader(staff)->graphics);
  (*staff)->graphicCount = 0;
}

GraphicObject* FindGraphicObjectById(Portee staff, int32_t id) {
  // New objects are zero-filled, so 0 marks one that no symbol owns and cannot serve as a key.
  if (id == 0) return nullptr;
  GraphicObject* objects = GraphicObjects(staff);
  for (int i = 0; objects && i < GraphicCount(staff); ++i)
    if (objects[i].symbolId == id) return &objects[i];
  return nullptr;
}

void DeleteGraphicObjectByKey(int32_t id, Portee staff) {
  if (GraphicObject* g = FindGraphicObjectById(staff, id))
    DeleteGraphicObject(staff, static_cast<int>(g - GraphicObjects(staff)));
}

void DeleteObjetGraphics(int paramIndex, Portee staff) {
  if (paramIndex < 0) return;
  const ParamEffet* r = PorteeParamEffet(staff, paramIndex);
  for (int i = 0; i < CountParamEffetSymbolsOf(r); ++i) {
    const ObjetSymbol* s = ObjetSymbolAt(r, i);
    if (s->kind != 'j') continue;
    int32_t id;
    // Copying the bytes reads the id whatever the alignment of kindData.
    std::memcpy(&id, s->kindData, sizeof id);
    if (id != 0) DeleteGraphicObjectByKey(id, staff);
  }
}

bool GetGraphicObjectFrame(const GraphicObject* g, Rect* r) {
  if (g->picture) {
    const int kind = GraphicKind(*g);
    if (kind >= 2 && kind <= 6) {
      *r = Rect{0, 0, 0, 0};
      // Without an offscreen world the frame stays empty, yet the answer is still true.
      if (g->offscreen) GetGWorldBuffers(g->offscreen, r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      return true;
    }
    if (kind == 1) {
      *r = Rect{0, 0, 0, 0};
      GetPictureFrame(reinterpret_cast<PicHandle>(g->picture), r);
      return true;
    }
    *r = Rect{0, 0, 32, 32};
    return false;
  }
  // Rect runs top, left, bottom, right, so this figure is 8 high and 120 wide and needs no
  // resource.
  if (g->resourceId == kBuiltInFigure) {
    *r = Rect{0, 0, 8, 120};
    return true;
  }
  const int16_t id = static_cast<int16_t>(g->resourceId);
  Handle picture = GetResource(FourCharCode("PICT"), id);
  Handle size = GetResource(FourCharCode("Tpic"), id);
  // A Tpic resource outranks the picture's own frame. Its first value is the width and its second
  // the height, and the answer is true only if the PICT exists too.
  if (size) {
    *r = Rect{0, 0, ResourceShort(size, 2), ResourceShort(size, 0)};
    return picture != nullptr;
  }
  if (picture) {
    *r = Rect{0, 0, 0, 0};
    GetPictureFrame(reinterpret_cast<PicHandle>(picture), r);
    return true;
  }
  *r = Rect{0, 0, 32, 32};
  return false;
}

int CompareGraphicObjects(const GraphicObject* a, const GraphicObject* b) {
  if (a->start < b->start) return -1;
  if (a->start > b->start) return 1;
  if (a->top < b->top) return -1;
  return a->bottom > b->bottom ? 1 : 0;
}

void SortGraphicObjects(Portee staff) {
  GraphicObject* objects = GraphicObjects(staff);
  if (!objects) return;
  // Sorting changes indexes, so one taken earlier may now name another object.
  std::stable_sort(objects, objects + GraphicCount(staff), [](const GraphicObject& a, const GraphicObject& b) {
    return CompareGraphicObjects(&a, &b) < 0;
  });
}

void DeleteGraphicObjectsInRange(Portee staff, int first, int count) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score || count <= 0) return;
  // Both ends are read from the score, so this has to run while the bars to be deleted are still
  // in it.
  const int32_t s = GetMesureStartTime(score, first), e = GetMesureStartTime(score, first + count);
  const int32_t x0 = GetMesureXBase(score, first), x1 = GetMesureXBase(score, first + count);
  const int32_t shift = Clamp32(32.0 * ScaleFromDpi(score, x1 - x0));
  for (int i = 0; i < GraphicCount(staff);) {
    GraphicObject& g = GraphicObjects(staff)[i];
    // An object owned by a symbol is neither deleted nor moved here; it belongs to that symbol.
    if (g.symbolId != 0) {
      ++i;
      continue;
    }
    bool inside = false, after = false;
    int32_t by = 0;
    if (g.xPosition) {
      const int bar = MesureOfX(score, g.start);
      inside = bar >= first && bar < first + count;
      after = bar >= first + count;
      by = shift;
    } else {
      inside = g.start >= s && g.start < e;
      after = g.start >= e;
      by = e - s;
    }
    // The index stays put after a deletion, because the next object has just slid into this place.
    if (inside) {
      DeleteGraphicObject(staff, i);
      continue;
    }
    // With a range from tick 1000 to 3000, a start of 3500 becomes 1500. The end moves by the same
    // amount, so the length holds.
    if (after) {
      g.start = Clamp32(static_cast<double>(g.start) - by);
      g.end = Clamp32(static_cast<double>(g.end) - by);
    }
    ++i;
  }
}

void PreserveGraphicObjects(Partition score, bool byObject) {
  if (!score) return;
  // Only the call that finds the count at 0 saves anchors. A nested one would overwrite them with
  // positions from a half-changed score.
  if ((*score)->graphicsKept++ != 0) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < GraphicCount(staff); ++i) {
      GraphicObject& g = GraphicObjects(staff)[i];
      if (byObject)
        PreserveByObject(score, staff, g);
      else
        PreserveByBar(score, g);
    }
  }
}

void RestoreGraphicObjects(Partition score, bool byObject) {
  if (!score) return;
  // After two nested preserves the count is 2: the first restore only lowers it, and the second
  // finds 1 and moves the objects.
  if ((*score)->graphicsKept == 1) {
    for (int s = 0; s < (*score)->porteeCount; ++s) {
      Portee staff = (*score)->portees[s];
      for (int i = 0; i < GraphicCount(staff); ++i) RestoreOne(score, staff, GraphicObjects(staff)[i], byObject);
    }
  }
  // A restore without its preserve leaves the count at 0, so that the next
  // bracket still acts.
  if ((*score)->graphicsKept > 0) --(*score)->graphicsKept;
}
