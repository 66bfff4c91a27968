// Reading a trained filter file with the keyed-text token rules. Blocks
// are read key by key; a key that a block does not know is skipped, so the
// training tools may add keys. Every number goes through a long and a range
// check before it is narrowed, and every count is checked against the rest
// of the file before anything it sizes is allocated.
#include "pdfcapture/identification/filter_files.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pdfcapture/identification/filter_ready_form.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/settings_tokens.h"

namespace {

// The file read in large blocks: a filter holds millions of tokens, too
// many to take one library call per byte. One block, read again and again,
// costs less than a mapping of the whole file, which pays for every page.
class FilterSource {
 public:
  explicit FilterSource(FILE* file) : file_(file), block_(new uint8_t[kBlockSize]) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0) size_ = info.st_size;
  }

  int Next() {
    if (at_ == end_ && !Refill()) return kCfgEnd;
    return block_[at_++];
  }
  void Unread(int) { --at_; }
  bool HighBytesBlank() const { return false; }

  // The most common token, one to nine digits ended by a blank, taken
  // straight from the block: the token rules would read the same digits
  // and consume the same blank. False, and nothing consumed, for any other
  // token or one that the block does not hold whole.
  bool TakeShortNumber(long* value) {
    constexpr long kMostDigits = 9;  // far from a long's overflow and the longest token
    const uint8_t* const after = ScanShortNumber(block_.get() + at_, kMostDigits, value);
    if (!after) return false;
    at_ = static_cast<size_t>(after - block_.get());
    return true;
  }

  // Up to `count` byte values (0 to 255) in a row, the bulk of a filter,
  // as TakeShortNumber takes them: stops before the first other token, or
  // one that the block does not hold whole, and returns how many it took.
  size_t TakeByteValues(uint8_t* values, size_t count) {
    const uint8_t* p = block_.get() + at_;
    const uint8_t* const end = block_.get() + end_;
    size_t taken = 0;
    for (long value; taken < count; ++taken) {
      const uint8_t* q = p;
      while (q < end && IsCfgBlank(*q, false)) ++q;
      // Far from the block's end a value and its blank are decoded in
      // place, byte by byte; near it the general scan sees the end.
      const uint8_t* after = nullptr;
      if (end - q >= 4) {
        after = DecodeByteValue(q, &value);
      } else {
        after = ScanShortNumber(q, 3, &value);
      }
      if (!after || value > 255) break;
      values[taken] = static_cast<uint8_t>(value);
      p = after;
    }
    at_ = static_cast<size_t>(p - block_.get());
    return taken;
  }

  // Bytes left in the file; each value takes at least one of them.
  int64_t Remaining() const {
    const int64_t read = blockStart_ + static_cast<int64_t>(at_);
    return size_ > read ? size_ - read : 0;
  }

 private:
  static constexpr size_t kBlockSize = size_t{1} << 16;

  // Blanks, then one to mostDigits digits and the blank that ends them,
  // all within the block: the position after that blank, or null.
  const uint8_t* ScanShortNumber(const uint8_t* p, long mostDigits, long* value) const {
    const uint8_t* const end = block_.get() + end_;
    while (p < end && IsCfgBlank(*p, false)) ++p;
    const uint8_t* const digits = p;
    long number = 0;
    for (; p < end && p - digits <= mostDigits && *p >= '0' && *p <= '9'; ++p) {
      number = number * 10 + (*p - '0');
    }
    if (p == digits || p - digits > mostDigits || p == end || !IsCfgBlank(*p, false)) return nullptr;
    *value = number;
    return p + 1;
  }

  // One to three digits and the blank after them, from p with at least
  // four bytes left: the position after that blank, or null.
  static const uint8_t* DecodeByteValue(const uint8_t* p, long* value) {
    const unsigned first = p[0] - unsigned{'0'};
    if (first > 9) return nullptr;
    long number = first;
    int length = 1;
    for (; length < 3; ++length) {
      const unsigned digit = p[length] - unsigned{'0'};
      if (digit > 9) break;
      number = number * 10 + digit;
    }
    if (!IsCfgBlank(p[length], false)) return nullptr;
    *value = number;
    return p + length + 1;
  }

  bool Refill() {
    if (ended_) return false;
    blockStart_ += static_cast<int64_t>(end_);
    at_ = 0;
    end_ = std::fread(block_.get(), 1, kBlockSize, file_);
    ended_ = end_ < kBlockSize;  // the end of the file, or a read error
    return end_ > 0;
  }

  FILE* file_;
  std::unique_ptr<uint8_t[]> block_;
  size_t at_ = 0;
  size_t end_ = 0;
  int64_t blockStart_ = 0;  // the file offset of block_[0]
  int64_t size_ = 0;
  bool ended_ = false;
};

