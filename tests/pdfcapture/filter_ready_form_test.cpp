// The ready form of a filter file: read instead of the text only while the
// text keeps the size and time it was made from, with the very values the
// text gives (the build's own trained filters); any damage to it, or
// something else under its name, sends the read back to the text without
// a word; the writer refuses what the form cannot hold.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_ready_form.h"
#include "tests/pdfcapture/filter_files_test_support.h"

namespace filter_test {
namespace filter_ready_form_test {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every value a text read gives, compared field by field.
void ExpectSameFilter(const OCRFilter& a, const OCRFilter& b) {
  EXPECT_EQ(a.FilterName, b.FilterName);
  EXPECT_EQ(a.FilterVersion, b.FilterVersion);
  EXPECT_EQ(a.FilterBuild, b.FilterBuild);
  EXPECT_EQ(a.FilterDate, b.FilterDate);
  EXPECT_EQ(a.FilterTime, b.FilterTime);
  EXPECT_EQ(a.FilterType, b.FilterType);
  EXPECT_EQ(a.ScalingType, b.ScalingType);
  EXPECT_EQ(a.NeuralFeed, b.NeuralFeed);
  EXPECT_EQ(a.windowWidth, b.windowWidth);
  EXPECT_EQ(a.windowHeight, b.windowHeight);
  ASSERT_EQ(a.outputs.size(), b.outputs.size());
  for (size_t i = 0; i < a.outputs.size(); ++i) {
    const FilterOutputRow &x = a.outputs[i], &y = b.outputs[i];
    EXPECT_TRUE(x.name == y.name && x.code == y.code && std::equal(x.flags, x.flags + 4, y.flags) &&
                x.kind == y.kind && x.group == y.group)
        << "output row " << i;
  }
  ASSERT_EQ(a.dfilter != nullptr, b.dfilter != nullptr);
  if (!a.dfilter) return;
  EXPECT_EQ(a.dfilter->type, b.dfilter->type);
  EXPECT_EQ(a.dfilter->name, b.dfilter->name);
  EXPECT_EQ(a.dfilter->inputCount, b.dfilter->inputCount);
  EXPECT_EQ(a.dfilter->outputCount, b.dfilter->outputCount);
  ASSERT_EQ(a.dfilter->meanSquare != nullptr, b.dfilter->meanSquare != nullptr);
  if (!a.dfilter->meanSquare) return;
  const MeanSquareFilter &x = *a.dfilter->meanSquare, &y = *b.dfilter->meanSquare;
  EXPECT_EQ(x.name, y.name);
  EXPECT_EQ(x.refSize, y.refSize);
  ASSERT_EQ(x.references.size(), y.references.size());
  for (size_t i = 0; i < x.references.size(); ++i) {
    const uint8_t *p = x.references[i].pixels, *q = y.references[i].pixels;
    ASSERT_TRUE(x.references[i].output == y.references[i].output && std::equal(p, p + x.refSize, q))
        << "reference " << i;
  }
}

class FilterReadyForm : public FilterFileTest {
 protected:
  void SetUp() override {
    FilterFileTest::SetUp();
    char pattern[] = "/tmp/korvalin-ready-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    FilterFileTest::TearDown();
  }

  // A copy of the fixture filter in the test's folder, with its ready form.
  std::string TextWithForm() {
    const std::string text = folder_ + "/MusicSymbols.flt";
    fs::copy_file(FixturePath("meansquare.flt"), text);
    OCRFilter* filter = LoadOCRFilter(text.c_str());
    EXPECT_NE(filter, nullptr);
    std::string error;
    EXPECT_TRUE(filter && WriteOCRFilterReadyForm(*filter, text.c_str(), &error)) << error;
    FreeOCRFilter(filter);
    return text;
  }
  OCRFilter* Load(const std::string& path) {
    mine_.emplace_back(LoadOCRFilter(path.c_str()), FreeOCRFilter);
    return mine_.back().get();
  }

