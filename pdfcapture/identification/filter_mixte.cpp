// The Mixte classifier: references pre-selected by aspect and glyph
// attributes, ranked by a cheap comparison of zone means and line profiles,
// and only the best tenth compared closely (grey matrix, skeleton distance,
// stroke directions, symmetry). The skeleton of the input comes from the
// hit-or-miss thinning here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdfcapture/identification/filter_classifiers.h"
#include "pdfcapture/identification/filter_evaluation.h"

namespace {

// Ink in the Mixte forms and the thinning is a value at most this.
constexpr int kInk = 192;
// The input buffer: aspect code, font, face, accent, punctuation, ascent,
// descent, then the pixels.
constexpr size_t kInputHeader = 7;
constexpr uint8_t kNoInkNearby = 0x88;

struct Mask {
  int mask, value;
};
constexpr Mask kThinningMasks[8] = {{0x1D7, 0x017}, {0x0FE, 0x036}, {0x17D, 0x134}, {0x1BB, 0x1B0},
                                    {0x1D7, 0x1D0}, {0x0FE, 0x0D8}, {0x17D, 0x059}, {0x1BB, 0x01B}};
constexpr Mask kSpurMasks[8] = {{0x1F5, 0x011}, {0x1FA, 0x012}, {0x1DD, 0x014}, {0x0FB, 0x030},
                                {0x15F, 0x110}, {0x0BF, 0x090}, {0x177, 0x050}, {0x1BE, 0x018}};

// Bit 3 * (dy + 1) + (dx + 1) per ink neighbour, bit 4 the pixel itself;
// outside the image nothing is ink.
int NeighbourhoodCode(const std::vector<uint8_t>& image, int width, int height, int x, int y) {
  int code = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
      if (image[static_cast<size_t>(yy) * width + xx] <= kInk)
        code |= 1 << (3 * (dy + 1) + (dx + 1));
    }
  }
  return code;
}

// One sub-pass: every ink pixel whose neighbourhood matches is marked in a
// copy, so the sub-pass sees the image as it was when it started.
bool MarkMatches(std::vector<uint8_t>* image, std::vector<uint8_t>* copy, int width, int height,
                 Mask mask, uint8_t mark) {
  *copy = *image;
  bool changed = false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      if ((*image)[at] > kInk) continue;
      if ((NeighbourhoodCode(*image, width, height, x, y) & mask.mask) == mask.value) {
        (*copy)[at] = mark;
        changed = true;
      }
    }
  }
  image->swap(*copy);
  return changed;
}

bool IsInk(const uint8_t* pixels, int width, int height, int x, int y) {
  return x >= 0 && y >= 0 && x < width && y < height &&
         pixels[static_cast<size_t>(y) * width + x] <= kInk;
}

// ---- Coarse forms ----

void ZoneMeans(const uint8_t* pixels, int width, int height, int32_t means[16]) {
  const int blockWidth = width / 4, blockHeight = height / 4;
  const int64_t divisor = std::max<int64_t>(int64_t{height} * width / 16, 1);
  for (int zr = 0; zr < 4; ++zr) {
    for (int zc = 0; zc < 4; ++zc) {
      int64_t sum = 0;
      for (int y = zr * blockHeight; y < (zr + 1) * blockHeight; ++y) {
        for (int x = zc * blockWidth; x < (zc + 1) * blockWidth; ++x)
          sum += pixels[static_cast<size_t>(y) * width + x];
      }
      means[zr * 4 + zc] = static_cast<int32_t>(sum / divisor);
    }
  }
}

