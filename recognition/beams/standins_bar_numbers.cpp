/*
 * Answers both bar-number lookups with null, so no word counts as one.
 */
#include "recognition/beams/standins_bar_numbers.h"

RecBar* FindBarNumberAbove(RecStaff*, const RecWord*) { return nullptr; }
RecBar* FindBarNumberBelow(RecStaff*, const RecWord*) { return nullptr; }
