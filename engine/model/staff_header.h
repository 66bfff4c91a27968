// What a staff keeps besides its objects and changes: the header settings
// that only layout, display and the native files read, and the staff's
// lists of chord diagrams, graphic objects, sound records, dynamics,
// parameter curves and break marks, with its instrument-family record.
// Settings whose role lies outside the files are numbered in the order in
// which the staff record stores them.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"
#include "engine/model/staff_texts.h"
#include "toolbox/appearance/font_spec.h"
#include "toolbox/core/collections.h"

struct GrafPort;

// A chord symbol: its root and the alterations of its tones, or only its
// text; the head of every chord record.
struct ChordShape {
  int32_t neckId;  // the fretted neck it is shown for; -1 any in text look-ups
  int8_t root;     // diatonic step 0 C .. 6 B; negative: no chord
  uint8_t accidental;  // 1 sharp, 2 none, 3 flat
  int16_t third;    // -1 minor, 0 major, 1 suspended fourth, 2 none
  int16_t seventh;  // -2 sixth, -1 minor, 0 major, 2 none
  int16_t fifth;    // -1 diminished, 0 perfect, 1 augmented, 2 omitted
  int16_t ninth;    // -1 flat, 0 ninth, 1 sharp, 2 none
  uint8_t isText;   // the chord is only its text
  uint8_t bass;     // 0 root; 1..4 the third, fifth, seventh or ninth below
  uint8_t octave;   // of the root, for its pitches
  char text[32];
};

constexpr int kMaxFingeringEntries = 255;

constexpr int kMaxDiagramDots = 5;

// Set in a diagram's bytes5to8[kPositionInBarByte] when its position is in
// bar form.
constexpr int kPositionInBarByte = 0;

// A chord diagram on a staff: its chord, where it stands and its grid.
struct ChordDiagramRecord {
  ChordShape chord;
  int32_t position;  // a tick, or bar x 10000 + ten-thousandths of the bar
  int32_t extent;    // moves with position when bars are removed
  int32_t vertical;
  int32_t height;
  int16_t layoutA;
  int16_t layoutB;
  int16_t word3;
  uint8_t byte4;
  uint8_t bytes5to8[4];  // the first: kPositionInBarByte
  int32_t id;  // the grid's shape hash
  uint8_t fingers[6];  // lowest string first: a finger digit, a blank or x
  uint8_t firstFret;
  uint8_t dotCount;
  uint8_t dots[kMaxFingeringEntries][3];  // fret row, first and last string
  // Found again after every read, in no file.
  int16_t defIndex;  // < 10000 engine-wide library, 10000 + n the staff's, -1 none
  int16_t transposition;
};

// A picture on a staff: image data, or a picture resource when it has none.
struct GraphicObject {
  uint8_t byte1;        // the high byte of the kind, 0 in practice
  uint8_t pictureKind;  // 1 picture, 2 BMP, 3 PNG, 4 JPEG, 5 GIF, 6 TIFF
  Handle picture;  // null: none
  uint16_t resourceId;  // 'PICT' and 'Tpic' of the engine's resources; 999 the built-in figure
  int32_t start;  // a tick, or with xPosition an x in 1/32 point
  int32_t end;
  int32_t top;
  int32_t bottom;
  int16_t word2;
  int16_t word3;
  uint8_t byte4;
  uint8_t xPosition;  // start and end are x positions, not ticks
  int32_t values6to8[3];
  int16_t words9to14[6];
  int32_t symbolId;  // 0, or the id held by the attached picture symbol that owns it
  char caption[128];
  int16_t word16;
  // In memory only: the decoded image, and where a change of bars keeps it.
  GrafPort* offscreen;
  int32_t savedAnchor;
  int32_t savedOffset;
};

// A string of a fretted family: its open pitch, its number of frets and
// its first fret (the lowest fret the string has).
struct FamilyString {
  int16_t field1;  // open pitch
  int16_t field2;  // number of frets
  int16_t field3;  // first fret
};
constexpr int kMaxFamilyStrings = 16;

struct TuningEntry {
  uint8_t a, b, c, d;
  uint8_t extra[5];
};