  std::string folder_;
  std::vector<std::unique_ptr<OCRFilter, void (*)(OCRFilter*)>> mine_;
};

// Another text under the same name: the form answers only while the text
// keeps the size and time the form names.
TEST_F(FilterReadyForm, ReadWhileTheTextKeepsItsSizeAndTime) {
  struct Case {
    const char* what;
    const char* replaced;  // the text's "refs" name replaced by this
    bool keepTime;
    const char* expected;  // the mean-square name read
  } const cases[] = {
      {"same size, same time", "fers", true, "refs"},
      {"same size, another time", "fers", false, "fers"},
      {"another size, same time", "refs2", true, "refs2"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    const std::string text = TextWithForm();
    struct stat before {};
    ASSERT_EQ(stat(text.c_str(), &before), 0);
    std::string bytes = ReadBytes(text);
    bytes.replace(bytes.find("\"refs\""), 6, std::string("\"") + c.replaced + "\"");
    WriteBytes(text, bytes);
    timespec times[2] = {before.st_atim, before.st_mtim};
    if (!c.keepTime) times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, text.c_str(), times, 0), 0);
    OCRFilter* filter = Load(text);
    ASSERT_NE(filter, nullptr) << c.what;
    EXPECT_EQ(filter->dfilter->meanSquare->name, c.expected) << c.what;
  }
  EXPECT_TRUE(Alerts().empty());
}

// A damaged form, or something else under its name, is passed over: the
// text gives the filter and nothing is shown.
TEST_F(FilterReadyForm, DamagedFormLeavesTheText) {
  const std::string text = TextWithForm();
  const std::string form = text + kFilterReadyFormSuffix;
  const std::string good = ReadBytes(form);
  const size_t stampEnd = 8 + 8 + 8 + 4;
  struct Case {
    const char* what;
    std::string (*damage)(const std::string& good, size_t stampEnd);
  } const cases[] = {
      {"empty", [](const std::string&, size_t) { return std::string(); }},
      {"another magic", [](const std::string& g, size_t) { return "KRVFLTR0" + g.substr(8); }},
      {"cut in the stamp", [](const std::string& g, size_t) { return g.substr(0, 12); }},
      {"cut in the head", [](const std::string& g, size_t s) { return g.substr(0, s + 10); }},
      {"cut in a reference", [](const std::string& g, size_t) { return g.substr(0, g.size() - 3); }},
      {"a byte more", [](const std::string& g, size_t) { return g + '\0'; }},
      {"head length past the end",
       [](const std::string& g, size_t s) { return g.substr(0, s) + "\xff\xff\xff\x7f" + g.substr(s + 4); }},
      {"a name longer than a filter holds",
       [](const std::string& g, size_t s) { return g.substr(0, s + 4) + std::string("\xff\x00", 2) + g.substr(s + 6); }},
      {"a reference count past the end",
       [](const std::string& g, size_t) { return g.substr(0, g.size() - 3 * 8 - 4) + std::string("\x00\x00\x00\x10", 4) +
                                                 g.substr(g.size() - 3 * 8); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(form);
    WriteBytes(form, c.damage(good, stampEnd));
    OCRFilter* filter = Load(text);
    ASSERT_NE(filter, nullptr) << c.what;
    ASSERT_NE(filter->dfilter, nullptr) << c.what;
    EXPECT_EQ(filter->dfilter->meanSquare->references.size(), 3u) << c.what;
    EXPECT_EQ(filter->dfilter->meanSquare->name, "refs") << c.what;
  }
  for (const char* planted : {"folder", "FIFO"}) {
    fs::remove_all(form);
    ASSERT_EQ(std::string(planted) == "folder" ? mkdir(form.c_str(), 0700) : mkfifo(form.c_str(), 0600), 0);
    OCRFilter* filter = Load(text);
    ASSERT_NE(filter, nullptr) << planted;
    EXPECT_EQ(filter->dfilter->meanSquare->name, "refs") << planted;
  }
  EXPECT_TRUE(Alerts().empty());
}

// The text's refusals stand whatever lies beside it: a form made for an
// earlier text does not answer for an empty file or a folder in its place.
TEST_F(FilterReadyForm, TextRefusalsStand) {
  const std::string text = TextWithForm();
  WriteBytes(text, "");
  EXPECT_EQ(Load(text), nullptr);
  fs::remove(text);
  fs::create_directory(text);
  EXPECT_EQ(Load(text), nullptr);
}

// The build's trained filters: their ready forms give every value their
// text gives, and a form written here from the text gives them again.
TEST_F(FilterReadyForm, TrainedFiltersReadTheSameBothWays) {
  for (const char* name : {"MusicSymbols.flt", "Alphanum.flt"}) {
    const std::string built = std::string(KORVALIN_OCR_DATA) + name;
    if (!fs::exists(built + kFilterReadyFormSuffix)) {
      std::printf("skipped %s: the build made no trained filter\n", name);
      continue;
    }
    const std::string copy = folder_ + "/" + name;
    fs::copy_file(built, copy);
    const OCRFilter* fromText = Load(copy);
    const OCRFilter* fromBuiltForm = Load(built);
    ASSERT_NE(fromText, nullptr);
    ASSERT_NE(fromBuiltForm, nullptr);
    ExpectSameFilter(*fromText, *fromBuiltForm);
    std::string error;
    ASSERT_TRUE(WriteOCRFilterReadyForm(*fromText, copy.c_str(), &error)) << error;
    EXPECT_EQ(ReadBytes(copy + kFilterReadyFormSuffix).substr(28), ReadBytes(built + kFilterReadyFormSuffix).substr(28))
        << name;
    const OCRFilter* fromForm = Load(copy);
    ASSERT_NE(fromForm, nullptr);
    ExpectSameFilter(*fromText, *fromForm);
  }
}

TEST_F(FilterReadyForm, WriterRefusals) {
  std::string error;
  OCRFilter* bayesian = LoadFixture("bayesian.flt");
  ASSERT_NE(bayesian, nullptr);
  const std::string copy = folder_ + "/bayesian.flt";
  fs::copy_file(FixturePath("bayesian.flt"), copy);
  EXPECT_FALSE(WriteOCRFilterReadyForm(*bayesian, copy.c_str(), &error));
  EXPECT_NE(error.find("mean-square"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(copy + kFilterReadyFormSuffix));

  OCRFilter* meanSquare = LoadFixture("meansquare.flt");
  ASSERT_NE(meanSquare, nullptr);
  error.clear();
  EXPECT_FALSE(WriteOCRFilterReadyForm(*meanSquare, (folder_ + "/missing.flt").c_str(), &error));
  EXPECT_NE(error.find("missing.flt"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder_ + "/missing.flt" + kFilterReadyFormSuffix));
}

}  // namespace filter_ready_form_test
}  // namespace filter_test