// Per row and then per column: mean, first ink position and distance after
// the last ink, scaled to 0..255; a line without ink gives 255 for both.
void ProfileTable(const uint8_t* pixels, int width, int height, MixteForms* forms) {
  const size_t entries = static_cast<size_t>(width) + height;
  forms->profileMeans.assign(entries, 0);
  forms->profileFirsts.assign(entries, 0);
  forms->profileLasts.assign(entries, 0);
  for (int y = 0; y < height; ++y) {
    int64_t sum = 0;
    int first = width, last = 0;
    for (int x = 0; x < width; ++x) {
      const int value = pixels[static_cast<size_t>(y) * width + x];
      sum += value;
      if (value <= kInk) {
        if (first == width) first = x;
        last = x;
      }
    }
    forms->profileMeans[y] = static_cast<int32_t>(sum / width);
    forms->profileFirsts[y] = first * 255 / width;
    forms->profileLasts[y] = (width - last) * 255 / width;
  }
  for (int x = 0; x < width; ++x) {
    int64_t sum = 0;
    int first = height, last = 0;
    for (int y = 0; y < height; ++y) {
      const int value = pixels[static_cast<size_t>(y) * width + x];
      sum += value;
      if (value <= kInk) {
        if (first == height) first = y;
        last = y;
      }
    }
    const size_t at = static_cast<size_t>(height) + x;
    forms->profileMeans[at] = static_cast<int32_t>(sum / height);
    forms->profileFirsts[at] = first * 255 / height;
    forms->profileLasts[at] = (height - last) * 255 / height;
  }
}

void MakeCoarseForms(const uint8_t* pixels, int width, int height, MixteForms* forms) {
  ZoneMeans(pixels, width, height, forms->zoneMeans);
  ProfileTable(pixels, width, height, forms);
  forms->coarseMade = true;
}

// Each zone of a against the closest of b's zones around it.
float ZoneSimilarity(const int32_t* a, const int32_t* b) {
  int64_t sum = 0;
  for (int zr = 0; zr < 4; ++zr) {
    for (int zc = 0; zc < 4; ++zc) {
      int64_t best = INT64_MAX;
      for (int nr = std::max(zr - 1, 0); nr <= std::min(zr + 1, 3); ++nr) {
        for (int nc = std::max(zc - 1, 0); nc <= std::min(zc + 1, 3); ++nc) {
          best = std::min<int64_t>(best, std::llabs(int64_t{a[zr * 4 + zc]} - b[nr * 4 + nc]));
        }
      }
      sum += best * best;
    }
  }
  const float x = static_cast<float>(262144 - sum) / 262144.0f;
  return x * x;
}

// Sum of squared distances of each entry of a to the closest of b's entries
// up to three places away in the table.
int64_t ProfileDistance(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const int64_t n = static_cast<int64_t>(std::min(a.size(), b.size()));
  int64_t sum = 0;
  for (int64_t k = 0; k < n; ++k) {
    int64_t best = INT64_MAX;
    for (int64_t j = std::max<int64_t>(k - 3, 0); j <= std::min<int64_t>(k + 3, n - 1); ++j) {
      best = std::min<int64_t>(
          best, std::llabs(int64_t{a[static_cast<size_t>(k)]} - b[static_cast<size_t>(j)]));
    }
    sum += best * best;
  }
  return sum;
}

float ProfileSimilarity(const MixteForms& a, const MixteForms& b) {
  const int64_t n = static_cast<int64_t>(a.profileMeans.size());
  if (n == 0) return 0;
  const float meanScale = static_cast<float>(n * 65025),
              positionScale = static_cast<float>(n * 16384);
  const float c =
      static_cast<float>(n * 65025 - ProfileDistance(a.profileMeans, b.profileMeans)) / meanScale;
  const float p =
      static_cast<float>(n * 16384 - ProfileDistance(a.profileFirsts, b.profileFirsts)) /
      positionScale;
  const float r = static_cast<float>(n * 16384 - ProfileDistance(a.profileLasts, b.profileLasts)) /
                  positionScale;
  const float v = c * p * r;
  return v * v;
}

float AspectSimilarity(int input, int reference) {
  if (input == reference) return 1;
  const float s = 1 - static_cast<float>(std::abs(input - reference)) * 0.01f;
  return s * s * s * s;
}

// A flag known on both sides (0 or above) must agree.
bool FlagsAgree(const uint8_t* in, const MixteReference& reference) {
  const int8_t inputFlags[4] = {static_cast<int8_t>(in[3]), static_cast<int8_t>(in[4]),
                                static_cast<int8_t>(in[5]), static_cast<int8_t>(in[6])};
  const int8_t referenceFlags[4] = {reference.isAccent, reference.isPunctuation, reference.isAscent,
                                    reference.isDescent};
  for (int i = 0; i < 4; ++i) {
    if (inputFlags[i] >= 0 && referenceFlags[i] >= 0 && inputFlags[i] != referenceFlags[i])
      return false;
  }
  return true;
}

// ---- Fine forms ----

