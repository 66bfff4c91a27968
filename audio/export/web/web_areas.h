// The rectangles a web page highlights while the music plays, and the
// times at which it moves from one to the next: bar areas of a score view
// with their bar times, and the lyrics picture of a staff with one area and
// one time per sung syllable. The writers are container contents
// (ChunkContentWriter): context is the MusicDocument, the argument the
// staff index for the lyrics and 0 otherwise.
#pragma once

#include <cstdint>

#include "audio/export/web/chunk_file.h"
#include "engine/model/model_records.h"
#include "toolbox/core/quickdraw_types.h"

// An area, already scaled: kind is the 0-based page of a bar area, 0 for a
// syllable. Its number in the file is its index + 1.
struct TabArea {
  int32_t kind;
  int32_t left, right, top, bottom;
};

// The areas of the picture being written; none outside one.
void InitTabAreas();
void FreeTabAreas();
int32_t CountTabAreas();  // -1 when none
const TabArea* TabAreaAt(int32_t index);
// The rectangle's values times the factor, truncated toward zero; reported
// and dropped while no areas are kept.
void AppendTabArea(int32_t kind, const Rect* r, float factor);

// One syllable's time: the staff, the number of areas when it was made
// (the index of the area appended right after it) and milliseconds.
struct LyricTimeRecord {
  uint16_t staff;
  uint16_t area;
  int32_t ms;
};
void InitLyricTimes();
void FreeLyricTimes();
int32_t CountLyricTimes();  // -1 when none
// Appends a record of the staff with the current area count.
void AppendLyricTime(int32_t staff, int32_t ms);
const LyricTimeRecord* LyricTimeAt(int32_t index);

// One system of a page: its bounds, the horizontal span of its bar
// positions, its first bar and end bar (exclusive).
struct SystemBarSpan {
  int32_t top, left, bottom, right;
  int32_t spanLeft, spanRight;
  int32_t firstBar, endBar;
};
// Appends an empty area of the page for every bar before the system not
// counted yet, then one area per bar of the system placed by its position
// (barX[j - firstBar] for bars firstBar..endBar) plus its start offset
// (offsets[j - firstBar]); counter, the bars done, becomes endBar.
void AppendSystemBarAreas(int32_t page, const SystemBarSpan& system, const int32_t* barX, const int32_t* offsets,
                          float factor, int32_t* counter);

// One "Area" container per area, in order.
bool WriteAreaChunks(void* document, TlvWebOptions* options, int32_t argument);
// The "AreaList" of a score view: from the area provider, or from the
// document's page layout in thousandths of the page width.
bool WriteBarAreaList(void* document, TlvWebOptions* options, int32_t argument);
// The "AreaTime" of the score: a "Time" per played bar and one at the end.
bool WriteBarTimes(void* document, TlvWebOptions* options, int32_t argument);
// The "Picture" of a lyrics staff: its text as SVG in a column 600 points
// wide, filling the areas and the lyric times.
bool WriteLyricsPicture(void* document, TlvWebOptions* options, int32_t staff);
// The "AreaTime" of a lyrics staff from the lyric times.
bool WriteLyricsTimes(void* document, TlvWebOptions* options, int32_t staff);
