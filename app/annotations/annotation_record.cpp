// The annotation record's code tables, defaults, 'Post' routines and the
// new-annotation template.
#include "app/annotations/annotation_record.h"

#include <cstddef>
#include <cstring>

#include "app/annotations/annotation_files.h"
#include "app/annotations/annotation_rendering.h"
#include "toolbox/core/events.h"
#include "toolbox/core/settings.h"

namespace {

// The tables' order is the palette's menu order.
constexpr uint32_t kShapeCodes[] = {
    FourCharCode("none"), FourCharCode("rect"), FourCharCode("rund"), FourCharCode("oval"), FourCharCode("tria"),
    FourCharCode("hexa"), FourCharCode("post"), FourCharCode("circ"), FourCharCode("fram"),
};
constexpr uint32_t kFillCodes[] = {FourCharCode("none"), FourCharCode("unif"), FourCharCode("stab")};
// An index means something only together with its part: 'curv' is 2 among the body codes but 3
// among the peak codes.
constexpr uint32_t kFletchingCodes[] = {FourCharCode("none"), FourCharCode("tria"), FourCharCode("ntch"),
                                        FourCharCode("fthr"), FourCharCode("circ")};
constexpr uint32_t kBodyCodes[] = {FourCharCode("none"), FourCharCode("stan"), FourCharCode("curv"),
                                   FourCharCode("prls"), FourCharCode("diam"), FourCharCode("drop")};
constexpr uint32_t kPeakCodes[] = {FourCharCode("none"), FourCharCode("tria"), FourCharCode("ntch"),
                                   FourCharCode("curv"), FourCharCode("circ")};

// Gives the three arrow tables, whose lengths differ, one type so that they can be picked by part
// number.
struct CodeTable {
  const uint32_t* codes;
  int count;
};
// Indexed directly by kArrowFletching, kArrowBody and kArrowPeak, so the rows must keep that
// order. The counts are written by hand and must follow any change to the arrays, because the
// lookups use them as bounds.
constexpr CodeTable kArrowTables[] = {
    {kFletchingCodes, 5},
    {kBodyCodes, 6},
    {kPeakCodes, 5},
};

template <size_t N>
int IndexIn(const uint32_t (&codes)[N], uint32_t code) {
  for (size_t i = 0; i < N; ++i)
    if (codes[i] == code) return static_cast<int>(i);
  return -1;
}

// Gives 0 when out of range. That differs from 'none', which is a real code at index 0, and
// IndexIn finds 0 in no table.
template <size_t N>
uint32_t CodeAt(const uint32_t (&codes)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? codes[index] : 0;
}

bool IsArrowPart(int part) { return part >= kArrowFletching && part <= kArrowPeak; }

// The one place that ties a part number to its field; the getter and the setter both go through
// it. The pointer leads into the record itself and is good only as long as the record stays where
// it is.
uint32_t* ArrowPartField(Annotation* record, int part) {
  switch (part) {
    case kArrowFletching: return &record->arrowFletching;
    case kArrowBody: return &record->arrowBody;
    case kArrowPeak: return &record->arrowPeak;
    default: return nullptr;
  }
}

constexpr RGBColor kRed = {0xFFFF, 0, 0};
constexpr RGBColor kLightYellow = {0xF900, 0xF400, 0x6D00};
constexpr RGBColor kBlue = {0, 0, 0xFF00};
constexpr RGBColor kBlack = {0, 0, 0};

// A handle of the same bytes; null for none or when memory is short.
Handle CopyOfHandle(Handle h) {
  if (!h) return nullptr;
  const Size size = GetHandleSize(h);
  Handle copy = NewHandleGuarded(size);
  // A handle of size 0 still gives a handle, not null, so an empty text stays an empty text in the
  // copy.
  if (copy && size > 0) std::memcpy(*copy, *h, static_cast<size_t>(size));
  return copy;
}

// ---- The 'Post' routines ----

bool PostInit(Annotation* record, float h, float v) {
  // Centers a frame 60 wide and 90 high on the point: (100, 200) gives left 70, top 155, right
  // 130, bottom 245.
  record->frame[0] = h - 30;
  record->frame[1] = v - 45;
  record->frame[2] = h + 30;
  record->frame[3] = v + 45;
  // Text and picture must be null or owned by this record, since they are freed here. A picture
  // brought in by CopyAnnotationStyle ends at this point.
  if (record->text) DisposeHandleGuarded(record->text);
  record->text = NewHandleGuarded(0);
  if (record->picture) DisposeHandleGuarded(record->picture);
  record->picture = nullptr;
  return true;
}

void PostDispose(Annotation* record) {
  if (record->text) DisposeHandleGuarded(record->text);
  if (record->picture) DisposeHandleGuarded(record->picture);
  if (record->savedText) DisposeHandleGuarded(record->savedText);
  // Cleared so that a second dispose finds nothing to free.
  record->text = record->picture = record->savedText = nullptr;
}

// Expects a record that was just copied byte for byte. Its handles still belong to the original,
// so they are replaced without being disposed. If memory is short the field becomes null and the
// copy goes on without that text or picture.
void PostDuplicate(Annotation* record) {
  record->text = CopyOfHandle(record->text);
  record->picture = CopyOfHandle(record->picture);
  // The saved text lives only during a resize of the original.
  record->savedText = nullptr;
}

bool PostAcceptNew(DocumentWindow*, Annotation*, Point, float, const Rect*) { return true; }

}  // namespace

