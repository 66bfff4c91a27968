// The web-score page of a recognised PDF: the routines through which the
// export learns the recognised pages (their picture, where each bar stands
// on them, which bar a tick falls in) and the writer of the export kind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/preferences/preferences.h"
#include "app/webexport/web_export.h"
#include "app/webexport/recognised_web_export.h"
#include "audio/export/web/web_areas.h"
#include "formats/import/musicxml/bar_map.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognised/svg_pages.h"
#include "recognition/command_line.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/system_records.h"
#include "recognition/result_export.h"

namespace {

// The picture of the pages as captured, side by side, kept for the web
// score of a batch before the recognition took their objects apart.
struct CapturedPages {
  // The document the picture was made from, compared by address before the picture is reused; null
  // while nothing is kept.
  PDFDocument* document;
  std::string svg;
  PagesSVGSize size;
};
CapturedPages gCaptured{nullptr, std::string(), PagesSVGSize{0, 0, 0, 0}};

void KeepCapturedPages(PDFDocument* document) {
  if (!BatchExportActive || BatchExportKind != kExportWebScore) return;
  // The earlier picture is dropped before the new one is made, so a failure below leaves nothing
  // kept instead of the pages of another document.
  gCaptured = CapturedPages{nullptr, std::string(), PagesSVGSize{0, 0, 0, 0}};
  PagesSVGSize size{0, 0, 0, 0};
  Handle svg = GetPagesSVG(document, 1, CountHandleRecords(document->pages, sizeof(RecPage)), &size);
  if (!svg) return;
  // The text is copied out of the handle because the handle is disposed of on the next line.
  gCaptured = CapturedPages{document, std::string(*svg, static_cast<size_t>(GetHandleSize(svg))), size};
  DisposeHandle(svg);
}

// Cuts the fraction and holds the value within 16 bits, where a plain cast of a larger value would
// be undefined: -3.9 gives -3 and 40000.7 gives 32767.
int16_t Short(double v) { return static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, std::trunc(v)))); }

// The widest page, which every page's frame takes in the page pictures.
float LargestPageWidth(PDFDocument* document) {
  // Stays 0 when there is no page or no page has a usable width; ReportBarAreas tests for that
  // before dividing.
  float width = 0;
  const long pages = CountHandleRecords(document->pages, sizeof(RecPage));
  for (long i = 0; i < pages; ++i) {
    const float w = PageAt(document->pages, i)->pageWidth;
    if (std::isfinite(w) && w > width) width = w;
  }
  return width;
}

// The bar of index `bar` that some part cut from the page's bar lines.
const RecBar* DetectedBar(PDFDocument* document, int32_t bar) {
  const long parts = CountHandleRecords(document->parts, sizeof(RecPart));
  for (long p = 0; p < parts; ++p) {
    RecPart* part = PartAt(document->parts, p);
    // The index is checked against this part's own count, since a part may have no bars or fewer
    // than another.
    if (!part->bars || bar < 0 || bar >= CountBarRecords(part->bars)) continue;
    const RecBar* b = BarAt(part->bars, bar);
    // The first part in document order with a detected bar decides; a part whose bar was not
    // detected is passed over.
    if (b->detected) return b;
  }
  return nullptr;
}

// The three providers below get the document back as the context pointer that WriteWebScoreResult
// hands to the export.
bool ReportAreasProvider(void* context) { return ReportBarAreas(static_cast<PDFDocument*>(context)) != 0; }

// The bar is found from the played start alone; the other positions the export offers are not
// used.
bool BarAreaProvider(void* context, Partition score, int32_t, int32_t playedStart, int32_t, int32_t, int32_t,
                     int32_t* area) {
  return BarAtTick(static_cast<PDFDocument*>(context), score, playedStart, area) != 0;
}

Handle PagePictureProvider(void* context, int32_t firstPage, int32_t lastPage, int32_t frame[4]) {
  return RecognisedPagesPicture(static_cast<PDFDocument*>(context), firstPage, lastPage, frame);
}

