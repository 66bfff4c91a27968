// A score's page objects in native files. Every count and data length is
// checked against what the file still holds before memory is taken for it,
// and a section that fails leaves the score without page objects rather
// than with some of them.
#include "engine/files/page_object_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/model/page_objects.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/pictures.h"

namespace {

// Each of these versions is the first whose objects carry the field or form named; the reader
// compares the file's version with them, so changing one shifts every later field of the files in
// between.
constexpr uint16_t kPageObjectsVersion = 1920;
constexpr uint16_t kStyleValueVersion = 2336;
constexpr uint16_t kVariantFilterVersion = 2368;
constexpr uint16_t kStyledTextVersion = 2403;
constexpr uint16_t kPictureFlagVersion = 2404;
constexpr int kReserved = 12;
// The fewest bytes a stored object takes: empty strings and data, the
// shortest font record, no version-gated field.
constexpr uint64_t kSmallestObject = 59;
// Image type of a picture in the old picture format.
constexpr int32_t kOldPictureType = 1;

bool Fail(const char* why) {
  ReportAlert("ReadPageObjects: %s", why);
  return false;
}

// Clearing the pointer as well lets this run on objects that never received data, as the table is
// zeroed before reading.
void FreeObjectHandles(PageObject* object) {
  if (object->data) DisposeHandle(object->data);
  object->data = nullptr;
}

// The text of an old file, Mac Roman, made UTF-8.
bool ConvertOldObjectText(PageObject* object) {
  // The stored data need not end in a zero byte, so the search for the end of the text is bounded
  // by the handle's size. Anything after the first zero is dropped by the conversion.
  const Size size = GetHandleSize(object->data);
  const char* bytes = *object->data;
  const auto length = static_cast<int32_t>(strnlen(bytes, static_cast<size_t>(size)));
  if (length == 0) return true;
  int32_t count = 0;
  char* converted = MacRomanToUtf8(bytes, length, &count);
  if (!converted) return false;
  // The extra cleared byte is the terminator: 5 converted bytes give a handle of 6.
  Handle text = count >= 0 ? NewHandleClear(static_cast<Size>(count) + 1) : nullptr;
  if (text) std::memcpy(*text, converted, static_cast<size_t>(count));
  DisposeTempPtr(converted);
  if (!text) return false;
  // The old text is released only once its replacement is complete. On an earlier failure the
  // object still holds its old handle, which the caller's cleanup then frees.
  DisposeHandle(object->data);
  object->data = text;
  return true;
}

// Reads a 32-bit length and that many bytes. The handle is put in the object before the bytes are
// read, so when they fall short the caller still finds it there and can free it.
bool ReadObjectData(PageObject* object) {
  const int32_t length = ReadLong();
  if (StreamReadEnded()) return Fail("the file ends inside an object");
  if (length < 0 || !StreamCanSupply(static_cast<uint64_t>(length)))
    return Fail("an object's data is longer than the file");
  object->data = NewHandle(length);
  if (!object->data) return Fail("no memory for an object's data");
  if (length > 0 && !ReadBytes(*object->data, length)) return Fail("the file ends inside an object's data");
  return true;
}

// Reads the fields in exactly the order WritePageObject writes them. The object must come in
// zeroed: fields the file's version lacks are not touched, and a failure may leave a data handle
// in it for the caller to free.
bool ReadPageObject(PageObject* o, uint16_t v) {
  o->kind = ReadByte();
  o->storedA = ReadLong();
  o->storedB = ReadLong();
  o->storedC = ReadShort();
  for (char* text : o->strings)
    if (!ReadString(text, kPageObjectStringSize)) return Fail("an object's string is damaged or cut short");
  // The numbers read above are not checked one by one; this test catches a file that ended in any
  // of them before a length is read for the data.
  if (StreamReadEnded()) return Fail("the file ends inside an object");
  if (!ReadObjectData(o)) return false;
  o->pageRule = ReadByte();
  o->page = ReadShort();
  ReadShortRect(&o->position);
  o->anchoring = ReadByte();
  o->credit = ReadByte();
  if (!ReadFlaggedFontSpec(&o->font, &o->fontFlags)) return Fail("an object's font is damaged or cut short");
  o->justification = ReadByte();
  o->imageType = ReadByte();
  o->colour = ReadShort();
  o->lineWidth = ReadShort();
  o->furtherValue = ReadShort();
  o->flag8 = ReadByte();
  if (v >= kStyleValueVersion) o->styleValue = ReadShort();
  if (v >= kVariantFilterVersion) o->variantFilter = ReadLong();
  // The file holds this value plus one, so a stored 0 becomes -1 and a stored 1 becomes 0.
  o->value16 = static_cast<int16_t>(ReadShort() - 1);
  const uint8_t flags = ReadByte();
  o->flags[0] = flags & 1;
  o->flags[1] = (flags >> 1) & 1;
  if (v >= kStyledTextVersion && !ReadStyledText(o->styledText, sizeof o->styledText))
    return Fail("an object's styled text is damaged or cut short");
  SkipInStream(kReserved);
  if (StreamReadEnded()) return Fail("the file ends inside an object");
  // Upgrades of old objects wait until the whole record is read, so they cannot disturb the
  // position in the stream.
  if (o->kind == kPageObjectPicture && v < kPictureFlagVersion) {
    o->flag8 = 0;
    // Direct images of older pictures take the form every player reads.
    if (o->imageType == kOldPictureType && o->data) ConvertPictureFromOldFormat(o->data);
  }
  if (o->kind == kPageObjectText && v < kUtf8TextsVersion) {
    if (!ConvertOldObjectText(o)) return Fail("no memory for an object's text");
    // The flag bit is set only together with the conversion, and thus only for texts of old files;
    // other objects keep the font flags they were stored with.
    o->fontFlags |= 0x80;
  }
  return true;
}

// Writes every field without a version test, which is the layout the reader expects from version
// 2403 on. A field added here needs its own version test in ReadPageObject.
void WritePageObject(const PageObject& o) {
  WriteByte(o.kind);
  WriteLong(o.storedA);
  WriteLong(o.storedB);
  WriteShort(o.storedC);
  for (const char* text : o.strings) WriteString(text);
  // An object without data is stored with length 0, and reading it back gives an empty handle
  // rather than null.
  const Size length = o.data ? GetHandleSize(o.data) : 0;
  WriteLong(static_cast<int32_t>(length));
  if (length > 0) WriteBytes(*o.data, static_cast<int32_t>(length));
  WriteByte(o.pageRule);
  WriteShort(o.page);
  WriteShortRect(&o.position);
  WriteByte(o.anchoring);
  WriteByte(o.credit);
  WriteFlaggedFontSpec(&o.font, o.fontFlags);
  WriteByte(o.justification);
  WriteByte(o.imageType);
  WriteShort(o.colour);
  WriteShort(o.lineWidth);
  WriteShort(o.furtherValue);
  WriteByte(o.flag8);
  WriteShort(o.styleValue);
  WriteLong(o.variantFilter);
  WriteShort(o.value16 + 1);
  // The two flags share a byte, the first in bit 0 and the second in bit 1: both set give 3.
  WriteByte((o.flags[0] ? 1 : 0) | (o.flags[1] ? 2 : 0));
  WriteString(o.styledText);
  WriteZeroBytes(kReserved);
}

}  // namespace

