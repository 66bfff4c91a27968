// Path-drawn sheets of an engraver (tools/sheets/abcm2ps): each PDF is
// captured as the program captures a document without a music font, so
// that paths are fused exactly as they will be in such a document; every
// path record that path identification takes is matched with the label
// file's fills and, when it holds exactly one symbol, trained with that
// symbol's class.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <poppler/GlobalParams.h>

#include "pdfcapture/capture.h"
#include "tools/trainer/path_sheets.h"
#include "tools/trainer/trainer_sources.h"

namespace trainer {

namespace {

// A fill's box may differ from the record's by the curves' control points
// and rounding.
constexpr float kContainSlack = 1.0f;

struct LabelFill {
  int32_t page;
  std::string symbolClass;  // "-" when no symbol procedure drew it
  int32_t symbol;           // 0 then
  FloatRect box;            // PDF points as the file gives them: top is the lower y
};

struct LabelFile {
  std::vector<LabelFill> fills;
  std::map<int32_t, int32_t> fillsOfSymbol;
  int32_t lastPage = 0;
};

// Fills only: strokes of single lines (stems, ledger lines, staff lines)
// never make a record of their own.
bool ReadLabelFile(const std::string& path, LabelFile* labels, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": the label file cannot be read (made with the sheet by make_sheets.py)";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    LabelFill fill{};
    std::string op;
    float llx, lly, urx, ury;
    if (!(fields >> fill.page >> fill.symbolClass >> fill.symbol >> op >> llx >> lly >> urx >> ury) ||
        fill.page < 1 || fill.symbol < 0 || !(urx >= llx) || !(ury >= lly) || !std::isfinite(llx + lly + urx + ury)) {
      *error = path + ":" + std::to_string(number) + ": \"page class symbol operator llx lly urx ury\" expected";
      return false;
    }
    if (op == "stroke") continue;
    fill.box = FloatRect{llx, lly, urx, ury};
    labels->lastPage = std::max(labels->lastPage, fill.page);
    ++labels->fillsOfSymbol[fill.symbol];
    labels->fills.push_back(fill);
  }
  if (labels->fills.empty()) {
    *error = path + ": no fill labelled";
    return false;
  }
  return true;
}

bool Contains(const FloatRect& outer, const FloatRect& inner) {
  return inner.left >= outer.left - kContainSlack && inner.top >= outer.top - kContainSlack &&
         inner.right <= outer.right + kContainSlack && inner.bottom <= outer.bottom + kContainSlack;
}

int32_t FillsOf(LabelFile& labels, const std::set<int32_t>& symbols) {
  int32_t fills = 0;
  for (int32_t symbol : symbols) fills += labels.fillsOfSymbol[symbol];
  return fills;
}

FloatRect UnionOf(const std::vector<const LabelFill*>& fills) {
  FloatRect u = fills.front()->box;
  for (const LabelFill* fill : fills) {
    u.left = std::min(u.left, fill->box.left);
    u.top = std::min(u.top, fill->box.top);
    u.right = std::max(u.right, fill->box.right);
    u.bottom = std::max(u.bottom, fill->box.bottom);
  }
  return u;
}

float Area(const FloatRect& r) { return (r.right - r.left) * (r.bottom - r.top); }

// Frees the captured document and the parameters this capture made.
struct Capture {
  PDFDocument* document = nullptr;
  bool ownParams = false;
  ~Capture() {
    if (document) FreeRecognisedDocument(document);
    if (currentDocument == document) currentDocument = nullptr;
    if (ownParams) DeletePDFGlobalParams();
  }
};

bool CaptureAsPathDocument(const std::string& pdf, Capture* capture, std::string* error) {
  if (!globalParams) {
    CreatePDFGlobalParams();
    capture->ownParams = true;
  }
  std::unique_ptr<AdaptedPDFDocument> adapted = OpenPDFDocument(pdf.c_str(), nullptr, nullptr);
  if (!adapted->ok) {
    *error = pdf + ": not a readable PDF file";
    return false;
  }
  {
    CaptureRequest request;
    request.pdfName = pdf.c_str();
    DumpOutputDev device(adapted->library.get(), request);
    if (!device.isOk() || currentDocument == nullptr) {
      *error = pdf + ": the capture could not start";
      return false;
    }
    capture->document = currentDocument;
    // The driver's second run: a document whose fonts hold no music.
    capture->document->producerKind = kProducerPathsAsSymbols;
    const double dpi = 72.0 * capture->document->captureScale;
    DisplayPageRange(adapted.get(), &device, 1, adapted->PageCount(), dpi, dpi, nullptr, nullptr);
  }
  capture->document->pdfDoc = nullptr;
  return true;
}

}  // namespace

