// Synthetic path shapes: their outlines are the ones the capture records
// for the same drawing, the label table is read strictly, and shapes drawn
// between the training grid's values, as well as the slurs and ties that
// abcm2ps and LilyPond draw as paths, identify to their classes through the
// music filter the build made. Accuracies and confusions are printed.
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/synthetic_shapes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/folders.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/trainer_sources.h"

namespace synthetic_shapes_test {

namespace fs = std::filesystem;

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kFixtures = std::string(KORVALIN_FIXTURES) + "/pdf/";
const std::string kShapeLabels = kLabels + "synthetic_shapes.txt";

using trainer_test::CodeText;
using trainer_test::Exists;

struct OwnedOutline {
  Handle handle;
  explicit OwnedOutline(Handle h) : handle(h) {}
  ~OwnedOutline() {
    if (handle) DisposeHandle(handle);
  }
  OwnedOutline(const OwnedOutline&) = delete;
  OwnedOutline& operator=(const OwnedOutline&) = delete;
};

// ---- Walking an outline stream ----

struct Item {
  uint8_t op;
  std::vector<float> values;  // in page units
  uint8_t mode = 0;
};

std::vector<Item> Items(Handle outline) {
  std::vector<Item> items;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*outline);
  const size_t size = static_cast<size_t>(GetHandleSize(outline));
  size_t at = 0;
  while (at < size) {
    const size_t length = OutlineItemSize(p + at, size - at);
    if (length == 0) break;
    Item item{p[at], {}};
    if (item.op == GlyphOp::OPENPATH || item.op == GlyphOp::CLOSEPATH) {
      item.mode = p[at + 1];
    } else if (item.op != GlyphOp::END && item.op != GlyphOp::IMAGE) {
      for (size_t k = 1; k + kOutlineValueSize <= length; k += kOutlineValueSize)
        item.values.push_back(float(LoadOutlineValue(p + at + k)) / 1000);
    }
    items.push_back(item);
    at += length;
  }
  return items;
}

// ---- A one-page PDF that draws outlines as filled paths ----

// PDF path operators drawing `outline` filled, starting at (x, y) in page
// units (y down): the page is at twice the PDF's scale, y up.
std::string PathOperators(Handle outline, float x, float y) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(4);
  auto point = [&](float px, float py) { out << px / 2 << ' ' << (1000 - py / 2) << ' '; };
  bool open = false;
  for (const Item& item : Items(outline)) {
    switch (item.op) {
      case GlyphOp::OPENPATH:
        point(x, y);
        out << "m\n";
        open = true;
        break;
      case GlyphOp::RMOVETO:
        x += item.values[0];
        y -= item.values[1];
        break;
      case GlyphOp::RLINETO:
        x += item.values[0];
        y -= item.values[1];
        point(x, y);
        out << "l\n";
        break;
      case GlyphOp::RRCURVETO: {
        for (int k = 0; k < 3; ++k) {
          x += item.values[2 * k];
          y -= item.values[2 * k + 1];
          point(x, y);
        }
        out << "c\n";
        break;
      }
      case GlyphOp::CLOSEPATH:
        out << "h\n";
        break;
      default:
        break;
    }
  }
  if (open) out << "f\n";
  return out.str();
}

// A one-page PDF of 1000 x 1000 points drawing `content`.
bool WritePdf(const std::string& path, const std::string& content) {
  MicroPdf pdf;
  pdf.pages = {content};
  pdf.width = pdf.height = 1000;
  return WriteMicroPdf(path, pdf);
}

// ---- Capture and identification as the program runs them ----


// Captures every page of a PDF into a new recognised document; null when it
// does not open. `producerKind` is set before the pages are drawn, as the
// driver's run that takes paths as symbols does.
PDFDocument* Capture(const std::string& path, int32_t producerKind) {
  auto adapted = OpenPDFDocument(path.c_str(), nullptr, nullptr);
  if (!adapted->ok) return nullptr;
  PDFDocument* document = nullptr;
  {
    CaptureRequest request;
    request.pdfName = path.c_str();
    DumpOutputDev device(adapted->library.get(), request);
    if (device.isOk()) {
      document = currentDocument;
      document->producerKind = producerKind;
      DisplayPageRange(adapted.get(), &device, 1, 9999, 72 * document->captureScale, 72 * document->captureScale,
                       nullptr, nullptr);
    }
  }
  if (document) document->pdfDoc = nullptr;
  return document;
}

