// The per-document settings a user changes while working on a PDF (playback
// values, instruments per part, recognition options, corrections,
// annotations, page zones, font classes and glyph codes), kept as keyed
// text inside the PDF itself or, when the PDF must not or cannot be
// touched, in two side files of the user's documents tree.
//
// Inside the PDF the text is one object, never referenced, appended after
// the file's last "%%EOF" as an incremental update that adds no object: no
// byte of the file is ever changed by a save, and a reader of the PDF
// ignores the object. The stored text is untrusted on reading: every value
// is range-checked and every byte count bounded by what is left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pdfcapture/capture.h"

struct DocumentWindow;
struct PDFDocument;

// The object's 43-byte header and its 30-byte magic.
constexpr char kPrivateDataHeader[] = "\n64738 0 obj\nTALVEX_PRIVATE_DATA_1562_MAGIC";
constexpr char kPrivateDataMagic[] = "TALVEX_PRIVATE_DATA_1562_MAGIC";
constexpr int kPrivateDataHeaderLength = 43;
constexpr int kPrivateDataMagicLength = 30;
constexpr char kPrivateDataEnd[] = "\nendobj\n";
// How far from the end the tail of a PDF is looked for.
constexpr long kPDFTailSearch = 2048;
// The largest stored text read, from a PDF or a side file.
constexpr long kStoredSettingsLimit = 256L * 1024 * 1024;

// What the settings need of the window above: its annotations, its
// modified marks and the user's side-file folders. The headless table
// knows no annotation and no folder.
// Table: call up to the application, which calls down into this one.
struct StoredSettingsHooks {
  long (*CountAnnotations)(DocumentWindow* window);
  // The annotation block of every annotation, at the keyed text output.
  bool (*WriteAnnotations)(DocumentWindow* window);
  // One annotation block of the keyed text input, after its
  // "AnnotationsBegin", up to "AnnotationsEnd"; its records appended.
  void (*ReadAnnotationBlock)(DocumentWindow* window);
  // The list and its undo levels disposed.
  void (*ForgetAnnotations)(DocumentWindow* window);
  void (*DeselectAnnotations)(DocumentWindow* window);
  // The settings-modified flag and the window's modified mark cleared.
  void (*ClearSettingsModified)(DocumentWindow* window);
  // Absolute folders ending in '/', empty when unknown.
  std::string (*CorrectionFolder)();
  std::string (*AnnotationsFolder)();
};
extern StoredSettingsHooks gStoredSettingsHooks;
StoredSettingsHooks HeadlessStoredSettingsHooks();

// ---- Entry points ----

// Stores the window's settings: into the PDF (intoPDF; with backup, a copy
// "<base>.bak.pdf" is made first when the PDF holds no settings yet), or
// out of it into the side files (any stored object is taken out of the
// PDF). A PDF that is no regular file, is no complete PDF or is signed is
// left as it is and the side files take the settings. True when the
// settings were stored; only then are the modified flags cleared.
bool WriteSettingsIntoPDF(PDFDocument* document, bool intoPDF, bool backup);
// The same for a document whose window may be absent (a job), its PDF
// named by an absolute path.
bool StoreDocumentSettings(PDFDocument* document, DocumentWindow* window, const std::string& pdfPath, bool intoPDF,
                           bool backup);
// Reads the stored settings into the document and its window's
// annotations; the document's settings say whether stored ones are
// ignored.
void ReadSettingsFromPDF(PDFDocument* document);
void ReadDocumentSettings(PDFDocument* document, DocumentWindow* window, const std::string& pdfPath);
// Applies every font block: from the handle when one is given (a snapshot
// made by WriteFontConfig), else from the stored settings of the
// document's PDF. Glyph codes reach captured fonts only.
void ReadFontConfig(PDFDocument* document, Handle snapshot = nullptr);
// Drops the stored corrections, instrument settings, font-class lists and
// zones.
void ForgetStoredSettings(PDFDocument* document);

