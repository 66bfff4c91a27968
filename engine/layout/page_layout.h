// The page layout: a score's bars cut into systems, its systems placed on
// pages, at the resolution of a print record, then brought back to 72 dpi.
#pragma once

#include <cstdint>

#include "engine/layout/page_records.h"
#include "engine/model/model_records.h"
#include "engine/model/page_objects.h"

// ---- Settings and page rectangles ----

// The document's settings block (0 music pages, 3 special pages, 4 pages of
// lyrics), made afresh from the document's stored page format. The pointer
// stays valid for the document's lifetime.
PageLayoutSettings* GetDocumentLayoutSettings(MusicDocument* document, int block);
// The settings in force on page n (1-based) of the current score.
const PageLayoutSettings* GetPageLayoutSettings(MusicDocument* document, int page);
void GetPrintPageRect(MusicDocument* document, PrintPageInfo* info);
void ComputePageRect(const PageLayoutSettings* settings, int page, const PrintPageInfo* info, PrintPageInfo* out);

// ---- The run ----

// Lays out the document's current score on the layout print record and
// brings the pages to 72 dpi.
void LayoutDocumentPages(MusicDocument* document);
bool LayoutPages(MusicDocument* document, PageLayoutSettings* settings, const PrintPageInfo* info);
// The page information of the running layout.
const PrintPageInfo* GetLayoutPageInfo();
void JustifySystemBars(Partition score, int first, int end, int32_t width);
void RescalePageLayout(MusicDocument* document, int32_t dpi);
// Updates the score first; 0 with MemErr set when it has no pages.
int32_t CountPages(Partition score);
Handle SaveLayoutMetrics(Partition score);
void RestoreLayoutMetrics(Partition score, Handle snapshot);

// ---- Placing systems on pages ----

int FillSystem(Partition score, const PageLayoutSettings* settings, int start, int end, Rect* page,
               bool firstSystem, bool lastSystem, int32_t indent, int32_t distance, int32_t width);
int NewLayoutPage(Partition score, const PageLayoutSettings* settings, Rect* page);
void SetSystemTop(Partition score, const PageLayoutSettings* settings, const Rect* page, bool firstSystem,
                  int pageIndex, LayoutSystem* system, int32_t indent);
void AddStaffToSystem(LayoutSystem* system, Portee staff, bool closesGroup, bool firstOfGroup, bool compact);
void PlaceSystemOnPage(Partition score, int pageIndex, LayoutSystem* system, int32_t distance, int32_t width);
// A shown staff has a clef, key or time change at the bar; one that is
// announced at the end of the system before it.
bool HasChangeAtBar(Partition score, int bar);
bool HasAnnouncedChangeAtBar(Partition score, int bar);
// The four bar-line join kinds of each staff of a system, by part group.
void JoinSystemBarlines(Partition score, const LayoutSystem* system);
int AddSystemToPage(Partition score, int pageIndex, const LayoutSystem* system, int32_t gap, bool first);
int CountPageMusicSystems(Partition score, int pageIndex);
void SpreadSystemsOnPages(Partition score, const Rect* page, int32_t distance, bool exceptLast);
int32_t MeasureTitleBlock(Partition score, const PageLayoutSettings* settings, const Rect* page, int32_t distance);
int32_t MeasureTitleText(Partition score, const PageLayoutSettings* settings, const Rect* page,
                         const DocumentTitle* title, int32_t kind);
void PlaceHeaderFooter(Partition score, int32_t kind, const PrintPageInfo* info);
void AddLyricsPages(MusicDocument* document, const PrintPageInfo* info);

// ---- Page objects ----

// The page of an object of rule 0, 1 or 7 on a score whose music has
// `pageCount` pages; never negative.
int GetPageObjectPage(Partition score, int pageCount, const PageObject* object);
// Places the current score's page objects once its music is laid out,
// adding the pages their rules ask for.
void PlacePageObjects(MusicDocument* document, const PageLayoutSettings* settings, const PrintPageInfo* info,
                      Rect* page);
// One object (by index) as a system of kind 8 of the page, first or last
// of its systems; the page count.
int PlacePageObject(MusicDocument* document, const PageLayoutSettings* settings, const PrintPageInfo* info,
                    int object, int page, bool last);
// The block of a text in an area: its left and right edges by the text's
// justification, from `top` down; its height. With `draw` the block is
// only placed and 0 is returned.
int32_t MeasurePageText(bool draw, const Rect* area, int32_t top, const DocumentTitle* text, Rect* out);

// Hundredths of a centimetre to dots of the running layout.
int32_t CentimetreDots(int32_t value, float scale);
// Offsets a rectangle; edges at or beyond -31999 and 32000 stay.
void OffsetLayoutRect(Rect* rect, int32_t dh, int32_t dv);