struct DocumentDeleter {
  void operator()(PDFDocument* document) const {
    if (document) FreeRecognisedDocument(document);
  }
};
using DocumentPtr = std::unique_ptr<PDFDocument, DocumentDeleter>;

std::vector<RecPath*> PathRecords(PDFDocument* document) {
  std::vector<RecPath*> records;
  const long count = CountHandleRecords(document->paths, sizeof(RecPath));
  for (long i = 0; i < count; ++i) records.push_back(PathRecordAt(document->paths, i));
  return records;
}

// A path as the program identifies it in IdentifyPaths; the glyph base off.
int32_t IdentifyPath(Handle outline) {
  GlyphInfo info{};
  IdentifyGlyph(kPathGlyphFontId, true, true, false, nullptr, outline, &info, nullptr);
  return info.symbolCode;
}

struct Tally {
  int right = 0, total = 0;
  std::map<std::string, int> confusions;
  void Add(int32_t expected, int32_t found, const std::string& what) {
    ++total;
    if (found == expected)
      ++right;
    else
      ++confusions[what + " (" + CodeText(expected) + ") -> " + CodeText(found)];
  }
  double Share() const { return total ? double(right) / total : 0; }
  void Print(const std::string& title) const {
    std::printf("%s: %d of %d right (%.1f %%)\n", title.c_str(), right, total, 100 * Share());
    for (const auto& [text, count] : confusions) std::printf("  confused %d x: %s\n", count, text.c_str());
  }
};

class SyntheticShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    CreatePDFGlobalParams();
    dataFolder_ = scope_.Open(kOcrData);
    char pattern[] = "/tmp/korvalin-shapes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::string error;
    ASSERT_TRUE(trainer::ReadSymbolLabels(kShapeLabels, &labels_, &error)) << error;
  }
  void TearDown() override {
    scope_.Close();
    DeletePDFGlobalParams();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  bool FilterMade() const { return Exists(kOcrData + "MusicSymbols.flt") && dataFolder_; }
  int32_t Label(const std::string& family) const { return trainer::LookUpLabel(labels_, family); }

  trainer_test::IdentificationScope scope_;
  bool dataFolder_ = false;
  std::string folder_;
  trainer::LabelTable labels_;
};

// ---- The outline of a shape is the recorded outline of its drawing ----

TEST_F(SyntheticShapes, OutlinesAreThoseTheCaptureRecordsForTheSameFilledPath) {
  const struct {
    const char* what;
    Handle outline;
    size_t contours;
  } cases[] = {
      {"slur", trainer::MakeSlurOutline({120, 14, 3, 1, false, 0.05f, 20, true}), 1},
      {"tie, both ends blunt", trainer::MakeSlurOutline({30, 5, 2.5f, 0.8f, true, 0, 0, false}), 1},
      {"brace", trainer::MakeBraceOutline({150, 15, 6, 1, trainer::BracePart::kWhole}), 1},
      {"beam", trainer::MakeBeamOutline({60, 8, -0.2f}), 1},
      {"hollow circle", trainer::MakeGenericOutline({trainer::GenericShape::kHollowCircle, 20, 16, 3, false, false}),
       2},
      {"cross", trainer::MakeGenericOutline({trainer::GenericShape::kCross, 16, 16, 3, false, false}), 2},
      {"rounded dash", trainer::MakeGenericOutline({trainer::GenericShape::kDash, 20, 6, 0, true, false}), 1},
  };
  std::vector<std::unique_ptr<OwnedOutline>> owned;  // freed whatever fails
  for (const auto& c : cases) owned.push_back(std::make_unique<OwnedOutline>(c.outline));
  for (size_t n = 0; n < owned.size(); ++n) {
    const auto& c = cases[n];
    SCOPED_TRACE(c.what);
    const OwnedOutline& made = *owned[n];
    ASSERT_NE(made.handle, nullptr);
    // Opened and closed as a filled path, once per contour, and ended.
    const std::vector<Item> written = Items(made.handle);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().op, GlyphOp::OPENPATH);
    EXPECT_EQ(written.back().op, GlyphOp::END);
    size_t opened = 0;
    for (const Item& item : written)
      if (item.op == GlyphOp::OPENPATH || item.op == GlyphOp::CLOSEPATH) {
        EXPECT_EQ(item.mode, FILL);
        opened += item.op == GlyphOp::OPENPATH;
      }
    EXPECT_EQ(opened, c.contours);

    const std::string pdf = folder_ + "/shape.pdf";
    ASSERT_TRUE(WritePdf(pdf, "0 g\n" + PathOperators(made.handle, 400, 600)));
    DocumentPtr document(Capture(pdf, kProducerOther));
    ASSERT_NE(document, nullptr);
    const std::vector<RecPath*> records = PathRecords(document.get());
    ASSERT_EQ(records.size(), 1u) << "one path, its contours fused";
    // The same items, but for the line settings the recorder notes when the
    // page's line width changes (they draw nothing in a fill).
    // Nor the closing line of no length that the text of the PDF leaves.
    auto drawn = [](Handle outline) {
      std::vector<Item> kept;
      for (const Item& item : Items(outline))
        if (item.op != GlyphOp::LINESETUP &&
            !(item.op == GlyphOp::RLINETO && std::fabs(item.values[0]) < 0.01f && std::fabs(item.values[1]) < 0.01f))
          kept.push_back(item);
      return kept;
    };
    const std::vector<Item> recorded = drawn(records[0]->outline), items = drawn(made.handle);
    ASSERT_EQ(recorded.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(recorded[i].op, items[i].op) << "item " << i;
      EXPECT_EQ(recorded[i].mode, items[i].mode) << "item " << i;
      ASSERT_EQ(recorded[i].values.size(), items[i].values.size());
      for (size_t k = 0; k < items[i].values.size(); ++k)
        EXPECT_NEAR(recorded[i].values[k], items[i].values[k], 0.01) << "item " << i;
    }
  }
}

