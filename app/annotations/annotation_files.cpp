// Writing and reading the annotation block, the clipboard's copy and
// paste, and the side file of a PDF's annotations.
#include "app/annotations/annotation_files.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "app/shell/application_folders.h"
#include "app/shell/document_window.h"
#include "app/shell/stand_ins.h"
#include "pdfcapture/capture.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/window_layer.h"

namespace {

// How a common key's value is written and read.
enum class Form {
  kLong,        // 32-bit field, "%ld"
  kShort,       // 16-bit field, "%ld"
  kByte,        // byte field written as an integer, read into its low byte
  kSwitch,      // byte field, "1" or "0"
  kColor,       // RGBColor
  kFloat,       // float, "%.3f", clamped to its range
  kWholeFloat,  // 16-bit field written as a float, read cut to a whole number
  kFrame,       // four floats
  kPicture,     // counted raw bytes; only when there is a picture
};

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// One row ties a key to a field by its byte offset in Annotation. The form must match the field's
// real type, because the accessors cast without checking. The limits are applied only by
// Form::kFloat, and only on reading.
struct CommonKey {
  const char* key;
  Form form;
  size_t offset;
  float lowest = -kNoLimit;
  float highest = kNoLimit;
};

#define FIELD(name) offsetof(Annotation, name)
// Opacities run from 0 to 1; widths start at the palette's smallest value.
#define OPACITY(key, name) {key, Form::kFloat, FIELD(name), 0, 1}
#define WIDTH(key, name, lowest) {key, Form::kFloat, FIELD(name), lowest, kNoLimit}

// The common keys in the writer's order.
const CommonKey kCommonKeys[] = {
    {"type", Form::kLong, FIELD(kind)},
    {"numPage", Form::kLong, FIELD(page)},
    {"numView", Form::kLong, FIELD(viewNumber)},
    {"frame", Form::kFrame, FIELD(frame)},
    {"Rotation", Form::kShort, FIELD(rotation)},
    {"typeFond", Form::kLong, FIELD(fill)},
    {"typeCadre", Form::kLong, FIELD(shape)},
    {"Randseed", Form::kLong, FIELD(seed)},
    {"foregradienthoriz", Form::kByte, FIELD(frameGradientHorizontal)},
    {"forecolor1", Form::kColor, FIELD(frameColors[0])},
    {"forecolor2", Form::kColor, FIELD(frameColors[1])},
    {"backgradienthoriz", Form::kByte, FIELD(fillGradientHorizontal)},
    {"backcolor1", Form::kColor, FIELD(fillColors[0])},
    {"backcolor2", Form::kColor, FIELD(fillColors[1])},
    OPACITY("foreopacity", frameOpacity),
    OPACITY("backopacity", fillOpacity),
    OPACITY("textopacity", textOpacity),
    WIDTH("strokewidth", strokeWidth, 1),
    WIDTH("framewidth", frameWidth, 0),
    {"frameagi", Form::kFloat, FIELD(frameAgitation)},
    {"strokeagi", Form::kFloat, FIELD(strokeAgitation)},
    {"framedelie", Form::kFloat, FIELD(thinRatio)},
    {"angle", Form::kFloat, FIELD(angle)},
    {"shadowcolor", Form::kColor, FIELD(shadowColor)},
    OPACITY("shadowopacity", shadowOpacity),
    {"shadowoffset_x", Form::kWholeFloat, FIELD(shadowOffsetRight)},
    {"shadowoffset_y", Form::kWholeFloat, FIELD(shadowOffsetDown)},
    {"shadowblur", Form::kFloat, FIELD(shadowBlur)},
    OPACITY("alphaMusicNo", alphaMusicNo),
    OPACITY("alphaMusicYes", alphaMusicYes),
    OPACITY("alphaMusicRange", alphaMusicRange),
    {"alphaSpeed", Form::kFloat, FIELD(alphaSpeed)},
    {"firstBar", Form::kFloat, FIELD(firstBar)},
    {"lastBar", Form::kFloat, FIELD(lastBar)},
    {"repeat", Form::kShort, FIELD(repeatPass)},
    {"arrowEnabled", Form::kSwitch, FIELD(arrowEnabled)},
    {"arrowPeak", Form::kLong, FIELD(arrowPeak)},
    {"arrowBody", Form::kLong, FIELD(arrowBody)},
    {"arrowFletching", Form::kLong, FIELD(arrowFletching)},
    OPACITY("arrowOpacity", arrowOpacity),
    {"arrowforeColor1", Form::kColor, FIELD(arrowColors[0])},
    {"arrowforeColor2", Form::kColor, FIELD(arrowColors[1])},
    WIDTH("arrowWidth", arrowWidth, 1),
    WIDTH("arrowfletchingWidth", arrowFletchingWidth, 1),
    WIDTH("arrowpeakWidth", arrowPeakWidth, 1),
    {"arrowgradienthoriz", Form::kByte, FIELD(arrowGradientHorizontal)},
    {"framecolor1", Form::kColor, FIELD(arrowOutlineColors[0])},
    {"framecolor2", Form::kColor, FIELD(arrowOutlineColors[1])},
    WIDTH("arrowFrameWidth", arrowOutlineWidth, 0),
    {"arrowStartH", Form::kFloat, FIELD(arrowStart[0])},
    {"arrowStartV", Form::kFloat, FIELD(arrowStart[1])},
    {"arrowEndH", Form::kFloat, FIELD(arrowEnd[0])},
    {"arrowEndV", Form::kFloat, FIELD(arrowEnd[1])},
    {"imageAnnotation", Form::kPicture, FIELD(picture)},
    OPACITY("imageopacity", pictureOpacity),
};
#undef WIDTH
#undef OPACITY
#undef FIELD

// T must be the type of the field at that offset; nothing here verifies it.
template <typename T>
T* Field(Annotation* record, const CommonKey& k) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(record) + k.offset);
}
template <typename T>
const T* Field(const Annotation* record, const CommonKey& k) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(record) + k.offset);
}

