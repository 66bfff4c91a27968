// The recognised document: creation, pages, the object table of a page and
// the freeing of it all.
#include "pdfcapture/device/pdf_document.h"

#include "pdfcapture/fonts/font_classes.h"

#include <cstring>

#include <poppler/PDFDoc.h>
#include <poppler/Object.h>
#include <poppler/Dict.h>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/text_utilities.h"
#include "toolbox/graphics/quickdraw.h"

// Builds and frees the in-memory record of one captured PDF. Creating a document makes it
// `currentDocument`, which the page functions work on, while objects are handed in with their
// document. Between page start and page end, drawing objects collect in `currentPage`, or in its
// open path's own list. Ending the page appends a byte copy of the record to `pages`, and the
// handles pass to that copy. Because records are plain bytes full of handles, each release follows
// the same pattern: free the contents, then the table, then clear the pointer.
PDFDocument* currentDocument = nullptr;
// These freers start out releasing only the table's own block. Where records own further handles,
// a freer that knows the record type has to be put in place, or those inner handles are lost with
// the table. FreeOwningTable calls them and does not pass a null handle.
void (*gFreeSystemList)(Handle systems) = DisposeHandleBudget;
void (*gFreePartGroupList)(Handle groups) = DisposeHandleBudget;
void (*gFreePartList)(Handle parts) = DisposeHandleBudget;
void (*gFreeStaffList)(Handle staves) = DisposeHandleBudget;
void (*gFreeWordList)(Handle words) = DisposeHandleBudget;
void (*gFreeFreeTextList)(Handle texts) = DisposeHandleBudget;
void (*gFreeInstrumentList)(Handle entries) = DisposeHandleBudget;
void (*gFreeCorrectionsUndo)(Handle levels) = DisposeHandleBudget;

