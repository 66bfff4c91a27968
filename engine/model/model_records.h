// The records of the engine's score model: the document, its scores, their
// bar tables, staves and staff objects. Tables are growable handles of
// fixed-size records whose count is kept beside them.
#pragma once

#include <cstdint>

#include "engine/model/file_fields.h"
#include "engine/model/page_presentation.h"
#include "engine/model/score_settings.h"
#include "toolbox/appearance/font_spec.h"
#include "toolbox/core/collections.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// The engine's time base.
constexpr int32_t TICKS_PER_WHOLE = 161280;
constexpr int32_t kTicksPerQuarter = 40320;
constexpr int32_t kGridTicks = 2520;  // insertion grid of grid staves
constexpr int32_t kMaxMesures = 7999;

struct TimeSignature {
  int16_t numerator;       // sounding: the sum of the shown numerators; 0 = unset
  int16_t denominator;     // 0 = unset
  int16_t shownNumerator;
  int16_t shownNumerator2;  // 0 when none
  int16_t shownDenominator;  // -1 for a single number
  uint8_t symbolForm;      // common or cut time sign
  uint8_t flagA;           // carried, not interpreted
  uint8_t flagB;
  uint16_t beatGroupMask[8];  // bit i: a beat group ends after subdivision i + 1
};

struct MesureRecord {
  int16_t widthPerMille;
  uint8_t timeSigExplicit;
  uint8_t systemBreak;
  uint8_t keepWithNext;
  uint8_t pageBreak;
  uint8_t flag6;
  uint8_t notCounted;
  uint8_t numberWhenNotCounted;
  uint8_t numberHidden;
  uint8_t continuesIntoNext;
  int16_t explicitNumber;
  TimeSignature timeSignature;
  int16_t leadingExtra;
  int16_t trailingExtra;
  uint8_t layoutMark;
  float spacing;
  int32_t startTick;
  // Layout, recomputed on demand.
  int32_t x;
  int32_t prefixWidth;
  int32_t timeSigWidth;
  int32_t changeWidth;
  int32_t courtesyWidth;
  int32_t leadingWidth;
  int32_t notesWidth;
  int32_t trailingWidth;
  int32_t totalWidth;
  uint8_t startsSystem;
  uint8_t startsPage;
  int32_t collapse;
  int16_t displayNumber;
};

// Object pitches below 0.
constexpr int8_t kRestPitch = -1;
constexpr int8_t kFillerPitch = -2;
constexpr int8_t kOneBarRepeatPitch = -3;
constexpr int8_t kTwoBarRepeatPitch = -4;

// Object flag bits.
constexpr uint8_t kChordNext = 0x01;
constexpr uint8_t kTiedOnward = 0x02;
constexpr uint8_t kStemDown = 0x04;
constexpr uint8_t kHeadShifted = 0x08;
constexpr uint8_t kLeadsMixedChord = 0x10;

// What a modelled instrument prepares for an object before it plays: kept
// in memory only and recomputed at every open.
struct PorteeObjetPlay {
  int8_t fret;
  int8_t string;       // from 0; -1 none
  int16_t gapToNext;   // ms to the next note on the same string, at most 32000
  int8_t nextFret;     // that note's fret
  uint8_t restFollows;  // a rest starts where the note ends
  int32_t chordGroup;  // 0 none
  int16_t chordOrder;  // from 1, by ascending played pitch
  int16_t groupSize;
  int16_t strumDirection;  // 1, -1 or 0
  uint8_t sameStart;       // every member of the group has the same start offset
  float barPosition;       // from the bar's start, in its beat groups
};

struct PorteeObjet {
  int8_t pitch;  // 0..127 a note; negative: kRestPitch, kFillerPitch, repeat signs
  uint8_t velocity;
  uint8_t flags;
  uint8_t flags2;
  uint8_t attributeA;
  int32_t duration;  // ticks; for a chord's last member also the step to the next object
  int16_t playedLength;  // percent of duration
  int16_t startOffset;   // 1/256 quarter
  int16_t paramIndex;    // -1 none
  uint8_t display[30];   // carried for the layout and the files
  int32_t startCache;    // -1 unknown
  int8_t savedPitch;
  uint8_t attributeB;
  uint8_t touched;
  int32_t sequence;  // numbering across structural changes
  int16_t link;
  int8_t soundVariant;  // matched by the staff's play rules
  PorteeObjetPlay play;
};