int16_t WriteWebScoreResult(PDFDocument* document, const char* folder, const char* fileName, char* message) {
  message[0] = 0;
  TlvWebOptions options;
  GetWebScoreExportOptions(&options);
  // The MusicXML is built here when the document has none yet. Building can still leave it missing
  // or empty, so it is tested again on the next line.
  if (!document->musicXml || GetHandleSize(document->musicXml) == 0) BuildResultMusicXML(document);
  Handle musicXml = document->musicXml && GetHandleSize(document->musicXml) > 0 ? document->musicXml : nullptr;
  // The embedded forms are switched off when there is no MusicXML, and the page is still attempted
  // without them.
  if (!musicXml) options.embedMXL = options.embedXML = options.embedMID = options.embedTLV = 0;
  // The options borrow the document's handle for the call, which is why the pointer is taken back
  // after the export.
  options.musicXMLText = musicXml;
  const int32_t pages = static_cast<int32_t>(CountHandleRecords(document->pages, sizeof(RecPage)));
  const TlvWebProviders providers{PagePictureProvider, ReportAreasProvider, BarAreaProvider};
  // The document is named after its PDF, in the PDF's folder; the page
  // goes to the destination.
  const std::string page = std::string(folder ? folder : "") + fileName;
  const bool ok = ExportTlvWebFromMusicXML(&options, document, pages, 0, document->pdfFolder ? document->pdfFolder : "",
                                           document->pdfFileName ? document->pdfFileName : "", musicXml,
                                           providers, page.c_str());
  // The recognised document keeps its text.
  options.musicXMLText = nullptr;
  // The kept picture serves one export and is released whether that succeeded or not. It must
  // outlive the call above, which can ask for the page picture.
  gCaptured = CapturedPages{nullptr, std::string(), PagesSVGSize{0, 0, 0, 0}};
  std::snprintf(message, kExportMessageCapacity, "%s", ok ? options.pagePath : options.errorText);
  return ok ? 1 : 0;
}

}  // namespace

// Batch and command-line runs take the batch options before the preferences are looked at.
// Otherwise the stored options count when advanced settings are on, and the defaults when they are
// off.
void GetWebScoreExportOptions(TlvWebOptions* options) {
  if (BatchExportActive || gCommandLineJob) {
    *options = gTlvWebBatchOptions;
  } else if (gPreferences.webAdvancedSettings) {
    *options = gTlvWebStdOptions;
  } else {
    InitTlvWebOptions(options);
  }
}

// Walks pages, systems and bars in order and appends an area for each bar. An area is as high as
// its system's share of the page: neighbouring systems meet halfway between them, so no strip
// between two systems is left without a bar.
int16_t ReportBarAreas(PDFDocument* document) {
  if (!document || !document->pages) return 1;
  const float width = LargestPageWidth(document);
  // The page shows areas in thousandths of the page width.
  const float factor = width > 0 ? 1000.0f / width : 1.0f;
  const long pages = CountHandleRecords(document->pages, sizeof(RecPage));
  for (long n = 0; n < pages; ++n) {
    Handle systems = PageAt(document->pages, n)->systems;
    const long count = CountSystemRecords(systems);
    const float interline = PageAt(document->pages, n)->meanInterline;
    for (long s = 0; s < count; ++s) {
      const RecSystem* system = SystemAt(systems, s);
      const RecSystem* previous = s > 0 ? SystemAt(systems, s - 1) : nullptr;
      const RecSystem* next = s + 1 < count ? SystemAt(systems, s + 1) : nullptr;
      double top, bottom;
      if (previous) {
        // With the previous system ending at 200 and this one starting at 260, the border is 230,
        // the same value the previous system gets as its bottom.
        top = (previous->bottom + system->top) / 2;
      } else if (next) {
        // The first system has no neighbour above, so it reaches up by half the gap below it: top
        // 100, bottom 180 and next top 240 give 100 - 30 = 70.
        top = system->top - (next->top - system->bottom) / 2;
      } else {
        // A system alone on its page has no gap to measure, so four mean interlines are taken
        // above and, further down, below it.
        top = system->top - 4 * interline;
      }
      if (next) {
        bottom = (system->bottom + next->top) / 2;
      } else if (previous) {
        bottom = system->bottom + (system->top - previous->bottom) / 2;
      } else {
        bottom = system->bottom + 4 * interline;
      }
      for (int32_t bar = system->firstBar; bar < system->endBar; ++bar) {
        const RecBar* b = DetectedBar(document, bar);
        Rect r{0, 0, 0, 0};
        // The left edge is the further right of the content's start and the end of the opening bar
        // line, which keeps that line out of the area.
        if (b) r = Rect{Short(top), Short(std::fmax(b->contentLeft, b->startLineRight)), Short(bottom), Short(b->xRight)};
        // A bar that no part detected still adds an empty area; leaving it out would shift the
        // position of the areas after it.
        AppendTabArea(static_cast<int32_t>(n), &r, factor);
      }
    }
  }
  return 1;
}

// Gives the bar counted from 1 and returns 1 when the tick falls exactly on the bar's start, 0
// when it falls inside.
int16_t BarAtTick(PDFDocument* document, Partition score, int32_t tick, int32_t* bar) {
  int32_t engineBar = 0;
  float fraction = 0;
  BarMapLocate(score, tick, &engineBar, &fraction);
  if (document && document->barMap && engineBar <= document->barMapCount) {
    const auto* map = reinterpret_cast<const int32_t*>(*document->barMap);
    const long entries = GetHandleSize(document->barMap) / static_cast<long>(sizeof(int32_t));
    int32_t index = 0;
    // The map is taken as ascending and the last entry not above the engine's bar wins: with {0,
    // 2, 3}, engine bar 1 gives index 0 and engine bar 2 gives index 1. The second limit keeps the
    // scan inside the handle if it holds fewer entries than the count says.
    for (int32_t i = 0; i <= document->barMapCount && i < entries; ++i)
      if (map[i] <= engineBar) index = i;
    engineBar = index;
  }
  // A position at or past the bar's end is carried into the following bars: a fraction of 1.25
  // becomes the next bar at 0.25, and 1.0 its exact start.
  while (fraction >= 1.0f) {
    ++engineBar;
    fraction -= 1.0f;
  }
  *bar = engineBar + 1;
  return fraction == 0.0f ? 1 : 0;
}

