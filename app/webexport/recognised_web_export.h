// What the web-score export asks of a recognised PDF, and the writer of
// its export kind.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "recognition/web_score_options.h"
#include "toolbox/core/memory.h"

struct PDFDocument;

// One area per bar of the recognised pages in bar order (AppendTabArea):
// the bar's page from 0, its system's band and its extent, in thousandths
// of the page width; an empty area for a bar no part cut from bar lines.
int16_t ReportBarAreas(PDFDocument* document);
// The recognised bar (from 1) that holds the tick into bar; 1 when the
// tick is at its start.
int16_t BarAtTick(PDFDocument* document, Partition score, int32_t tick, int32_t* bar);
// The pages first..last (from 1) one below the other as one SVG document;
// frame: 0, 0, width, height. Null when it cannot be made.
Handle RecognisedPagesPicture(PDFDocument* document, int32_t firstPage, int32_t lastPage, int32_t frame[4]);
// The options a web-score page of a recognised PDF is written with: the
// job's while a batch or command-line job runs, else the stored ones of the
// export after a conversion when the advanced-settings preference is on,
// else the defaults.
void GetWebScoreExportOptions(TlvWebOptions* options);
// Makes the web-score page the writer of its export kind.
void InstallWebScoreExport();