struct FilterReader {
  explicit FilterReader(FILE* file) : source(file) {}
  FilterSource source;
  bool failed = false;
  char message[200] = {0};
};

bool Fail(FilterReader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(FilterReader* reader, const char* format, ...) {
  if (!reader->failed) {
    reader->failed = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(reader->message, sizeof reader->message, format, args);
    va_end(args);
  }
  return false;
}

// A count is refused when the values it announces, valuesPerItem each,
// cannot all be in the rest of the file.
bool CheckCount(FilterReader* reader, const char* key, int64_t count, int64_t valuesPerItem) {
  if (valuesPerItem < 1) valuesPerItem = 1;
  if (count < 0 || count > reader->source.Remaining() / valuesPerItem) {
    return Fail(reader, "%s: count %lld larger than the rest of the file", key,
                static_cast<long long>(count));
  }
  return true;
}

// The next token; an empty one means the file ended.
bool NextToken(FilterReader* reader, char* token, const char* within) {
  if (reader->failed) return false;
  ScanCfgToken(reader->source, token, kCfgTokenMax + 1);
  if (token[0] == 0) return Fail(reader, "the file ends inside %s", within);
  return true;
}

// A whole token as a decimal number: an optional sign, then digits only,
// as strtol takes a token whole, without its locale work (a filter holds
// millions of numbers). False for anything else and beyond a long.
bool ParseDecimal(const char* text, long* value) {
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text == 0) return false;
  const unsigned long limit = negative ? 0UL - static_cast<unsigned long>(LONG_MIN) : LONG_MAX;
  unsigned long magnitude = 0;
  for (; *text; ++text) {
    const unsigned long digit = static_cast<unsigned char>(*text) - static_cast<unsigned long>('0');
    if (digit > 9 || magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative || magnitude == 0) {
    *value = static_cast<long>(magnitude);
  } else {
    *value = -static_cast<long>(magnitude - 1) - 1;  // LONG_MIN's magnitude is no long
  }
  return true;
}

bool ReadLong(FilterReader* reader, const char* key, long minimum, long maximum, long* value) {
  if (reader->failed) return false;
  long number;
  // Most values are short numbers; any other token takes the general rules.
  if (!reader->source.TakeShortNumber(&number)) {
    char token[kCfgTokenMax + 1];
    if (!NextToken(reader, token, key)) return false;
    if (!ParseDecimal(token, &number)) return Fail(reader, "%s: bad number \"%.40s\"", key, token);
  }
  if (number < minimum || number > maximum) {
    return Fail(reader, "%s: %ld out of range %ld to %ld", key, number, minimum, maximum);
  }
  *value = number;
  return true;
}

bool ReadShort(FilterReader* reader, const char* key, int16_t* value) {
  long number;
  if (!ReadLong(reader, key, INT16_MIN, INT16_MAX, &number)) return false;
  *value = static_cast<int16_t>(number);
  return true;
}

bool ReadInt(FilterReader* reader, const char* key, int32_t* value) {
  long number;
  if (!ReadLong(reader, key, INT32_MIN, INT32_MAX, &number)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// A count: checked against the rest of the file as well as the range.
bool ReadCount(FilterReader* reader, const char* key, int64_t valuesPerItem, int32_t* count) {
  long number;
  if (!ReadLong(reader, key, 0, INT32_MAX, &number)) return false;
  if (!CheckCount(reader, key, number, valuesPerItem)) return false;
  *count = static_cast<int32_t>(number);
  return true;
}

// A row of byte values: taken straight from the block while they are
// short plain numbers; any other token, or one across the block's end,
// takes the general rules, which also name a bad or out-of-range value.
bool ReadByteValues(FilterReader* reader, const char* key, uint8_t* values, size_t count) {
  for (size_t done = 0;;) {
    done += reader->source.TakeByteValues(values + done, count - done);
    if (done == count) return !reader->failed;
    long value;
    if (!ReadLong(reader, key, 0, 255, &value)) return false;
    values[done++] = static_cast<uint8_t>(value);
  }
}

bool ReadFloat(FilterReader* reader, const char* key, float* value) {
  char token[kCfgTokenMax + 1];
  if (!NextToken(reader, token, key)) return false;
  char* end = nullptr;
  float number = std::strtof(token, &end);
  if (end == token || *end != 0 || !std::isfinite(number)) {
    return Fail(reader, "%s: bad number \"%.40s\"", key, token);
  }
  *value = number;
  return true;
}

bool ReadString(FilterReader* reader, std::string* value) {
  if (reader->failed) return false;
  char text[kFilterStringMax + 1];
  ScanCfgString(reader->source, text, sizeof text);
  *value = text;
  return true;
}

// ---- Output table ----

uint8_t DecodeFlagLetter(char c) { return c == '0' ? 0 : c == '1' ? 1 : 255; }
uint8_t DecodeKindLetter(char c) { return c == 'S' ? 0 : c == 'N' ? 1 : c == 'B' ? 2 : 255; }
uint8_t DecodeGroupLetter(char c) {
  switch (c) {
    case 'R':
      return 0;
    case 'B':
      return 1;
    case 'I':
      return 2;
    case 'A':
      return 3;
    default:
      return 255;
  }
}

bool ReadFilterOutput(FilterReader* reader, OCRFilter* filter) {
  int32_t count;
  if (!ReadCount(reader, "FilterOutput", 3, &count)) return false;
  std::vector<FilterOutputRow> rows(static_cast<size_t>(count));
  for (FilterOutputRow& row : rows) {
    std::string letters;
    if (!ReadString(reader, &row.name) || !ReadShort(reader, "FilterOutput", &row.code) ||
        !ReadString(reader, &letters)) {
      return false;
    }
    letters.resize(6, 0);  // missing letters decode as unknown
    for (int i = 0; i < 4; ++i) row.flags[i] = DecodeFlagLetter(letters[i]);
    row.kind = DecodeKindLetter(letters[4]);
    row.group = DecodeGroupLetter(letters[5]);
  }
  filter->outputs = std::move(rows);
  return true;
}

// ---- Classifier blocks ----

bool ReadBayesianBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->bayesian) dfilter->bayesian.reset(new BayesianFilter);
  BayesianFilter* bayes = dfilter->bayesian.get();
  int32_t inputCount = 0, outputCount = 0;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "BayesianFilterStart")) {
    if (!std::strcmp(key, "BayesianFilterEnd")) return true;
    if (!std::strcmp(key, "BayesFilterName")) {
      ReadString(reader, &bayes->name);
    } else if (!std::strcmp(key, "BayesFilterCount")) {
      ReadFloat(reader, key, &bayes->totalCount);
    } else if (!std::strcmp(key, "BayesNbInput")) {
      ReadCount(reader, key, 1, &inputCount);
    } else if (!std::strcmp(key, "BayesInputData")) {
      // Each row: a name, a count and one count per output.
      if (!CheckCount(reader, key, inputCount, 2 + int64_t{dfilter->outputCount})) return false;
      std::vector<BayesianInput> inputs(static_cast<size_t>(inputCount));
      for (BayesianInput& input : inputs) {
        if (!ReadString(reader, &input.name) || !ReadFloat(reader, key, &input.count)) {
          return false;
        }
        input.outputCounts.resize(static_cast<size_t>(dfilter->outputCount));
        for (float& count : input.outputCounts) {
          if (!ReadFloat(reader, key, &count)) return false;
        }
      }
      bayes->inputs = std::move(inputs);
    } else if (!std::strcmp(key, "BayesNbOutput")) {
      ReadCount(reader, key, 1, &outputCount);
    } else if (!std::strcmp(key, "BayesOutputData")) {
      if (!CheckCount(reader, key, outputCount, 2)) return false;
      std::vector<BayesianOutput> outputs(static_cast<size_t>(outputCount));
      for (BayesianOutput& output : outputs) {
        if (!ReadString(reader, &output.name) || !ReadFloat(reader, key, &output.count)) {
          return false;
        }
      }
      bayes->outputs = std::move(outputs);
    }
  }
  return false;
}