std::string PathSheetLabelFile(const std::string& pdf) {
  const std::string stem = pdf.size() > 4 && pdf.compare(pdf.size() - 4, 4, ".pdf") == 0
                               ? pdf.substr(0, pdf.size() - 4) : pdf;
  return stem + ".labels.txt";
}

bool ForEachSheetPath(const std::string& pdf, const SheetPathVisitor& visit, std::string* error,
                      std::map<std::string, int32_t>* symbolsDrawn) {
  if (!std::ifstream(pdf)) {
    *error = pdf + ": the sheet cannot be read";
    return false;
  }
  Capture capture;
  if (!CaptureAsPathDocument(pdf, &capture, error)) return false;
  PDFDocument* document = capture.document;
  const long pageCount = CountPageRecords(document->pages);
  if (pageCount == 0) {
    *error = pdf + ": no page was captured";
    return false;
  }
  const float scale = document->captureScale > 0 ? document->captureScale : 1;
  LabelFile labels;
  if (!ReadLabelFile(PathSheetLabelFile(pdf), &labels, error)) return false;
  if (labels.lastPage > pageCount) {
    *error = PathSheetLabelFile(pdf) + ": labels page " + std::to_string(labels.lastPage) + " of a sheet of " +
             std::to_string(pageCount) + " pages: not this sheet's label file";
    return false;
  }
  if (symbolsDrawn) {
    std::set<int32_t> counted;
    for (const LabelFill& fill : labels.fills)
      if (fill.symbol != 0 && counted.insert(fill.symbol).second) ++(*symbolsDrawn)[fill.symbolClass];
  }
  const long recordCount = document->paths ? CountHandleRecords(document->paths, sizeof(RecPath)) : 0;

  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    // The paths identification takes, by object.
    std::vector<long> objects;
    std::vector<FloatRect> boxes;
    const long objectCount = CountHandleRecords(page->objects, sizeof(PDFObject));
    for (long i = 0; i < objectCount && i < page->objectCount; ++i) {
      const PDFObject* object = ObjectAt(page->objects, i);
      if (object->kind != PDF_PATH || object->path.pathIndex < 0 || object->path.pathIndex >= recordCount) continue;
      const RecPath* record = PathRecordAt(document->paths, object->path.pathIndex);
      if (record->complexity <= 0 || !record->inked || record->outline == nullptr) continue;
      objects.push_back(i);
      const FloatRect& b = object->path.box;
      boxes.push_back(FloatRect{b.left / scale, b.top / scale, b.right / scale, b.bottom / scale});
    }
    // The page's fills, turned top-down as the capture's boxes are.
    std::vector<LabelFill> fills;
    const float height = page->pageHeight / scale;
    for (const LabelFill& fill : labels.fills) {
      if (fill.page != p + 1) continue;
      fills.push_back(fill);
      fills.back().box = FloatRect{fill.box.left, height - fill.box.bottom, fill.box.right, height - fill.box.top};
    }
    // Each fill goes to the smallest path that holds it.
    std::vector<std::vector<const LabelFill*>> held(objects.size());
    std::vector<const LabelFill*> unheld;
    for (const LabelFill& fill : fills) {
      long best = -1;
      for (size_t k = 0; k < boxes.size(); ++k)
        if (Contains(boxes[k], fill.box) && (best < 0 || Area(boxes[k]) < Area(boxes[best]))) best = long(k);
      if (best >= 0) held[best].push_back(&fill);
      else unheld.push_back(&fill);
    }
    // A fill of several subpaths that the capture keeps apart (a clef's
    // dots, a flat's stem and bowl) leaves paths inside its box that hold
    // no fill of their own: the parts of the smallest such fill, numbered
    // in drawing order.
    std::vector<const LabelFill*> partOf(objects.size(), nullptr);
    for (size_t k = 0; k < objects.size(); ++k) {
      if (!held[k].empty()) continue;
      for (const LabelFill* fill : unheld)
        if (Contains(fill->box, boxes[k]) && (partOf[k] == nullptr || Area(fill->box) < Area(partOf[k]->box)))
          partOf[k] = fill;
    }
    std::map<const LabelFill*, int32_t> partsSeen;
    for (size_t k = 0; k < objects.size(); ++k) {
      const PDFObject* object = ObjectAt(page->objects, objects[k]);
      const RecPath* record = PathRecordAt(document->paths, object->path.pathIndex);
      SheetPath path;
      path.page = int32_t(p + 1);
      path.box = boxes[k];
      path.complexity = record->complexity;
      path.outline = record->outline;
      std::set<int32_t> symbols;
      bool unlabelled = false;
      for (const LabelFill* fill : held[k]) {
        if (fill->symbol == 0) unlabelled = true;
        else symbols.insert(fill->symbol);
      }
      if (held[k].empty()) {
        if (partOf[k] == nullptr) {
          path.why = "no fill of the label file";
        } else if (partOf[k]->symbol == 0) {
          path.why = "not a symbol";
        } else if (labels.fillsOfSymbol[partOf[k]->symbol] != 1) {
          path.why = "part of a symbol";
        } else {
          path.symbolClass = partOf[k]->symbolClass + "/part" + std::to_string(++partsSeen[partOf[k]]);
        }
      } else if (unlabelled) {
        path.why = symbols.empty() ? "not a symbol" : "a symbol with other fills";
      } else if (int32_t(held[k].size()) != FillsOf(labels, symbols)) {
        path.why = "part of a symbol";
      } else if (!Contains(UnionOf(held[k]), boxes[k])) {
        path.why = "more ink than its symbols";
      } else {
        // Symbols the capture fused (a down-stem head and its flag) are
        // named by their classes, sorted, joined by '+'.
        std::set<std::string> classes;
        for (const LabelFill* fill : held[k]) classes.insert(fill->symbolClass);
        for (const std::string& name : classes) path.symbolClass += (path.symbolClass.empty() ? "" : "+") + name;
        if (classes.size() != symbols.size()) {
          path.why = "several symbols of one class";
          path.symbolClass.clear();
        }
      }
      visit(path);
    }
  }
  return true;
}

bool AddPathSheetSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error) {
  LabelTable table;
  if (!ReadSymbolLabels(labels, &table, error)) return false;
  for (const std::string& pdf : files) {
    int32_t trained = 0, skipped = 0;
    const bool read = ForEachSheetPath(
        pdf,
        [&](const SheetPath& path) {
          const int32_t code = path.symbolClass.empty() ? -1 : LookUpLabel(table, path.symbolClass);
          if (code < 0) {
            ++skipped;
            return;
          }
          trainer.AddGlyph(code, path.symbolClass, path.outline);
          ++trained;
        },
        error);
    if (!read) return false;
    if (trained == 0) {
      *error = pdf + ": no path matched a labelled symbol";
      return false;
    }
    std::printf("%s: %d labelled paths trained, %d paths left out\n", pdf.c_str(), trained, skipped);
  }
  return true;
}

}  // namespace trainer
