// The main symbol pass on PDFs printed by LilyPond and MuseScore: the note
// heads and rests it finds add up to the notes (chords and graces
// included) and rests of the source, and with the stems taken the bar
// lines of each system's first staff add up to its measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/recognition/identified_pdf.h"

namespace symbols_real_material_test {

using namespace identified;

struct Engraving {
  const char* file;
  const char* truth;  // MusicXML of the source, in tests/fixtures/musicxml
  long measures;
};

const Engraving kEngravings[] = {
    {"lilypond-BWV_0773.pdf", "BWV_0773.xml", 27},
    {"musescore-BWV_0773.pdf", "BWV_0773.xml", 27},
    {"lilypond-Saltarello.pdf", "Saltarello.xml", 22},
    {"musescore-Saltarello.pdf", "Saltarello.xml", 22},
};

long CountOccurrences(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Counts TruthCounts(const char* file) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/musicxml/" + file);
  std::stringstream text;
  text << in.rdbuf();
  Counts c;
  c.rests = CountOccurrences(text.str(), "<rest");
  c.notes = CountOccurrences(text.str(), "<note>") + CountOccurrences(text.str(), "<note ") - c.rests;
  return c;
}


class SymbolsRealMaterial : public IdentifiedPdf, public testing::WithParamInterface<Engraving> {};

TEST_P(SymbolsRealMaterial, HeadsAndRestsAddUpToTheSource) {
  const Counts truth = TruthCounts(GetParam().truth);
  CaptureRun without, with;
  const Counts before = Recognise(GetParam().file, false, &without);
  const Counts found = Recognise(GetParam().file, true, &with);
  ASSERT_NE(with.document, nullptr);
  std::printf("%s: notes %ld of %ld, rests %ld of %ld; first-staff bars %ld without the symbol pass, %ld with it, "
              "of %ld measures\n",
              GetParam().file, found.notes, truth.notes, found.rests, truth.rests, before.bars, found.bars,
              GetParam().measures);
  EXPECT_EQ(found.notes, truth.notes);
  EXPECT_EQ(found.rests, truth.rests);
  // Stems are no bar lines any more.
  EXPECT_LE(std::labs(found.bars - GetParam().measures), std::labs(before.bars - GetParam().measures));
}

std::string TestName(std::string file) {
  file = file.substr(0, file.find('.'));
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return file;
}

INSTANTIATE_TEST_SUITE_P(Engravings, SymbolsRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) { return TestName(info.param.file); });

// ---- abcm2ps: every symbol a path, each labelled with its class ----

struct Labelled {
  long page;  // from 0
  std::string symbolClass;
  FloatRect box;  // PDF points, y upward until turned
};

// The heads and rests of the label file, each the union of its fills.
std::vector<Labelled> ReadHeadsAndRests(const std::string& file) {
  std::ifstream in(file);
  std::map<std::pair<long, long>, Labelled> symbols;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long page = 0, symbol = 0;
    std::string symbolClass, op;
    FloatRect box{};
    if (!(fields >> page >> symbolClass >> symbol >> op >> box.left >> box.top >> box.right >> box.bottom)) continue;
    if (symbolClass.rfind("head_", 0) != 0 && symbolClass.rfind("rest_", 0) != 0) continue;
    auto [it, added] = symbols.try_emplace({page, symbol}, Labelled{page - 1, symbolClass, box});
    if (added) continue;
    FloatRect& b = it->second.box;
    b = {std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right),
         std::max(b.bottom, box.bottom)};
  }
  std::vector<Labelled> list;
  for (auto& [key, labelled] : symbols) list.push_back(labelled);
  return list;
}

// The staff whose middle lies nearest to y.
long StaffOf(const std::vector<FloatRect>& staves, float y) {
  long best = -1;
  for (long s = 0; s < long(staves.size()); ++s) {
    auto distance = [&](long i) { return std::fabs((staves[i].top + staves[i].bottom) / 2 - y); };
    if (best < 0 || distance(s) < distance(best)) best = s;
  }
  return best;
}

struct LabelledEngraving {
  const char* file;
  long onNoStaff;  // labelled heads on no staff that the page has
};

class AbcSymbols : public IdentifiedPdf, public testing::WithParamInterface<LabelledEngraving> {};

// Heads on no staff of the page are no staff's notes. The tunes with a tempo (Q:) print its note above the first staff;
// sample3 has six heads after staff breaks, on staff pieces too short to
// be found (its staff printed at half size is found: its heads are paths
// of the music font's glyphs).
const LabelledEngraving kAbcEngravings[] = {
    {"abcm2ps-twinkle.pdf", 0}, {"abcm2ps-fellow.pdf", 0},    {"abcm2ps-demo-x11.pdf", 1}, {"abcm2ps-demo-x1.pdf", 1},
    {"abcm2ps-daramud.pdf", 1}, {"abcm2ps-voices-x1.pdf", 1}, {"abcm2ps-sample3.pdf", 6},
};

TEST_P(AbcSymbols, EveryLabelledHeadAndRestIsANoteOrRestOfItsStaff) {
  std::string labels = std::string(KORVALIN_FIXTURES) + "/pdf/" + GetParam().file;
  labels = labels.substr(0, labels.size() - 4) + ".labels.txt";
  const std::vector<Labelled> expected = ReadHeadsAndRests(labels);
  ASSERT_FALSE(expected.empty());
  CaptureRun run;
  const Counts found = Recognise(GetParam().file, true, &run);
  ASSERT_NE(run.document, nullptr);
  long matched = 0;
  for (const Labelled& label : expected) {
    const float height = PageAt(run.document->pages, label.page)->pageHeight / run.document->captureScale;
    const FloatRect box{label.box.left, height - label.box.bottom, label.box.right, height - label.box.top};
    const bool rest = label.symbolClass.rfind("rest_", 0) == 0;
    const std::vector<FloatRect>& staves = found.staves[label.page];
    const long staff = StaffOf(staves, (box.top + box.bottom) / 2);
    ASSERT_GE(staff, 0);
    bool hit = false;
    for (const FoundSymbol& s : found.symbols) {
      const float cx = (s.box.left + s.box.right) / 2, cy = (s.box.top + s.box.bottom) / 2;
      hit = hit || (s.page == label.page && s.kind == (rest ? kSymbolRest : kSymbolNote) && s.staff == staff &&
                    box.left - 1 <= cx && cx <= box.right + 1 && box.top - 1 <= cy && cy <= box.bottom + 1);
    }
    matched += hit;
    if (!hit) std::printf("  not placed: %s at %.1f %.1f\n", label.symbolClass.c_str(), label.box.left, label.box.top);
  }
  EXPECT_EQ(matched, long(expected.size()) - GetParam().onNoStaff);
  std::printf("%s: %ld of %ld labelled heads and rests found on their staff\n", GetParam().file, matched,
              long(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Engravings, AbcSymbols, testing::ValuesIn(kAbcEngravings),
                         [](const testing::TestParamInfo<LabelledEngraving>& info) { return TestName(info.param.file); });

}  // namespace symbols_real_material_test
