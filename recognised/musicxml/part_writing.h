// What the measure and note writers share while one part is written: the
// clef of each staff and the key last written, the part's running state,
// and the measure being written (its time cursor and which of its symbols
// are out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"
#include "toolbox/graphics/quickdraw.h"

struct PDFDocument;
struct RecPage;

constexpr int32_t kTicksPerWhole = 161280;
// Ticks per MusicXML division: 6720 divisions per quarter.
constexpr int32_t kTicksPerDivision = 6;
constexpr int kSlashStates = 4;

struct ClefState {
  int32_t kind;
  int8_t line;    // line shift
  int8_t octave;  // octave change
  uint8_t extra;
  int8_t step;  // the clef's home a step under its line
};

struct KeyState {
  int16_t sharps, flats, naturals;
};

struct PartWriting {
  PDFDocument* document;
  RecPart* part;
  int32_t partIndex;
  bool exportLayout;
  bool writeImages;
  const char* imagesFolder;
  std::vector<ClefState> clefs;  // one per staff
  KeyState key;
  int32_t number;  // the running measure number
  uint8_t lastMeasureRepeat;
  uint8_t lastVisible;
  uint8_t slash[kSlashStates];
  bool divisionsWritten;
  bool measureWritten;
  bool percussion;  // a one-line staff or a percussion instrument
  // Per lyric line: the line's last syllable ended with a hyphen (each
  // verse runs its own words).
  std::vector<bool> inLyricWord;
};

struct MeasureWriting {
  RecBar* bar;
  int32_t barIndex;
  int64_t cursor;  // ticks
  std::vector<uint8_t> written;  // per symbol of the bar
};

// The bars a multiple rest stands for; a count below 0 is none.
inline int32_t MultipleRestCount(const RecBar* bar) { return bar->multiRestCount > 0 ? bar->multiRestCount : 0; }
// The attribute that marks a rest of the whole bar, where the written
// version has it (MusicXML 3.0 on); empty otherwise.
const char* WholeBarRestAttribute();

// ---- Measures and attributes ----
void WritePartMeasures(PartWriting* writing);
// The staff shows a percussion clef: its notes are places, not pitches.
bool ShowsPercussionClef(const PartWriting& writing, int32_t staff);
// Writes the left (true) or right barline of the bar; true when one was
// written.
bool WriteBarline(bool left, const RecBar* bar);
// The attributes of the run of clefs and time signatures starting at
// symbol `start`; withKey lets a key be written. Returns the index of the
// first symbol after the run.
long WriteAttributes(PartWriting* writing, MeasureWriting* measure, long start, bool withKey);
void WriteAmbitus(PDFDocument* document, RecPart* part);

// ---- Notes, chords and beams ----
// Writes symbol `index` of staff `staff` with the beam group, chord, grace
// notes and rests that go with it.
void WriteStaffSymbol(PartWriting* writing, MeasureWriting* measure, long index, int32_t staff);
// Moves the cursor to the symbol's time with a backup or a forward.
void SetTimePosition(MeasureWriting* measure, const RecSymbol* symbol);
// Moves the cursor to `ticks` into the bar with a backup or a forward.
void MoveToTime(MeasureWriting* measure, int64_t ticks);
// Whole-bar rests beside shorter content take that content's length.
void FitWholeBarRests(RecBar* bar);
// True when the staff holds no note, direction or harmony and at most one
// rest in the bar.
bool IsStaffRestOnly(const RecBar* bar, int32_t staff);
// The note type of a duration in ticks; null below a 256th.
const char* DurationTypeName(int32_t ticks);

// ---- Directions, harmony, notations and lyrics ----
void WriteDirection(PartWriting* writing, const RecBar* bar, RecSymbol* symbol);
void WriteHarmony(PartWriting* writing, const RecBar* bar, RecSymbol* symbol);
// The chord diagram of that index on the bar's page; nothing when there is
// none or it has no dot.
void WriteFrame(const RecBar* bar, int32_t diagramIndex);
void WriteLyrics(PartWriting* writing, const RecBar* bar, const RecSymbol* note);
// True when the symbol has something for a notations element; settles a
// continued tuplet on the first or last note of a beam group.
bool NeedsNotations(RecSymbol* symbol);
void WriteNotations(PartWriting* writing, const RecBar* bar, RecSymbol* symbol);
// The note's first link that starts or ends a tie; null when none.
const SlurEnd* FindTieStart(const RecSymbol* symbol);
const SlurEnd* FindTieStop(const RecSymbol* symbol);

// ---- Credits, page images and page graphics ----
// The free texts of the processed pages as credits.
void WriteCredits(PDFDocument* document);
void WriteCreditWords(const RecPage* page, const RecFreeText& text);
// The images of the processed pages (colour, drawn from outlines) and the
// characters of graphic fonts: JPEG files of the images folder shown by
// credit images when writeImages, else picture instructions.
void WritePageImages(PDFDocument* document, bool writeImages, const char* imagesFolder);
// The document's image in a new 24-bit offscreen of its pixel size on
// white; null when it has none or memory is short.
GWorldPtr RenderImageToGWorld(PDFDocument* document, int32_t imageIndex);
// The offscreen as a JPEG file under the first free name of the images
// folder: that name, or "" when nothing was written (no file is left).
std::string WriteImageFile(GWorldPtr world, const char* imagesFolder);
// The lines and frames of processed pages without staves, as instructions.
void WritePageGraphics(PDFDocument* document);
// The bytes in Base64, a line feed after every 129 characters, closed by
// "==" and a line feed, appended to the output as they stand.
void WriteBase64(const uint8_t* bytes, size_t length);
// The first "image<n>.jpg" that the folder does not hold; "" when the
// folder is not given.
std::string FindFreeImageName(const char* imagesFolder);
