// Character, Type 3 glyph and image recording.
#include <cmath>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/record_capture_helpers.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/log.h"

namespace {

constexpr const char* kModule = "dumpoutputdev";
constexpr size_t kMatrixBytes = 6 * sizeof(double);

// Null comes back both for no matrix and for a failed allocation, so a caller storing the result
// must accept an object without a matrix. A non-null copy belongs to whoever stores it.
double* CopyMatrix(const double* matrix) {
  if (!matrix) return nullptr;
  auto* copy = reinterpret_cast<double*>(NewPtr(static_cast<Size>(kMatrixBytes)));
  if (copy) std::memcpy(copy, matrix, kMatrixBytes);
  return copy;
}

void FreeMatrix(double** matrix) {
  if (*matrix) DisposePtr(*matrix);
  *matrix = nullptr;
}

// Matches the tag against the Type 3 records only. The search stops at INT16_MAX because
// characters store their font index in 16 bits; -1 means not found.
int16_t FindType3Font(PDFDocument* document, const char* tag) {
  const int32_t count = CountDocumentFonts(document);
  for (int32_t i = 0; i < count && i <= INT16_MAX; ++i) {
    const RecFont* font = GetFontRecord(document, i);
    if (font->fontKind == kFontType3 && std::strncmp(font->fontName, tag, kRecFontNameSize) == 0) {
      return static_cast<int16_t>(i);
    }
  }
  return -1;
}

// A Type 3 font record made from its resource tag alone.
int16_t AddType3Font(PDFDocument* document, const char* tag) {
  const int32_t count = CountDocumentFonts(document);
  // The new record's index will equal the current count, so a full 16-bit range is refused before
  // anything is allocated.
  if (count >= INT16_MAX) return -1;
  RecFont record;
  AllocateGlyphManager(kFontType3, &record);
  record.fontId = -1;
  size_t i = 0;
  for (; tag[i] && i < kRecFontNameSize - 1; ++i) {
    const auto c = static_cast<unsigned char>(tag[i]);
    record.fontName[i] = c >= 0x80 ? '?' : static_cast<char>(c);
  }
  record.fontName[i] = '\0';
  if (!document->fonts) document->fonts = NewHandleBudget(0);
  if (!document->fonts ||
      PtrAndHandBudget(&record, document->fonts, static_cast<Size>(sizeof record)) != noErr) {
    // On success the table holds a byte copy of the record and with it whatever the record owns.
    // Only when the append fails must the local record be released here.
    FreeGlyphManager(&record);
    return -1;
  }
  return static_cast<int16_t>(count);
}

// Bytes of pixel data an image of this size needs; 0 when the size is
// impossible.
size_t ImageDataSize(int32_t width, int32_t height, bool blackAndWhite) {
  if (width <= 0 || height <= 0) return 0;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  // Black-and-white rows are padded to whole bytes, other images take three bytes a pixel: a width
  // of 10 gives (10 + 7) / 8 = 2 bytes, or 30.
  const size_t row = blackAndWhite ? (w + 7) / 8 : w * 3;
  // Dividing instead of multiplying finds an overflow before it happens.
  if (row > SIZE_MAX / h) return 0;
  return row * h;
}

}  // namespace

// Only asks whether a block of this size may be allocated; it reserves nothing and leaves the
// budget's total unchanged.
bool CaptureAllocationAllowed(size_t bytes) {
  // Handles and stream lengths are 32-bit; keep room for the item heads.
  if (bytes > static_cast<size_t>(INT32_MAX) - 64) return false;
  // A limit of 0 switches the budget test off. Reaching the limit exactly is still allowed: 900
  // used plus 100 asked passes a limit of 1000.
  if (AllocationBudget.limit != 0 &&
      AllocationBudget.total + static_cast<int64_t>(bytes) > AllocationBudget.limit) {
    return false;
  }
  return true;
}