bool ReadNeuralBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->neural) dfilter->neural.reset(new NeuralFilter);
  NeuralFilter* neural = dfilter->neural.get();
  std::vector<int32_t> layerSizes;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "NeuralFilterStart")) {
    if (!std::strcmp(key, "NeuralFilterEnd")) return true;
    if (!std::strcmp(key, "NeuralFilterName")) {
      ReadString(reader, &neural->name);
    } else if (!std::strcmp(key, "NeuralNbLayers")) {
      int32_t layerCount;
      if (!ReadCount(reader, key, 1, &layerCount)) return false;
      layerSizes.assign(static_cast<size_t>(layerCount), 0);
      for (int32_t& size : layerSizes) {
        if (!ReadCount(reader, key, 1, &size)) return false;
      }
    } else if (!std::strcmp(key, "NeuralData")) {
      // Activation, bias and the weights to the next layer, per neuron.
      int64_t values = 0;
      const int64_t remaining = reader->source.Remaining();
      for (size_t layer = 0; layer < layerSizes.size(); ++layer) {
        int64_t next = layer + 1 < layerSizes.size() ? layerSizes[layer + 1] : 0;
        int64_t perNeuron = 2 + next;
        if (layerSizes[layer] > remaining / perNeuron) {
          values = remaining + 1;
          break;
        }
        values += layerSizes[layer] * perNeuron;
        if (values > remaining) break;
      }
      if (values > remaining) {
        return Fail(reader, "%s: the layers need more values than the rest of the file", key);
      }
      std::vector<std::vector<NeuralNeuron>> layers(layerSizes.size());
      for (size_t layer = 0; layer < layers.size(); ++layer) {
        size_t next = layer + 1 < layerSizes.size() ? layerSizes[layer + 1] : 0;
        layers[layer].resize(static_cast<size_t>(layerSizes[layer]));
        for (NeuralNeuron& neuron : layers[layer]) {
          if (!ReadFloat(reader, key, &neuron.activation) ||
              !ReadFloat(reader, key, &neuron.bias)) {
            return false;
          }
          neuron.weights.resize(next);
          for (float& weight : neuron.weights) {
            if (!ReadFloat(reader, key, &weight)) return false;
          }
        }
      }
      neural->layers = std::move(layers);
    }
  }
  return false;
}

