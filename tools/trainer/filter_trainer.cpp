/*
 * Turns glyph outlines from font files into the reference rows of a mean-square filter and prints
 * that filter as text. The font and label readers hand each glyph or line to a callback; AddFont
 * joins the two by looking up a glyph's code by name and calling AddGlyph. There the outline
 * becomes a bitmap, then classifier input bytes, and AddReference keeps the first copy of each
 * distinct byte string. MakeFilter copies what has been collected so far, so it belongs after the
 * sources have been added, and WriteFilterFile saves its result.
 */
#include "tools/trainer/filter_trainer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "pdfcapture/capture.h"
#include "toolbox/graphics/quickdraw.h"

namespace trainer {

namespace {

using Bytes = std::vector<uint8_t>;

// Folds n bytes into one number, first byte highest: 01 02 gives 0x0102. Nothing is bounds-checked
// here, so the caller must first prove that at + n lies within data; n may be at most 4.
uint32_t BigEndian(const Bytes& data, size_t at, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | data[at + static_cast<size_t>(k)];
  return v;
}

// The "CFF " table of an OpenType file; false when the file is an sfnt
// without one or its table directory is broken.
bool FindCffTable(const Bytes& file, Bytes* cff, std::string* error) {
  if (file.size() < 12) {
    *error = "too short for a font";
    return false;
  }
  const uint32_t tables = BigEndian(file, 4, 2);
  // A 12-byte header is followed by 16 bytes per table, so 10 tables need 172 bytes. This one
  // check covers every record read in the loop below.
  if (12 + static_cast<size_t>(tables) * 16 > file.size()) {
    *error = "table directory beyond the end of the file";
    return false;
  }
  for (uint32_t t = 0; t < tables; ++t) {
    const size_t record = 12 + static_cast<size_t>(t) * 16;
    if (std::memcmp(file.data() + record, "CFF ", 4) != 0) continue;
    const uint32_t offset = BigEndian(file, record + 8, 4);
    const uint32_t length = BigEndian(file, record + 12, 4);
    // The length is compared with what remains after the offset, because a 32-bit sum could wrap:
    // 0xFFFFFFF0 + 0x20 would come out as 0x10 and pass.
    if (offset > file.size() || length > file.size() - offset) {
      *error = "CFF table beyond the end of the file";
      return false;
    }
    cff->assign(file.begin() + offset, file.begin() + offset + length);
    return true;
  }
  *error = "no CFF table (TrueType outlines are not read by this tool)";
  return false;
}

// "name value" lines, or "name* value family" for a family of glyphs named
// by their common beginning; any other name is a glyph's literal name, a
// star in it included.
bool ReadLabelLines(const std::string& path, LabelTable* table, std::string* error,
                    const std::function<bool(const std::string&, int32_t*, std::string*)>& value) {
  return ForEachLabelLine(path, error, [&](const std::vector<std::string>& fields, std::string* why) {
    const bool family = fields.size() == 3 && fields[2] == "family";
    if (fields.size() != 2 && !family) {
      *why = fields.size() == 3 ? "third field " + fields[2] + " is not \"family\"" : "expected two fields";
      return false;
    }
    const std::string& name = fields[0];
    // A lone "*" is refused, since its prefix would be empty and match every glyph name.
    if (family && (name.size() < 2 || name.back() != '*')) {
      *why = "family " + name + " does not end in '*'";
      return false;
    }
    int32_t code = -1;
    if (!value(fields[1], &code, why)) return false;
    // `value` has two ways to turn a line down: false stops the whole read with its message, while
    // true with the code still at -1 drops this line and reading goes on.
    if (code < 0) return true;
    if (family) {
      table->prefixes.emplace_back(name.substr(0, name.size() - 1), code);
    } else {
      table->exact.emplace(name, code);  // the first line of a name wins
    }
    return true;
  });
}

// A string value of the file: quoted, without escapes, at most 254 bytes.
std::string FileString(const std::string& text) {
  std::string out = text.substr(0, kFilterStringMax);
  // A double quote inside the text would end the quoted value early. Applying this function twice
  // changes nothing more, so names cut in MakeFilter can pass through it again in WriteFilterFile.
  std::replace(out.begin(), out.end(), '"', '\'');
  return out;
}

}  // namespace

// Fonts beyond this size are not fonts this tool is meant for.
constexpr size_t kLargestFontFile = 64u << 20;

bool ReadFontFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, so a file whose size cannot be found ends here together with an
  // empty one. The limit also bounds the allocation below.
  if (size <= 0 || static_cast<uint64_t>(size) > kLargestFontFile) {
    *error = path + ": empty or too large";
    return false;
  }
  in.seekg(0);
  out->resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out->data()), size);
  // A read that comes up short sets the stream's fail state, so a truncated read is an error and
  // not a font padded with zeros.
  if (!in) {
    *error = path + ": read error";
    return false;
  }
  return true;
}

