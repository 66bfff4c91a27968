// Bar numbers among the page's words, found by the word interpretation
// built at the same time: the least that the tuplet-digit pass asks.
#pragma once

struct RecStaff;
struct RecWord;
struct RecBar;

// The bar whose number the word is, printed above (or below) the staff;
// null when it is none. Null staff: null.
RecBar* FindBarNumberAbove(RecStaff* staff, const RecWord* word);
RecBar* FindBarNumberBelow(RecStaff* staff, const RecWord* word);
