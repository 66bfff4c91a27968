// The shape of a tie or slur link (where the curve leaves and reaches its
// notes, where it peaks and how high), its defaults, the setters that the
// importers and the file reader use, and the shape every tie gets.
#pragma once

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// Field names of the link record as the shape code sees them: the record's
// style is the link type (kLinkTypeTie for ties), its style extra the link
// style, shape width and height the apex position and curvature, the bow
// flag the fixed flag.
constexpr int32_t kLinkTypeTie = 2;

inline bool IsStaffObjet(Portee staff, int i) { return staff && i >= 0 && i < (*staff)->objectCount; }
// An offset in points as the link record keeps it, in one signed byte.
inline int8_t ShapeByte(int64_t v) { return static_cast<int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v)); }

// The tie shape: above (the tie arches upwards), the two notes' stems, the
// first note in a chord, and the note's vertical step p.
void InitSlurShape(LiaisonRecord* record, bool above, bool startStemDown, bool endStemDown, bool startInChord,
                   int staffStep);
// A second-end record gets the second-end defaults; its keys are kept.
void InitSlurShape(TieRecord* record, bool above, bool startStemDown, bool endStemDown, bool startInChord,
                   int staffStep);
bool GetTieSpan(Portee staff, int i, int j);

// The process-wide shape defaults: set (from the staff's settings, or 12
// and 6 without one), remembered and put back around an import.
void ResetSlurScratch(Portee staff = nullptr);
bool SlurDefaultsInitialised();
void SaveSlurDefaults();
void RestoreSlurDefaults();
const LiaisonRecord& SlurDefaultLink();
const TieRecord& SlurDefaultSecondEnd();
// Object i's link (or second-end record) takes the default shape, its keys
// kept; the vertical values point above the notes when i's stem is down.
void AdjustSlur(Portee staff, int i, bool secondEnd);

// Setters of object i's link shape; an object without extension record is
// reported and left alone.
void SetLiaisonCoule(Portee staff, int i, int startH, int startV, int apex, int curvature, int endH, int endV);
void SetLiaisonCouleStart(Portee staff, int i, int startH, int startV);
void SetLiaisonCouleEnd(Portee staff, int i, int endH, int endV);
void SetLiaisonCouleValue(Portee staff, int i, int value);
void SetLiaisonCouleFlag(Portee staff, int i, int flag);

// a and b are notes of one pitch and b starts where a ends.
bool IsTiePair(Portee staff, int a, int b);
// Object i starts a link of the tie type and style 0 whose end, on the same
// staff, makes a tie pair with it.
bool IsLinkTiedToNext(Portee staff, int i);
// The same test with the link's end already found.
bool IsTieLink(Portee staff, int i, Portee endStaff, int j);
// The object at the other end of i's link on the same staff; -1 when none.
int FindLinkEndOnStaff(Portee staff, int i);
