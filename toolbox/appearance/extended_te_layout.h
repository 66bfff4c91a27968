// Line layout of the extended TextEdit: breaking the text into lines at CR
// and LF and, unless wrapping is off, at word boundaries; widths, heights,
// justification, and the mapping between offsets and points. Every call
// makes the record's port current for its duration.
#pragma once

#include <cstdint>

#include "toolbox/appearance/extended_textedit.h"

// After delta bytes were inserted (> 0) or removed (< 0) at start, end being
// the end of the changed range; start < 0 lays out the whole text. first
// and last receive the first and last offsets whose drawing may have
// changed (either may be null).
void Extended_TECalText(int32_t start, int32_t end, int32_t delta, ExtendedTEHandle te,
                        int32_t* first, int32_t* last);
// Lays out lines a..b again; true when lines were inserted or removed.
bool Extended_TERecalcLines(int32_t a, int32_t b, int32_t delta, ExtendedTEHandle te);
// count > 0 inserts slots at line, count < 0 removes them; returns teLength.
int32_t Extended_TEInsertLineSlots(int32_t line, int32_t count, ExtendedTEHandle te);
void Extended_TELineMetrics(int32_t count, int32_t start, ExtendedTEHandle te, float* height,
                            float* ascent);

int32_t Extended_TEFindWrap(ExtendedTEHandle te, int32_t line, int32_t lineStart, int32_t limit,
                            int32_t width, int32_t maxWidth);
int32_t Extended_TEPrevWordBreak(ExtendedTEHandle te, int32_t offset);
int32_t Extended_TENextWordBreak(ExtendedTEHandle te, int32_t offset);
// The next CR or LF at or after offset, or length.
int32_t FindHardBreak(const char* text, int32_t offset, int32_t length);

float Extended_TEEstimateWidth(ExtendedTEHandle te, int32_t line, int32_t start, int32_t count);
int32_t Extended_TETextWidth(ExtendedTEHandle te, int32_t line, int32_t start, int32_t count,
                             bool saveState);
int32_t Extended_TELineLeft(ExtendedTEHandle te, int32_t line);
// The line's byte count (0 at or beyond nLines); *left gets its offset.
int32_t Extended_TEPlainLineLeft(ExtendedTEHandle te, int32_t line, int16_t* left);

int32_t Extended_TELineOfOffset(ExtendedTEHandle te, int32_t offset);
// Like the line of the offset, but the position after a final CR lies on
// a line of its own (nLines).
int32_t Extended_TECaretLine(int32_t offset, ExtendedTEHandle te);
// count less the CR and LF bytes at the end of the piece.
int32_t TrimLineBreaks(int32_t start, ExtendedTEHandle te, int32_t count);

float Extended_TEGetHeight(int32_t firstLine, int32_t lastLine, ExtendedTEHandle te);
float Extended_TEHeightToLine(int32_t line, ExtendedTEHandle te);
void Extended_TEGetPoint(int32_t offset, ExtendedTEHandle te, ExtendedTEPoint* point);
int32_t Extended_TEGetOffset(Point point, ExtendedTEHandle te);