int ShapeCodeIndex(uint32_t code) { return IndexIn(kShapeCodes, code); }
int FillCodeIndex(uint32_t code) { return IndexIn(kFillCodes, code); }
uint32_t ShapeCodeAt(int index) { return CodeAt(kShapeCodes, index); }
uint32_t FillCodeAt(int index) { return CodeAt(kFillCodes, index); }

// The count of 0 for an unknown part also protects ArrowPartCodeIndex: its loop never runs,
// kArrowTables is not read out of bounds and the result is -1.
int ArrowPartCodeCount(int part) { return IsArrowPart(part) ? kArrowTables[part].count : 0; }

uint32_t ArrowPartCode(int part, int index) {
  if (!IsArrowPart(part) || index < 0 || index >= kArrowTables[part].count) return 0;
  return kArrowTables[part].codes[index];
}

int ArrowPartCodeIndex(int part, uint32_t code) {
  for (int i = 0; i < ArrowPartCodeCount(part); ++i)
    if (kArrowTables[part].codes[i] == code) return i;
  return -1;
}

uint32_t GetArrowPartCode(const Annotation* record, int part) {
  // The const is cast away only to share ArrowPartField; the field is just read.
  uint32_t* field = ArrowPartField(const_cast<Annotation*>(record), part);
  return field ? *field : 0;
}

void SetArrowPartCode(Annotation* record, int part, uint32_t code) {
  if (uint32_t* field = ArrowPartField(record, part)) *field = code;
}

void InitAnnotationDefaults(Annotation* record) {
  // Wipes handles without freeing them, so a record that owns text or pictures must be disposed
  // first. It also empties the routine slots, which is why BindAnnotationRoutines has to come
  // afterwards.
  std::memset(record, 0, sizeof *record);
  record->viewNumber = -1;
  record->mayRotate = 1;
  record->mayResize = 1;
  record->fill = FourCharCode("unif");
  record->shape = FourCharCode("post");
  record->seed = static_cast<int32_t>(TickCount());
  record->frameColors[0] = record->frameColors[1] = kRed;
  record->fillColors[0] = record->fillColors[1] = kLightYellow;
  record->frameOpacity = 0.5f;
  record->fillOpacity = 0.5f;
  record->textOpacity = 1.0f;
  record->frameWidth = 15.0f;
  record->frameAgitation = 0.5f;
  record->strokeWidth = 10.0f;
  record->strokeAgitation = 0.5f;
  record->thinRatio = 0.7f;
  record->alphaMusicNo = record->alphaMusicYes = record->alphaMusicRange = 1.0f;
  record->alphaSpeed = 0.03f;
  record->pictureOpacity = 1.0f;
  record->arrowFletching = FourCharCode("tria");
  record->arrowBody = FourCharCode("stan");
  record->arrowPeak = FourCharCode("tria");
  record->arrowFletchingWidth = 12.0f;
  record->arrowPeakWidth = 12.0f;
  record->arrowWidth = 20.0f;
  record->arrowOpacity = 1.0f;
  record->arrowColors[0] = record->arrowColors[1] = kBlue;
  record->arrowOutlineColors[0] = record->arrowOutlineColors[1] = kBlack;
  record->arrowOutlineWidth = 1.0f;
  // The start and the vertical end stay 0 from the clearing, so the default arrow runs 30 units to
  // the right from the frame's center. It is off until arrowEnabled is set.
  record->arrowEnd[0] = 30.0f;
  record->shownOpacity = record->targetOpacity = 1.0f;
  // The one routine every record gets whatever its kind; BindAnnotationRoutines leaves this slot
  // alone.
  record->routines.SvgDocument = WriteAnnotationSVGDocument;
}

// Sets neither Edit nor TrackResize. After InitAnnotationDefaults both are null, so callers must
// test a slot before using it.
void BindAnnotationRoutines(Annotation* record) {
  record->routines.Init = PostInit;
  record->routines.Dispose = PostDispose;
  record->routines.Duplicate = PostDuplicate;
  record->routines.WriteKindKeys = WritePostKeys;
  record->routines.ReadKindKey = ReadPostKey;
  record->routines.AcceptNew = PostAcceptNew;
  record->routines.Draw = DrawPostAnnotation;
  record->mayRotate = 1;
  record->justification = 1;
  record->verticalJustification = 1;
}

void CopyAnnotationStyle(Annotation* destination, const Annotation* source) {
  // Copying a record onto itself would free the picture and then read it.
  if (destination == source) return;
  // The block copy below overwrites this handle, so the old picture would be lost without being
  // freed.
  if (destination->picture) DisposeHandleGuarded(destination->picture);
  const size_t first = offsetof(Annotation, fill);
  // The range depends on the field order in Annotation: a field placed between fill and
  // pictureOpacity becomes part of the style. Arrow, text, frame and routines lie outside it and
  // are kept. Another handle placed inside would need its own copy, as picture gets below.
  const size_t end = offsetof(Annotation, pictureOpacity) + sizeof(float);
  std::memcpy(reinterpret_cast<char*>(destination) + first, reinterpret_cast<const char*>(source) + first, end - first);
  // Replaces the source's handle that the block copy has just put here; otherwise both records
  // would free the same picture.
  destination->picture = CopyOfHandle(source->picture);
}

Annotation gAnnotationTemplate = {};

void InitAnnotationTemplate() {
  // On the first call the template is all zero and this slot is empty. On a later call it frees
  // the old text and picture before the defaults wipe the handles.
  if (gAnnotationTemplate.routines.Dispose) gAnnotationTemplate.routines.Dispose(&gAnnotationTemplate);
  InitAnnotationDefaults(&gAnnotationTemplate);
  gAnnotationTemplate.kind = kAnnotationPost;
  BindAnnotationRoutines(&gAnnotationTemplate);
}