// Per pixel the offset of the nearest ink, scanning squares of growing
// half-size, column by column and within a column row by row.
void NearestInkMap(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* map) {
  map->assign(static_cast<size_t>(width) * height, kNoInkNearby);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t found = kNoInkNearby;
      for (int s = 0; s <= 7 && found == kNoInkNearby; ++s) {
        for (int dx = -s; dx <= s && found == kNoInkNearby; ++dx) {
          for (int dy = -s; dy <= s; ++dy) {
            if (std::abs(dx) != s && std::abs(dy) != s) continue;  // inner squares were scanned
            if (IsInk(pixels, width, height, x + dx, y + dy)) {
              found = static_cast<uint8_t>((dx & 0xF) | ((dy & 0xF) << 4));
              break;
            }
          }
        }
      }
      (*map)[static_cast<size_t>(y) * width + x] = found;
    }
  }
}

int SignedNibble(int value) { return value >= 8 ? value - 16 : value; }

// Shares of skeleton pixels whose first ink predecessor is up-left,
// up-right, up or left, over the pixels that have one.
void StrokeFractions(const uint8_t* pixels, int width, int height, float fractions[4]) {
  static const int kPredecessors[4][2] = {{-1, -1}, {1, -1}, {0, -1}, {-1, 0}};
  int64_t counts[4] = {0, 0, 0, 0}, any = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!IsInk(pixels, width, height, x, y)) continue;
      for (int i = 0; i < 4; ++i) {
        if (IsInk(pixels, width, height, x + kPredecessors[i][0], y + kPredecessors[i][1])) {
          ++counts[i];
          ++any;
          break;
        }
      }
    }
  }
  for (int i = 0; i < 4; ++i)
    fractions[i] = any ? static_cast<float>(counts[i]) / static_cast<float>(any) : 0.0f;
}

float StrokeSimilarity(const float a[4], const float b[4]) {
  float similarity = 1;
  for (int i = 0; i < 4; ++i) {
    const float most = std::max(a[i], b[i]);
    if (most > 0) similarity *= 1 - std::fabs(a[i] - b[i]) / most;
  }
  return similarity;
}

void MakeFineForms(const MixteReference& reference, int width, int height, MixteForms* forms) {
  NearestInkMap(reference.skeleton.data(), width, height, &forms->nearestInk);
  StrokeFractions(reference.skeleton.data(), width, height, forms->strokes);
  forms->fineMade = true;
}

// Each pixel against the closest of the reference's pixels around it.
float MatrixSimilarity(const uint8_t* in, const uint8_t* reference, int width, int height) {
  float sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int value = in[static_cast<size_t>(y) * width + x];
      int best = 255;
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, height - 1); ++yy) {
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
          best = std::min(best, std::abs(value - reference[static_cast<size_t>(yy) * width + xx]));
        }
      }
      const float c = 1 - static_cast<float>(best) / 255.0f;
      sum += c * c;
    }
  }
  const float m = sum / static_cast<float>(width * height);
  return m * m * m * m;
}

// How far the input's ink lies from the reference skeleton, 1 when on it.
float SkeletonCloseness(const std::vector<uint8_t>& skeleton,
                        const std::vector<uint8_t>& inputNearestInk) {
  int64_t total = 0, count = 0;
  for (size_t i = 0; i < skeleton.size() && i < inputNearestInk.size(); ++i) {
    if (skeleton[i] > kInk) continue;
    const uint8_t code = inputNearestInk[i];
    int distance = 7;
    if (code != kNoInkNearby) {
      distance = std::max(std::abs(SignedNibble(code & 0xF)), std::abs(SignedNibble(code >> 4)));
    }
    total += int64_t{1} << distance;
    ++count;
  }
  if (count == 0) return 0;  // nothing to match the input against
  const float mean = std::min(static_cast<float>(total) / static_cast<float>(count), 256.0f);
  const float k = (256 - mean) / 256;
  return k * k;
}

// Where half of the ink is reached along the lines, interpolated inside the
// line that completes it.
float InkCentre(const std::vector<int64_t>& lineInk, int64_t total) {
  const int n = static_cast<int>(lineInk.size());
  if (total <= 0) return static_cast<float>(n) / 2;
  const float half = static_cast<float>(total) / 2;
  int64_t before = 0;
  for (int i = 0; i < n; ++i) {
    if (lineInk[i] > 0 && static_cast<float>(before + lineInk[i]) >= half) {
      return static_cast<float>(i) +
             (half - static_cast<float>(before)) / static_cast<float>(lineInk[i]);
    }
    before += lineInk[i];
  }
  return static_cast<float>(n);
}