// Adds one character to the document, or only counts it when the current page already shows it at
// that spot. True means a new object was added; a repeated character returns false.
bool RecordChar(PDFDocument* document, const CaptureGraphicState* state, int32_t code,
                int32_t unicode, float angle, uint8_t isSystemFont, int16_t fontIndex,
                const double* glyphMatrix, const double* scaleMatrix, uint8_t isType3Glyph,
                float size, int16_t face, float x, float y, float width) {
  if (!document) return false;
  RecPage* page = &document->currentPage;
  double* kept = nullptr;
  float horizontalScale = 1.0f;
  // A glyph matrix takes precedence over the scale matrix, and its translation replaces the x and
  // y passed in, so the duplicate search below must come after this step.
  if (glyphMatrix) {
    kept = CopyMatrix(glyphMatrix);
    x = static_cast<float>(glyphMatrix[4]);
    y = static_cast<float>(glyphMatrix[5]);
  } else if (scaleMatrix && std::fabs(scaleMatrix[0] - 1.0) > 0.005) {
    // A scale within 0.005 of 1 counts as unscaled: 1.004 keeps no matrix and a scale of 1, while
    // 0.9 keeps the matrix and a scale of 0.9.
    kept = CopyMatrix(scaleMatrix);
    horizontalScale = static_cast<float>(scaleMatrix[0]);
  }

  const long count = page->objects ? page->objectCount : 0;
  // Scans the whole page for the same code at most 1 unit away on each axis: a copy at (100.5,
  // 200) matches one at (100, 200), a copy at (102, 200) does not.
  for (long i = 0; i < count; ++i) {
    PDFObject* existing = ObjectAt(page->objects, i);
    if (existing->kind == PDF_CHAR && existing->character.charCode == code &&
        std::fabs(existing->character.charX - x) <= 1 && std::fabs(existing->character.charY - y) <= 1) {
      DumpPrintf("Duplicate car\n");
      // Kept as a count: two voices may print one rest at one spot.
      if (existing->character.drawnAgain < UINT8_MAX) ++existing->character.drawnAgain;
      // No object will take the matrix copy over, so it is freed here. The index still advances,
      // which leaves a gap in the numbering for the dropped character.
      FreeMatrix(&kept);
      document->lastPdfIndex += 1;
      return false;
    }
  }

  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_CHAR;
  object.x = x;
  object.y = y;
  PDFCharData& character = object.character;
  character.charCode = code;
  // A character without a Unicode value falls back to its own code, so the field is 0 only when
  // both are.
  character.unicode = unicode != 0 ? unicode : code;
  character.fontFace = face;
  character.fontSize = size;
  character.charX = x;
  character.charY = y;
  character.charWidth = width;
  if (state) {
    const RGBColor colour = CaptureRGB(&state->fill);
    character.red = colour.red;
    character.green = colour.green;
    character.blue = colour.blue;
  }
  character.angle = angle;
  character.isSystemFont = isSystemFont;
  character.fontIndex = fontIndex;
  character.textMatrix = kept;
  character.horizontalScale = horizontalScale;
  character.isType3Glyph = isType3Glyph;
  // AddPDFObject returns nothing, so a change of lastPdfIndex is what shows that the object was
  // taken.
  const int32_t before = document->lastPdfIndex;
  AddPDFObject(document, &object);
  return document->lastPdfIndex != before;
}

// Opens a Type 3 glyph: until EndCarType3 closes it, gCaptureState holds its outline, code,
// position and font, and RecordImage draws into that outline instead of the page.
void CaptureType3Glyph(int32_t code, float x, float sizeHint, const char* fontTag, float y) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  const char* tag = fontTag ? fontTag : "";
  int16_t fontIndex = FindType3Font(document, tag);
  if (fontIndex < 0) fontIndex = AddType3Font(document, tag);

  // A glyph left open (no end call) is dropped.
  DisposeCaptureHandle(&gCaptureState.type3Outline);
  gCaptureState.type3Outline = NewGlyphOutline();
  // Leaving before the pen is touched matters: EndCarType3 returns early without an outline and
  // would not put the pen back.
  if (!gCaptureState.type3Outline) return;
  gCaptureState.type3Code = code;
  gCaptureState.type3X = x;
  gCaptureState.type3Y = y;
  gCaptureState.type3SizeHint = sizeHint;
  gCaptureState.type3FontIndex = fontIndex;
  // The glyph is drawn from its own origin, so the page's pen is set aside here and restored by
  // EndCarType3.
  gCaptureState.savedPenX = page->penX;
  gCaptureState.savedPenY = page->penY;
  page->penX = 0;
  page->penY = 0;
  page->lineWidth = 0;
  page->lineJoin = 0;
  page->lineCap = 0;
  page->drawMode = 0;
  RecordOpenPath(document, STROKE);
}