bool WriteCommonKey(const Annotation* record, const CommonKey& k) {
  switch (k.form) {
    case Form::kLong: return WriteCfgKeyLong(k.key, *Field<int32_t>(record, k));
    case Form::kShort: return WriteCfgKeyLong(k.key, *Field<int16_t>(record, k));
    case Form::kByte: return WriteCfgKeyLong(k.key, *Field<uint8_t>(record, k));
    case Form::kSwitch: return WriteCfgKeyBool(k.key, *Field<uint8_t>(record, k));
    case Form::kColor: return WriteCfgKeyColor(k.key, Field<RGBColor>(record, k));
    case Form::kFloat: return WriteCfgKeyFloat(k.key, *Field<float>(record, k));
    case Form::kWholeFloat: return WriteCfgKeyFloat(k.key, *Field<int16_t>(record, k));
    case Form::kFrame: return WriteCfgKeyFloatRect(k.key, Field<float>(record, k));
    case Form::kPicture: {
      const Handle picture = *Field<Handle>(record, k);
      // A record without a picture leaves the key out and still counts as written.
      return !picture || (WriteCfgKey(k.key) && WriteCfgHandle(picture));
    }
  }
  return true;
}

// A float of the input when it is finite; false keeps the old value.
bool ReadFiniteFloat(float* value) {
  // The value is taken from the input even when it is then rejected, and the caller's variable
  // stays unset, so it may be used only after true.
  const float read = ReadCfgFloat();
  if (!std::isfinite(read)) return false;
  *value = read;
  return true;
}