struct Walker {
  float startX, startY, stepX, stepY;
};

int PixelAt(const uint8_t* pixels, int width, int height, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 255;
  const float rx = std::floor(x + 0.5f), ry = std::floor(y + 0.5f);
  if (rx < 0 || ry < 0 || rx >= static_cast<float>(width) || ry >= static_cast<float>(height))
    return 255;
  return pixels[static_cast<size_t>(ry) * width + static_cast<size_t>(rx)];
}

// Two points walk h/2 rows of w/2 steps, comparing the pixels they meet.
float MirrorScore(const uint8_t* pixels, int width, int height, Walker one, Walker two) {
  int64_t sum = 0;
  float y1 = one.startY, y2 = two.startY;
  for (int row = 0; row < height / 2; ++row) {
    float x1 = one.startX, x2 = two.startX;
    for (int step = 0; step < width / 2; ++step) {
      sum +=
          std::abs(PixelAt(pixels, width, height, x1, y1) - PixelAt(pixels, width, height, x2, y2));
      x1 += one.stepX;
      x2 += two.stepX;
    }
    y1 += one.stepY;
    y2 += two.stepY;
  }
  return 1 - static_cast<float>(sum) /
                 (static_cast<float>(height) * static_cast<float>(width) * 255.0f / 4.0f);
}

void SymmetryFeatures(const uint8_t* pixels, int width, int height, float features[8]) {
  std::vector<int64_t> columnInk(static_cast<size_t>(width), 0),
      rowInk(static_cast<size_t>(height), 0);
  int64_t total = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int ink = 255 - pixels[static_cast<size_t>(y) * width + x];
      columnInk[static_cast<size_t>(x)] += ink;
      rowInk[static_cast<size_t>(y)] += ink;
      total += ink;
    }
  }
  const float cx = InkCentre(columnInk, total), cy = InkCentre(rowInk, total);
  features[0] = cx / static_cast<float>(width);
  features[1] = cy / static_cast<float>(height);
  // A centre on the first line makes a step infinite: its walk then leaves
  // the image and compares white.
  const float c = cx / static_cast<float>(width / 2), e = cy / static_cast<float>(height / 2);
  const float right = static_cast<float>(width - 1), bottom = static_cast<float>(height - 1);
  const Walker topLeft{0, 0, c, e}, topRight{right, 0, -1 / c, e};
  const Walker bottomLeft{0, bottom, c, -1 / e}, bottomRight{right, bottom, -1 / c, -1 / e};
  features[2] = MirrorScore(pixels, width, height, topLeft, topRight);
  features[3] = MirrorScore(pixels, width, height, bottomLeft, bottomRight);
  features[4] = MirrorScore(pixels, width, height, topLeft, bottomLeft);
  features[5] = MirrorScore(pixels, width, height, topRight, bottomRight);
  features[6] = MirrorScore(pixels, width, height, topLeft, bottomRight);
  features[7] = MirrorScore(pixels, width, height, topRight, bottomLeft);
}

struct Candidate {
  size_t reference;
  float coarse;
};

}  // namespace