bool WritePageObjects(Partition score) {
  const int count = PageObjectCount(score);
  // A count of 32766 still fits the short form; 32767 is written as the marker followed by the
  // same number in 32 bits.
  if (static_cast<uint32_t>(count) >= kLongPageObjectCount) {
    WriteShort(static_cast<int32_t>(kLongPageObjectCount));
    WriteLong(count);
  } else {
    WriteShort(count);
  }
  for (int i = 0; i < count; ++i) WritePageObject(PageObjects(score)[i]);
  return !gEngineStream.writeError;
}

bool ReadPageObjects(Partition score) {
  if (!score) return false;
  // The old objects go before the version is looked at, so a file too old to hold page objects
  // leaves the score with none and still succeeds.
  DeleteAllPageObjects(score);
  const uint16_t v = gReadFileVersion;
  if (v < kPageObjectsVersion) return true;
  uint32_t count = static_cast<uint16_t>(ReadShort());
  if (count == kLongPageObjectCount) count = static_cast<uint32_t>(ReadLong());
  if (StreamReadEnded()) return Fail("the file ends before the page objects");
  if (count == 0) return true;
  // Both products are taken in 64 bits, so a huge stored count cannot wrap to a small one. A count
  // of 100 needs at least 5900 bytes left in the file.
  if (!StreamCanSupply(count * kSmallestObject) || !MemoryBudgetHolds(uint64_t{count} * sizeof(PageObject)))
    return Fail("more objects than the file holds");
  Handle table = NewHandleClear(static_cast<Size>(count) * static_cast<Size>(sizeof(PageObject)));
  if (!table) return Fail("no memory for the page objects");
  uint32_t read = 0;
  for (; read < count; ++read) {
    // The object is filled outside the table, because reading it allocates handles and the table
    // may move meanwhile; its address is taken again for the copy.
    PageObject object;
    std::memset(&object, 0, sizeof object);
    const bool ok = ReadPageObject(&object, v);
    // The copy is made even after a failure, so that the cleanup below finds the data handle the
    // failed object may already hold.
    std::memcpy(reinterpret_cast<PageObject*>(*table) + read, &object, sizeof object);
    if (!ok) break;
  }
  if (read < count) {
    // The failed object's data is freed with those read before it.
    for (uint32_t i = 0; i <= read; ++i) FreeObjectHandles(reinterpret_cast<PageObject*>(*table) + i);
    DisposeHandle(table);
    return false;
  }
  (*score)->pageObjects = table;
  return true;
}