// Tablature flags of a fretted family: the staff also carries standard
// notation (clef and key changes reach it), and the mark the MIDI import
// sets with it.
constexpr uint8_t kTablatureImported = 0x01;
constexpr uint8_t kTablatureWithNotation = 0x02;
constexpr uint8_t kTablatureRestBoxes = 0x10;  // rests are given a box

// The family code of a fretted neck whose tuning an imported file gave.
constexpr int32_t kFamilyImportedTuning = 1001;

// A chord or bass button of an instrument with buttons: the chord name it
// gives and the notes it sounds ("C E G").
constexpr int kButtonNameSize = 13;
constexpr int kButtonNotesSize = 32;
struct FamilyButton {
  char name[kButtonNameSize];
  char notes[kButtonNotesSize];
};
// The button table has eight rows of buttonColumns entries, two buttons each.
constexpr int kButtonRows = 8;
struct FamilyButtonEntry {
  FamilyButton buttons[2];
};

struct FamilyHandlerSet;

// A harmonica: its holes' notes on the two rows, with the button pressed
// (chromatic) and on the valves (0 = none); one of the built-in models or a
// staff's own description.
constexpr int kMaxHarmonicaHoles = 20;
constexpr int kHarmonicaValveRows = 5;
struct HarmonicaModel {
  int32_t id;
  int16_t key;   // MIDI pitch the notes are written for
  int16_t key2;
  char frenchName[32];
  char englishName[32];
  int16_t holeCount;
  int16_t chromatic;
  uint8_t bends;
  uint8_t overNotes;
  uint8_t firstRow[kMaxHarmonicaHoles];
  uint8_t secondRow[kMaxHarmonicaHoles];
  uint8_t firstButton[kMaxHarmonicaHoles];
  uint8_t secondButton[kMaxHarmonicaHoles];
  int16_t primeSplit;  // holes below it are written with a prime; 0 none
  uint8_t valved;
  uint8_t valveRows[kHarmonicaValveRows][kMaxHarmonicaHoles];
};

// The settings of a harmonica staff (family code 2000).
struct HarmonicaSettings {
  int32_t model;      // a built-in model's id, -1 the own description
  int16_t key;        // MIDI pitch of the harmonica's key note
  int32_t variant;    // 4 moves the marks
  int32_t notation;   // 0, 1 or 2: 1 and 2 add a second mark row
  uint8_t inverted;   // the mark rows go the other way
  uint8_t bends;      // replace the model's switches on a plain diatonic
  uint8_t overNotes;
  HarmonicaModel own;
};

// The settings of a staff's instrument family, and the handler set its
// family code chose (the files keep the settings, never the handlers).
struct FamilyRecord {
  int32_t code;  // 2000, 3000, other: fretted strings (a neck's id, 1001 a file's tuning)
  Handle strings;  // FamilyString per string, string 0 on the top line
  uint8_t byte1;   // the two bytes the staff readers write
  uint8_t byte2;
  int16_t entry17[3];  // the string assignment's hand span, shift, open-string,
  int16_t entry18[3];  // string-change and gap costs, and its window
  FontSpec fonts[3];   // the first writes the fret marks and sets the spacing
  uint8_t byte5;
  int16_t byte6;
  int8_t markOffset;    // points, moves every fret mark down
  int16_t areaOffset;   // points from the staff's top to its first string line
  uint8_t displayMode;  // 1 baroque, 2 dulcimer, 3 shamisen, 4 kountigui, other standard
  uint8_t flags[6];  // flags 1 to 4: display switches; 5: harmonics switch
  // Tuning block.
  int32_t tuningWord1;  // -1: a tuning follows
  int16_t tuningWord2;
  int16_t capo;  // semitones; diatonic frets in display mode 2
  uint8_t tuningByte1;
  uint8_t tuningFlags;
  uint8_t tuningBytes2to7[6];
  char tuningName[32];
  TuningEntry tuning[20];
  uint8_t savedPitchSwitch;  // the string assignment reads saved pitches
  int8_t transposition;     // the neck's, in semitones
  uint8_t tablatureFlags;   // kTablatureImported, kTablatureWithNotation, kTablatureRestBoxes
  uint8_t bytes13to16[4];
  // Kept in memory only.
  uint8_t shared;  // the table also serves the other staves of the joined group
  int16_t buttonColumns;
  Handle buttons;  // FamilyButtonEntry, kButtonRows x buttonColumns; null when none
  // The family's sizes at the drawing zoom and at the score's resolution.
  int16_t areaOffsetDevice;
  int16_t linesHeightDevice;
  float spacingDevice;
  int16_t areaOffsetLayout;
  int16_t linesHeightLayout;
  float spacingLayout;
  uint8_t stringsAssigned;  // every note has a string and a fret from playback
  uint8_t familyFlag;       // 1 in a table read from a file
  const FamilyHandlerSet* handlers;  // null: none installed
  HarmonicaSettings harmonica;       // family 2000 only
};
constexpr int kHarmonicsSwitch = 5;  // index in flags