std::vector<uint8_t> ThinMixteBitmap(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return {};
  std::vector<uint8_t> image(pixels,
                             pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  std::vector<uint8_t> copy;
  // Each repetition that deletes removes ink, so this ends.
  int64_t repetitions = 0;
  bool deleted = true;
  while (deleted) {
    ++repetitions;
    deleted = false;
    for (const Mask& mask : kThinningMasks)
      deleted |= MarkMatches(&image, &copy, width, height, mask, 245);
  }
  // Spurs up to as long as the strokes were thick.
  for (int64_t round = 0; round < repetitions; ++round) {
    for (const Mask& mask : kSpurMasks) MarkMatches(&image, &copy, width, height, mask, 225);
  }
  return image;
}

void EvaluateMixte(MixteFilter* filter, std::vector<FilterScore>* scores) {
  const int width = filter->width, height = filter->height;
  // The zone means need whole 4 x 4 blocks.
  if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) return;
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (filter->input.size() < kInputHeader + pixelCount) return;
  const uint8_t* in = filter->input.data();
  const uint8_t* inputPixels = in + kInputHeader;
  const int inputAspect = in[0];

  // 1. Pre-selection, widened while too few references pass.
  std::vector<MixteReference>& references = filter->references;
  std::vector<uint8_t> selected(references.size(), 0);
  std::vector<float> aspects(references.size(), 0.0f);
  for (size_t r = 0; r < references.size(); ++r)
    aspects[r] = AspectSimilarity(inputAspect, references[r].aspect);
  for (float threshold = 0.7f;;) {
    int passed = 0;
    for (size_t r = 0; r < references.size(); ++r) {
      const MixteReference& reference = references[r];
      if (reference.matrix.size() != pixelCount || reference.skeleton.size() != pixelCount)
        continue;
      if (aspects[r] > threshold && FlagsAgree(in, reference)) {
        selected[r] = 1;
        ++passed;
      }
    }
    if (passed >= 10) break;
    threshold /= 2;
    if (!(threshold > 0.01f)) break;
  }

  // 2 and 3. Coarse scores from zone means and profiles.
  MixteForms input;
  MakeCoarseForms(inputPixels, width, height, &input);
  std::vector<Candidate> candidates;
  for (size_t r = 0; r < references.size(); ++r) {
    if (!selected[r]) continue;
    MixteReference& reference = references[r];
    if (!reference.forms.coarseMade)
      MakeCoarseForms(reference.matrix.data(), width, height, &reference.forms);
    const float coarse = ZoneSimilarity(input.zoneMeans, reference.forms.zoneMeans) *
                         ZoneSimilarity(reference.forms.zoneMeans, input.zoneMeans) *
                         ProfileSimilarity(input, reference.forms) *
                         ProfileSimilarity(reference.forms, input) * aspects[r];
    candidates.push_back({r, std::isfinite(coarse) ? coarse : 0.0f});
  }

  // 4. Only the best tenth of the references is compared closely.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.coarse > b.coarse; });
  const size_t kept = references.size() * 10 / 100;
  if (candidates.empty() || kept == 0 || !(candidates[0].coarse > 0)) return;

  // 5. The input's skeleton and the forms compared with each reference.
  const std::vector<uint8_t> thinned = ThinMixteBitmap(inputPixels, width, height);
  NearestInkMap(thinned.data(), width, height, &input.nearestInk);
  StrokeFractions(thinned.data(), width, height, input.strokes);
  float inputSymmetry[8];
  SymmetryFeatures(inputPixels, width, height, inputSymmetry);

  // 6. Fine scores, stopping once later candidates cannot matter.
  const float firstCoarse = candidates[0].coarse;
  float bestFine = 0;
  for (size_t i = 0; i < candidates.size() && i < kept; ++i) {
    const float coarse = candidates[i].coarse;
    if (!(coarse > 0)) break;
    if (i >= 13 && coarse < 0.92f * firstCoarse &&
        bestFine >= 0.13f / std::pow(2.0f, static_cast<float>(i) / 40.0f)) {
      break;
    }
    MixteReference& reference = references[candidates[i].reference];
    if (!reference.forms.fineMade) MakeFineForms(reference, width, height, &reference.forms);

    const float m = MatrixSimilarity(inputPixels, reference.matrix.data(), width, height);
    float k = SkeletonCloseness(reference.skeleton, input.nearestInk);
    if (k != 0) k = k * (1 + StrokeSimilarity(reference.forms.strokes, input.strokes)) / 2;
    const float v = k * k * m * coarse;

    float referenceSymmetry[8];
    SymmetryFeatures(reference.matrix.data(), width, height, referenceSymmetry);
    float symmetry = 1;
    for (int f = 0; f < 8; ++f) symmetry *= 1 - std::fabs(inputSymmetry[f] - referenceSymmetry[f]);
    float fine = v * (1 + symmetry) / 2;
    if (!std::isfinite(fine)) fine = 0;

    if (reference.output >= 0 && static_cast<size_t>(reference.output) < scores->size()) {
      float& score = (*scores)[static_cast<size_t>(reference.output)].score;
      if (fine > score) score = fine;
    }
    bestFine = std::max(bestFine, fine);
  }
}
