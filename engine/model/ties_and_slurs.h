// Slurs and ties between two staff objects, possibly on two staves: keys,
// linking, the renumbering that keeps keys compact and links forwards, and
// the tie queries of playback.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

constexpr int kSlurSlot = 0;
constexpr int kTieSlot = 1;

int FindLinkedObjet(Portee staff, int32_t key, Portee partner, int slot);
int FindLinkedObjetEnd(Portee staff, int32_t key, Portee partner, int slot);
int32_t GetLiaisonKey(Portee staff, int record, Portee* partner, int slot);
int32_t GetObjetLiaisonStartKey(Portee staff, int object, Portee* partner, int slot);
int32_t GetObjetLiaisonEndKey(Portee staff, int object, Portee* partner, int slot);
void SetLiaisonKey(Portee staff, int object, int32_t key, Portee partner, int slot);
void SetLiaisonEndKey(Portee staff, int object, int32_t key, Portee partner, int slot);
bool GetLiaison(Portee staff, int object, LiaisonRecord* record);
void SetLiaison(Portee staff, int object, const LiaisonRecord* record);
bool GetTieRecord(Portee staff, int object, TieRecord* record);
void SetTieRecord(Portee staff, int object, const TieRecord* record);
bool LinkObjets(Portee a, int i, Portee b, int j, int slot);
// A tie that sounds: the tie slot also carries links that never sound (beams
// between staves or stem directions, slash runs), made with LinkObjets.
bool TieObjets(Portee a, int i, Portee b, int j);
void UpdateLiaisons(Partition score);
// Raises the score's link-key counter above every key its staves hold: a
// score read from a file keeps its keys, and a new link must not reuse one.
void RaiseLinkKeyCounter(Partition score);
void RelinkPartnerStaves(Partition score);
int FindPorteeWithLiaisonEnd(Partition score, int32_t key);
int FindPorteeWithLiaisonStart(Partition score, int32_t key);
bool IsTiedToNext(Portee staff, int object);
bool IsTiedFromPrevious(Portee staff, int object);
// Two-note tremolos: the member of the object's chord whose record starts
// one (-1 none); whether the chord starts one, or is the partner that
// sounds inside its first note's tremolo.
int FindTwoNoteTremoloMember(Portee staff, int object);
bool StartsTwoNoteTremolo(Portee staff, int object);
bool EndsTwoNoteTremolo(Portee staff, int object);
// Merges into the chord of the object the notes tied from it, looking no
// further than object index last.
void MergeTiedNotes(int last, Portee staff, int object);