// The family table that serves a staff: its own, or the first shared table
// of its joined group walked from the group's first staff; null when none.
FamilyRecord* GetPorteeFamilyHandlers(Portee staff);

// A play rule: which notes it takes and the sound settings it gives them
// (the object and effect records, playback's own).
struct PorteeSoundRecord {
  char name[255];
  int16_t soundVariant;  // -1 any
  int32_t pitch;         // -1 any
  int16_t selector;      // matched with the object's link field; -1 any
  int16_t instrument;
  int16_t flag;
  PorteeObjet object;  // base pitch, value and length of the rule's sound
  ParamEffet effect;   // owns the rule's symbol list
  uint8_t pitchClass;      // pitches compared modulo 12
  uint8_t keyRelative;     // the rule's pitch moves with the key's tonic
  uint8_t accidentalTest;  // the note's written accidental is tested
  uint8_t accidental;      // the accidental code tested
  uint8_t continueMatching;  // later rules may take the same note
  uint8_t flags;             // bit 0: the velocity range is tested
  uint8_t byte11;
  int16_t velocityMinimum;
  int16_t velocityMaximum;
  int16_t word14;
  int16_t secondMaximum;
  uint8_t symbolTest;  // the note must carry a symbol of symbolKind
  uint8_t symbolKind;
  uint8_t byte18;
  uint8_t chordRootRule;  // a note it matches gives the chord root
  uint8_t rootRelative;   // the pitch is an interval above the chord root
  // Which of its notes show its name (1 the first, 2 the first after each
  // system start, 3 every one, other values none); kept in memory only.
  int32_t labelMode;
};
constexpr uint8_t kRuleVelocityTest = 0x01;

struct BreakMark {
  uint16_t letter;
  uint16_t bar;
  int32_t value;
};

struct ParamCurvePoint {
  int32_t tick;
  int16_t value;
  uint8_t breakFlag;
};

constexpr uint8_t kCurveStepwise = 0x80;  // the value holds from a point to the next

struct ParamCurve {
  int32_t key;
  int16_t minimum;
  int16_t maximum;
  int16_t display;
  uint8_t globalStepwise;  // bit 7: stepwise; the rest: drives the score's master values
  uint8_t muted;
  char name[65];
  int32_t pointCount;
  Handle points;  // ParamCurvePoint
  int16_t lastApplied;  // kUnsetParam before playback
  int16_t override;     // kUnsetParam: none; else the value at every tick
};

// A chord-diagram library entry (82 bytes in the chord lists): the chord a
// grid plays and the grid.
struct ChordDiagramDef {
  ChordShape chord;
  uint8_t fingers[6];
  uint8_t preferred;  // taken when it matches, ending the search
  uint8_t movable;    // the grid may be moved along the neck
  uint8_t firstFret;
  uint8_t dotCount;
  uint8_t dots[kMaxDiagramDots][3];
  int32_t id;  // the shape hash, in no file
};