// The absolute path of the document's PDF, links resolved; empty when
// unknown.
std::string DocumentPDFPath(PDFDocument* document);

// ---- The body, at the keyed text output ----

bool WriteGeneralSettings(PDFDocument* document);
bool WriteInstrumentSettings(PDFDocument* document);
bool WriteFontConfig(PDFDocument* document);
// "DebutConfig" ... "FinConfig": the general settings, the annotations
// (withAnnotations), the font block (the raw bytes of fontBlock in its
// place when given) and the zones. False when a writer failed.
bool WriteSettingsBody(PDFDocument* document, DocumentWindow* window, bool withAnnotations, Handle fontBlock);

// ---- The body, from the keyed text input ----

// Every "DebutConfig" ... "FinConfig" block of the input.
void ReadSettingsBlocks(PDFDocument* document, DocumentWindow* window);
// Block callbacks (context: ReadSettingsBlocks's, a PartInstrumentSetting
// being read, the document, a font entry); they always return true.
bool ReadSettingsKey(const char* token, void* context);
bool ReadInstrumentBlock(const char* token, void* document);
bool ReadInstrumentKey(const char* token, void* setting);
bool ReadFontBlock(const char* token, void* document);
bool ReadFontKey(const char* token, void* entry);
// The raw text of every "ConfigFontBegin" ... "ConfigFontEnd" block of a
// stored text, end keys included; null when there is none.
Handle ExtractFontBlocks(Handle text);

// ---- The PDF file ----

// The tail the original layout placed the object before: from the line end
// before the last "startxref" within the last 2048 bytes through the
// "%%EOF" after it, as a new zero-terminated block (DisposePtr), its
// start in *position; null and -1 when there is none.
char* FindPDFTail(FILE* file, long* position);
// True when the header (the magic) occurs; the file then stands at its
// first byte.
bool FindPrivateDataObject(FILE* file);
bool FindPrivateDataMagic(FILE* file);

// Where a stored text lies in the bytes of a PDF: the last header, or bare
// magic, whose "\nendobj\n" is followed by our update's cross-reference
// section, by the original layout's "startxref", or by the end of the
// file. Text inside a stream never matches.
struct StoredObjectPlace {
  long start;      // first byte of the header or magic, -1 when none
  long textStart;  // first byte after it
  long textEnd;    // the "\nendobj\n"
  bool isLastUpdate;  // our own update, the file's last section
};
StoredObjectPlace FindStoredObject(const char* bytes, long size);
// The stored text of the PDF itself; null when it holds none.
Handle StoredTextOfPDF(const std::string& pdfPath);

// The stored text of a PDF, or of its side file in the "Correction"
// folder when the PDF holds none (a side file written for another PDF of
// that name is not taken). Null when there is none.
Handle OpenStoredSettings(const std::string& pdfPath, bool* fromPDF);

enum class PDFStoreResult { kStored, kNotModifiable, kFailed };
// Appends the body as our incremental update (replacing our own last
// update), through a temporary file renamed over the PDF. The backup is
// made first when asked and the PDF holds no object of ours yet. A PDF
// that is no regular file, lacks "startxref" or "%%EOF", or is signed,
// gives kNotModifiable; *message says why it was not stored.
PDFStoreResult StoreSettingsInPDF(const std::string& pdfPath, Handle body, bool backup, std::string* message);
// Takes our last update off and overwrites the magic of our other
// objects. kStored also when there was nothing to take out.
PDFStoreResult RemoveSettingsFromPDF(const std::string& pdfPath, std::string* message);

// ---- Side files ----

// The settings file ("Correction" folder) and the annotation file
// ("Annotations" folder) of a PDF: its name with the extension "txt";
// empty when the folder is unknown.
std::string SettingsSideFilePath(const std::string& pdfPath);
std::string AnnotationSideFilePathOf(const std::string& pdfPath);
// The side file's text when it was written for this PDF (or names none),
// null otherwise.
Handle ReadSideFile(const std::string& sideFile, const std::string& pdfPath);
