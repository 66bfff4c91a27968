// The recognised document: everything read from one PDF file (pages with
// their graphic objects, fonts, images, paths, document information) and
// everything recognition later adds to it. The output device creates it,
// the recording operations (recording.h) fill its pages, and every later
// pass reads and extends it.
//
// Every table is a Handle of fixed-size records: its count is its size
// divided by the record size, and a null table counts as empty. A table
// belongs to the record holding it and is disposed with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdfcapture/device/capture_settings.h"
#include "pdfcapture/device/free_text_record.h"
#include "pdfcapture/device/recognition_option_record.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/float_drawing.h"  // FloatRect

class PDFDoc;  // the PDF library's document
class Dict;    // the PDF library's dictionary
struct DocumentWindow;
struct GrafPort;


// Kinds of graphic objects.
constexpr int32_t PDF_LINE = 1;
constexpr int32_t PDF_FRAME = 2;
constexpr int32_t PDF_CURVE = 3;
constexpr int32_t PDF_CHAR = 4;
constexpr int32_t PDF_PATH = 5;
constexpr int32_t PDF_IMAGE = 6;
constexpr int32_t PDF_SAVE_STATE = 7;
constexpr int32_t PDF_RESTORE_STATE = 8;

// Draw modes of paths and frames.
constexpr int32_t STROKE = 0;
constexpr int32_t FILL = 1;
constexpr int32_t EOFILL = 2;
constexpr int32_t XORFILL = 3;
constexpr int32_t CLIP = 4;
constexpr int32_t EOCLIP = 5;

// Producer kinds.
constexpr int32_t kProducerOther = 0;
constexpr int32_t kProducerDigitalPerformer = 1;
constexpr int32_t kProducerMusicTime = 2;
constexpr int32_t kProducerPathsAsSymbols = 3;
constexpr int32_t kProducerOwnNotation = 4;

// The identification of one glyph, a path or an image.
struct GlyphInfo {
  int32_t fontIndex;
  int32_t ownFontIndex;
  int32_t symbolCode;
  int32_t secondSymbolCode;
  uint16_t textChar;
  uint8_t mappedByFallback;
  uint8_t determined;
  FloatRect cachedBounds;
  float scoreMargin;
};

// Forgets what identification found for a glyph (its bounds stay measured).
inline void ClearGlyphIdentification(GlyphInfo* info) {
  info->symbolCode = 0;
  info->secondSymbolCode = 0;
  info->textChar = 0;
  info->determined = 0;
}

struct PDFLineData {
  float x1, y1, x2, y2;
  float lineWidth;
  int32_t lineJoin;
  int32_t lineCap;
  uint16_t red, green, blue;
};

struct PDFFrameData {
  int32_t drawMode;
  float x1, y1, x2, y2;
  float lineWidth;
  int32_t lineJoin;
  int32_t lineCap;
  uint16_t red, green, blue;
};

struct PDFCurveData {
  float startX, startY;
  float control1X, control1Y;
  float control2X, control2Y;
  float endX, endY;
  float lineWidth;
  int32_t lineJoin;
  int32_t lineCap;
};

struct PDFCharData {
  int32_t charCode;
  int32_t forcedTextChar;
  int32_t unicode;
  int16_t fontFace;  // 1 bold, 2 italic, 3 bold italic (system fonts)
  float fontSize;
  float charX, charY;
  float charWidth;  // -1 for a Type 3 glyph
  uint16_t red, green, blue;
  float angle;  // degrees
  FloatRect box;
  uint8_t isSystemFont;
  int16_t fontIndex;
  double* textMatrix;  // six doubles owned by the object, or null
  float horizontalScale;
  uint8_t isType3Glyph;
  uint8_t drawnAgain;  // the same character drawn again at this spot (dropped), up to 255
};

struct PDFPathData {
  int32_t pathIndex;  // into the document's paths, -1 for none
  float startX, startY;
  float endX, endY;
  int32_t drawMode;
  float lineWidth;
  FloatRect box;
  uint16_t red, green, blue;
  Handle elements;  // PDFObject lines and curves, owned by the object
};

struct PDFImageData {
  FloatRect box;
  int32_t imageIndex;    // into the document's images, -1 for none
  double* imageMatrix;   // six doubles owned by the object, or null
};