// One fragment of a singing voice (a sound of its phoneme set): 22
// parameter tracks, or a spectral description. The same record serves the
// native files, the voice files and the rendering.
constexpr int kFragmentRows = 22;
constexpr int kFragmentRowValues = 9;
struct VoiceFragment {
  char ID[10];  // the name the phoneme tables use ("Q", "SQ", "a/b")
  char name[64];
  int32_t weight;
  float duration;  // hundredths of a second
  int32_t type;
  uint8_t state;  // 1: merged in from a voice's parameters
  uint8_t form;   // 1: the parameter tracks; 0: the spectrum
  // PRM_F1..PRM_AF, each Val RaAv OfDe DurTAv DutTDeb RaAp OfFi DurTFi DurTAp.
  float tracks[kFragmentRows][kFragmentRowValues];
  int16_t beginTrans;
  int16_t endTrans;
  int16_t noiseRatio;
  float powerStart;
  float powerMax;
  float closeLips;
  float formants[6];  // set when the voice is rendered, in no file
  uint16_t frameCount;
  int16_t stepLength;  // 256 unless the file says otherwise
  uint16_t valuesPerFrame;
  // 0: spectrum holds frameCount x valuesPerFrame floats, frame after
  // frame; 1: it still holds the packed bytes a native file gave it.
  uint8_t packing;
  Handle spectrum;  // null for the parameter tracks
};
// Frees the fragments' spectra and the table.
void FreeVoiceFragments(Handle* fragments);
// A copy with spectra of its own; null when there are none or memory is short.
Handle CopyVoiceFragments(Handle fragments);

constexpr int kStaffOptionBytes = 41;
constexpr int kStaffOptionWords = 20;
constexpr int kStaffOptionValues = 6;
constexpr int kStaffOptionFlags = 15;

struct PorteeHeader {
  FontSpec nameFont;
  int32_t nameDisplay;
  int16_t abbreviationDisplay;
  FontSpec abbreviationFont;
  Collection collection;
  uint8_t optionBytes[kStaffOptionBytes];  // index = the setting's number
  int16_t optionWords[kStaffOptionWords];
  int32_t optionValues[kStaffOptionValues];
  uint8_t optionFlags[kStaffOptionFlags];
  uint8_t optionFlagTable[7];
  FontSpec chordFonts[2];
  int32_t slotDirection;  // 1: the slot is 1/n of a whole note
  int16_t slotValue;
  char optionText1[255];
  FontSpec optionText1Font;
  FontSpec optionFont;
  int32_t neck;  // neck identifier, 0 none
  char optionText2[255];
  FontSpec optionText2Font;
  FontSpec textFont;
  int32_t groupLink;
  char charsetName[32];
  uint8_t layoutState[3];
  int16_t webExport;
  // Lines -5 to 10 of the staff: which are drawn, and the first and last.
  uint8_t linesShown[16];
  int16_t firstLine;
  int16_t lastLine;
  // The range of the staff's notes, shown before its first clef: MIDI pitches.
  uint8_t ambitusShown;
  int16_t ambitusLow;
  int16_t ambitusHigh;

  Handle diagrams;  // ChordDiagramRecord, the staff's chordDiagramCount
  Handle graphics;  // GraphicObject, the staff's graphicCount
  Handle family;    // FamilyRecord, null when none
  int16_t soundCount;
  Handle sounds;  // PorteeSoundRecord
  int16_t curveCount;
  Handle curves;  // ParamCurve
  Handle breakMarks;  // BreakMark, null when none
  int16_t chordRecordCount;
  Handle chordRecords;  // ChordDiagramDef, the staff's own library
  // An audio-track staff's stored presentation, label font and markers
  // (frame positions, int32_t); its frames are in the staff's stream.
  uint8_t trackPresentation[6];
  FontSpec trackFont;
  int16_t trackMarkerCount;
  Handle trackMarkers;
  // Kept in memory only: the chord symbols of the staff's chord-symbol line
  // as playback reads them (null until read), and whether its chords have
  // been named from its notes since it last changed.
  Handle chordSymbols;
  uint8_t chordNamingDone;
};

// The staff's header, made with its defaults on first use; null without memory.
PorteeHeader* GetPorteeHeader(Portee staff);
void InitPorteeHeader(PorteeHeader* header);
void FreePorteeHeader(Portee staff);
// Disposes of what a graphic object owns: its data and its decoded image.
void FreeGraphicObjectData(GraphicObject* object);
