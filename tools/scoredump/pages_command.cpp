// scoredump --pages FILE: a score file opened as the program opens it and
// laid out in print view 2, its pages and their systems listed as JSON at
// 72 dpi: rectangles as [top, left, bottom, right], bars as [start, end);
// a page object's system names the object. "barPages" gives the page that
// holds each bar's start.
#include <cstdio>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/page_layout.h"
#include "engine/layout/page_view.h"
#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

namespace {

void PrintRect(const char* key, const Rect& r) {
  std::printf("\"%s\": [%d, %d, %d, %d]", key, r.top, r.left, r.bottom, r.right);
}

Rect PageRect(const LayoutPage& page) {
  auto at = [&](int k) { return static_cast<int16_t>(page.page[k]); };
  return Rect{at(2), at(0), at(3), at(1)};
}

}  // namespace

int PagesCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: scoredump --pages FILE\n");
    return 2;
  }
  MusicDocument document{};
  if (!OpenDumpedScore(&document, argv[0])) return 1;
  Partition score = document.currentScore;
  SetPartitionViewMode(score, kPrintView);
  LayoutDocumentViews(&document);
  std::printf("{\"pages\": [");
  for (int p = 0; p < LayoutPageCount(score); ++p) {
    const LayoutPage* page = GetLayoutPage(score, p);
    std::printf("%s\n  {", p ? "," : "");
    PrintRect("rect", PageRect(*page));
    std::printf(", \"systems\": [");
    for (int s = 0; s < PageSystemCount(page); ++s) {
      const LayoutSystem* system = GetPageSystem(page, s);
      std::printf("%s\n    {\"kind\": %d, \"bars\": [%d, %d], ", s ? "," : "", system->kind, system->startBar,
                  system->endBar);
      PrintRect("rect", system->rect);
      if (system->kind == kPageObjectSystem) std::printf(", \"object\": %d", system->pageObject);
      std::printf("}");
    }
    std::printf("%s]}", PageSystemCount(page) ? "\n  " : "");
  }
  std::printf("%s],\n\"barPages\": [", LayoutPageCount(score) ? "\n" : "");
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  for (int b = 0; b < MesureTableCount((*score)->barTables[0]); ++b) {
    PageOfMesure found{};
    const bool held = FindPageOfMesure(&document, nullptr, bars[b].startTick, &found);
    std::printf("%s%d", b ? ", " : "", held ? found.page : -1);
  }
  std::printf("]}\n");
  FreeMusicDocument(&document);
  return 0;
}