bool ForEachLabelLine(const std::string& path, std::string* error,
                      const std::function<bool(const std::vector<std::string>&, std::string*)>& take) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in a message is the line's place in
    // the file.
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
    // split into words, so a '#' within a word starts a comment too: "a#b c" leaves only "a".
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (fields.empty()) continue;
    std::string why;
    if (!take(fields, &why)) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

bool ReadSymbolLabels(const std::string& path, LabelTable* table, std::string* error) {
  return ReadLabelLines(path, table, error, [](const std::string& symbol, int32_t* code, std::string* why) {
    *code = GetSymbolCodeByName(symbol.c_str());
    if (*code < 0) *why = "unknown symbol name " + symbol;
    return *code >= 0;
  });
}

bool ReadCharacterLabels(const std::string& path, LabelTable* table, std::string* error) {
  return ReadLabelLines(path, table, error, [](const std::string& value, int32_t* code, std::string* why) {
    char* end = nullptr;
    // A value without the "U+" prefix becomes -1 and is refused below. "U+41" gives 65; "U+4G"
    // stops at the G, so *end is not the terminator and the line is refused.
    const long point = value.size() > 2 && value.compare(0, 2, "U+") == 0
                           ? std::strtol(value.c_str() + 2, &end, 16)
                           : -1;
    if (point < 0 || end == nullptr || *end != '\0' || point > 0x10FFFF) {
      *why = "bad code point " + value;
      return false;
    }
    // Other valid code points leave the code at -1, which makes ReadLabelLines skip the line
    // without an error: U+0041 gives 65, U+00E9 and the space are dropped.
    if (point > 0x20 && point < 0x7F) *code = static_cast<int32_t>(point);
    return true;
  });
}

int32_t LookUpLabel(const LabelTable& table, const std::string& glyphName) {
  const auto found = table.exact.find(glyphName);
  if (found != table.exact.end()) return found->second;
  // The first matching family wins, not the longest: with "acc*" listed before "accidental*", the
  // name "accidentalSharp" gets the code of "acc*".
  for (const auto& [prefix, code] : table.prefixes) {
    if (glyphName.compare(0, prefix.size(), prefix) == 0) return code;
  }
  return -1;
}

