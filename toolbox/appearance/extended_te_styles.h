// The styles of an extended TextEdit record: its style record, the runs
// that follow the text when it changes, and the typing style. The run
// bookkeeping, the 'styl' scrap and the styled half of the style calls
// are stand-ins here (one style over the whole text) until they are built.
#pragma once

#include <cstdint>

#include "toolbox/appearance/extended_textedit.h"

// No runs, no styles, one zero line-height entry, scale 1; null when short of memory.
StyleRecord* NewStyleRecord();
// The run holding offset (binary search, the closing run as the upper
// bound); -1 beyond the text.
int32_t FindStyleRunIndex(int32_t offset, const StyleRecord* styles);
// Moves the runs after delta bytes were inserted or removed at offset.
void AdjustRunsForEdit(int32_t offset, int32_t delta, StyleRecord* styles);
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
