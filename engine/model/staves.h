// Staves of a score: creation, deletion, groups, names and identifiers.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

Portee AllocPortee();
bool AttachPortee(Partition score, Portee staff);
bool InitPortee(Partition score, Portee staff, int32_t kind, int16_t clef);
// A new staff at the end of the score; null after the message.
Portee NewPortee(Partition score, int32_t kind, int16_t clef = 1);
Portee AddPortee(Partition score, int32_t kind, int16_t clef);
struct RenvoiRecord;
// The kinds' handler tables, the staff heights and the heights of ending
// brackets belong to the layout, above the model: it hands these over once
// at start.
// Table: call up to engine/layout, which calls down into this one.
struct MesureSlot;

struct PorteeLayoutServices {
  bool (*installKind)(int32_t kind, Portee staff);  // false: the kind has no table
  void (*updateSizes)(Portee staff);                // a staff joins a score
  int32_t (*voltaHeight)(Partition score, const RenvoiRecord* mark);
  // Lays out the base table's bars at the score's resolution, then the
  // staves' metrics and bands.
  void (*layoutMesures)(Partition score);
  // Object i's own horizontal shift in the base layout.
  int32_t (*objetXOffset)(Partition score, Portee staff, int i);
  // Lays the document's pages out (page and print views), and frees them.
  void (*layoutPages)(MusicDocument* document);
  void (*freePages)(Partition score);
  // The staves' graphic objects, whose table the layout keeps.
  void (*preserveGraphics)(Partition score, bool byObject);
  void (*restoreGraphics)(Partition score, bool byObject);
  void (*deleteGraphicsInRange)(Portee staff, int firstBar, int barCount);
  void (*sortGraphics)(Portee staff);
  void (*deleteGraphicByKey)(int32_t id, Portee staff);
  void (*deleteObjetGraphics)(int paramIndex, Portee staff);
  // The chord grid, whose lines the layout keeps.
  void (*deleteChordGridLines)(Partition score, int first, int count);
  void (*freeChordGrid)(Partition score);
  int16_t (*lastUsedGridLine)(Partition score);
  // Second-end chains: relinks the chain through object i in x order (true
  // when it was out of order); the levels and split position of a link.
  bool (*sortLinkChain)(Portee staff, int i);
  int16_t (*computeChainLevels)(Portee a, int i, Portee b, int j, int16_t* startLevel, int16_t* endLevel,
                                int16_t* split);
  // The lyric slots of a plainchant staff's bar, one per neume.
  int (*collectLyricSlots)(MesureSlot* slots, Portee staff, int bar, bool positions, bool times);
};
void SetPorteeLayoutServices(const PorteeLayoutServices& services);
// The layout's height of a mark's ending bracket; 0 without a layout.
int32_t GetVoltaHeight(Partition score, const RenvoiRecord* mark);
// The base table laid out by the layout; nothing without one.
void LayoutBaseMesures(Partition score);
// The page layout of the score's document, and its pages freed; nothing
// without a layout.
void LayoutScorePages(Partition score);
void FreeScorePages(Partition score);
// The graphic objects through the layout; without one, a table sorted by
// start and nothing else.
void PreserveStaffGraphics(Partition score, bool byObject);
void RestoreStaffGraphics(Partition score, bool byObject);
void DeleteStaffGraphicsInRange(Portee staff, int firstBar, int barCount);
void SortStaffGraphics(Portee staff);
void DeleteSymbolGraphic(int32_t id, Portee staff);
void DeleteObjetGraphicsOf(int paramIndex, Portee staff);
// The chord grid through the layout: lines deleted with their bars, the
// grid freed with its score (without a layout only its lines are disposed
// of), and the last line holding a manual chord (0 without a layout).
void DeleteScoreChordGridLines(Partition score, int first, int count);
void FreeScoreChordGrid(Partition score);
int GetScoreLastUsedGridLine(Partition score);
// The layout's chain services; false and nothing without a layout.
bool SortLinkChainOf(Portee staff, int i);
bool ComputeChainLevelsOf(Portee a, int i, Portee b, int j, int16_t* startLevel, int16_t* endLevel,
                          int16_t* split);
// Object i's own horizontal shift in the base layout; 0 without a layout.
int32_t GetObjetXShift(Portee staff, int i);
// The lyric slots of a plainchant staff's bar through the layout; 0 without one.
int CollectPlainchantLyricSlots(MesureSlot* slots, Portee staff, int bar, bool positions, bool times);
// The answers of a staff no kind has set up: no layout, position, pitch or
// box (0 and false); the step-to-pitch slot stays empty, as its callers test it.
void InitPorteeKindHandlers(Portee staff);
bool SetPorteeKind(int32_t kind, Portee staff);
void FreePortee(Portee staff);
bool DeletePortee(Partition score, int i);
void DeleteAllPortees(Partition score);
void MovePortee(Partition score, Portee staff, int j);
void RenumberPortees(Partition score);
void ClearPorteeObjets(Portee staff);
void DeletePorteesOfOwner(Partition score, int32_t owner);
void DeleteGeneratedPortees(Partition score);
void DeleteEmptyPortees(Partition score);
void SetPorteeName(Portee staff, const char* text);
void SetPorteeAbbreviation(Portee staff, const char* text);
void GetPorteeName(Portee staff, char buffer[256]);
void DedupPorteeIds(MusicDocument* document);
bool IsPorteeVisible(Partition score, int i);
int FollowPorteeLink(Partition score, Portee staff);
// A note's pitch as its staff's instrument sounds it; rests unchanged.
int AddInstrumentTransposition(Partition score, Portee staff, int pitch);
int GetFirstPorteeOfGroup(Partition score, int i);
int GetLastPorteeOfGroup(Partition score, int i);
Portee GetGroupFirstPorteeHandle(Portee staff);
int CountPorteesInGroup(Portee staff);
int GetLastPorteeInGroupRun(Partition score, int i);
int GetLastJoinedPortee(Partition score, int i);
int32_t ComputeSoundingEnd(Partition score);
void UpdatePorteesLayout(Partition score);
// A staff joined to the one before it takes that staff's place on the page.
void CopyPorteeLayoutFields(Portee from, Portee to);
// The staff at index i, or null outside the list.
Portee GetPortee(Partition score, int i);