bool ForEachFontGlyph(const std::string& path, const GlyphVisitor& visit, std::string* error) {
  Bytes file;
  if (!ReadFontFile(path, &file, error)) return false;
  std::set<std::string> visited;  // a glyph under several codes is one sample
  const bool sfnt = file.size() >= 4 && (BigEndian(file, 0, 4) == 0x4F54544F || BigEndian(file, 0, 4) == 0x00010000 ||
                                         BigEndian(file, 0, 4) == 0x74727565);
  const bool type1 = (file.size() >= 2 && file[0] == 0x80 && file[1] == 0x01) ||
                     (file.size() >= 2 && file[0] == '%' && file[1] == '!');
  // A bare CFF font opens with version bytes 1 and 0. It cannot be confused with the sfnt tags
  // above, which begin with 0x00, 'O' or 't'.
  if (sfnt || (!type1 && file.size() >= 4 && file[0] == 1 && file[1] == 0)) {
    Bytes cff;
    if (sfnt) {
      std::string why;
      if (!FindCffTable(file, &cff, &why)) {
        *error = path + ": " + why;
        return false;
      }
    } else {
      cff.swap(file);
    }
    Type1CGlyphManager* manager = NewType1CManager();
    if (manager == nullptr || !InitType1CManagerWithNames(manager, cff.data(), cff.size(), nullptr, path.c_str())) {
      // Both failures share this branch, so the manager may be null here or made but not
      // initialised; the second kind still has to be freed.
      if (manager) FreeType1CManager(manager);
      *error = path + ": the CFF font cannot be read";
      return false;
    }
    for (const Type1CGlyphEntry& glyph : manager->glyphs) {
      // The outline is tested first, so an entry without one does not use up its name for a later
      // entry. The handle is taken from the manager, which is freed after the loop; a visitor that
      // needs the outline later copies its bytes, as KeepOutline does.
      if (glyph.outline != nullptr && visited.insert(glyph.name).second) visit(glyph.name, glyph.outline);
    }
    FreeType1CManager(manager);
    return true;
  }
  if (type1) {
    Type1GlyphManager* manager = NewType1Manager();
    if (manager == nullptr) {
      *error = path + ": out of memory";
      return false;
    }
    InitType1Manager(manager, file.data(), file.size(), path.c_str(), nullptr);
    for (const Type1GlyphEntry& glyph : manager->glyphs) {
      if (glyph.outline != nullptr && visited.insert(glyph.name).second) visit(glyph.name, glyph.outline);
    }
    // The result of InitType1Manager is not looked at, so at least one visited glyph is the sign
    // that the font was read. The CFF branch differs: once its manager is initialised it returns
    // true even if no glyph had an outline.
    const bool any = !visited.empty();
    FreeType1Manager(manager);
    if (!any) *error = path + ": no glyph of the Type 1 font could be read";
    return any;
  }
  *error = path + ": neither an OpenType/CFF nor a Type 1 font";
  return false;
}

// The probe is a filter without references, given just the fields needed to run the classifier
// over an input and pick up the bytes it leaves. Its window and scaling come from the same options
// that MakeFilter writes; if they differed, the stored references would not match the inputs made
// by the finished filter.
FilterTrainer::FilterTrainer(const TrainerOptions& options) : options_(options), probe_(new OCRFilter) {
  probe_->ScalingType = options.scalingType;
  probe_->windowWidth = options.windowWidth;
  probe_->windowHeight = options.windowHeight;
  probe_->dfilter = std::make_unique<DFilter>();
  probe_->dfilter->type = kMeanSquareFilter;
  probe_->dfilter->meanSquare = std::make_unique<MeanSquareFilter>();
}

FilterTrainer::~FilterTrainer() { FreeOCRFilter(probe_); }

// The bitmap lives only for this call: its bytes are copied out before it is disposed of. A null
// bitmap gives an empty result, which AddReference counts as blank.
std::vector<uint8_t> FilterTrainer::ReferenceBytes(Handle outline) {
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline, nullptr);
  std::vector<uint8_t> bytes = BitmapBytes(bitmap);
  if (bitmap != nullptr) DisposeGWorld(bitmap);
  return bytes;
}

std::vector<uint8_t> FilterTrainer::BitmapBytes(GWorldPtr bitmap) {
  if (bitmap == nullptr) return {};
  // The bitmap is the current port only while its pixels are read. The caller's port is restored
  // before the ink test returns, so no path leaves the port set to a bitmap that ReferenceBytes is
  // about to dispose of.
  GrafPtr saved = GetPort();
  SetPort(bitmap);
  GlyphPixels glyph;
  FilterInput input;
  const bool inked = GetGlyphPixels(bitmap, &glyph) && PrepareGlyphFilterInput(probe_, glyph, &input);
  SetPort(saved);
  if (!inked) return {};

  // The classifier's own input buffer gives the bytes, so the references
  // are stored exactly as an identified glyph's input will be.
  const size_t inputs = FilterFeatureInputs(*probe_, input).size();
  if (inputs == 0) return {};
  // Both sizes are set anew from each input and must be in place before the evaluation. The return
  // copies the buffer, so the next call cannot change bytes already handed out.
  probe_->dfilter->inputCount = static_cast<int32_t>(inputs);
  probe_->dfilter->meanSquare->refSize = static_cast<int32_t>(inputs);
  EvaluateOCRFilter(probe_, input);
  return probe_->dfilter->meanSquare->input;
}