// ---- The label table ----

TEST_F(SyntheticShapes, EveryFamilyIsLabelledAndTrained) {
  trainer::LabelTable table;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(kShapeLabels, &table, &error)) << error;
  std::map<std::string, int> shapes;
  trainer::ForEachSyntheticShape([&](const std::string& family, Handle) { ++shapes[family]; });
  for (const std::string& family : trainer::SyntheticShapeFamilies()) {
    std::printf("  %-18s %5d shapes\n", family.c_str(), shapes[family]);
    EXPECT_GE(trainer::LookUpLabel(table, family), 0) << family << " is not labelled";
    EXPECT_GT(shapes[family], 0) << family;
  }
  EXPECT_EQ(table.exact.size(), trainer::SyntheticShapeFamilies().size());

  trainer::TrainerOptions options;
  options.filterName = "MusicSymbols";
  trainer::FilterTrainer trainer(options);
  ASSERT_TRUE(trainer::AddSyntheticShapes(trainer, kShapeLabels, {}, &error)) << error;
  const trainer::TrainerCounts& counts = trainer.counts();
  std::printf(
      "synthetic shapes: %d drawn, %zu distinct inputs, %d repeated, "
      "%d shared by two classes\n",
      counts.glyphs, trainer.referenceCount(), counts.duplicates, counts.conflicts);
  EXPECT_EQ(counts.blank, 0);
  // Classes whose shapes collide are a fault of the grid, not of one shape.
  EXPECT_LT(counts.conflicts, counts.glyphs / 50);
}