namespace {

constexpr const char* kModule = "pdfdocument";
constexpr float kUnboundedClipLow = -32767.0f;
constexpr float kUnboundedClipHigh = 32768.0f;
// Marks a path start that has not been set; zero would not do, since it is a coordinate a path can
// really start at.
constexpr float kPathStartUnknown = -99999.0f;

// Takes the address of the handle so that the owner's field is cleared too. A second call on the
// same field then does nothing, which lets reset and teardown code free tables that may not exist.
void FreeTable(Handle* table) {
  if (!*table) return;
  DisposeHandleBudget(*table);
  *table = nullptr;
}

// An empty table is a real handle of size zero, not null, so records can be appended to it at
// once. Code asking whether a table holds anything must therefore look at its size as well.
Handle NewEmptyTable() { return NewHandleBudget(0); }

// Tables whose records own what the capture does not know.
// A zero-terminated copy of the first length bytes (DisposePtr); null
// when memory runs out.
char* CopyOfText(const char* text, size_t length) {
  char* copy = NewPtr(static_cast<Size>(length) + 1);
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The freer must dispose of the table itself along with what its records own; here only the
// caller's field is cleared afterwards.
void FreeOwningTable(Handle* table, void (*freer)(Handle)) {
  if (!*table) return;
  freer(*table);
  *table = nullptr;
}


// Page sizes are kept as 16-bit integers before scaling; a size outside
// that range is held at its edge instead of wrapping.
float TruncatedPageSide(double side) {
  // The comparison is negated so that NaN, which fails every ordered comparison, is caught here
  // and does not reach the integer cast. A side of -40000 gives -32768.
  if (!(side > -32768.0)) return side < 0 ? -32768.0f : 0.0f;  // NaN reads 0
  if (side > 32767.0) return 32767.0f;
  // Both limits are checked before this cast because converting an out-of-range value to int16_t
  // is undefined. The fraction is dropped: 595.28 becomes 595.
  return static_cast<float>(static_cast<int16_t>(side));
}

// Frees what an object owns (its matrix copies and path elements).
void FreeObjectContents(PDFObject* object) {
  // Only the pointers belonging to the object's kind are looked at, so `kind` must be set before
  // an object is passed here. The object's own storage is left to the caller.
  switch (object->kind) {
    case PDF_CHAR:
      if (object->character.textMatrix) DisposePtr(object->character.textMatrix);
      object->character.textMatrix = nullptr;
      break;
    case PDF_IMAGE:
      if (object->image.imageMatrix) DisposePtr(object->image.imageMatrix);
      object->image.imageMatrix = nullptr;
      break;
    case PDF_PATH:
      // Path elements are PDFObject records themselves, so this call comes back to
      // FreeObjectContents for each of them.
      FreeObjectList(object->path.elements);
      object->path.elements = nullptr;
      break;
    default:
      break;
  }
}

// The handles of a page that was started but not kept.
void FreeUnkeptPage(RecPage* page) {
  // Unlike FreeObjectList, this goes by `objectCount`, because the table of a page still being
  // filled can have spare slots whose bytes were never written.
  if (page->objects) {
    // Slots past objectCount were never handed out and hold no data.
    for (int32_t i = 0; i < page->objectCount; ++i) FreeObjectContents(ObjectAt(page->objects, i));
    DisposeHandleBudget(page->objects);
    page->objects = nullptr;
  }
  if (page->pathObjects) {
    FreeObjectList(page->pathObjects);
    page->pathObjects = nullptr;
  }
  // FreePageWordLists returns at once on a processed page, so the flag has to be cleared first or
  // the lists would stay allocated.
  page->processed = 0;
  FreePageWordLists(page);
  FreeOwningTable(&page->systemsAsDetected, gFreeSystemList);
  if (page->polylines) {
    FreeObjectList(page->polylines);
    page->polylines = nullptr;
  }
  FreeTable(&page->bitmap);
  if (page->thumbnail) DisposeGWorld(page->thumbnail);
  page->thumbnail = nullptr;
  page->objectCount = 0;
  page->objectCapacity = 0;
}

// The tests do not stop at a hit, so the last match wins: the final one, made on the creator only
// and with exact case, overrides whatever the earlier ones found. With no match the kind stays as
// it was.
void DetectProducer(PDFDocument* document) {
  const char* creator = document->infoCreator;
  const char* author = document->infoAuthor;
  if (creator && FindTextNoAccent(creator, "Digital Performer")) document->producerKind = kProducerDigitalPerformer;
  if (author && FindTextNoAccent(author, "Digital Performer")) document->producerKind = kProducerDigitalPerformer;
  if (creator && FindTextNoAccent(creator, "Music Time")) document->producerKind = kProducerMusicTime;
  if (author && FindTextNoAccent(author, "Music Time")) document->producerKind = kProducerMusicTime;
  if (creator && std::strstr(creator, "Talvex")) document->producerKind = kProducerOwnNotation;
}

void ReadDocumentInfo(PDFDocument* document) {
  Object info = document->pdfDoc->getDocInfo();
  // Without an information dictionary the strings keep the null they got when the document was
  // allocated zeroed, and the producer is not examined.
  if (!info.isDict()) return;
  Dict* dict = info.getDict();
  document->infoTitle = GetPDFInfoString(dict, "Title");
  document->infoSubject = GetPDFInfoString(dict, "Subject");
  document->infoKeywords = GetPDFInfoString(dict, "Keywords");
  document->infoAuthor = GetPDFInfoString(dict, "Author");
  document->infoCreator = GetPDFInfoString(dict, "Creator");
  document->infoProducer = GetPDFInfoString(dict, "Producer");
  document->infoCreationDate = GetPDFInfoString(dict, "CreationDate");
  document->infoModDate = GetPDFInfoString(dict, "ModDate");
  DetectProducer(document);
}

void FreeInfoStrings(PDFDocument* document) {
  char** strings[] = {&document->infoTitle,    &document->infoSubject,      &document->infoKeywords,
                      &document->infoAuthor,   &document->infoCreator,      &document->infoProducer,
                      &document->infoCreationDate, &document->infoModDate,  &document->pdfPath,
                      &document->pdfFolder,    &document->pdfFileName,      &document->batchExportFolder};
  for (char** s : strings) {
    if (*s) DisposePtr(*s);
    *s = nullptr;
  }
}

void FreeStateStack(PDFDocument* document) {
  while (PopDrawState(document)) {
  }
  // Leftover states are only reported; the table is released either way.
  if (CountDrawStates(document) > 0) LogError(kModule, __LINE__, "State stack not empty");
  FreeTable(&document->stateStack);
}

}  // namespace

// The record count is derived from the handle's size, rounded down: 250 bytes of 100-byte records
// count as 2. A table counted this way must not carry spare capacity, since unused slots would be
// taken for records.
long CountHandleRecords(Handle table, size_t recordSize) {
  if (!table || recordSize == 0) return 0;
  const Size size = GetHandleSize(table);
  if (size <= 0) return 0;
  return static_cast<long>(static_cast<size_t>(size) / recordSize);
}

long CountPageRecords(Handle pages) { return CountHandleRecords(pages, sizeof(RecPage)); }

char* GetPDFInfoString(Dict* infoDict, const char* key) {
  if (!infoDict || !key) return nullptr;
  Object value = infoDict->lookup(key);
  // A missing key or a value of another type gives null, which callers must tell apart from an
  // empty string. The caller owns the returned copy and releases it with DisposePtr.
  if (!value.isString()) return nullptr;
  const GooString* text = value.getString();
  const int length = text->getLength();
  // INT32_MAX itself is refused too, because the copy needs one more byte for its terminator.
  if (length < 0 || length >= INT32_MAX) return nullptr;
  return CopyOfText(text->c_str(), static_cast<size_t>(length));
}

// Can run again on a document in use: the tables rebuilt here are freed first, while an existing
// `pages` table is kept with its contents.
void ResetDocumentTables(PDFDocument* document, float scale) {
  FreeTable(&document->documentWords);
  FreeTable(&document->documentLyricLines);
  FreeOwningTable(&document->parts, gFreePartList);
  FreeOwningTable(&document->partGroups, gFreePartGroupList);
  FreeTable(&document->karaokeLines);
  document->captureScale = scale;
  if (!document->pages) document->pages = NewEmptyTable();
  document->partGroups = NewEmptyTable();
  document->clipRect = {kUnboundedClipLow, kUnboundedClipLow, kUnboundedClipHigh, kUnboundedClipHigh};
  // Ten millimetres in points, times the capture scale: 10 / 25.4 * 72 is about 28.35, so a scale
  // of 2 gives margins of about 56.7.
  const float margin = static_cast<float>(scale * 72.0 * 10.0 / 25.4);
  document->pageMarginLeft = margin;
  document->pageMarginRight = margin;
  document->pageMarginTop = margin;
  document->pageMarginBottom = margin;
  FreeFontClassLists(document);
  document->userMusicalFonts = NewEmptyTable();
  document->userTextFonts = NewEmptyTable();
  document->userOcrTextFonts = NewEmptyTable();
  document->userGraphicFonts = NewEmptyTable();
  if (document->documentWindow) gCaptureHooks.SetDocumentWindowGeometry(document->documentWindow);
}

PDFDocument* NewRecognisedDocument(PDFDoc* pdfDoc, const CaptureRequest& request) {
  // A new document never inherits what the previous capture left behind.
  ResetCaptureState();

  const bool replacing = request.replaces != nullptr;
  // Must be read before the next statement frees the replaced document. The request's strings are
  // used after that point as well, so they must not point into the replaced document's own copies.
  const int32_t inheritedKind = replacing ? request.replaces->producerKind : kProducerOther;
  FreeRecognisedDocument(request.replaces);

  // The memory is zeroed and no constructor runs. The freeing helpers depend on this, since they
  // take a null field to mean there is nothing to release. If the allocation fails, the replaced
  // document is already gone.
  auto* document = reinterpret_cast<PDFDocument*>(NewPtrClear(static_cast<Size>(sizeof(PDFDocument))));
  if (!document) return nullptr;
  document->pdfDoc = pdfDoc;
  document->createdTicks = TickCount();
  if (request.pdfPath) {
    const char* slash = std::strrchr(request.pdfPath, '/');
    // The folder keeps its final slash: "/a/b/score.pdf" splits into "/a/b/" and "score.pdf".
    // Without a slash the name is the whole path and the folder is an empty string.
    const char* name = slash ? slash + 1 : request.pdfPath;
    document->pdfPath = CopyOfText(request.pdfPath, std::strlen(request.pdfPath));
    document->pdfFolder = CopyOfText(request.pdfPath, static_cast<size_t>(name - request.pdfPath));
    document->pdfFileName = CopyOfText(name, std::strlen(name));
  }

  // `documentWindow` is still null at this point, so this first reset does not call the window
  // geometry hook; later resets do if a window has been set.
  ResetDocumentTables(document, 2.0f);

  const char* label = InterfaceString(1000, 31);
  LogPrintf(1, "%s %s", label ? label : "", request.pdfName ? request.pdfName : "");

  document->documentWindow = request.window;
  if (request.window) gCaptureHooks.AttachRecognisedDocument(request.window, document);
  document->stateStack = NewEmptyTable();

  if (pdfDoc) ReadDocumentInfo(document);
  // A document captured again keeps the kind its first capture ended with
  // (paths taken as symbols), whatever its information names.
  if (replacing) document->producerKind = inheritedKind;

  document->tempoOverride = 0;
  document->playbackLevel = -1;
  document->surround = 1;
  document->captureSettings = request.settings;
  document->tlvSynth = document->captureSettings.tlvSynth;
  document->singingEnabled = document->captureSettings.singing;
  if (request.window) gCaptureHooks.SetWindowSingingPreference(request.window, document->singingEnabled);

  document->options = document->captureSettings.newDocumentOptions;
  document->batchCapture = request.batchExport ? 1 : 0;
  document->batchExportKind = request.batchExportKind;
  if (request.batchExportFolder)
    document->batchExportFolder = CopyOfText(request.batchExportFolder, std::strlen(request.batchExportFolder));

  // Page indexes in the document count from 0, so a PDF of 12 pages gets 11 here.
  const int32_t lastPage = pdfDoc ? pdfDoc->getNumPages() - 1 : 1;
  document->pageRangeMark = 0;
  document->lastPdfPage = lastPage;
  document->lastPageIndex = lastPage;
  document->exportFirstPage = 0;
  document->exportLastPage = lastPage;
  document->exportBarLimit = 99999;
  document->firstPageIndex = 0;
  document->pageLimit = 999999;

  document->currentPage.pathStartX = kPathStartUnknown;
  document->currentPage.pathStartY = kPathStartUnknown;

  // Set last, so that the page functions, which reach the document through this pointer, find it
  // fully set up.
  currentDocument = document;
  return document;
}

// `pageNumber` is only used to look up the size in the PDF. The record's `pageIndex` is its future
// position in `pages`, so the two can drift apart when pages are skipped or not kept.
void StartPageRecord(long pageNumber) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  // A page that was started and never ended is not kept.
  FreeUnkeptPage(page);
  // Has to follow the release above: zeroing first would wipe the handles before they could be
  // freed.
  std::memset(page, 0, sizeof *page);
  ForgetFrames();
  page->pageIndex = static_cast<int32_t>(CountPageRecords(document->pages));
  page->document = document;
  page->objects = NewEmptyTable();