bool ReadMeanSquareBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->meanSquare) dfilter->meanSquare.reset(new MeanSquareFilter);
  MeanSquareFilter* filter = dfilter->meanSquare.get();
  int32_t count = 0;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "MeanSquareFilterStart")) {
    if (!std::strcmp(key, "MeanSquareFilterEnd")) return true;
    if (!std::strcmp(key, "MeanSquareFilterName")) {
      ReadString(reader, &filter->name);
    } else if (!std::strcmp(key, "MeanSquareRefCount")) {
      ReadCount(reader, key, 1, &count);
    } else if (!std::strcmp(key, "MeanSquareRefSize")) {
      int32_t size = filter->refSize;
      ReadCount(reader, key, 1, &size);
      // References read before would not fit another size.
      if (!filter->references.empty() && size != filter->refSize) {
        return Fail(reader, "%s: %d after references of %d", key, size, filter->refSize);
      }
      filter->refSize = size;
    } else if (!std::strcmp(key, "MeanSquareRefData")) {
      if (!CheckCount(reader, key, count, 1 + int64_t{filter->refSize})) return false;
      uint8_t* pixels = MakeMeanSquareReferences(filter, static_cast<size_t>(count));
      const size_t size = static_cast<size_t>(filter->refSize);
      for (MeanSquareReference& reference : filter->references) {
        if (!ReadInt(reader, key, &reference.output)) return false;
        if (!ReadByteValues(reader, key, pixels, size)) return false;
        pixels += size;
      }
    }
  }
  return false;
}

