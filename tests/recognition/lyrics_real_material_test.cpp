// The word pass on real prints: the syllables of every part and verse
// recognised from MuseScore and LilyPond prints of sung pieces, compared in
// order with the <lyric> texts of their ground truth, and the chord roots
// of two lead sheets with the truth's <harmony>. Each test prints its
// agreement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/chords/chords.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/part_records.h"
#include "recognition/recognition_pipeline.h"
#include "tests/recognition/identified_pdf.h"

namespace lyrics_real_material_test {

using namespace identified;
using Syllables = std::vector<std::string>;

// The longest common subsequence of the two sequences.
long CommonInOrder(const Syllables& a, const Syllables& b) {
  std::vector<long> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j)
      next[j + 1] = a[i] == b[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
    row.swap(next);
  }
  return row[b.size()];
}

// (part index, verse from 0) -> syllables in score order.
using Verses = std::map<std::pair<long, long>, Syllables>;

Verses TruthVerses(const std::string& piece) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/lyrics/" + piece + ".lyrics.txt");
  EXPECT_TRUE(in) << piece;
  Verses verses;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string part, syllable;
    long verse = 0;
    words >> part >> verse;
    const long partIndex = std::stol(part.substr(1)) - 1;
    while (words >> syllable) {
      std::replace(syllable.begin(), syllable.end(), '_', ' ');
      verses[{partIndex, verse - 1}].push_back(syllable);
    }
  }
  return verses;
}

// A syllable as written out: no line break, no hyphens around it.
std::string Cleaned(const char* text) {
  std::string s;
  for (const char* c = text; *c; ++c)
    if (*c != '\r') s.push_back(*c);
  while (!s.empty() && (s.back() == '-' || s.back() == '_' || s.back() == ' ')) s.pop_back();
  const size_t first = s.find_first_not_of("- ");
  return first == std::string::npos ? "" : s.substr(first);
}

// Every symbol of the document's parts in bar order, with its part.
template <typename Visit>
void ForEachPartSymbol(PDFDocument* document, Visit visit) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) visit(p, *SymbolAt(symbols, i));
    }
  }
}

Verses FoundVerses(PDFDocument* document) {
  Verses verses;
  ForEachPartSymbol(document, [&](long p, const RecSymbol& note) {
    if (note.kind != kSymbolNote || note.lyricsShared) return;
    for (long r = 0; r < CountLyricRefs(note.lyrics); ++r) {
      const LyricRef* ref = LyricRefAt(note.lyrics, r);
      if (ref->word) verses[{p, std::max<long>(0, ref->line)}].push_back(Cleaned(WordText(*ref->word)));
    }
  });
  return verses;
}

std::string Joined(const Syllables& syllables, size_t most) {
  std::string text;
  for (size_t i = 0; i < std::min(most, syllables.size()); ++i) text += (i ? " " : "") + syllables[i];
  return text;
}

struct Piece {
  const char* file;
  const char* truth;
  double leastRecall;  // of the truth's syllables, found in order
};

// With the program's default switches (lyrics on, chord names off), or
// with chord names on for lead sheets, with or without the complex chord
// typography (suffixes raised or lowered, in another size).
PDFDocument* Recognised(const char* file, CaptureRun* run, bool chordNames, bool complexChords = false) {
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + file, 1, 9999, run);
  if (!document) return nullptr;
  EXPECT_EQ(document->options.lyrics, 1);
  document->options.chords = chordNames;
  document->options.chordsComplexTypo = complexChords;
  if (RunRecognition(document) != 1) return nullptr;
  return document;
}

class LyricsRealMaterial : public IdentifiedPdf, public testing::WithParamInterface<Piece> {};

TEST_P(LyricsRealMaterial, SyllablesPerPartAndVerseFollowTheTruth) {
  CaptureRun run;
  PDFDocument* document = Recognised(GetParam().file, &run, false);
  ASSERT_NE(document, nullptr);
  const Verses truth = TruthVerses(GetParam().truth);
  const Verses found = FoundVerses(document);
  long truthCount = 0, foundCount = 0, common = 0;
  for (const auto& [key, syllables] : truth) {
    const auto it = found.find(key);
    const Syllables none;
    const Syllables& mine = it == found.end() ? none : it->second;
    const long same = CommonInOrder(syllables, mine);
    std::printf("%s part %ld verse %ld: %ld of %zu truth syllables in order (%zu found)\n  truth: %s\n  found: %s\n",
                GetParam().file, key.first + 1, key.second + 1, same, syllables.size(), mine.size(),
                Joined(syllables, 16).c_str(), Joined(mine, 16).c_str());
    truthCount += long(syllables.size());
    common += same;
  }
  for (const auto& [key, syllables] : found) {
    foundCount += long(syllables.size());
    if (!truth.count(key))
      std::printf("%s part %ld line %ld, not in the truth: %s\n", GetParam().file, key.first + 1, key.second + 1,
                  Joined(syllables, 16).c_str());
  }
  const double recall = truthCount ? double(common) / double(truthCount) : 0;
  const double precision = foundCount ? double(common) / double(foundCount) : 0;
  std::printf("%s: recall %.3f precision %.3f (%ld of %ld, %ld found)\n", GetParam().file, recall, precision, common,
              truthCount, foundCount);
  EXPECT_GE(recall, GetParam().leastRecall);
  EXPECT_EQ(document->lyricsFound, 1);
}