  double width = 0;
  double height = 0;
  GetPageSizeFromPDF(document, pageNumber, &width, &height);
  // The side is cut to a whole number before scaling, not after: 595.28 at scale 2 gives 1190, not
  // 1190.56.
  page->pageWidth = TruncatedPageSide(width) * document->captureScale;
  page->pageHeight = TruncatedPageSide(height) * document->captureScale;

  page->pathStartX = kPathStartUnknown;
  page->pathStartY = kPathStartUnknown;
  page->lineWidth = 0;
  page->lineJoin = 0;
  page->lineCap = 0;
  page->words = NewEmptyTable();
}

bool EndPageRecord() {
  PDFDocument* document = currentDocument;
  if (!document) return false;
  RecPage* page = &document->currentPage;
  // A non-null object table is the sign that a page is open. It is cleared when the page is kept
  // or dropped, so a second call in a row returns false.
  if (!page->objects) return false;  // no page was started

  // A path still open at the end of the page is not part of it.
  if (page->pathObjects) {
    FreeObjectList(page->pathObjects);
    page->pathObjects = nullptr;
    if (gCaptureState.pathOutline) DisposeHandleBudget(gCaptureState.pathOutline);
    gCaptureState.pathOutline = nullptr;
  }
  // The spare slots are cut off because code reading kept pages, such as EnableAllObjects and
  // FreeObjectList, counts objects from the handle's size and would treat unwritten slots as
  // objects.
  SetHandleSizeBudget(page->objects, static_cast<Size>(page->objectCount * sizeof(PDFObject)));
  page->objectCapacity = page->objectCount;

  // Done before the append, since the record is copied as it stands and anything stored in
  // `currentPage` later would not reach the copy.
  bool kept = BuildPageBitmap(document, page);
  if (kept) {
    if (!document->pages) document->pages = NewEmptyTable();
    kept = document->pages &&
           PtrAndHandBudget(page, document->pages, static_cast<Size>(sizeof(RecPage))) == noErr;
  }
  if (!kept) {
    // Nothing was appended in this case, so the handles still belong to `currentPage` and are
    // released here.
    FreeUnkeptPage(page);
    return false;
  }
  // The copy in `pages` owns the handles now.
  page->objects = nullptr;
  // Without this clearing, the FreeUnkeptPage call at the next page start would dispose of handles
  // the stored page still uses.
  page->words = nullptr;
  page->bitmap = nullptr;
  page->thumbnail = nullptr;
  page->objectCount = 0;
  page->objectCapacity = 0;
  return true;
}