// Where a staff's lyric line stands its syllables and how it is measured.
struct LyricLineSettings {
  FontSpec font;
  int32_t slotMode;   // 0 every p bars, 1 p per bar, 2 per beat, 3 note onsets, 4 per numerator unit
  int16_t slotParam;  // p
  int16_t lineHeight;  // of one verse line, recomputed when measured
  int16_t below;       // part of the height below the baseline
  uint8_t shownOnce;   // line 1 has been switched on
};

struct PartitionRecord;
using Partition = PartitionRecord**;

constexpr uint16_t kPorteeMagic = 4660;

// Staff kinds.
constexpr int32_t kPorteeNormal = 0;
constexpr int32_t kPorteeGrid = 2;
constexpr int32_t kPorteeLyrics = 3;
constexpr int32_t kPorteeTempo = 4;
constexpr int32_t kPorteeTablature = 7;
constexpr int32_t kPorteePercussion = 8;
constexpr int32_t kPorteeVoice = 9;
constexpr int32_t kPorteeAudioTrack = 10;

struct PorteeRecord;

// The handler slots a staff's kind installs (slots 1 to 13 in order). Only
// the layout, position, pitch and box slots are ever called; the drawing
// slots are kept so that a kind's table stays whole.
using PorteeLayoutProc = void (*)(PorteeRecord** staff);
using ObjetYProc = int32_t (*)(PorteeRecord** staff, int32_t tick, int32_t index, PorteeObjet* object,
                               uint8_t* display);
using StepToPitchProc = int32_t (*)(PorteeRecord** staff, int32_t y, int32_t tick, uint8_t code,
                                    PorteeObjet* object, uint8_t place);
using PointToPitchProc = int32_t (*)(PorteeRecord** staff, int32_t x, int32_t y, uint8_t code,
                                     PorteeObjet* object, uint8_t place);
using ObjetBoxProc = uint8_t (*)(PorteeRecord** staff, int32_t index, int32_t box[4]);
using PorteeDrawProc = void (*)(PorteeRecord** staff);
using PorteeTestProc = uint8_t (*)(PorteeRecord** staff);

struct PorteeKindHandlers {
  PorteeLayoutProc layoutProc;
  PorteeDrawProc drawLinesProc;
  PorteeDrawProc drawMesureStartProc;
  ObjetYProc objetYProc;   // device units
  ObjetYProc objetY2Proc;  // layout units
  StepToPitchProc stepToPitchProc;
  PointToPitchProc pointToPitchProc;
  PorteeDrawProc queryProc;
  PorteeDrawProc drawObjetsProc;
  PorteeDrawProc spare10Proc;
  PorteeDrawProc spare11Proc;
  PorteeTestProc spare12Proc;
  ObjetBoxProc objetBoxProc;
};

// One vertical quantity of a staff in its three units: points, the drawing
// zoom and the score's resolution.
struct PorteeLength {
  int16_t nominal;
  int16_t device;
  int16_t layout;
};

// A staff's vertical metrics and the settings they are computed from.
struct PorteeMetrics {
  PorteeLength height;
  PorteeLength bottomLine;  // from the staff's top edge to its bottom line
  PorteeLength upperText;   // the text line above the staff
  PorteeLength lowerText;   // the lyrics below it
  float lineSpacing;        // device units
  float lineSpacingLayout;  // layout units
  float lineSpacingNominal;
  int16_t top;              // device y of the top edge, set by the page layout
  int32_t topLayout;
  int32_t leftLayout;  // x of the drawing origin in its window, set with topLayout
  // The staff's band in the linear view, layout units: left, right, top,
  // bottom (stacked by the vertical layout; in no file).
  int32_t frame[4];
  int16_t headWidth;        // current view
  int16_t headWidthBase;    // base layout
  int16_t labelWidth;
  int16_t lineSpaceCount;
  uint8_t stemDirection;    // 0 automatic, 1 down, other values up
  uint8_t freeDuration;     // figures are not cut at bar lines
  uint8_t lowerLyricLine;
  int16_t lowerLineHeight;
  uint8_t upperLyricLine;
  int16_t upperLineHeight;
  int16_t upperLineCount;
  int32_t barNumberMode;  // 0: no bar numbers
  int16_t barNumberSize;
  int16_t barNumberOffset;
  uint8_t barNumberFace;          // face of the bar-number text (2 italic)
  uint8_t barNumberSystemStarts;  // only the bars that begin a system
  uint8_t barNumberAfterClef;     // after the clef and signatures at a system's start
  uint8_t barNumberSwitch;        // a further display switch
  int16_t verticalOffset;  // device units the staff is moved down within its band
  int16_t textOffset;      // points from the top margin's end to the staff's texts
};