void ReadCommonKey(Annotation* record, const CommonKey& k) {
  switch (k.form) {
    case Form::kLong: *Field<int32_t>(record, k) = ReadCfgLong(); break;
    case Form::kShort: *Field<int16_t>(record, k) = ReadCfgShort(); break;
    // Only the low byte is kept: 257 becomes 1.
    case Form::kByte: *Field<uint8_t>(record, k) = static_cast<uint8_t>(ReadCfgLong()); break;
    case Form::kSwitch: *Field<uint8_t>(record, k) = ReadCfgBool() ? 1 : 0; break;
    case Form::kColor: ReadCfgColor(Field<RGBColor>(record, k)); break;
    case Form::kFloat: {
      float value;
      // Clamped to the row's limits: an opacity of 1.7 becomes 1 and a strokewidth of 0.2 becomes
      // 1.
      if (ReadFiniteFloat(&value)) *Field<float>(record, k) = std::fmin(std::fmax(value, k.lowest), k.highest);
      break;
    }
    case Form::kWholeFloat: {
      float value;
      // Clamped before the cast, which could not represent larger values: 40000 becomes 32767, and
      // -2.7 is cut to -2.
      if (ReadFiniteFloat(&value))
        *Field<int16_t>(record, k) = static_cast<int16_t>(std::trunc(std::fmin(std::fmax(value, -32768.0f), 32767.0f)));
      break;
    }
    case Form::kFrame: {
      // Read into a local array first, so one bad number leaves the whole old frame in place
      // instead of mixing two.
      float values[4];
      ReadCfgFloatRect(values);
      if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]) && std::isfinite(values[3]))
        std::memcpy(Field<float>(record, k), values, sizeof values);
      break;
    }
    case Form::kPicture: {
      Handle& picture = *Field<Handle>(record, k);
      // A key that appears twice would otherwise leave the first picture without an owner.
      if (picture) DisposeHandleGuarded(picture);
      picture = ReadCfgHandle(kAnnotationDataLimit);
      break;
    }
  }
}

// Frees what a record owns whether or not it has routines: a dropped
// sub-block may hold a picture without being a note.
void FreeOwned(Annotation* record) {
  // Each handle is cleared after its release, so a second call on the same record does nothing.
  for (Handle* h : {&record->text, &record->picture, &record->savedText}) {
    if (*h) DisposeHandleGuarded(*h);
    *h = nullptr;
  }
}

// One sub-block being read: the record and whether it began with `type`.
struct SubBlock {
  Annotation record;
  // False until the first key arrives, which is the only one that decides startedWithType.
  bool anyKey;
  bool startedWithType;
};

// The context is the SubBlock from ReadAnnotationBlock. A "type" that comes later still restarts
// the record, but the block is dropped in the end because its first key was another one.
bool ReadSubBlockKey(const char* key, void* context) {
  SubBlock* block = static_cast<SubBlock*>(context);
  if (!block->anyKey) block->startedWithType = std::strcmp(key, "type") == 0;
  block->anyKey = true;
  ReadAnnotationKey(key, &block->record);
  return true;
}

long PageCount(DocumentWindow* window) {
  const PDFDocument* document = window->document;
  return document ? CountPageRecords(document->pages) : 0;
}

// Called back by ReplaceFileContents with the list as its untyped argument; every record is
// written, selected or not.
bool WriteSideFile(FILE* file, void* list) {
  bool ok = false;
  WithCfgStream({nullptr, file, 0, 0, 0}, [&] { ok = WriteAnnotationList(static_cast<Handle>(list), false); });
  return ok;
}

}  // namespace

bool WriteAnnotation(const Annotation* record) {
  bool ok = true;
  // The write stands left of && so that it runs even after a failure; ok only remembers that one
  // happened.
  for (const CommonKey& k : kCommonKeys) ok = WriteCommonKey(record, k) && ok;
  // The kind's own keys must follow the common ones: on reading, "type" is what binds the routine
  // that understands them.
  if (record->routines.WriteKindKeys) ok = record->routines.WriteKindKeys(record) && ok;
  return ok;
}

// Stops at the first failure, unlike WriteAnnotation, so the text is not written after a failed
// key.
bool WritePostKeys(const Annotation* record) {
  return WriteCfgKeyLong("AnnPitJustif", record->justification) &&
         WriteCfgKeyLong("AnnPitJustVert", record->verticalJustification) && WriteCfgKey("AnnPitStr") &&
         WriteCfgData(record->text);
}

bool WriteAnnotationList(Handle list, bool selectedOnly) {
  const long count = CountAnnotationRecords(list);
  // An empty list writes nothing at all, not even the two markers; a list with nothing selected
  // still writes the markers.
  if (count == 0) return true;
  bool ok = WriteCfgKey("AnnotationsBegin");
  for (long i = 0; i < count; ++i) {
    const Annotation* record = AnnotationAt(list, i);
    if (selectedOnly && !record->selected) continue;
    ok = BeginCfgBlock("Begin") && ok;
    ok = WriteAnnotation(record) && ok;
    ok = EndCfgBlock("End") && ok;
  }
  // The closing marker is written even after an earlier failure, and the result still reports that
  // failure.
  return WriteCfgKey("AnnotationsEnd") && ok;
}