// Takes over what the object owns: past the null check, its contents are either copied into a
// table along with the record or freed. The caller may reuse its own struct but must not free the
// matrices or elements in it.
void AddPDFObject(PDFDocument* document, PDFObject* object) {
  if (!document || !object) return;
  RecPage* page = &document->currentPage;
  if (object->kind == PDF_CHAR && DebugSwitchOn(kDebugBlackTextOnly) &&
      (object->character.red || object->character.green || object->character.blue)) {
    FreeObjectContents(object);
    return;
  }
  object->enabled = 1;
  // Numbers run on across pages and are also given to path elements. An object dropped further
  // down has already used its number, so gaps can occur.
  document->lastPdfIndex += 1;
  object->pdfIndex = document->lastPdfIndex;

  // While a path is open, objects become its elements and go into its own list; they do not count
  // towards the page's `objectCount`.
  if (page->pathObjects) {
    if (PtrAndHandBudget(object, page->pathObjects, static_cast<Size>(sizeof(PDFObject))) != noErr) {
      FreeObjectContents(object);
    }
    return;
  }
  if (!page->objects) {
    // Drawing outside a page has nowhere to go.
    FreeObjectContents(object);
    return;
  }
  if (page->objectCount >= page->objectCapacity) {
    // Worked out in 64 bits so that the limit check below sees the true byte count before it is
    // narrowed to a Size.
    const int64_t capacity = static_cast<int64_t>(page->objectCapacity) + kObjectTableGrowth;
    const int64_t bytes = capacity * static_cast<int64_t>(sizeof(PDFObject));
    if (bytes > INT32_MAX) {
      LogError(kModule, __LINE__, "AddPDFObject: too many objects on the page");
      FreeObjectContents(object);
      return;
    }
    SetHandleSizeBudget(page->objects, static_cast<Size>(bytes));
    // `objectCapacity` is raised only after the new size is confirmed. When growing fails, this
    // object is dropped and the page keeps those it already has.
    if (MemError() != noErr || GetHandleSize(page->objects) != static_cast<Size>(bytes)) {
      FreeObjectContents(object);
      return;
    }
    // The new slots are left as they come: each is written whole when it is
    // handed out, and nothing reads past objectCount.
    page->objectCapacity = static_cast<int32_t>(capacity);
  }
  *ObjectAt(page->objects, page->objectCount) = *object;
  page->objectCount += 1;
  DumpPrintf("Add Object #%ld\n", static_cast<long>(object->pdfIndex));
}