struct DriverOps;  // staff_drivers.h

// The play-time block of a staff: its pending pedal event and the output
// driver playback opened on it (null ops: not open).
struct StaffDriver {
  int32_t nextPedalTick;  // -1 none
  int16_t pendingPedal;
  int16_t appliedPedal;
  const DriverOps* ops;
  int16_t instrument;  // index of the score instrument the driver holds open; -1 none
  void* state;  // the driver's own
  uint8_t channelGiven;  // the staff plays on a channel of its own
};

// The sound-parameter values set from curves at the current tick: a staff's
// and a score's mixer overrides, which the mixer and the voices read. A
// record counts only while its set flag is on; a value of kUnsetParam
// (0x8000) is absent.
constexpr int16_t kUnsetParam = INT16_MIN;
constexpr int kChannelParamCount = 28;
struct ChannelParams {
  uint8_t set;  // 0: holds no values
  int16_t values[kChannelParamCount];  // kUnsetParam when unset
};

// The stream of an audio-track staff and how its label is shown.
struct AudioTrackFields {
  int16_t stream;  // 0: none
  int32_t rate;    // Hz
  int16_t bits;
  uint8_t display[3];
  int16_t labelFont;
  int16_t labelSize;
  int16_t value;
  uint8_t staffSwitch;  // 1 for a new staff
};