bool ReadMeanPondBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->meanPond) dfilter->meanPond.reset(new MeanPondFilter);
  MeanPondFilter* filter = dfilter->meanPond.get();
  int32_t& answerCount = filter->answerCount;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "MeanPondFilterStart")) {
    if (!std::strcmp(key, "MeanPondFilterEnd")) return true;
    if (!std::strcmp(key, "MeanPondFilterName")) {
      ReadString(reader, &filter->name);
    } else if (!std::strcmp(key, "MeanPondTotalCount")) {
      ReadInt(reader, key, &filter->totalCount);
    } else if (!std::strcmp(key, "MeanPondNbPix")) {
      ReadCount(reader, key, 2, &filter->pixelCount);
    } else if (!std::strcmp(key, "MeanPondNbAnswers")) {
      ReadCount(reader, key, 1, &answerCount);
    } else if (!std::strcmp(key, "MeanPondRefData")) {
      if (!CheckCount(reader, key, answerCount, 1 + 2 * int64_t{filter->pixelCount})) {
        return false;
      }
      std::vector<MeanPondAnswer> answers(static_cast<size_t>(answerCount));
      for (MeanPondAnswer& answer : answers) {
        if (!ReadInt(reader, key, &answer.sampleCount)) return false;
        answer.sums.resize(static_cast<size_t>(filter->pixelCount));
        answer.weights.resize(static_cast<size_t>(filter->pixelCount));
        for (float& sum : answer.sums) {
          if (!ReadFloat(reader, key, &sum)) return false;
        }
        for (float& weight : answer.weights) {
          if (!ReadFloat(reader, key, &weight)) return false;
        }
      }
      filter->answers = std::move(answers);
    }
  }
  return false;
}

bool ReadMovementBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->movement) dfilter->movement.reset(new MovementFilter);
  MovementFilter* filter = dfilter->movement.get();
  int32_t count = 0;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "MovementFilterStart")) {
    if (!std::strcmp(key, "MovementFilterEnd")) return true;
    if (!std::strcmp(key, "MovementFilterName")) {
      ReadString(reader, &filter->name);
    } else if (!std::strcmp(key, "MovementRefCount")) {
      ReadCount(reader, key, 1, &count);
    } else if (!std::strcmp(key, "MovementRefSize")) {
      ReadCount(reader, key, 1, &filter->refSize);
    } else if (!std::strcmp(key, "MovementRefData")) {
      if (!CheckCount(reader, key, count, 1 + int64_t{filter->refSize})) return false;
      std::vector<MovementReference> references(static_cast<size_t>(count));
      for (MovementReference& reference : references) {
        if (!ReadInt(reader, key, &reference.output)) return false;
        reference.bytes.resize(static_cast<size_t>(filter->refSize));
        if (!ReadByteValues(reader, key, reference.bytes.data(), reference.bytes.size())) {
          return false;
        }
        // The evaluation walks w × h pixels and weights inside these bytes.
        const std::vector<uint8_t>& bytes = reference.bytes;
        if (bytes.size() < 2 || bytes.size() != 2 + 5 * size_t{bytes[0]} * bytes[1]) {
          return Fail(reader, "%s: a reference's size does not match its width and height", key);
        }
      }
      filter->references = std::move(references);
    }
  }
  return false;
}

// Run-length coded grey pixels: below 256 one pixel of that value, from 256
// up (v >> 8) pixels of value (v & 0xFF), the count being one byte.
bool ReadMixteMatrix(FilterReader* reader, const MixteFilter* mixte, MixteReference* reference) {
  const char* key = "MixteMatrix";
  const int64_t pixels = int64_t{mixte->width} * mixte->height;
  if (!CheckCount(reader, key, (pixels + 254) / 255, 1)) return false;
  std::vector<uint8_t> matrix(static_cast<size_t>(pixels), 255);
  for (int64_t filled = 0; filled < pixels;) {
    long value;
    if (!ReadLong(reader, key, 0, 0xFFFF, &value)) return false;
    int64_t run = value < 256 ? 1 : value >> 8;
    if (run > pixels - filled) run = pixels - filled;
    std::memset(&matrix[static_cast<size_t>(filled)], static_cast<int>(value & 0xFF),
                static_cast<size_t>(run));
    filled += run;
  }
  reference->matrix = std::move(matrix);
  return true;
}