// Each record in the list must have been fully written, because the count comes from the handle's
// size. A null list is accepted.
void FreeObjectList(Handle objects) {
  if (!objects) return;
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) FreeObjectContents(ObjectAt(objects, i));
  DisposeHandleBudget(objects);
}

// Undoes earlier exclusions on the pages already kept; the page still being recorded in
// `currentPage` is not visited.
void EnableAllObjects(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
    for (long i = 0; i < count; ++i) {
      ObjectAt(page->objects, i)->enabled = 1;
      ObjectAt(page->objects, i)->takenByWords = 0;
    }
  }
}

// Leaves a processed page untouched, so ClearAllPageWordLists spares such pages. Callers that are
// discarding the page clear `processed` first. `systemsAsDetected` is not released here and
// outlives a clearing of the lists.
void FreePageWordLists(RecPage* page) {
  if (page->processed) return;
  FreeOwningTable(&page->words, gFreeWordList);
  FreeTable(&page->obliqueLines);
  FreeOwningTable(&page->freeTexts, gFreeFreeTextList);
  FreeTable(&page->chordDiagrams);
  FreeTable(&page->slurCandidates);
  FreeTable(&page->mergedSlurCandidates);
  FreeOwningTable(&page->staves, gFreeStaffList);
  FreeTable(&page->verticalLines);
  FreeTable(&page->horizontalLines);
  FreeTable(&page->staffLineCandidates);
  FreeOwningTable(&page->systems, gFreeSystemList);
}