struct PorteeRecord {
  uint16_t magic;
  int32_t identifier;  // unique in the document; 0 = not given yet
  int16_t index;       // position in the score's staff list
  uint8_t shown;
  int32_t owner;      // 0, or the playback generator that made the staff
  int16_t linkIndex;  // staff a generated staff stands for; -1 none
  int32_t kind;
  uint8_t flag;  // play-selection: the staff takes part in a staff range
  uint8_t hiddenInVariant;
  int16_t instrument;  // -1 none
  uint8_t pitched;
  int16_t firstClef;   // clef at bar 0
  int16_t staffHeight;
  char name[256];          // may begin with a format prefix: byte 1 ... byte 2
  char abbreviation[256];
  int32_t objectCount;
  Handle objects;  // PorteeObjet array, capacity in steps of 1024
  int32_t lookupIndex;  // last object found by time, and its tick
  int32_t lookupTick;
  int16_t textCount;
  int16_t graphicCount;
  int16_t chordDiagramCount;
  int16_t dynamicsCount;
  uint8_t joinWithNext;
  int32_t groupRole;  // 0 not grouped, 2 closes a group, other: member
  int16_t pan;
  int16_t volume;
  float levelFactor;
  Partition score;
  int32_t soundingEnd;
  int32_t contentEnd;  // cached end of the objects, -1 unknown
  uint8_t changed;
  // Clef and key change records, sorted by bar, with a one-entry lookup cache.
  int16_t changeCount;
  Handle changes;
  int16_t changeCacheBar;
  int16_t changeCacheIndex;  // -2: nothing cached
  uint8_t lyricLines;        // the staff shows lyric lines
  int16_t verseCount;        // verses the played order sings on this staff
  // Extension records of the objects (ParamEffet); the count never shrinks.
  int16_t paramEffetCount;
  Handle paramEffets;
  Handle dynamics;     // DynamicRecord table of dynamicsCount entries
  int16_t effetCount;
  Handle effets;       // EffetRecord table
  int16_t musicSize;   // music font size; 72 is the nominal staff
  uint8_t beamThickness;  // 0: the layout's own; at most 31
  // How far a chain's stem line may slope, in half steps per note; 100: no
  // limit.
  uint8_t slopeSetting;
  // Start (1) and end (2) bits of the bracket and brace groups of files
  // written before part groups existed.
  uint32_t oldGroupFlags[2];
  // LevelRamp lists: the one playback reads, and the one being built.
  Handle levelRamps;
  Handle levelRampsBuilding;
  PorteeKindHandlers handlers;
  PorteeMetrics metrics;
  // Timed texts and the two lyric lines (lyricLines switches the first).
  Handle texts;  // TexteRecord table of textCount entries
  uint8_t lyricLines2;
  uint8_t lyricsByte2;       // read with lyricLines for the singing condition
  uint8_t extraLineSpacing;  // added to every verse line height
  uint8_t scaleLyrics;       // lyric sizes follow musicSize / 72
  LyricLineSettings lyricSettings[2];
  uint8_t singing;
  uint8_t lyricsChanged[2];  // tell the singing code line 1 changed
  int16_t singingValue;
  Handle voiceParams;  // singing-voice block, null until the staff sings
  Handle header;  // PorteeHeader, null until first used
  // Playback.
  uint8_t auxiliary;     // a generated staff that is not part of the score
  uint8_t linkedCopy;    // stands for the staff at linkIndex on its channel
  uint8_t playbackCopy;  // a hidden copy plays in this staff's place
  StaffDriver driver;
  ChannelParams channelParams;
  // The staff plays through the mix bus of staff sharedStaff (a second staff
  // of the same instrument) instead of a bus of its own.
  uint8_t sharesBus;
  int16_t sharedStaff;  // -1 none
  int16_t trackIndex;  // the MIDI file track the staff was made from; -1 none
  int16_t auxCount;  // the import's auxiliary list
  int32_t auxValue;
  Handle auxList;
  // A play-rule copy's rule (-2: the notes no rule takes).
  int16_t ruleIndex;
  // A generated staff: the index of what made it among its generator's own
  // (a chord-grid part), -1 none; and whether the layout draws it.
  int16_t generatorIndex;
  uint8_t displayed;
  // The page views: the staff's band in their linear stacking (window
  // coordinates), and whether it opens the system it was last mapped in.
  Rect viewRect;
  uint8_t firstInSystem;
  // Single-line staves: grid steps per beat group (4 for a new staff).
  int16_t stepCount;
  uint8_t displaySwitches[7];  // all 1 for a new staff
  AudioTrackFields track;      // an audio-track staff's stream and label
  // The web score's audio track the staff is rendered into: 1 to 9, any
  // other value none (1 for a new staff).
  int16_t trackGroup;
  // Set: the staff is left silent when a play starts (an export soloing
  // some staves).
  uint8_t silenced;
};
using Portee = PorteeRecord**;

struct ScoreInstrument;  // score_instruments.h
struct UseList;          // accompaniment.h

struct MusicDocument;

// Pending update flags.
constexpr uint16_t kUpdateMesures = 1;
constexpr uint16_t kUpdatePages = 2;
constexpr uint16_t kUpdateTimes = 4;

// Line widths and the grace-note size a score asks of the layout; 0: the
// layout's own.
struct ScoreAppearance {
  int16_t stemWidth;
  int16_t staffLineWidth;
  int16_t lightBarlineWidth;
  int16_t heavyBarlineWidth;
  int16_t legerLineWidth;
  int16_t enclosureWidth;
  int16_t graceSize;
  // The slur adjustment's lower and upper lift scales and its span
  // allowance, and the line width of chain anchors (quarter points).
  int16_t slurLowerLift;
  int16_t slurUpperLift;
  int16_t slurSpanAllowance;
  int16_t chainLineWidth;
};