// Eight pixels per value, most significant bit first: a set bit is a
// skeleton pixel.
bool ReadMixteSkeleton(FilterReader* reader, const MixteFilter* mixte, MixteReference* reference) {
  const char* key = "MixteSqueleton";
  const int64_t pixels = int64_t{mixte->width} * mixte->height;
  if (!CheckCount(reader, key, (pixels + 7) / 8, 1)) return false;
  std::vector<uint8_t> skeleton(static_cast<size_t>(pixels), 255);
  for (int64_t filled = 0; filled < pixels;) {
    long value;
    if (!ReadLong(reader, key, INT16_MIN, UINT16_MAX, &value)) return false;
    for (int bit = 7; bit >= 0 && filled < pixels; --bit, ++filled) {
      if (value & (1 << bit)) skeleton[static_cast<size_t>(filled)] = 0;
    }
  }
  reference->skeleton = std::move(skeleton);
  return true;
}

bool ReadSignedFlag(FilterReader* reader, const char* key, int8_t* flag) {
  long value;
  if (!ReadLong(reader, key, INT8_MIN, INT8_MAX, &value)) return false;
  *flag = static_cast<int8_t>(value);
  return true;
}

bool ReadMixteReferences(FilterReader* reader, MixteFilter* mixte) {
  MixteReference* selected = nullptr;
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "MixteRefStart")) {
    if (!std::strcmp(key, "MixteRefEnd")) return true;
    if (!std::strcmp(key, "MixteRefIndex")) {
      long index;
      if (mixte->references.empty()) {
        return Fail(reader, "MixteRefIndex: no MixteRefCount before the references");
      }
      if (!ReadLong(reader, key, 0, static_cast<long>(mixte->references.size()) - 1, &index)) {
        return false;
      }
      selected = &mixte->references[static_cast<size_t>(index)];
      selected->isAccent = selected->isPunctuation = selected->isDescent = -1;
      continue;
    }
    const bool known =
        !std::strcmp(key, "MixteRefAnswer") || !std::strcmp(key, "MixteRefPolice") ||
        !std::strcmp(key, "MixteRefFace") || !std::strcmp(key, "MixteAspectRatio") ||
        !std::strcmp(key, "MixteIsAccent") || !std::strcmp(key, "MixteIsPonctuation") ||
        !std::strcmp(key, "MixteIsAscent") || !std::strcmp(key, "MixteIsDescent") ||
        !std::strcmp(key, "MixteMatrix") || !std::strcmp(key, "MixteSqueleton");
    if (!known) continue;
    if (!selected) return Fail(reader, "%s: no MixteRefIndex before it", key);
    if (!std::strcmp(key, "MixteRefAnswer")) {
      ReadInt(reader, key, &selected->output);
    } else if (!std::strcmp(key, "MixteRefPolice")) {
      ReadShort(reader, key, &selected->font);
    } else if (!std::strcmp(key, "MixteRefFace")) {
      ReadShort(reader, key, &selected->face);
    } else if (!std::strcmp(key, "MixteAspectRatio")) {
      ReadShort(reader, key, &selected->aspect);
    } else if (!std::strcmp(key, "MixteIsAccent")) {
      ReadSignedFlag(reader, key, &selected->isAccent);
    } else if (!std::strcmp(key, "MixteIsPonctuation")) {
      ReadSignedFlag(reader, key, &selected->isPunctuation);
    } else if (!std::strcmp(key, "MixteIsAscent")) {
      ReadSignedFlag(reader, key, &selected->isAscent);
    } else if (!std::strcmp(key, "MixteIsDescent")) {
      ReadSignedFlag(reader, key, &selected->isDescent);
    } else if (!std::strcmp(key, "MixteMatrix")) {
      ReadMixteMatrix(reader, mixte, selected);
    } else {
      ReadMixteSkeleton(reader, mixte, selected);
    }
  }
  return false;
}

bool ReadMixteBlock(FilterReader* reader, DFilter* dfilter) {
  if (!dfilter->mixte) dfilter->mixte.reset(new MixteFilter);
  MixteFilter* mixte = dfilter->mixte.get();
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "MixteFilterStart")) {
    if (!std::strcmp(key, "MixteFilterEnd")) return true;
    if (!std::strcmp(key, "MixteFilterName")) {
      ReadString(reader, &mixte->name);
    } else if (!std::strcmp(key, "MixteWidth") || !std::strcmp(key, "MixteHeight")) {
      long value;
      if (!ReadLong(reader, key, 0, INT16_MAX, &value)) return false;
      (key[5] == 'W' ? mixte->width : mixte->height) = static_cast<int16_t>(value);
    } else if (!std::strcmp(key, "MixteRefCount")) {
      int32_t count;
      if (!ReadCount(reader, key, 1, &count)) return false;
      mixte->references.assign(static_cast<size_t>(count), MixteReference());
    } else if (!std::strcmp(key, "MixteRefStart")) {
      if (!ReadMixteReferences(reader, mixte)) return false;
    }
  }
  return false;
}

