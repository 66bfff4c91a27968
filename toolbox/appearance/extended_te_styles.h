// The styles of an extended TextEdit record: its style record (a table of
// distinct styles with use counts and the runs of bytes they cover), the
// runs that follow the text when it changes, the 'styl' scrap of the
// clipboard and the typing style.
#pragma once

#include <cstdint>

#include "toolbox/appearance/extended_textedit.h"

// The program's music font: its styles are measured at a quarter of its
// metrics. The application sets it.
extern int16_t musicFontNumber;

// 'styl' scrap: a 16-bit count, then 20-byte elements, little-endian.
constexpr int32_t kStyleScrapElementSize = 20;

// No runs, no styles, one zero line-height entry, scale 1; null when short of memory.
StyleRecord* NewStyleRecord();
// One run of one style (used once) over length bytes.
void ResetStyleRecord(const TextStyle* style, StyleRecord* styles, int32_t length,
                      ExtendedTEHandle te);

// The run holding offset (binary search, the closing run as the upper
// bound); -1 beyond the text.
int32_t FindStyleRunIndex(int32_t offset, const StyleRecord* styles);
// The entry of equal font, face and colour and a size within 0.0001; -1 when none.
int32_t FindStyle(const StyleEntry* style, const StyleRecord* styles);
// That entry, or a new one (use count 0) measured through te's hooks, or
// the font layer without te; -1 when short of memory.
int32_t AddStyle(const StyleEntry* style, StyleRecord* styles, ExtendedTEHandle te);
// Drops one use; an unused style leaves the table.
void Extended_DelStyle(int32_t index, StyleRecord* styles);

bool InsertRunSlot(int32_t run, StyleRecord* styles);
void RemoveRun(int32_t run, StyleRecord* styles);
// The run starting at offset gets the style; -1 when the offset is outside the runs.
int32_t SetRunStyleAt(int32_t offset, int32_t styleIndex, StyleRecord* styles);
// Merges equal neighbours and runs of one start between first and last.
void MergeRuns(StyleRecord* styles, int32_t first, int32_t last);
// Moves the runs after delta bytes were inserted or removed at offset.
void AdjustRunsForEdit(int32_t offset, int32_t delta, StyleRecord* styles);
// Every start at or after offset, the closing run's too, moves by delta.
void ShiftRuns(int32_t offset, int32_t delta, StyleRecord* styles);

// True when the mode changed the entry.
bool ApplyStyleMode(int16_t mode, const StyleEntry* style, StyleEntry* entry);
StyleEntry StyleEntryOf(const TextStyle* style);
void GetNullStyle(const StyleRecord* styles, StyleEntry* entry);

// Nothing for an offset outside the runs; lineHeight and ascent may be null.
void GetStyleRunInfo(int32_t offset, TextStyle* style, int16_t* lineHeight, int16_t* ascent,
                     const StyleRecord* styles);
// True when runs changed.
bool SetStyleRange(int16_t mode, const StyleEntry* style, int32_t start, int32_t end,
                   StyleRecord* styles, ExtendedTEHandle te);

// Answers -1 when the scrap cannot grow.
int32_t AppendScrapElement(Handle scrap, int32_t start, const StyleEntry* entry);
// A new scrap of the styles of start..end; null when short of memory.
Handle BuildStyleScrap(const StyleRecord* styles, int32_t start, int32_t end, ExtendedTEHandle te,
                       const TextStyle* txStyle);
// Gives the inserted range start..end the scrap's styles.
void ApplyStyleScrap(int32_t start, int32_t end, Handle scrap, StyleRecord* styles,
                     ExtendedTEHandle te);

// The style at an offset; lineHeight and ascent may be null.
void Extended_TEGetStyle(int32_t offset, TextStyle* style, int16_t* lineHeight, int16_t* ascent,
                         ExtendedTEHandle te);
void Extended_TESetTextStyle(int16_t mode, const TextStyle* style, bool redraw,
                             ExtendedTEHandle te);
// One run over the text in the port's font, size and face, black.
void Extended_TEResetStyles(ExtendedTEHandle te);
// The style of the character before the caret becomes the typing style.
void Extended_TEUpdateTypingStyle(ExtendedTEHandle te);

// True when the font table has the name (at most 255 characters).
bool LookupFontNumber(const char* name, int16_t* number);