// Turns a picture with the pages side by side into a column of the pages asked for, by editing the
// SVG text: a new root element, then a shifted group around each page shown. The new handle is
// left to the caller; null means no usable picture, and the frame is then unchanged.
Handle RecognisedPagesPicture(PDFDocument* document, int32_t firstPage, int32_t lastPage, int32_t frame[4]) {
  const long pages = CountHandleRecords(document->pages, sizeof(RecPage));
  const long first = std::max<long>(1, firstPage);
  // A last page below 1 or past the end means the document's last: of 10 pages, 3 and 0 give pages
  // 3 to 10.
  const long last = lastPage < 1 || lastPage > pages ? pages : std::max<long>(first, lastPage);
  const long count = last - first + 1;
  // All pages side by side, the captured ones when they were kept; the
  // pages outside first..last are left out below.
  PagesSVGSize size{0, 0, 0, 0};
  std::string text;
  // The kept picture counts just for the document it was made from; otherwise the pages are drawn
  // from the document as it stands now.
  if (gCaptured.document == document && !gCaptured.svg.empty()) {
    text = gCaptured.svg;
    size = gCaptured.size;
  } else {
    Handle side = GetPagesSVG(document, 1, pages, &size);
    if (!side) return nullptr;
    text.assign(*side, static_cast<size_t>(GetHandleSize(side)));
    DisposeHandle(side);
  }
  const size_t root = text.find("<svg");
  const size_t rootEnd = root == std::string::npos ? root : text.find('>', root);
  if (rootEnd == std::string::npos || count < 1 || size.height <= 0) return nullptr;
  // The pages share the total width equally. The fraction is kept for the shifts below, as
  // rounding it would add up over many pages.
  const double pageWidth = pages > 0 ? static_cast<double>(size.width) / static_cast<double>(pages) : 0.0;
  const long w = static_cast<long>(pageWidth);
  const long h = size.height;
  // The pages come side by side, each between its start and end comments:
  // each is moved below the one before.
  char line[512];
  std::snprintf(line, sizeof line,
                "<svg xml:space=\"preserve\" xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%ld\" height=\"%ld\" "
                "viewBox=\"0,0,%ld,%ld\">",
                w, h * count, w, h * count);
  // What stands before the root element is kept, while its old opening tag, with the side-by-side
  // size, is replaced.
  std::string out = text.substr(0, root) + line;
  static const char kStart[] = "<!-- TalvexPageStart";
  static const char kEnd[] = "<!-- TalvexPageEnd -->";
  size_t at = rootEnd + 1;
  // k counts the pages found from 0, including those not shown, because a page's horizontal place
  // depends on them. The loop ends at the first incomplete pair of marks.
  for (long k = 0;; ++k) {
    const size_t begin = text.find(kStart, at);
    const size_t close = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (close == std::string::npos) break;
    // Text between pages is copied even when the page after it is left out.
    out.append(text, at, begin - at);
    const size_t after = close + sizeof kEnd - 1;
    const long shown = k - (first - 1);
    if (shown >= 0 && shown < count) {
      // The shift left undoes the page's place in the row and the shift down gives its place in
      // the column: with pages of 600 by 800 starting at page 2, page 3 has k 2 and shown 1, so it
      // moves by -1200 and 800.
      std::snprintf(line, sizeof line, "<g transform=\"translate(%.3f,%ld)\">",
                    -pageWidth * static_cast<double>(k), shown * h);
      out += line;
      out.append(text, begin, after - begin);
      out += "</g>";
    }
    at = after;
  }
  // The rest holds the root's closing tag, without which the picture would not be well formed.
  out.append(text, at, std::string::npos);
  Handle result = NewHandle(static_cast<Size>(out.size()));
  if (!result) return nullptr;
  std::memcpy(*result, out.data(), out.size());
  frame[0] = 0;
  frame[1] = 0;
  frame[2] = static_cast<int32_t>(w);
  frame[3] = static_cast<int32_t>(h * count);
  return result;
}

// The two hooks work as a pair: KeepCapturedPages stores the picture before recognition, and the
// writer uses it and then releases it.
void InstallWebScoreExport() {
  gResultWriters[kExportWebScore] = WriteWebScoreResult;
  gKeepCapturedPages = KeepCapturedPages;
}