void FilterTrainer::AddGlyph(int32_t code, const std::string& glyphName, Handle outline) {
  std::vector<uint8_t> bytes = ReferenceBytes(outline);
  // The emptiness test has to come before the move on the next line. An outline without ink is
  // still kept, marked as not inked.
  KeepOutline(code, glyphName, outline, !bytes.empty());
  AddReference(code, glyphName, std::move(bytes));
}

void FilterTrainer::AddReference(int32_t code, const std::string& glyphName, std::vector<uint8_t> bytes) {
  // Each call ends in exactly one way, so glyphs equals blank + duplicates + conflicts + the
  // number of references.
  ++counts_.glyphs;
  if (bytes.empty()) {
    ++counts_.blank;
    return;
  }
  // The map takes its own copy of the bytes, as they are moved into references_ below. If code 5
  // brings some bytes first, the same bytes count as a duplicate under 5 and as a conflict under
  // 7, and neither adds a row.
  const auto [at, fresh] = seen_.emplace(bytes, code);
  if (!fresh) {
    if (at->second == code)
      ++counts_.duplicates;
    else
      ++counts_.conflicts;
    return;
  }
  // The first name given for a code stays. Name and reference are added together, so every code in
  // references_ has an output, which the at() in MakeFilter depends on.
  outputNames_.emplace(code, options_.textOutputs ? glyphName : std::string(GetSymbolCodeName(code)));
  references_.emplace_back(code, std::move(bytes));
}

void FilterTrainer::KeepOutline(int32_t code, const std::string& glyphName, Handle outline, bool inked) {
  if (!keepOutlines_ || outline == nullptr || *outline == nullptr) return;
  const Size size = GetHandleSize(outline);
  if (size <= 0) return;
  const auto* start = reinterpret_cast<const uint8_t*>(*outline);
  std::vector<uint8_t> stream(start, start + size);
  // Outlines are compared by their raw stream, apart from seen_: two different outlines that give
  // the same classifier bytes are both kept here, though only one becomes a reference.
  if (!outlineSeen_.emplace(stream, outlines_.size()).second) return;
  outlines_.push_back({code, glyphName, std::move(stream), inked});
}

bool FilterTrainer::AddFont(const std::string& path, const LabelTable& labels, std::string* error) {
  return ForEachFontGlyph(
      path,
      [&](const std::string& name, Handle outline) {
        const int32_t code = LookUpLabel(labels, name);
        // Unlabelled glyphs are passed over and not counted, so a readable font without one
        // labelled glyph still succeeds.
        if (code >= 0) AddGlyph(code, name, outline);
      },
      error);
}

OCRFilter* FilterTrainer::MakeFilter() const {
  auto* filter = new OCRFilter;
  filter->FilterName = options_.filterName;
  filter->FilterVersion = options_.version;
  filter->FilterBuild = options_.build;
  filter->FilterDate = options_.date;
  filter->FilterTime = options_.time;
  filter->FilterType = kMeanSquareFilter;
  filter->ScalingType = options_.scalingType;
  filter->windowWidth = options_.windowWidth;
  filter->windowHeight = options_.windowHeight;

  std::map<int32_t, int32_t> outputOf;  // ascending codes
  for (const auto& [code, name] : outputNames_) {
    // The size before the push is the new row's index. Codes 12, 40 and 97 become outputs 0, 1 and
    // 2, whatever order they were added in.
    outputOf.emplace(code, static_cast<int32_t>(filter->outputs.size()));
    FilterOutputRow row;
    row.name = FileString(name);
    row.code = static_cast<int16_t>(code);
    row.kind = options_.textOutputs ? 1 : 0;
    filter->outputs.push_back(row);
  }

  auto dfilter = std::make_unique<DFilter>();
  dfilter->type = kMeanSquareFilter;
  dfilter->name = options_.filterName;
  dfilter->outputCount = static_cast<int32_t>(filter->outputs.size());
  auto meanSquare = std::make_unique<MeanSquareFilter>();
  meanSquare->name = options_.filterName;
  // The first reference sets the row size for all; with no references it is 0 and the copy loop
  // does not run.
  meanSquare->refSize = references_.empty() ? 0 : static_cast<int32_t>(references_.front().second.size());
  dfilter->inputCount = meanSquare->refSize;
  uint8_t* pixels = MakeMeanSquareReferences(meanSquare.get(), references_.size());
  for (size_t i = 0; i < references_.size(); ++i) {
    const auto& [code, bytes] = references_[i];
    meanSquare->references[i].output = outputOf.at(code);
    // Every reference is the probe's input, of one size.
    const size_t size = static_cast<size_t>(meanSquare->refSize), taken = std::min(bytes.size(), size);
    // Longer bytes are cut and shorter ones padded with zeros, so a row never spills into the
    // next. With refSize 100, row 2 starts at byte 200.
    std::copy_n(bytes.begin(), taken, pixels);
    std::fill(pixels + taken, pixels + size, uint8_t{0});
    pixels += size;
  }
  dfilter->meanSquare = std::move(meanSquare);
  filter->dfilter = std::move(dfilter);
  return filter;
}