// A graphic object of a page: a common head, then the data of its kind.
struct PDFObject {
  int32_t pdfIndex;
  uint8_t enabled;
  int32_t kind;
  float x, y;
  FloatRect clip;
  uint8_t usedAsHorizontalLine;
  uint8_t usedAsVerticalLine;
  // A character that word building has taken (or refused); an overprinted
  // copy of it is then left out of the words.
  uint8_t takenByWords;
  union {
    PDFLineData line;
    PDFFrameData frame;
    PDFCurveData curve;
    PDFCharData character;
    PDFPathData path;
    PDFImageData image;
  };
};

// A drawing path of the document.
struct RecPath {
  int32_t pdfIndex;
  int32_t pathIndex;
  int32_t useCount;
  uint8_t inked;
  int32_t complexity;
  FloatRect bounds;  // relative to the path's start point
  Handle outline;    // GlyphOutline stream
  GlyphInfo identification;
  uint32_t outlineHash;
};

// An image of the document.
struct RecImage {
  int32_t useCount;
  uint8_t isBlackAndWhite;
  uint8_t isMask;
  int32_t width;
  int32_t height;
  int32_t byteSize;
  FloatRect inkBounds;
  uint8_t invert;
  Handle outline;  // small black-and-white image as a GlyphOutline stream
  Handle pixels;   // raw data of any other image
  GlyphInfo identification;
  double matrix[6];
};

struct PDFDocument;

// A captured page.
struct RecPage {
  int32_t pageIndex;
  uint8_t processed;
  uint8_t visible;
  PDFDocument* document;
  float pageWidth;
  float pageHeight;
  // Capture only: the path being recorded and the stroke settings.
  float penX, penY;
  float pathStartX, pathStartY;
  Handle objects;  // PDFObject, drawing order
  int32_t objectCount;
  int32_t objectCapacity;
  Handle pathObjects;  // null while no path is open
  float lineWidth;
  int32_t lineJoin;
  int32_t lineCap;
  int32_t drawMode;
  // Work spent this page on fusing paths: pairs examined, coverage pixels
  // drawn; past the limits new paths are no longer fused (logged once).
  int64_t mergePairs;
  int64_t mergePixels;
  uint8_t mergeLimitLogged;
  // Recognition.
  float meanInterline;
  Handle horizontalLines;
  Handle verticalLines;
  Handle staffLineCandidates;
  float totalStaffWidth;
  Handle words;
  Handle freeTexts;
  Handle staves;
  Handle obliqueLines;
  Handle systems;
  Handle systemsAsDetected;
  uint8_t hasBarlineStaves;
  Handle polylines;
  Handle chordDiagrams;
  // Copies of the objects that may be slurs (owning nothing), between the
  // slur collection and their attachment.
  Handle slurCandidates;
  Handle mergedSlurCandidates;
  Handle bitmap;        // run-length page bitmap
  GrafPort* thumbnail;  // page thumbnail
};


struct PageBitmapCacheSlot {
  int32_t pageIndex;  // page index + 1, 0 = empty
  GrafPort* pixelMap;
};
constexpr int kPageBitmapCacheSlots = 5;

// An entry of the drawing-state stack: the port's clip region and the
// document's clipRect when the state was saved.
struct DrawStateEntry {
  Handle region;
  FloatRect clipRect;
};

struct MeasuredWidth {
  float count;
  float sum;
};