// ---- Decision filter and header ----

bool ReadDFilterBlock(FilterReader* reader, OCRFilter* filter) {
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "DFilterBegin")) {
    if (!std::strcmp(key, "DFilterEnd")) return true;
    DFilter* dfilter = filter->dfilter.get();
    if (!std::strcmp(key, "DFilterType")) {
      long type;
      if (!ReadLong(reader, key, kBayesianFilter, kMixteFilter, &type)) return false;
      dfilter->type = static_cast<int16_t>(type);
    } else if (!std::strcmp(key, "DFilterName")) {
      ReadString(reader, &dfilter->name);
    } else if (!std::strcmp(key, "DFilterInput")) {
      long count;
      if (ReadLong(reader, key, 0, INT32_MAX, &count)) {
        dfilter->inputCount = static_cast<int32_t>(count);
      }
    } else if (!std::strcmp(key, "DFilterOutput")) {
      ReadCount(reader, key, 1, &dfilter->outputCount);
    } else if (!std::strcmp(key, "BayesianFilterStart")) {
      ReadBayesianBlock(reader, dfilter);
    } else if (!std::strcmp(key, "NeuralFilterStart")) {
      ReadNeuralBlock(reader, dfilter);
    } else if (!std::strcmp(key, "MeanSquareFilterStart")) {
      ReadMeanSquareBlock(reader, dfilter);
    } else if (!std::strcmp(key, "MeanPondFilterStart")) {
      ReadMeanPondBlock(reader, dfilter);
    } else if (!std::strcmp(key, "MovementFilterStart")) {
      ReadMovementBlock(reader, dfilter);
    } else if (!std::strcmp(key, "MixteFilterStart")) {
      ReadMixteBlock(reader, dfilter);
    }
  }
  return false;
}

bool ReadHeaderBlock(FilterReader* reader, OCRFilter* filter) {
  char key[kCfgTokenMax + 1];
  while (NextToken(reader, key, "FilterBegin")) {
    if (!std::strcmp(key, "FilterEnd")) return true;
    if (!std::strcmp(key, "FilterName")) {
      ReadString(reader, &filter->FilterName);
    } else if (!std::strcmp(key, "FilterVersion")) {
      ReadString(reader, &filter->FilterVersion);
    } else if (!std::strcmp(key, "FilterBuild")) {
      ReadString(reader, &filter->FilterBuild);
    } else if (!std::strcmp(key, "FilterDate")) {
      ReadString(reader, &filter->FilterDate);
    } else if (!std::strcmp(key, "FilterTime")) {
      ReadString(reader, &filter->FilterTime);
    } else if (!std::strcmp(key, "FilterType")) {
      ReadInt(reader, key, &filter->FilterType);
    } else if (!std::strcmp(key, "ScalingType")) {
      ReadInt(reader, key, &filter->ScalingType);
    } else if (!std::strcmp(key, "NeuralFeed")) {
      long feed;
      if (ReadLong(reader, key, 0, 3, &feed)) filter->NeuralFeed = static_cast<int32_t>(feed);
    } else if (!std::strcmp(key, "FilterWindowWidth") || !std::strcmp(key, "FilterWindowHeight")) {
      long size;
      if (!ReadLong(reader, key, 0, INT16_MAX, &size)) return false;
      (key[12] == 'W' ? filter->windowWidth : filter->windowHeight) = static_cast<int16_t>(size);
    } else if (!std::strcmp(key, "DFilterBegin")) {
      if (!filter->dfilter) filter->dfilter.reset(new DFilter);
      ReadDFilterBlock(reader, filter);
    } else if (!std::strcmp(key, "FilterOutput")) {
      ReadFilterOutput(reader, filter);
    }
  }
  return false;
}

