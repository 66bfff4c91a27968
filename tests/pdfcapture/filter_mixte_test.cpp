// The Mixte classifier: hit-or-miss thinning of its input, the
// pre-selection by aspect and glyph flags (widened while too few references
// pass), the best tenth compared closely, and an input identical to a
// reference finding that reference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pdfcapture/identification/filter_classifiers.h"
#include "pdfcapture/identification/filter_evaluation.h"

namespace filter_mixte_test {

constexpr int kSide = 16;

std::vector<uint8_t> Picture(int width, int height, int left, int top, int right, int bottom) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) pixels[static_cast<size_t>(y) * width + x] = 0;
  }
  return pixels;
}

TEST(ThinMixteBitmap, ThickBarBecomesItsPrunedCentreLine) {
  struct Case {
    int thickness;
    int firstRow;
    int firstKept, lastKept;  // of the centre row that stays
  };
  // A bar over columns 3 to 20; the spurs at its ends are pruned as many
  // times as the thinning repeated.
  const Case cases[] = {{1, 6, 4, 19}, {3, 5, 5, 18}, {5, 4, 5, 17}};
  const int width = 24, height = 13;
  for (const Case& c : cases) {
    std::vector<uint8_t> bar =
        Picture(width, height, 3, c.firstRow, 20, c.firstRow + c.thickness - 1);
    std::vector<uint8_t> thinned = ThinMixteBitmap(bar.data(), width, height);
    ASSERT_EQ(thinned.size(), bar.size());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t before = bar[static_cast<size_t>(y) * width + x];
        const uint8_t after = thinned[static_cast<size_t>(y) * width + x];
        const bool kept = y == 6 && x >= c.firstKept && x <= c.lastKept;
        if (kept) {
          EXPECT_EQ(after, 0) << c.thickness << " at " << x << "," << y;
        } else if (before == 255) {
          EXPECT_EQ(after, 255) << c.thickness << " at " << x << "," << y;
        } else {
          // Thinned pixels are marked 245, pruned ones 225.
          EXPECT_TRUE(after == 245 || after == 225) << c.thickness << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ThinMixteBitmap, GreyInkKeepsItsValueAndEmptyImagesGiveNothing) {
  std::vector<uint8_t> line = Picture(8, 5, 1, 2, 6, 2);
  for (uint8_t& v : line) {
    if (v == 0) v = 150;
  }
  std::vector<uint8_t> thinned = ThinMixteBitmap(line.data(), 8, 5);
  EXPECT_EQ(thinned[2 * 8 + 3], 150);
  EXPECT_TRUE(ThinMixteBitmap(line.data(), 0, 5).empty());
  EXPECT_TRUE(ThinMixteBitmap(nullptr, 8, 5).empty());
}

// ---- The classifier ----

struct Shape {
  int left, top, right, bottom;
};

int AspectCode(const Shape& s) {
  const int dx = s.right - s.left, dy = s.bottom - s.top;
  if (dx == 0 && dy == 0) return 50;
  return dx > dy ? 100 - dy * 50 / dx : dx * 50 / dy;
}

// Thirty different rectangles in the 16 x 16 window.
Shape NthShape(int i) {
  const int width = 3 + i % 5 * 2, height = 3 + (i / 5) % 6 * 2;
  const int left = (i * 7) % (kSide - width + 1), top = (i * 5) % (kSide - height + 1);
  return {left, top, left + width - 1, top + height - 1};
}

MixteReference ReferenceOf(const std::vector<uint8_t>& matrix, int32_t output, int16_t aspect) {
  MixteReference reference;
  reference.output = output;
  reference.aspect = aspect;
  reference.isAccent = reference.isPunctuation = reference.isAscent = reference.isDescent = -1;
  reference.matrix = matrix;
  std::vector<uint8_t> skeleton = ThinMixteBitmap(matrix.data(), kSide, kSide);
  for (uint8_t& v : skeleton) v = v <= 192 ? 0 : 255;
  reference.skeleton = skeleton;
  return reference;
}

std::vector<uint8_t> ShapePixels(const Shape& s) {
  return Picture(kSide, kSide, s.left, s.top, s.right, s.bottom);
}

DFilter MixteFilterOf(std::vector<MixteReference> references, int32_t outputs) {
  DFilter d;
  d.type = kMixteFilter;
  d.inputCount = 7 + kSide * kSide;
  d.outputCount = outputs;
  d.mixte.reset(new MixteFilter);
  d.mixte->width = d.mixte->height = kSide;
  d.mixte->references = std::move(references);
  return d;
}

const std::vector<FilterScore>& Evaluate(DFilter* d, const std::vector<uint8_t>& pixels, int aspect,
                                         int accent = -1) {
  ResetDFilterInputs(d);
  const float header[7] = {
      static_cast<float>(aspect), 0, 0, static_cast<float>(accent), -1, -1, -1};
  for (int i = 0; i < 7; ++i) SetDFilterInput(d, i, header[i]);
  for (size_t k = 0; k < pixels.size(); ++k)
    SetDFilterInput(d, static_cast<int32_t>(7 + k), pixels[k]);
  return EvaluateDFilter(d);
}

TEST(MixteClassifier, InputEqualToAReferenceFindsIt) {
  std::vector<MixteReference> references;
  for (int i = 0; i < 30; ++i) {
    references.push_back(
        ReferenceOf(ShapePixels(NthShape(i)), i, static_cast<int16_t>(AspectCode(NthShape(i)))));
  }
  DFilter d = MixteFilterOf(references, 30);
  for (int target : {0, 11, 23, 29}) {
    const Shape shape = NthShape(target);
    for (int run = 0; run < 2;
         ++run) {  // the derived forms kept after the first run change nothing
      const std::vector<FilterScore>& table = Evaluate(&d, ShapePixels(shape), AspectCode(shape));
      ASSERT_EQ(table.size(), 30u);
      EXPECT_EQ(table[0].output, target) << run;
      EXPECT_GT(table[0].score, table[1].score) << target;
    }
    // Identical forms: coarse score 1, matrix similarity 1, every skeleton
    // pixel on the input's skeleton (mean 2^0, so k = (255/256)^2), same
    // strokes and symmetry; the fine score is k^2.
    std::vector<FilterScore> raw(30, FilterScore{0, 0});
    EvaluateMixte(d.mixte.get(), &raw);
    EXPECT_NEAR(raw[static_cast<size_t>(target)].score, std::pow(255.0 / 256.0, 4), 1e-5);
  }
}

TEST(MixteClassifier, NeedsTenReferencesToKeepAny) {
  // Only the best tenth of the references is compared closely.
  for (int count : {9, 10}) {
    std::vector<MixteReference> references;
    for (int i = 0; i < count; ++i) {
      references.push_back(
          ReferenceOf(ShapePixels(NthShape(i)), i, static_cast<int16_t>(AspectCode(NthShape(i)))));
    }
    DFilter d = MixteFilterOf(references, count);
    const std::vector<FilterScore>& table =
        Evaluate(&d, ShapePixels(NthShape(4)), AspectCode(NthShape(4)));
    if (count < 10) {
      EXPECT_EQ(table[0].score, 0);
    } else {
      EXPECT_EQ(table[0].output, 4);
      EXPECT_GT(table[0].score, 0);
    }
  }
}

TEST(MixteClassifier, PreSelectionByAspectAndFlags) {
  // The glyph (output 1) is a cross; twenty others are small blocks (output
  // 0). A reference passes while its aspect is close enough to the input's,
  // the bar lowered by halves until ten pass, and no flag known on both
  // sides differs.
  std::vector<uint8_t> cross = Picture(kSide, kSide, 6, 1, 9, 14);
  for (int y = 6; y <= 9; ++y) {
    for (int x = 1; x <= 14; ++x) cross[static_cast<size_t>(y) * kSide + x] = 0;
  }
  struct Case {
    int closeOthers;  // aspect 50 like the input; the rest have aspect 0
    int16_t crossAspect;
    int8_t crossAccent;
    int inputAccent;
    bool crossFound;
  };
  const Case cases[] = {
      {5, 25, -1, -1, true},    // passes once the bar is down to 0.175
      {10, 25, -1, -1, false},  // ten passed at 0.7
      {5, 50, 1, 0, false},    {5, 50, 1, -1, true}, {5, 50, 1, 1, true}, {5, 50, -1, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<MixteReference> references;
    references.push_back(ReferenceOf(cross, 1, c.crossAspect));
    references.back().isAccent = c.crossAccent;
    for (int i = 0; i < 19; ++i) {
      const int x = 1 + (i * 3) % 12, y = 1 + (i * 5) % 12;
      references.push_back(ReferenceOf(Picture(kSide, kSide, x, y, x + 1, y + 1), 0,
                                       static_cast<int16_t>(i < c.closeOthers ? 50 : 0)));
    }
    DFilter d = MixteFilterOf(references, 2);
    const std::vector<FilterScore>& table = Evaluate(&d, cross, 50, c.inputAccent);
    float crossScore = table[0].output == 1 ? table[0].score : table[1].score;
    if (c.crossFound) {
      EXPECT_EQ(table[0].output, 1)
          << c.closeOthers << " " << c.crossAspect << " " << int{c.crossAccent};
      EXPECT_GT(crossScore, 0);
    } else {
      EXPECT_EQ(crossScore, 0) << c.closeOthers << " " << c.crossAspect << " "
                               << int{c.crossAccent};
    }
  }
}

TEST(MixteClassifier, SizesItCannotUseGiveNoScores) {
  const Shape shape = NthShape(3);
  std::vector<MixteReference> references;
  for (int i = 0; i < 10; ++i) references.push_back(ReferenceOf(ShapePixels(NthShape(i)), i, 50));

  DFilter shortInput = MixteFilterOf(references, 10);
  shortInput.inputCount = 7 + kSide * kSide - 1;  // one pixel short
  for (const FilterScore& row : Evaluate(&shortInput, ShapePixels(shape), 50))
    EXPECT_EQ(row.score, 0);

  // Widths that do not divide into 4 x 4 zones, and a window too small for
  // its zones.
  for (int side : {15, 2}) {
    std::vector<MixteReference> odd;
    for (int i = 0; i < 10; ++i) {
      MixteReference r;
      r.output = i;
      r.matrix.assign(static_cast<size_t>(side) * side, static_cast<uint8_t>(i * 20));
      r.skeleton.assign(r.matrix.size(), 0);
      odd.push_back(r);
    }
    DFilter d = MixteFilterOf(odd, 10);
    d.mixte->width = d.mixte->height = static_cast<int16_t>(side);
    d.inputCount = 7 + side * side;
    for (const FilterScore& row :
         Evaluate(&d, std::vector<uint8_t>(static_cast<size_t>(side) * side, 0), 50)) {
      EXPECT_EQ(row.score, 0) << side;
    }
  }
}

TEST(MixteClassifier, BlankAndFullInputsStayFinite) {
  std::vector<MixteReference> references;
  for (int i = 0; i < 20; ++i) {
    references.push_back(ReferenceOf(ShapePixels(NthShape(i)), i % 3,
                                     static_cast<int16_t>(AspectCode(NthShape(i)))));
  }
  // A reference whose skeleton is empty and whose matrix has no ink.
  references.push_back(ReferenceOf(std::vector<uint8_t>(kSide * kSide, 255), 2, 50));
  DFilter d = MixteFilterOf(references, 3);
  for (uint8_t fill : {0, 255}) {
    for (const FilterScore& row : Evaluate(&d, std::vector<uint8_t>(kSide * kSide, fill), 50)) {
      EXPECT_TRUE(std::isfinite(row.score)) << int{fill};
      EXPECT_GE(row.score, 0);
    }
  }
}

}  // namespace filter_mixte_test