struct PartitionRecord {
  uint8_t state;
  int32_t selectionStart;
  int32_t selectionEnd;
  int32_t selectionFirstPortee;
  int32_t selectionLastPortee;
  uint8_t selectionSet;
  int16_t tempo;          // quarter notes per minute
  int32_t tempoFraction;  // 1/65535
  // TempoSegment lists built on demand by playback, played and score order.
  Handle tempoMaps[2];
  Handle tempoMap;  // TempoMapEntry table, null until built
  int16_t barTableCount;
  int16_t lock;        // while nonzero nothing is recomputed or marked
  uint16_t updateMask;  // bits never added to the pending flags
  uint16_t pending;
  int32_t viewMode;     // 0 to 3
  Handle barTables[4];  // MesureRecord tables; view 0 is the base table
  int16_t largestStaffHeight;
  int16_t barsInUse;  // 1 to 7999 once built
  int16_t second16;
  int16_t jumpMarkCount;
  int16_t lastMarkBar;
  Handle jumpMarks;          // RenvoiRecord table, null when empty
  uint8_t playedOrderGiven;  // the order came from an explicit list
  uint8_t hasAmbitus;        // some staff shows the range of its notes
  int16_t playedCount;
  Handle playedSequence;     // PlayedMesure entries, null: bars once in order
  int16_t hResolution;
  int16_t vResolution;
  float resolution;
  float scale;
  int16_t instrumentCount;
  ScoreInstrument* instruments;
  int16_t firstFreeInstrument;  // every slot below it is used
  int16_t porteeCount;
  Portee* portees;  // pointer block, porteeCount entries and room past them
  // Rehearsal-mark defaults.
  uint8_t rehearsalFlag;
  int16_t rehearsalFont;
  uint8_t rehearsalStyle;
  int16_t rehearsalSize;
  uint8_t rehearsalFrame;
  int16_t rehearsalOffset;
  int16_t rehearsalShift;
  Handle rehearsalMarks;  // RehearsalMark table, null when empty
  int32_t linkKeyCounter;
  Handle partGroups;  // PartGroupRecord table, null when empty
  uint8_t oldGroupBarLineModes[2];  // given to converted braces and brackets
  ScoreLayoutDefaults layoutDefaults;
  ScoreAppearance appearance;
  // Accompaniment styles (the chord-grid parts): the links with their style
  // staves and the bars each style plays in.
  int16_t styleLinkCount;
  Handle styleLinks;  // StylePorteeLink table
  UseList* styleRanges;
  // The bars where each accompaniment pattern plays.
  UseList* gridStyle;
  // The accompaniment patterns (accompaniment_patterns.h); they play when
  // patternsPlay is set. The built flags: the last play preparation made
  // the staves of the chord grid and of the patterns.
  int16_t patternCount;
  Handle patterns;  // AccompanimentPattern table, null when none
  uint8_t patternsPlay;
  uint8_t patternsBuilt;
  uint8_t gridBuilt;
  // The chord grid: one GridLine (accompaniment.h) per bar, its automatic
  // cells filled once by the analysis before playing.
  int16_t gridLineCount;
  Handle gridLines;
  uint8_t gridAnalysed;          // cleared when the score is read from a file
  uint8_t gridRecognitionStyle;  // picks the second chord recogniser
  int32_t chordNameFormat;       // written into the cells the analysis fills
  uint8_t accompanimentReady;    // cleared when the analysis changed a cell
  MusicDocument* document;
  ScoreSettingsBlock settings;  // a copy of the default block at creation
  // Zoom and view settings of the layout.
  int16_t linearZoom;
  float pageZoom;
  int16_t deviceResolution;  // of the print information
  int16_t stemLengthSetting;
  uint8_t headWidthSwitches[2];  // both set: notes shift by a quarter head width
  // Playback.
  ChannelParams masterParams;  // set by global curves
  uint8_t curvesOn;            // curves are applied while playing
  int16_t leadTimes[3];        // lead-time settings, ms
  int32_t delay;               // 5 ms units
  uint8_t playMode;            // 0 played-bar order, 1 selected range, 2 every score in turn
  uint8_t loopPlay;            // start again at the end
  // The metronome's two instruments, made at the first play that needs them.
  uint8_t metronomeCreated;
  int16_t clickInstrument;
  int16_t bellInstrument;
  uint8_t metronomeOn;
  uint8_t metronomeEveryBeat;  // 0: only the first beat of a bar clicks
  int32_t midiResolution;      // export ticks per quarter
  int32_t secondResolution;
  Collection collection;  // tagged items kept with the score (the import's bar map); null until used
  Handle pageObjects;     // PageObject table (page_objects.h), null while empty
  Handle pageList;        // LayoutPage table of the page layout, null until laid out
  ScoreFileFields file;
  int16_t graphicsKept;  // nesting of the brackets that keep graphic objects in place
};