// Closes the glyph opened by CaptureType3Glyph, registers its outline and records one character
// for it. Without an open glyph it does nothing.
void EndCarType3(const double* matrix) {
  PDFDocument* document = currentDocument;
  if (!document || !gCaptureState.type3Outline) return;
  RecPage* page = &document->currentPage;
  // An outline of 2 bytes or fewer has nothing drawn in it; such a glyph is discarded and no
  // character is recorded.
  if (GetHandleSize(gCaptureState.type3Outline) > 2 && PutOutlineEnd(gCaptureState.type3Outline)) {
    const int32_t glyph = AddType3Glyph(document, matrix);
    // The manager took the outline over; anything left is ours to free.
    DisposeCaptureHandle(&gCaptureState.type3Outline);
    // The glyph number goes in as the character code and the original code as the Unicode value,
    // so duplicates are judged by glyph number. When a matrix is given, its translation overrides
    // the saved x and y.
    RecordChar(document, nullptr, glyph, gCaptureState.type3Code, 0, 0,
               gCaptureState.type3FontIndex, matrix, nullptr, 1, gCaptureState.type3SizeHint, 0,
               gCaptureState.type3X, gCaptureState.type3Y, -1);
  } else {
    DumpPrintf("EndCarType3 car vide\n");
    DisposeCaptureHandle(&gCaptureState.type3Outline);
  }
  page->penX = gCaptureState.savedPenX;
  page->penY = gCaptureState.savedPenY;
}

// The record's width, height, invert and byteSize must be set before this call. A failure part-way
// disposes the outline and clears the variable, so the caller gets null, not a partial outline.
Handle MakeImageOutline(const RecImage* image, const uint8_t* data) {
  Handle outline = NewGlyphOutline();
  if (!outline) return nullptr;
  if (!PutOutlineImage(outline, image->width, image->height, image->invert, data, image->byteSize) ||
      !PutOutlineEnd(outline)) {
    DisposeCaptureHandle(&outline);
  }
  return outline;
}

// Returns the index of the stored image, or of an identical one already in the table, and -1 on
// failure. The data is copied or turned into an outline; the caller's buffer is not kept.
int32_t AddRecImage(PDFDocument* document, int32_t width, int32_t height, uint8_t blackAndWhite,
                    uint8_t isMask, uint8_t invert, const uint8_t* data, size_t byteSize,
                    const double* matrix) {
  if (!document || byteSize > static_cast<size_t>(INT32_MAX) || (byteSize > 0 && !data)) return -1;
  RecImage record;
  std::memset(&record, 0, sizeof record);
  record.useCount = 1;
  record.isBlackAndWhite = blackAndWhite;
  record.isMask = isMask;
  record.width = width;
  record.height = height;
  record.byteSize = static_cast<int32_t>(byteSize);
  record.invert = invert;
  if (matrix) std::memcpy(record.matrix, matrix, kMatrixBytes);

  double extentX = width;
  double extentY = height;
  if (matrix) {
    // The translation cancels out, leaving matrix[0] - matrix[2] and matrix[1] - matrix[3]: with
    // 40, 0, 0, -30 as the first four values the extents are 40 and 30.
    extentX = (matrix[0] + matrix[4]) - (matrix[2] + matrix[4]);
    extentY = (matrix[1] + matrix[5]) - (matrix[3] + matrix[5]);
    if (extentX == 0) extentX += 1;
    if (extentY == 0) extentY += 1;
  }
  const double limit = document->captureSettings.tailleMaxImage;

  const long count = CountHandleRecords(document->images, sizeof(RecImage));
  // Small black-and-white images become outlines, which can be compared and shared; the others
  // keep their raw pixels and get a new record each time.
  if (blackAndWhite && extentX < limit && extentY < limit) {
    record.outline = MakeImageOutline(&record, data);
    if (!record.outline) return -1;
    for (long i = 0; i < count; ++i) {
      RecImage* existing = ImageRecordAt(document->images, i);
      if (existing->outline &&
          GetHandleSize(existing->outline) == GetHandleSize(record.outline) &&
          CompareGlyphOutlineHandles(existing->outline, record.outline)) {
        // The first record stands for both uses and keeps its own size and matrix, so the new
        // outline is no longer needed.
        existing->useCount += 1;
        DisposeCaptureHandle(&record.outline);
        DumpPrintf("Image =%ld, so skipped.\n", i);
        return static_cast<int32_t>(i);
      }
    }
  } else {
    record.pixels = NewHandleBudget(static_cast<Size>(byteSize));
    if (!record.pixels) return -1;
    if (byteSize > 0) std::memcpy(*record.pixels, data, byteSize);
  }

  if (!document->images) document->images = NewHandleBudget(0);
  if (!document->images ||
      PtrAndHandBudget(&record, document->images, static_cast<Size>(sizeof record)) != noErr) {
    // Only one of the two handles was filled; disposing skips the null one.
    DisposeCaptureHandle(&record.outline);
    DisposeCaptureHandle(&record.pixels);
    return -1;
  }
  DumpPrintf("Add image %ld\n", count);
  return static_cast<int32_t>(count);
}