void ClearAllPageWordLists(PDFDocument* document) {
  const long count = CountPageRecords(document->pages);
  for (long p = 0; p < count; ++p) FreePageWordLists(PageAt(document->pages, p));
}

void FreeAllPages(PDFDocument* document) {
  // Runs while the page records still exist: the loop below does not touch `bitmap`, and the
  // records disappear with the table at the end.
  FreePageBitmaps(document);
  const long count = CountPageRecords(document->pages);
  for (long p = 0; p < count; ++p) {
    RecPage* page = PageAt(document->pages, p);
    FreeObjectList(page->objects);
    page->objects = nullptr;
    FreeOwningTable(&page->systemsAsDetected, gFreeSystemList);
    FreeObjectList(page->polylines);
    page->polylines = nullptr;
    page->processed = 0;
    FreePageWordLists(page);
  }
  FreeTable(&document->pages);
}

// The handles inside each record go before the table, which holds the pointers to them.
void FreeImageTable(PDFDocument* document) {
  const long count = CountHandleRecords(document->images, sizeof(RecImage));
  for (long i = 0; i < count; ++i) {
    RecImage* image = ImageRecordAt(document->images, i);
    FreeTable(&image->outline);
    FreeTable(&image->pixels);
  }
  FreeTable(&document->images);
}

void FreePathTable(PDFDocument* document) {
  const long count = CountHandleRecords(document->paths, sizeof(RecPath));
  for (long i = 0; i < count; ++i) FreeTable(&PathRecordAt(document->paths, i)->outline);
  FreeTable(&document->paths);
}

void FreeFontClassLists(PDFDocument* document) {
  FreeClassList(&document->userMusicalFonts);
  FreeClassList(&document->userTextFonts);
  FreeClassList(&document->userOcrTextFonts);
  FreeClassList(&document->userGraphicFonts);
}