// One of the document's three title texts with its style and placement.
constexpr int kDocumentTitleSize = 1024;
struct DocumentTitle {
  char text[kDocumentTitleSize];
  FontSpec font;
  uint8_t justification;  // 0 left, 1 centre, 255 right
  int16_t hOffset[2];     // hundredths of a centimetre, two copies
  int16_t vOffset[2];
  float rotation;
};

// The paper and margins a document's pages are laid out on.
struct PageFormat {
  int16_t paperKind;  // 0 the printer's, 3 the size below
  Rect paperRect;      // points: top, left, bottom, right
  Rect printableRect;
  int16_t pageMargins[4];     // tenths of a millimetre: left, top, right, bottom
  int16_t firstSystemIndent;  // tenths of a millimetre
  float pageScale;
  uint8_t useSystemMarks;  // the layout honours the systems' margin marks
  uint8_t multiRestGrouping;
  int16_t multiRestMinimum;
  // Print options, stored in this order; an import sets 0, 0, 256, 0.
  int16_t printValue1;
  uint8_t printByte;
  int16_t printValue2;
  int16_t printValue3;
};

// The document's settings of the master output stage (16-bit values in
// their native order); a master volume of 0 is silence.
struct PlayerSettings {
  uint16_t masterVolume;
  uint8_t echoOn;
  uint16_t echoDelay;  // ms
  uint16_t echoLevel;  // 20000 is unity
  uint8_t crossMixOn;
  uint16_t crossMixDelay;  // ms
  uint16_t crossMixLevel;  // 10000 is unity
  uint8_t filterOn;
  uint16_t filterAmount;
  uint8_t bassOn;
  uint16_t bassFrequency;
  uint16_t bassLevel;
  int16_t eqBandGains[11];  // dB, bands on 32 x 2^j Hz
  uint8_t limiterOn;
  uint16_t limiterRelease;  // ms
};

// A folder the classic way: volume, folder ID and path ('/'-ended).
struct DocumentFolder {
  int16_t volume;
  int32_t folderID;
  char path[1024];
};

struct MusicDocument {
  Partition currentScore;
  int16_t scoreCount;
  int16_t currentIndex;
  Partition* scores;  // pointer block, exactly scoreCount entries
  int32_t largestId;  // identifiers of staves and variants, first value 1
  Handle variants;    // document variants; null while there are none
  int16_t currentVariant = -1;  // -1: the base
  int16_t savedVariant = -1;
  struct DocumentVariant* baseVariant;  // made on first use
  float viewScale;
  // Seconds since 1904: creation, modification and a third date.
  uint32_t dates[3];
  uint8_t displaySwitches[2];  // the first: a part is not to be printed
  DocumentTitle titles[3];     // work title, movement title or composer, creator or lyricist
  int16_t reservedPages;       // pages before the music; -1 given empty
  int32_t pageObjectMode;      // 0 all, 1 credits, 2 non-credits, 3 none
  uint8_t lowerStaves;         // the scrolling view lowers the staves by 19 pixels
  uint8_t hiddenStaffDetails;  // the imported staves' first details were not to be printed
  PageText pageTexts[kPageTextCount];
  LayoutBlock layoutBlocks[kLayoutBlockCount];  // the working block first
  int16_t layoutTrailer;  // kept with the working block by the variants
  int32_t windowOffset[2];  // how far the window is scrolled: horizontal, vertical
  PageFormat pageFormat;
  PlayerSettings playerSettings;
  DocumentFileFields file;
  DocumentFolder folder;  // where the document's file was opened
  uint8_t sourceFormat;   // what the score was made from: 4 a format-0 MIDI file, 5 another MIDI file
  uint8_t pageSetupFlag;
  int16_t pageSetupFields[2];
};

// A growable array of fixed-size elements, embedded in its owner.
struct Darray {
  Ptr data;
  uint32_t count;
  uint32_t capacity;
  uint16_t elementSize;  // nonzero
  uint16_t step;         // 0 counts as 1
};