struct PDFDocument {
  DocumentWindow* documentWindow;
  // The PDF it was captured from, as the caller named it: the absolute
  // path, its folder (ending in '/') and its file name, owned by the
  // document; null for a document made without a file.
  char* pdfPath;
  char* pdfFolder;
  char* pdfFileName;
  int16_t recognitionState;
  int32_t documentType;
  int32_t lastPdfIndex;
  uint8_t type3HasImage;
  uint8_t hasMusicalType3Font;
  PDFDoc* pdfDoc;
  Handle musicXml;
  Handle measureListSource;
  // The page credits, empty while their chars are null.
  RecFreeText titleText;
  RecFreeText composerText;
  RecFreeText poetText;
  Handle documentWords;       // document-level word list
  Handle documentLyricLines;  // document-level lyric lines
  int32_t producerKind;
  uint8_t pathsAsSymbolsRerun;
  char* infoTitle;
  char* infoSubject;
  char* infoKeywords;
  char* infoAuthor;
  char* infoCreator;
  char* infoProducer;
  char* infoCreationDate;
  char* infoModDate;
  RecPage currentPage;
  float documentMeanInterline;
  int32_t ledgerPlacedCount;
  int32_t unplacedSymbolCount;
  int32_t barNotFoundCount;  // symbols that found no bar
  int16_t lineSourceMode;
  Handle pages;   // RecPage
  Handle fonts;   // RecFont
  Handle images;  // RecImage
  Handle paths;   // RecPath
  uint8_t digitsAreFingerings;
  uint8_t slursMerged;  // the pages' slur candidates are the merged lists
  int32_t obliqueLineCounter;
  int32_t lineIdCounter;
  Handle parts;       // RecPart
  Handle partGroups;  // RecPartGroup
  // The user's instrument choices by part; they outlive the parts.
  Handle storedInstruments;
  Handle barMap;
  float pageMarginLeft;
  float pageMarginRight;
  float pageMarginTop;
  float pageMarginBottom;
  int32_t scoreFirstPage;
  PageBitmapCacheSlot pageBitmapCache[kPageBitmapCacheSlots];
  Handle stateStack;
  int16_t tempoOverride;
  int16_t playbackLevel;
  uint8_t surround;
  uint8_t ambrelBase;
  uint8_t tlvSynth;
  int16_t decalageDemiTon;
  uint8_t metronome;
  Handle corrections;
  Handle correctionsUndo;  // kept with the corrections
  uint8_t restructurePending;
  Handle zones;
  Handle userMusicalFonts;
  Handle userTextFonts;
  Handle userOcrTextFonts;
  Handle userGraphicFonts;
  uint8_t singingEnabled;
  Handle messages;
  int16_t messageCount;
  // Word building met a right-to-left character: the word pass reorders
  // the words and free texts at its end.
  uint8_t rightToLeftText;  // messages of kinds other than 2 and 4
  // Set by the word pass: some lyric syllable found its note, and the
  // highest lyric line number given under a staff.
  uint8_t lyricsFound;
  int16_t largestLyricLine;
  PrmCalcul options;
  // What the document was captured with.
  CaptureSettings captureSettings;
  FloatRect clipRect;
  float captureScale;
  // Captured for a batch export: the page drawings are rasterised and kept
  // only for a BMP export, whose page files the capture writes itself into
  // the export's folder (owned, ending in '/'); the kind is -1 when the
  // caller names none.
  uint8_t batchCapture;
  int16_t batchExportKind;
  char* batchExportFolder;
  uint8_t reprocessPending;
  int32_t firstPageIndex;
  int32_t lastPageIndex;
  int32_t pageRangeMark;
  int32_t lastPdfPage;
  int32_t pageLimit;
  int32_t barMapCount;
  int16_t headCheckCount;
  int16_t headProblemCount;
  uint32_t createdTicks;
  MeasuredWidth stemWidthSum;
  MeasuredWidth beamWidthSum;
  MeasuredWidth staffLineWidthSum;
  MeasuredWidth lightBarlineWidthSum;
  MeasuredWidth heavyBarlineWidthSum;
  MeasuredWidth ledgerLineWidthSum;
  MeasuredWidth endingLineWidthSum;
  MeasuredWidth wedgeLineWidthSum;
  MeasuredWidth tupletBracketWidthSum;
  MeasuredWidth graceNoteSizeSum;
  MeasuredWidth cueNoteSizeSum;
  float stemWidth;
  float beamWidth;
  float staffLineWidth;
  float lightBarlineWidth;
  float heavyBarlineWidth;
  float ledgerLineWidth;
  float endingLineWidth;
  float wedgeLineWidth;
  float enclosureLineWidth;
  float tupletBracketWidth;
  float graceNoteSize;
  float cueNoteSize;
  float hyphenDistance;
  float beamDistance;
  Handle playedBarRanges;
  Handle playedMeasureList;
  Handle karaokeLines;
  int16_t karaokeLineIndex;
  // The pages an export takes (0-based, first <= last) and the bar index
  // from which no bar is written.
  int32_t exportFirstPage;
  int32_t exportLastPage;
  int32_t exportBarLimit;
};

// The recognised document being captured or recognised.
extern PDFDocument* currentDocument;