// Output numbers index the score table and the output table, so every one
// of them has to name an output of the decision filter that has a row; and
// every sized part has to match the size that the evaluation will assume.
bool CheckConsistency(FilterReader* reader, const OCRFilter* filter) {
  const DFilter* dfilter = filter->dfilter.get();
  if (!dfilter) return true;
  const int64_t outputs = dfilter->outputCount;
  if (static_cast<int64_t>(filter->outputs.size()) < outputs) {
    return Fail(reader, "FilterOutput: %zu rows for %lld outputs", filter->outputs.size(),
                static_cast<long long>(outputs));
  }
  auto inRange = [&](int32_t output) { return output >= 0 && output < outputs; };
  auto bad = [&](const char* kind, int32_t output) {
    return Fail(reader, "%s: output number %d out of range 0 to %lld", kind, output,
                static_cast<long long>(outputs - 1));
  };
  if (dfilter->meanSquare) {
    for (const MeanSquareReference& r : dfilter->meanSquare->references) {
      if (!inRange(r.output)) return bad("MeanSquareRefData", r.output);
    }
  }
  if (dfilter->movement) {
    for (const MovementReference& r : dfilter->movement->references) {
      if (!inRange(r.output)) return bad("MovementRefData", r.output);
    }
  }
  if (dfilter->mixte) {
    const size_t pixels = size_t(dfilter->mixte->width) * size_t(dfilter->mixte->height);
    for (const MixteReference& r : dfilter->mixte->references) {
      if (!inRange(r.output)) return bad("MixteRefAnswer", r.output);
      // Pixels read before the width or height changed would not fit it.
      if ((!r.matrix.empty() && r.matrix.size() != pixels) ||
          (!r.skeleton.empty() && r.skeleton.size() != pixels)) {
        return Fail(reader, "MixteMatrix: read before MixteWidth or MixteHeight changed");
      }
    }
  }
  if (dfilter->meanPond && static_cast<int64_t>(dfilter->meanPond->answers.size()) > outputs) {
    return bad("MeanPondRefData", static_cast<int32_t>(dfilter->meanPond->answers.size()) - 1);
  }
  if (dfilter->bayesian) {
    for (const BayesianInput& input : dfilter->bayesian->inputs) {
      if (static_cast<int64_t>(input.outputCounts.size()) != outputs) {
        return Fail(reader, "BayesInputData: read before DFilterOutput changed");
      }
    }
  }
  return true;
}

}  // namespace

uint8_t* MakeMeanSquareReferences(MeanSquareFilter* filter, size_t count) {
  const size_t size = static_cast<size_t>(std::max(filter->refSize, 0));
  filter->references.clear();
  filter->referenceBlock.reset(new uint8_t[count * size]);
  filter->references.resize(count);
  uint8_t* pixels = filter->referenceBlock.get();
  for (size_t i = 0; i < count; ++i) filter->references[i].pixels = pixels + i * size;
  return pixels;
}

OCRFilter* LoadOCRFilter(const char* fileName) {
  FILE* file = OpenFileUtf8(fileName, "rb");
  if (!file) return nullptr;

  // The ready form beside the text, when it was made from this very text,
  // gives the same values; it is checked as the text would be.
  if (OCRFilter* ready = ReadOCRFilterReadyForm(file, fileName)) {
    FilterReader check(file);
    if (CheckConsistency(&check, ready)) {
      std::fclose(file);
      return ready;
    }
    FreeOCRFilter(ready);
  }

  OCRFilter* filter = new OCRFilter;
  FilterReader reader(file);
  char token[kCfgTokenMax + 1];
  bool begun = false;
  while (!reader.failed) {
    ScanCfgToken(reader.source, token, sizeof token);
    if (token[0] == 0) break;  // the end of the file
    if (!std::strcmp(token, "FilterBegin")) {
      begun = true;
      ReadHeaderBlock(&reader, filter);
    }
  }
  // An empty file, or one of something else, is no filter: recognition
  // without one would identify nothing and still look successful.
  if (!reader.failed && !begun) Fail(&reader, "no FilterBegin block");
  if (!reader.failed) CheckConsistency(&reader, filter);

  std::fclose(file);
  if (reader.failed) {
    AlertPrintf("Filter file \"%s\": %s", fileName, reader.message);
    FreeOCRFilter(filter);
    return nullptr;
  }
  return filter;
}

void FreeOCRFilter(OCRFilter* filter) { delete filter; }