bool HasFontCorrections(PDFDocument* document) {
  const Handle lists[] = {document->userMusicalFonts, document->userTextFonts,
                          document->userOcrTextFonts, document->userGraphicFonts};
  // After a reset the lists exist but are empty, so a non-null handle alone does not mean the user
  // corrected anything.
  for (Handle list : lists)
    if (list && GetHandleSize(list) > 0) return true;
  return false;
}

// Accepts null, which is how a capture that replaces nothing passes through. The Poppler document
// in `pdfDoc` is only borrowed and is not deleted here.
void FreeRecognisedDocument(PDFDocument* document) {
  if (!document) return;
  gCaptureHooks.ForgetObjectUnderMouse(document);
  FreeOwningTable(&document->correctionsUndo, gFreeCorrectionsUndo);
  // The capture state is shared by the whole program, so it is reset only when it belongs to this
  // document; freeing another one must not disturb a capture in progress.
  if (document == currentDocument) ResetCaptureState();

  FreeStateStack(document);

  FreeTable(&document->corrections);
  FreeTable(&document->zones);
  document->recognitionState = 0;
  FreeTable(&document->barMap);
  // The page in progress is not in `pages`, so FreeAllPages would miss it.
  FreeUnkeptPage(&document->currentPage);
  FreeAllPages(document);
  FreeDocumentFonts(document);
  FreeImageTable(document);
  FreePathTable(document);
  FreeTable(&document->documentWords);
  FreeTable(&document->documentLyricLines);
  DisposeFreeTextHandles(&document->titleText);
  DisposeFreeTextHandles(&document->composerText);
  DisposeFreeTextHandles(&document->poetText);
  FreeOwningTable(&document->parts, gFreePartList);
  FreeOwningTable(&document->partGroups, gFreePartGroupList);
  FreeOwningTable(&document->storedInstruments, gFreeInstrumentList);
  FreeTable(&document->karaokeLines);
  FreeInfoStrings(document);
  FreeTable(&document->musicXml);
  FreeTable(&document->measureListSource);
  FreeTable(&document->playedMeasureList);
  FreeTable(&document->playedBarRanges);
  FreeFontClassLists(document);
  // The recognition messages are plain records of the document.
  DisposeHandleAndClear(&document->messages);

  FreePageBitmapCache(document);
  // With the pointer cleared, later calls to start or end a page return early instead of using
  // freed memory.
  if (document == currentDocument) currentDocument = nullptr;
  DisposePtr(document);
}

// Sorts by x, then y, then `pdfIndex`. The index settles ties because qsort does not keep equal
// items in order: of objects 7 and 3 at the same point, 3 comes first.
int CompareObjectsByPosition(const void* a, const void* b) {
  const auto* first = static_cast<const PDFObject*>(a);
  const auto* second = static_cast<const PDFObject*>(b);
  if (first->x != second->x) return first->x < second->x ? -1 : 1;
  if (first->y != second->y) return first->y < second->y ? -1 : 1;
  if (first->pdfIndex != second->pdfIndex) return first->pdfIndex < second->pdfIndex ? -1 : 1;
  return 0;
}

// Works on any record that begins with a 32-bit integer; memcpy reads it without relying on type
// or alignment. The values are compared, not subtracted, because the difference between
// -2000000000 and 2000000000 does not fit in 32 bits.
int CompareByFirstNumber(const void* a, const void* b) {
  int32_t first;
  int32_t second;
  std::memcpy(&first, a, sizeof first);
  std::memcpy(&second, b, sizeof second);
  if (first != second) return first < second ? -1 : 1;
  return 0;
}

// Releases only the three handles and not the record, since the document's title, composer and
// poet texts are members of the document itself.
void DisposeFreeTextHandles(RecFreeText* text) {
  for (Handle* h : {&text->chars, &text->lines, &text->runs}) {
    if (*h) DisposeHandleBudget(*h);
    *h = nullptr;
  }
}