bool RecordImage(int32_t width, int32_t height, uint8_t blackAndWhite, uint8_t isMask,
                 uint8_t invert, const uint8_t* data, size_t byteSize, const double* matrix) {
  PDFDocument* document = currentDocument;
  if (!document) return false;
  DumpPrintf("     RecordImage %ld %ld invert %d taille %ld\n", static_cast<long>(width),
             static_cast<long>(height), invert, static_cast<long>(byteSize));
  // More data than needed is accepted, less is refused, so later steps can read every row. The
  // allocation check also keeps byteSize within the 32-bit casts below.
  const size_t needed = ImageDataSize(width, height, blackAndWhite != 0);
  if (needed == 0 || byteSize < needed || !data || !CaptureAllocationAllowed(byteSize)) {
    LogError(kModule, __LINE__, "RecordImage: image %ld x %ld with %zu bytes refused",
                    static_cast<long>(width), static_cast<long>(height), byteSize);
    return false;
  }

  // Inside an open Type 3 glyph the image is part of the glyph's shape: it gets no image record
  // and no page object.
  if (gCaptureState.type3Outline) {
    document->type3HasImage = 1;
    return PutOutlineImage(gCaptureState.type3Outline, width, height, invert, data,
                           static_cast<int32_t>(byteSize));
  }

  // These are the images of the unit square's corners (0, 1) and (1, 0). With the matrix 200, 0,
  // 0, -100, 50, 300 they are (50, 200) and (250, 300), and the box runs from 50 to 250 and, after
  // the added 1, from 200 to 301.
  double ax = 0, ay = 1, bx = 1, by = 0;
  if (matrix) {
    ax = matrix[2] + matrix[4];
    ay = matrix[3] + matrix[5];
    bx = matrix[0] + matrix[4];
    by = matrix[1] + matrix[5];
  }
  if (by == ay) by += 1;
  if (bx == ax) bx += 1;
  by += 1;
  const FloatRect box = {static_cast<float>(ax < bx ? ax : bx), static_cast<float>(ay < by ? ay : by),
                         static_cast<float>(ax < bx ? bx : ax), static_cast<float>(ay < by ? by : ay)};

  const int32_t imageIndex =
      AddRecImage(document, width, height, blackAndWhite, isMask, invert, data, byteSize, matrix);
  // For this producer the image enters the document's table but is not placed on the page.
  if (document->producerKind == kProducerDigitalPerformer) return imageIndex >= 0;

  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_IMAGE;
  object.x = box.left;
  object.y = box.top;
  object.image.box = box;
  // The object is placed even when storing the image failed; its index is then -1, meaning none,
  // and the return value reports the failure.
  object.image.imageIndex = imageIndex;
  object.image.imageMatrix = CopyMatrix(matrix);
  AddPDFObject(document, &object);
  return imageIndex >= 0;
}