TEST_F(SyntheticShapes, LabelTablesThatCannotBeUsedAreRefused) {
  const struct {
    const char* table;
    std::vector<std::string> files;
    const char* message;
  } cases[] = {
      {"slur-up LIAISON_SEULE_HAUT\nslur-sideways LIAISON_SEULE_BAS\n", {}, "no shape family slur-sideways"},
      {"slur-up LIAISON_HAUTE\n", {}, "unknown symbol name LIAISON_HAUTE"},
      {"slur* LIAISON_SEULE_HAUT family\n", {}, "named whole"},
      {"slur* LIAISON_SEULE_HAUT\n", {}, "no shape family slur*"},  // a literal name
      {"# nothing\n", {}, "no shape family labelled"},
      {"slur-up LIAISON_SEULE_HAUT\n", {"shapes.txt"}, "label table only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string path = folder_ + "/labels.txt";
    std::ofstream(path) << c.table;
    trainer::FilterTrainer trainer(trainer::TrainerOptions{});
    std::string error;
    EXPECT_FALSE(trainer::AddSyntheticShapes(trainer, path, c.files, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(trainer.referenceCount(), 0u);
  }
  trainer::FilterTrainer trainer(trainer::TrainerOptions{});
  std::string error;
  EXPECT_FALSE(trainer::AddSyntheticShapes(trainer, folder_ + "/absent.txt", {}, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST_F(SyntheticShapes, TheGridIsTheSameEveryTime) {
  auto digest = [] {
    std::vector<uint8_t> all;
    trainer::ForEachSyntheticShape([&](const std::string& family, Handle outline) {
      all.insert(all.end(), family.begin(), family.end());
      const uint8_t* p = reinterpret_cast<const uint8_t*>(*outline);
      all.insert(all.end(), p, p + GetHandleSize(outline));
    });
    return all;
  };
  EXPECT_EQ(digest(), digest());
}

// ---- Shapes between the training grid's values ----

TEST_F(SyntheticShapes, ShapesBetweenTheGridIdentifyToTheirClass) {
  if (!FilterMade()) GTEST_SKIP() << "MusicSymbols.flt not made";
  Tally all;
  std::map<std::string, Tally> byFamily;
  auto check = [&](const std::string& family, Handle outline, const std::string& what) {
    OwnedOutline owned(outline);
    ASSERT_NE(outline, nullptr) << what;
    const int32_t found = IdentifyPath(outline);
    all.Add(Label(family), found, family);
    byFamily[family].Add(Label(family), found, what);
  };

  // Ties and slurs: widths, bulges, thicknesses, tilts and staff sizes
  // that the grid steps over.
  for (const float s : {10.0f, 6.5f})
    for (const bool up : {true, false})
      for (const float w : {2.0f, 3.0f, 4.5f, 7.0f, 10.0f, 15.0f, 22.0f})
        for (const float h : {0.4f, 0.65f, 1.0f, 1.6f, 2.5f}) {
          if (h / w > 0.42f || h / w < 0.04f) continue;
          for (const float t : {0.2f, 0.32f})
            for (const float rise : {-0.25f, 0.0f, 0.1f, 0.25f}) {
              if (t > 0.8f * h || std::fabs(rise) * w > 4) continue;
              char what[96];
              std::snprintf(what, sizeof what, "w %.1f h %.2f t %.2f rise %.2f s %.1f", w, h, t, rise, s);
              check(up ? "slur-up" : "slur-down",
                    trainer::MakeSlurOutline({w * s, h * s, t * s, 0.25f * t * s, false, 0.05f, rise * w * s, up}),
                    what);
            }
        }
  for (const float h : {65.0f, 100.0f, 140.0f, 200.0f, 285.0f, 380.0f})
    for (const float w : {0.075f, 0.11f})
      for (const auto& [family, part] :
           {std::pair<const char*, trainer::BracePart>{"brace", trainer::BracePart::kWhole},
            {"brace-upper-half", trainer::BracePart::kUpperHalf},
            {"brace-lower-half", trainer::BracePart::kLowerHalf}})
        check(family, trainer::MakeBraceOutline({h, w * h, 0.38f * w * h, 0.5f, part}),
              "h " + std::to_string(int(h)) + " w " + std::to_string(w));
  for (const float s : {10.0f, 7.0f})
    for (const float l : {1.2f, 1.8f, 2.7f, 3.8f, 5.5f, 7.5f, 11.0f, 15.0f})
      for (const float t : {0.42f})
        for (const float slope : {-0.42f, -0.2f, -0.075f, 0.13f, 0.3f}) {
          if (std::fabs(slope) * l < 0.3f * t) continue;  // as good as flat: a dash
          check("beam", trainer::MakeBeamOutline({l * s, t * s, slope}),
                "l " + std::to_string(l) + " slope " + std::to_string(slope));
        }
  using trainer::GenericShape;
  const struct {
    const char* family;
    GenericShape kind;
  } generics[] = {
      {"vertical-bar", GenericShape::kVerticalBar},
      {"hollow-circle", GenericShape::kHollowCircle},
      {"dash", GenericShape::kDash},
      {"filled-triangle", GenericShape::kFilledTriangle},
      {"hollow-lozenge", GenericShape::kHollowLozenge},
      {"hollow-square", GenericShape::kHollowSquare},
      {"filled-square", GenericShape::kFilledSquare},
      {"cross", GenericShape::kCross},
  };
  for (const auto& g : generics)
    for (const float size : {10.5f, 14.0f, 19.0f}) {
      std::vector<trainer::GenericShapeParams> shapes;
      switch (g.kind) {
        case GenericShape::kVerticalBar:
          for (const float ratio : {4.2f, 8.5f, 12.0f, 18.0f})
            shapes.push_back({g.kind, size / 4, size / 4 * ratio, 0, false, false});
          break;
        case GenericShape::kDash:
          for (const float ratio : {1.9f, 3.0f, 4.7f, 6.2f})
            shapes.push_back({g.kind, size / 2.5f * ratio, size / 2.5f, 0, false, false});
          break;
        case GenericShape::kFilledSquare:
          for (const float ratio : {0.8f, 0.95f, 1.08f, 1.25f})
            shapes.push_back({g.kind, size, size * ratio, 0, ratio > 1, false});
          break;
        case GenericShape::kFilledTriangle:
          for (const float ratio : {1.0f, 1.3f}) {
            shapes.push_back({g.kind, size * ratio, size, 0, false, false});
            shapes.push_back({g.kind, size * ratio, size, 0, false, true});
          }
          break;
        default:  // hollow shapes and the cross
          for (const float ratio : {0.77f, 0.95f, 1.12f})
            for (const float stroke : {0.15f, 0.22f})
              shapes.push_back({g.kind, size, size * ratio, stroke * size, false, false});
          break;
      }
      for (const trainer::GenericShapeParams& shape : shapes)
        check(g.family, trainer::MakeGenericOutline(shape),
              std::to_string(shape.width) + " x " + std::to_string(shape.height));
    }

  for (const auto& [family, tally] : byFamily) tally.Print("  " + family);
  all.Print("synthetic shapes between the grid's values, glyph base off");
  for (const auto& [family, tally] : byFamily) EXPECT_GE(tally.Share(), 0.8) << family;
  EXPECT_GE(all.Share(), 0.95);
}

// ---- Slurs and ties of engraved documents ----

// A crescent as engravers draw one: a curve out, at most a short line across
// the far end, a curve back to the start.
bool IsCrescent(Handle outline, bool* up) {
  std::vector<Item> drawing;
  for (const Item& item : Items(outline))
    if (item.op == GlyphOp::RLINETO || item.op == GlyphOp::RRCURVETO || item.op == GlyphOp::RMOVETO)
      drawing.push_back(item);
  if (drawing.size() < 2 || drawing.front().op != GlyphOp::RRCURVETO || drawing.back().op != GlyphOp::RRCURVETO)
    return false;
  if (drawing.size() > 3 || (drawing.size() == 3 && drawing[1].op != GlyphOp::RLINETO)) return false;
  // Absolute points of both curves, y up, from the start.
  float x = 0, y = 0;
  std::vector<std::pair<float, float>> curves[2];
  for (const Item& item : drawing) {
    const int k = &item == &drawing.back() ? 1 : 0;
    for (size_t v = 0; v + 1 < item.values.size(); v += 2) {
      x += item.values[v];
      y += item.values[v + 1];
      if (item.op == GlyphOp::RRCURVETO) curves[k].push_back({x, y});
    }
  }
  // Which side of the chord a curve's handles lie on.
  const float ax = 0, ay = 0, bx = curves[0][2].first, by = curves[0][2].second;
  // Slurs run across the page; a flag's two arcs run down the stem.
  if (std::fabs(bx - ax) < 4 || std::fabs(bx - ax) < 1.5f * std::fabs(by - ay)) return false;
  auto side = [&](const std::vector<std::pair<float, float>>& c) {
    const float hx = (c[0].first + c[1].first) / 2, hy = (c[0].second + c[1].second) / 2;
    return (bx - ax) * (hy - ay) - (by - ay) * (hx - ax);
  };
  // Both arcs bulge the same way (a note head's halves bulge apart).
  const float first = side(curves[0]), second = side(curves[1]);
  if (first * second <= 0) return false;
  *up = (first > 0) == (bx > ax);
  return true;
}

TEST_F(SyntheticShapes, SlursAndTiesThatEngraversDrawAsPathsIdentifyAsSlurs) {
  if (!FilterMade()) GTEST_SKIP() << "MusicSymbols.flt not made";
  const int32_t upCode = Label("slur-up"), downCode = Label("slur-down");
  const struct {
    std::string file;
    int32_t producerKind;
  } documents[] = {
      // abcm2ps draws every symbol as a path: the run that takes paths as
      // symbols.
      {"abcm2ps-jacky.pdf", kProducerPathsAsSymbols},
      {"abcm2ps-voices-x1.pdf", kProducerPathsAsSymbols},
      {"abcm2ps-voices-x2.pdf", kProducerPathsAsSymbols},
      // LilyPond draws its slurs and ties as a stroked and a filled path.
      {"lilypond-repeats-headword.pdf", kProducerOther},
  };
  Tally all;
  for (const auto& d : documents) {
    const std::string path = kFixtures + d.file;
    ASSERT_TRUE(Exists(path)) << path;
    DocumentPtr document(Capture(path, d.producerKind));
    ASSERT_NE(document, nullptr) << path;
    Tally tally;
    int index = 0;
    for (RecPath* record : PathRecords(document.get())) {
      ++index;
      bool up = false;
      if (!record->inked || record->complexity <= 1 || !IsCrescent(record->outline, &up)) continue;
      const int32_t found = IdentifyPath(record->outline);
      const std::string what = d.file + " path " + std::to_string(index - 1);
      tally.Add(up ? upCode : downCode, found, what);
      all.Add(up ? upCode : downCode, found, what);
    }
    tally.Print("  " + d.file);
    EXPECT_GT(tally.total, 0) << d.file << ": no slur found";
  }
  all.Print("path-drawn slurs and ties of engraved documents, glyph base off");
  // Whatever the direction, a slur code keeps the path out of the symbols.
  int slurCodes = all.right;
  for (const auto& [text, count] : all.confusions)
    if (text.find("-> LIAISON_SEULE") != std::string::npos) slurCodes += count;
  std::printf("identified as a slur of either direction: %d of %d\n", slurCodes, all.total);
  EXPECT_GE(all.Share(), 0.9);
  EXPECT_GE(double(slurCodes) / all.total, 0.95);
}

// Finale draws a piano's brace as two filled paths, each half one cubic
// curve per side: the upper half must identify as the upper half, or the
// two never join into the brace that makes the two staves one part.
TEST_F(SyntheticShapes, BraceHalvesThatEngraversDrawAsPathsIdentifyAsTheirHalf) {
  if (!FilterMade()) GTEST_SKIP() << "MusicSymbols.flt not made";
  const int32_t upper = Label("brace-upper-half"), lower = Label("brace-lower-half");
  const std::string path = kFixtures + "finale-FaurReveSample.pdf";
  ASSERT_TRUE(Exists(path)) << path;
  DocumentPtr document(Capture(path, kProducerOther));
  ASSERT_NE(document, nullptr) << path;
  struct Half {
    FloatRect box;
    int32_t code;
  };
  long pairs = 0;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    std::vector<Half> halves;
    for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i) {
      const PDFObject& object = *ObjectAt(page->objects, i);
      const int32_t index = object.kind == PDF_PATH ? object.path.pathIndex : -1;
      if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) continue;
      const FloatRect& b = object.path.box;
      const FloatRect box{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                          std::max(b.top, b.bottom)};
      // Tall and narrow, as a half brace is.
      if (!(box.bottom - box.top > 2 * (box.right - box.left))) continue;
      const int32_t code = IdentifyPath(PathRecordAt(document->paths, index)->outline);
      if (code == upper || code == lower) halves.push_back({box, code});
    }
    // Two halves that meet end to end: the higher is the upper half.
    for (const Half& a : halves)
      for (const Half& b : halves) {
        if (std::fabs(a.box.left - b.box.left) > 1 || std::fabs(a.box.bottom - b.box.top) > 1) continue;
        ++pairs;
        EXPECT_EQ(a.code, upper) << "page " << p + 1 << " at y " << a.box.top;
        EXPECT_EQ(b.code, lower) << "page " << p + 1 << " at y " << b.box.top;
      }
  }
  EXPECT_GE(pairs, 4);
}

}  // namespace synthetic_shapes_test