bool WriteAnnotations(DocumentWindow* window, bool selectedOnly) {
  WindowAnnotations* a = window ? &window->annotations : nullptr;
  return WriteAnnotationList(a ? a->list : nullptr, selectedOnly);
}

// "type" throws away all that was read before it, which is why the table of common keys begins
// with it. Other keys go to the common table first and then, if no row matches, to the kind's own
// reader; a key that neither knows changes nothing.
void ReadAnnotationKey(const char* key, Annotation* record) {
  if (!std::strcmp(key, "type")) {
    // The kind restarts the record.
    const uint32_t kind = static_cast<uint32_t>(ReadCfgLong());
    // The handles must be released before the defaults are set, while the record still refers to
    // them.
    FreeOwned(record);
    InitAnnotationDefaults(record);
    record->kind = kind;
    // Only this kind gets its routines bound here; ReadAnnotationBlock later drops records of
    // other kinds.
    if (kind == kAnnotationPost) {
      BindAnnotationRoutines(record);
      record->routines.Init(record, 0, 0);
    }
    return;
  }
  for (const CommonKey& k : kCommonKeys) {
    if (std::strcmp(key, k.key) != 0) continue;
    ReadCommonKey(record, k);
    return;
  }
  if (record->routines.ReadKindKey) record->routines.ReadKindKey(record, key);
}

void ReadPostKey(Annotation* record, const char* key) {
  if (!std::strcmp(key, "AnnPitJustif")) {
    record->justification = static_cast<int16_t>(ReadCfgLong());
  } else if (!std::strcmp(key, "AnnPitJustVert")) {
    record->verticalJustification = static_cast<uint8_t>(ReadCfgShort());
  } else if (!std::strcmp(key, "AnnPitStr")) {
    // Created on demand, since the record may have no text handle yet when its key arrives.
    if (!record->text) record->text = NewHandleGuarded(0);
    // A failed read leaves an empty text rather than part of one.
    if (record->text && !ReadCfgData(record->text, kAnnotationDataLimit)) SetHandleSizeGuarded(record->text, 0);
  }
}

bool ReadAnnotationBlock(const char* key, void* list) {
  // Returning true lets the reading go on past keys that don't open a sub-block.
  if (std::strcmp(key, "Begin") != 0) return true;
  // The braces zero the whole block, so the record's handles start null and anyKey starts false.
  SubBlock block{};
  InitAnnotationDefaults(&block.record);
  const bool ended = ReadCfgBlock("End", ReadSubBlockKey, &block);
  Annotation& record = block.record;
  // A sub-block without its "End", with another first key or of another kind is dropped, together
  // with any picture or text it had already read.
  if (!ended || !block.startedWithType || record.kind != kAnnotationPost) {
    FreeOwned(&record);
    return true;
  }
  // Marks the records just read: PasteAnnotations finds them by it, and LoadAnnotationSideFile
  // clears it at the end.
  record.selected = 1;
  // Shown and target opacity start equal, so a new record appears at once instead of fading in.
  record.shownOpacity = record.targetOpacity = record.alphaMusicNo;
  // After a successful append the handles belong to the list, so they are released here only when
  // it fails.
  if (!AppendAnnotation(static_cast<Handle*>(list), &record)) FreeOwned(&record);
  return true;
}

// Loops so that an input holding several annotation blocks is read completely, each one adding to
// the same list.
void ReadAnnotationsIntoList(Handle* list) {
  while (FindCfgKey("AnnotationsBegin", nullptr)) ReadCfgBlock("AnnotationsEnd", ReadAnnotationBlock, list);
}

void ReadAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = window ? &window->annotations : nullptr;
  if (a) ReadAnnotationsIntoList(&a->list);
}

