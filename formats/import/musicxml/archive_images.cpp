// Images that a credit or a direction names by their `source`: read only
// from the MXL archive the score came from, by exact member name, decoded,
// and placed as a page picture or as a graphic object of a staff.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/layout/graphic_objects.h"
#include "engine/model/page_objects.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/page_pictures.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// Fetches images out of the archive whose path is kept here and attaches them to the score.
// SetImportArchive has to run before the two readers, because with an empty path neither of them
// places anything. Each reader creates its object first, then loads the image, and deletes the
// object again if that fails. What an object stores is the member's encoded bytes; decoding proves
// them readable and gives the size, and only a staff's graphic object keeps the decoded world as
// well.
std::string gImportArchive;

struct PictureType {
  const char* type;
  int32_t kind;
};
// Kind 0 is left out of the table because PictureKindOfType returns it for a missing or unlisted
// type.
constexpr PictureType kPictureTypes[] = {{"image/pict", 1}, {"image/bmp", 2},  {"image/png", 3},
                                         {"image/jpeg", 4}, {"image/gif", 5}, {"image/tiff", 6}};

// Looks at the first character only: "2" and "-1" pass, while "", " 2" and "all" do not.
bool StartsLikeNumber(const char* text) {
  return text && ((*text >= '0' && *text <= '9') || *text == '-' || *text == '+');
}

int16_t Clamp16(double v) {
  // NaN is the one value that differs from itself. std::clamp would let it through, and converting
  // it to an integer is undefined.
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Callers do their sums in 64 bits, so an overflow ends at the limit instead of wrapping.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The member the element names, decoded; false (nothing kept) when the
// score has no archive, the member is not in it or cannot be decoded. The
// decoded image is handed back when asked for, else disposed of.
bool ReadNamedImage(const MusicXMLNode* element, Handle* data, int32_t* width, int32_t* height,
                    GWorldPtr* decoded = nullptr) {
  *data = nullptr;
  const char* source = GetXMLAttr(element, "source");
  if (!source || ImportArchive().empty()) return false;
  Handle member = ReadArchiveMember(ImportArchive(), source);
  if (!member) return false;
  GWorldPtr world = NewGWorldFromImageData(member);
  if (!world) {
    DisposeHandle(member);
    return false;
  }
  Rect bounds{};
  // Right and bottom serve as width and height, which relies on the world's bounds starting at 0,
  // 0.
  GetGWorldBuffers(world, &bounds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (decoded)
    *decoded = world;
  else
    DisposeGWorld(world);
  *data = member;
  *width = bounds.right;
  *height = bounds.bottom;
  // The caller now owns the member handle, and the decoded world too if it asked for it.
  return true;
}

}  // namespace

// Letter case is ignored. A result of 0 does not stop the image from being placed, since decoding
// does not depend on this type.
int32_t PictureKindOfType(const char* type) {
  if (!type) return 0;
  for (const PictureType& t : kPictureTypes)
    if (strcasecmp(type, t.type) == 0) return t.kind;
  return 0;
}

// A null path clears the archive, which turns image reading off.
void SetImportArchive(const char* path) { gImportArchive = path ? path : ""; }
const std::string& ImportArchive() { return gImportArchive; }

void ReadCreditImage(MusicDocument* document, const MusicXMLNode* credit) {
  if (!document || !document->currentScore || !credit) return;
  const MusicXMLNode* image = FindXMLChild(credit, "credit-image", 0);
  if (!image) return;
  const int index = NewPageObject(document, kPageObjectPicture);
  if (index < 0) return;
  Partition score = document->currentScore;
  const char* pageText = GetXMLAttr(credit, "page");
  // Text that does not begin like a number counts as a missing page instead of being parsed.
  const int32_t page = StartsLikeNumber(pageText) ? GetXMLAttrInt(credit, "page") : kXMLMissingInt;
  float x = 0, y = 0;
  ReadCreditPosition(page, image, &x, &y);
  Handle data = nullptr;
  int32_t width = 0, height = 0;
  if (!ReadNamedImage(image, &data, &width, &height)) {
    // The page object was made before the image was known to load, so it is taken back here to
    // leave no empty picture.
    DeletePageObject(score, index);
    return;
  }
  const double k = gImportPageLayout.millimetres;
  PageObject& object = PageObjects(score)[index];
  if (object.data) DisposeHandle(object.data);
  object.data = data;
  object.imageType = PictureKindOfType(GetXMLAttr(image, "type"));
  // Rect takes top, left, bottom, right, hence y before x. The pixel size is scaled by k and added
  // to the position.
  object.position = Rect{PageTenths16(y), PageTenths16(x), PageTenths16(height * k + y), PageTenths16(width * k + x)};
  // Pages count from 0 here, so page "1" is stored as 0. Subtracting in 64 bits keeps even the
  // lowest int32 from overflowing before the clamp.
  object.page = static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(page) - 1, INT16_MIN, INT16_MAX));
  object.credit = 1;
}

void ReadDirectionImage(MusicDocument* document, const MusicXMLNode* image, Portee staff, int32_t tick,
                        int32_t divisions, int32_t placement) {
  if (!document || !image || !staff) return;
  float at = 0, y = 0, shift = 0;
  ReadPosition(image, staff, -1, tick, divisions, &at, &y, placement, &shift);
  const int32_t t = TruncatedPosition(at), v = TruncatedPosition(y), offset = TruncatedPosition(shift);
  const int index = NewGraphicObject(staff);
  if (index < 0) return;
  Handle data = nullptr;
  int32_t width = 0, height = 0;
  GWorldPtr decoded = nullptr;
  if (!ReadNamedImage(image, &data, &width, &height, &decoded)) {
    DeleteGraphicObject(staff, index);
    return;
  }
  GraphicObject& object = GraphicObjects(staff)[index];
  object.pictureKind = static_cast<uint8_t>(PictureKindOfType(GetXMLAttr(image, "type")));
  object.picture = data;
  // The object keeps the decoded world, so it is not disposed of here.
  object.offscreen = decoded;
  object.start = t;
  // Each pixel of width spans 212 ticks: 100 pixels end 21200 ticks after the start.
  object.end = Clamp32(static_cast<int64_t>(t) + static_cast<int64_t>(width) * 212);
  object.top = Clamp32(static_cast<int64_t>(v) - 20);
  // A quarter of the pixel height, measured from the top: with v = 100 and a height of 200, the
  // top is 80 and the bottom 130.
  object.bottom = Clamp32(static_cast<int64_t>(object.top) + height / 4);
  object.word2 = object.word3 = Clamp16(offset);
  object.byte1 = 0;
}