// Capacity step of a page's object table.
constexpr int32_t kObjectTableGrowth = 16000;

// What the caller hands the capture of one PDF: how it names the file,
// where the file is, the window that shows the document, the document it
// replaces and the options it is captured with. `{"name.pdf"}` names a
// document made without a file or window.
struct CaptureRequest {
  const char* pdfName = nullptr;  // as the caller names it: the log line and the capture dump
  const char* pdfPath = nullptr;  // absolute; null without a file
  DocumentWindow* window = nullptr;
  // Freed once the new document exists, which keeps its producer kind.
  PDFDocument* replaces = nullptr;
  CaptureSettings settings = DefaultCaptureSettings();
  bool batchExport = false;  // captured for a batch export
  int16_t batchExportKind = -1;
  const char* batchExportFolder = nullptr;
};

// Creates the document of a request for the library document (null for
// none), attaches it to the request's window, resets every capture state
// and makes it the current document. Null when memory runs out.
PDFDocument* NewRecognisedDocument(PDFDoc* pdfDoc, const CaptureRequest& request);
// Frees it with everything it owns; clears currentDocument when it was it.
void FreeRecognisedDocument(PDFDocument* document);
void ResetDocumentTables(PDFDocument* document, float scale);
// The key's value when it is a PDF string, copied into a new zero-terminated
// block (DisposePtr); null when absent or not a string.
char* GetPDFInfoString(Dict* infoDict, const char* key);

// Start and end of a page on currentDocument. EndPageRecord is false when
// the page was dropped (no document or no page surface).
void StartPageRecord(long pageNumber);
bool EndPageRecord();
long CountPageRecords(Handle pages);

// The document's PDF path, folder and file name; "" when unknown.
inline const char* PDFPathOf(const PDFDocument* document) {
  return document && document->pdfPath ? document->pdfPath : "";
}
inline const char* PDFFolderOf(const PDFDocument* document) {
  return document && document->pdfFolder ? document->pdfFolder : "";
}
inline const char* PDFFileNameOf(const PDFDocument* document) {
  return document && document->pdfFileName ? document->pdfFileName : "";
}

// Appends a copy of the object to the current page (or to the path being
// recorded); the page's table takes ownership of what the object owns.
void AddPDFObject(PDFDocument* document, PDFObject* object);
void FreeObjectList(Handle objects);
void EnableAllObjects(PDFDocument* document);
void FreePageWordLists(RecPage* page);
// Free a page's system list and the document's part-group table: their
// records own lists and texts that only recognition knows, so recognition
// installs these; plain disposal until then.
extern void (*gFreeSystemList)(Handle systems);
extern void (*gFreePartGroupList)(Handle groups);
// The same for the part table and for instrument entry lists.
extern void (*gFreePartList)(Handle parts);
extern void (*gFreeInstrumentList)(Handle entries);
// The same for a page's staves, which own their bars, symbols and names.
extern void (*gFreeStaffList)(Handle staves);
// The same for a page's words and free texts, which own their texts.
extern void (*gFreeWordList)(Handle words);
extern void (*gFreeFreeTextList)(Handle texts);
// The same for the corrections' undo levels, which own their snapshots.
extern void (*gFreeCorrectionsUndo)(Handle levels);
void ClearAllPageWordLists(PDFDocument* document);
void FreeAllPages(PDFDocument* document);
void FreeImageTable(PDFDocument* document);
void FreePathTable(PDFDocument* document);
void FreeFontClassLists(PDFDocument* document);
bool HasFontCorrections(PDFDocument* document);

// qsort comparators.
int CompareObjectsByPosition(const void* a, const void* b);
int CompareByFirstNumber(const void* a, const void* b);

// Typed views of the tables; counts of absent tables are 0.
long CountHandleRecords(Handle table, size_t recordSize);
inline PDFObject* ObjectAt(Handle objects, long index) {
  return reinterpret_cast<PDFObject*>(*objects) + index;
}
inline RecPage* PageAt(Handle pages, long index) {
  return reinterpret_cast<RecPage*>(*pages) + index;
}
inline RecPath* PathRecordAt(Handle paths, long index) {
  return reinterpret_cast<RecPath*>(*paths) + index;
}
inline RecImage* ImageRecordAt(Handle images, long index) {
  return reinterpret_cast<RecImage*>(*images) + index;
}