void CopySelectedAnnotations(DocumentWindow* window) {
  // The clipboard is emptied first, so it stays empty if no memory is left for the copy.
  ZeroScrap();
  Handle block = NewHandleGuarded(0);
  if (!block) return;
  WithCfgStream({block, nullptr, 0, 0, 0}, [&] { WriteAnnotations(window, true); });
  // PutScrap copies the bytes, so the block can be disposed of right after it.
  PutScrap(static_cast<int32_t>(GetHandleSize(block)), kAnnotationScrapType, *block);
  DisposeHandleGuarded(block);
}

void PasteAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = window ? &window->annotations : nullptr;
  if (!a) return;
  // Taken before the list changes, so that undo returns to the state before the paste.
  PushAnnotationUndo(window);
  Handle scrap = NewHandleGuarded(0);
  int32_t offset = 0;
  // GetScrap returns the length found or a negative error, so only a positive result means there
  // is something to read.
  if (scrap && GetScrap(scrap, kAnnotationScrapType, &offset) > 0)
    WithCfgStream({scrap, nullptr, 0, 0, 0}, [&] { ReadAnnotationsIntoList(&a->list); });
  if (scrap) DisposeHandleGuarded(scrap);

  // Stays -1 when nothing is selected, and the loop that moves the records then doesn't run.
  long lowest = -1;
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
    const Annotation* record = AnnotationAt(a->list, i);
    if (record->selected && (lowest < 0 || record->page < lowest)) lowest = record->page;
  }
  // The lowest selected page lands on the current one and the others keep their distance: pages 3
  // and 5 pasted at page 10 become 10 and 12.
  const long shift = window->currentPage - lowest;
  const long pages = PageCount(window);
  // Runs backward because a deletion moves the records behind it down by one index.
  for (long i = CountAnnotationRecords(a->list) - 1; lowest >= 0 && i >= 0; --i) {
    Annotation* record = AnnotationAt(a->list, i);
    if (!record->selected) continue;
    const long page = record->page + shift;
    // Pages count from 0, so in a document of 12 pages a record moved to page 12 is removed.
    // Without a document the count is 0 and each selected record goes.
    if (page < 0 || page >= pages)
      DeleteAnnotation(window, i);
    else
      record->page = static_cast<int32_t>(page);
  }
  RefreshDocumentContents(window);
  MarkDocumentWindowModified(window);
  RedrawAnnotationPalette();
}

// An empty string means there is no usable path, and both callers check for it. For
// "scores/Suite.v2.pdf" the result is the annotation folder followed by "Suite.v2.txt".
std::string AnnotationSideFilePath(const char* pdfFileName) {
  char folder[kFolderPathSize] = {};
  if (!pdfFileName || gApplicationFolders.annotations == 0 ||
      !FolderPathFromID(gApplicationFolders.annotations, folder) || !folder[0])
    return {};
  std::string name = pdfFileName;
  // The folders are cut off before the dot is looked for, so a dot in a folder's name is never
  // taken for the extension.
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".txt";
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path + name;
}

bool SaveAnnotationSideFile(DocumentWindow* window, const char* pdfFileName) {
  WindowAnnotations* a = window ? &window->annotations : nullptr;
  const std::string path = AnnotationSideFilePath(pdfFileName);
  if (!a || path.empty()) return false;
  // With no annotations left the old side file is removed, since the next load would bring its
  // contents back; this counts as success whether or not a file existed.
  if (CountAnnotationRecords(a->list) == 0) {
    RemoveFileUtf8(path.c_str());
    return true;
  }
  return ReplaceFileContents(path.c_str(), WriteSideFile, a->list);
}

void LoadAnnotationSideFile(DocumentWindow* window, const char* pdfFileName) {
  // The window is emptied before the file is looked for, so a PDF without a side file ends up with
  // no annotations instead of the previous ones.
  ForgetAnnotations(window);
  const std::string path = AnnotationSideFilePath(pdfFileName);
  FILE* file = path.empty() ? nullptr : OpenFileUtf8(path.c_str(), "r");
  if (file) {
    WithCfgStream({nullptr, file, 0, 0, 0}, [&] { ReadAnnotations(window); });
    std::fclose(file);
  }
  // Every record read arrives selected, which suits pasting but not opening a document.
  SelectAllAnnotations(window, false);
}