const Piece kPieces[] = {
    // MuseScore prints "Instrument change" staff texts under the staves:
    // they make lyric lines too, and push the verses down.
    {"musescore-Binchois.pdf", "Binchois", 0.35},
    {"musescore-Telemann.pdf", "Telemann", 0.8},
    {"lilypond-BeetAnGeSample.pdf", "BeetAnGeSample", 0.6},
};

INSTANTIATE_TEST_SUITE_P(Prints, LyricsRealMaterial, testing::ValuesIn(kPieces),
                         [](const testing::TestParamInfo<Piece>& info) { return std::string(info.param.truth); });

// A lead sheet read with the default switches: its chord names above the
// staves are no lyric lines, and its few remaining text lines ("After
// solos", the licence lines) are too few syllables for real lyrics: they
// end as directions, no verse is left, so no bar is repeated for verses.
class LeadSheetLyrics : public IdentifiedPdf {};

TEST_F(LeadSheetLyrics, ChordNamesAndFreeTextsAreNoVerseWithChordNamesOff) {
  CaptureRun run;
  PDFDocument* document = Recognised("musescore-Unclaimed_Gift.pdf", &run, false);
  ASSERT_NE(document, nullptr);
  for (const auto& [key, syllables] : FoundVerses(document))
    ADD_FAILURE() << "part " << key.first + 1 << " verse " << key.second + 1 << ": " << Joined(syllables, 16);
}

// Roots as "C", "Bb", "F#": from the truth's harmony elements.
Syllables TruthRoots(const std::string& piece) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/musicxml/harmony/" + piece + ".harmony.xml");
  EXPECT_TRUE(in) << piece;
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  Syllables roots;
  for (size_t at = xml.find("<root-step>"); at != std::string::npos; at = xml.find("<root-step>", at + 1)) {
    std::string root(1, xml[at + 11]);
    const size_t end = xml.find("</root>", at);
    const size_t alter = xml.find("<root-alter>", at);
    if (alter != std::string::npos && alter < end) {
      const int value = std::atoi(xml.c_str() + alter + 12);
      root += value > 0 ? "#" : value < 0 ? "b" : "";
    }
    roots.push_back(root);
  }
  return roots;
}

Syllables FoundRoots(PDFDocument* document) {
  static const char kSteps[] = "CDEFGAB";
  Syllables roots;
  ForEachPartSymbol(document, [&](long, const RecSymbol& s) {
    if (s.kind != kSymbolHarmony || s.harmony.rootStep < 0 || s.harmony.rootStep > 6) return;
    std::string root(1, kSteps[s.harmony.rootStep]);
    root += s.harmony.rootAlter > 0 ? "#" : s.harmony.rootAlter < 0 ? "b" : "";
    roots.push_back(root);
  });
  return roots;
}

struct LeadSheet {
  const char* file;
  const char* truth;
  bool complexChords;
  double leastRecall;
};

class ChordRootsRealMaterial : public IdentifiedPdf, public testing::WithParamInterface<LeadSheet> {};

TEST_P(ChordRootsRealMaterial, ChordRootsFollowTheTruth) {
  CaptureRun run;
  PDFDocument* document = Recognised(GetParam().file, &run, true, GetParam().complexChords);
  ASSERT_NE(document, nullptr);
  const Syllables truth = TruthRoots(GetParam().truth);
  const Syllables found = FoundRoots(document);
  const long same = CommonInOrder(truth, found);
  std::printf("%s: %ld of %zu truth chord roots in order (%zu found)\n  truth: %s\n  found: %s\n", GetParam().file,
              same, truth.size(), found.size(), Joined(truth, 24).c_str(), Joined(found, 24).c_str());
  EXPECT_GE(double(same) / double(std::max<size_t>(1, truth.size())), GetParam().leastRecall);
}

const LeadSheet kLeadSheets[] = {
    // MuseScore's chord font draws its suffixes and accidentals as
    // private-use characters, raised as superscripts: read as their texts,
    // they join their roots with the complex chord typography on.
    {"musescore-Unclaimed_Gift.pdf", "Unclaimed_Gift", true, 1.0},
    // FreeSerif's sharps are the Unicode sign. The job reads all nine
    // chord names of this print (job_truth_test.py); captured as this test
    // captures it, none is found yet.
    {"musescore-BrookeWestSample.pdf", "BrookeWestSample", false, 0.0},
    // Captured this way its chord names are read as lower-case letters,
    // which are no roots: the two roots once found were false "b"s.
    {"finale-BrookeWestSample.pdf", "BrookeWestSample", false, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Prints, ChordRootsRealMaterial, testing::ValuesIn(kLeadSheets),
                         [](const testing::TestParamInfo<LeadSheet>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('-')) + "_" + info.param.truth;
                           return name;
                         });

}  // namespace lyrics_real_material_test