bool WriteFilterFile(const OCRFilter& filter, const std::string& path, std::string* error) {
  if (!filter.dfilter || !filter.dfilter->meanSquare) {
    *error = "only mean-square filters are written";
    return false;
  }
  const DFilter& d = *filter.dfilter;
  const MeanSquareFilter& ms = *d.meanSquare;
  std::ostringstream out;
  auto quoted = [](const std::string& text) { return "\"" + FileString(text) + "\""; };
  out << "FilterBegin\n"
      << "FilterName " << quoted(filter.FilterName) << "\n"
      << "FilterVersion " << quoted(filter.FilterVersion) << "\n"
      << "FilterBuild " << quoted(filter.FilterBuild) << "\n"
      << "FilterDate " << quoted(filter.FilterDate) << "\n"
      << "FilterTime " << quoted(filter.FilterTime) << "\n"
      << "FilterType " << filter.FilterType << "\n"
      << "ScalingType " << filter.ScalingType << "\n"
      << "NeuralFeed " << filter.NeuralFeed << "\n"
      << "FilterWindowWidth " << filter.windowWidth << "\n"
      << "FilterWindowHeight " << filter.windowHeight << "\n"
      << "DFilterBegin\n"
      << "DFilterType " << d.type << "\n"
      << "DFilterName " << quoted(d.name) << "\n"
      << "DFilterInput " << d.inputCount << "\n"
      << "DFilterOutput " << d.outputCount << "\n"
      << "MeanSquareFilterStart\n"
      << "MeanSquareFilterName " << quoted(ms.name) << "\n"
      << "MeanSquareRefCount " << ms.references.size() << "\n"
      << "MeanSquareRefSize " << ms.refSize << "\n"
      << "MeanSquareRefData\n";
  for (const MeanSquareReference& reference : ms.references) {
    out << reference.output;
    // The cast makes the pixel print as a number; a uint8_t would go out as a character.
    for (int32_t k = 0; k < ms.refSize; ++k) out << ' ' << int(reference.pixels[k]);
    out << '\n';
  }
  out << "MeanSquareFilterEnd\n"
      << "DFilterEnd\n"
      << "FilterOutput " << filter.outputs.size() << "\n";
  for (const FilterOutputRow& row : filter.outputs) {
    auto letter = [](uint8_t value, const char* letters, size_t count) {
      // A value without a letter prints as '?' and does not index past the string. Kind 1, which
      // MakeFilter sets for text outputs, prints as 'N', and kind 0 as 'S'.
      return value < count ? letters[value] : '?';
    };
    std::string flags;
    for (uint8_t flag : row.flags) flags += letter(flag, "01", 2);
    flags += letter(row.kind, "SNB", 3);
    flags += letter(row.group, "RBIA", 4);
    out << quoted(row.name) << ' ' << row.code << ' ' << quoted(flags) << "\n";
  }
  out << "FilterEnd\n";

  // Written beside the target and renamed, so a reader never sees half a filter.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  // The process id keeps two runs with the same target from sharing a temporary file, and staying
  // in the target's directory lets the rename replace it in one step.
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = temporary + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = out.str();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may only reach the disk at fclose, so a full disk can show up here first. The
  // file is closed even after a failed write, and the rename is tried only when both succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = path + ": cannot be written";
    // A target that existed before keeps its old content; only the temporary file is removed.
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace trainer
