// The script lines of scoredump --script that give a score its automatic
// accompaniment:
//
//   grid BAR CHORD...              the chords of the bar's chord-grid line
//                                  (1 to 16; "-" a slot without a chord),
//                                  entered by hand
//   gridpart NAME INSTRUMENT KIND OCTAVE [source S]
//                                  an accompaniment part: kind 0, 1, 2 block
//                                  chords of 3, 4, 5 notes, 3 a pattern;
//                                  octave 0 to 10 (4 plays the chords where
//                                  the grid has them); its chords from the
//                                  grid, from one fixed chord (S -2 and
//                                  below) or from staff S's notes
//   pattern NAME BARS NUM DEN      a rhythm pattern of BARS bars of NUM/DEN
//   track PATTERN NAME INSTRUMENT  a track of the pattern
//   pnote PATTERN TRACK TICK PITCH DURATION
//                                  a note of the track, TICK from the
//                                  pattern's start, after its notes so far
//   use grid|pattern INDEX FIRST LAST [START]
//                                  part or pattern INDEX plays from bar FIRST
//                                  to bar LAST, its pattern from pattern bar
//                                  START; a grid use switches the score's
//                                  chord-grid playing on
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/chord_grid.h"
#include "engine/model/accompaniment_patterns.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

namespace {

constexpr long kMaxOctave = 10;

struct AccompanimentLine {
  Partition score;
  const std::vector<std::string>& words;
  std::string* error;

  bool Fail(const std::string& message) {
    *error = message;
    return false;
  }

  bool Number(size_t i, long low, long high, long* value) {
    if (i >= words.size()) return Fail("\"" + words[0] + "\" needs more fields");
    if (!ScriptInteger(words[i], low, high, value))
      return Fail("\"" + words[i] + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high));
    return true;
  }

  bool Instrument(size_t i, int16_t* out) {
    long v;
    if (!Number(i, 0, INT16_MAX, &v)) return false;
    if (v >= (*score)->instrumentCount) return Fail("no instrument " + words[i]);
    *out = static_cast<int16_t>(v);
    return true;
  }

  bool Grid() {
    long bar;
    if (!Number(1, 0, kMaxMesures - 1, &bar)) return false;
    const size_t chords = words.size() - 2;
    if (chords < 1 || chords > kGridLineChords) return Fail("a grid bar holds 1 to 16 chords");
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
    if (bar >= (*score)->barsInUse) return Fail("bar " + words[1] + " is past the score's bars");
    if (bar >= (*score)->gridLineCount && !SetChordGridLineCount(score, static_cast<int>(bar) + 1))
      return Fail("no memory for the grid");
    GridLine line;
    for (size_t k = 0; k < chords; ++k) {
      ChordShape& cell = line.chords[k];
      ClearChordCell(&cell);
      if (words[k + 2] == "-") continue;
      if (!ParseChordName(words[k + 2].c_str(), &cell)) return Fail("not a chord: \"" + words[k + 2] + "\"");
      cell.isText = 1;  // entered by hand: the analysis keeps it
    }
    for (size_t k = chords; k < kGridLineChords; ++k) ClearChordCell(&line.chords[k]);
    line.chordCount = static_cast<uint8_t>(chords);
    ChordGridLines(score)[bar] = line;
    return true;
  }

  bool GridPart() {
    if (words.size() != 5 && words.size() != 7)
      return Fail("\"gridpart\" takes NAME INSTRUMENT KIND OCTAVE [source S]");
    int16_t instrument;
    long kind, octave, source = -1;
    if (!Instrument(2, &instrument) || !Number(3, 0, 3, &kind) || !Number(4, 0, kMaxOctave, &octave)) return false;
    if (words.size() == 7) {
      if (words[5] != "source") return Fail("unknown gridpart option \"" + words[5] + "\"");
      if (!Number(6, INT16_MIN, INT16_MAX, &source)) return false;
      if (source >= (*score)->porteeCount) return Fail("no staff " + words[6]);
    }
    const int index = AddStylePorteeLink(score);
    if (index < 0) return Fail("no part made");
    ChordGridPart& part = StylePorteeLinksOf(score)[index];
    std::snprintf(part.name, sizeof part.name, "%s", words[1].c_str());
    part.instrument = instrument;
    part.kind = static_cast<int16_t>(kind);
    part.octave = static_cast<int16_t>(octave);
    part.chordSource = static_cast<int16_t>(source);
    return true;
  }

  bool Pattern() {
    if (words.size() != 5) return Fail("\"pattern\" takes NAME BARS NUM DEN");
    long bars, numerator, denominator;
    if (!Number(2, 0, INT16_MAX, &bars) || !Number(3, 1, 99, &numerator) || !Number(4, 1, 64, &denominator))
      return false;
    const int index = NewAccompanimentPattern(score);
    if (index < 0) return Fail("no pattern made");
    AccompanimentPattern& p = AccompanimentPatternsOf(score)[index];
    std::snprintf(p.name, sizeof p.name, "%s", words[1].c_str());
    p.length = static_cast<int16_t>(bars);
    p.numerator = static_cast<int16_t>(numerator);
    p.denominator = static_cast<int16_t>(denominator);
    (*score)->patternsPlay = 1;
    return true;
  }

  AccompanimentPattern* PatternAt(size_t i) {
    long index;
    if (!Number(i, 0, INT16_MAX, &index)) return nullptr;
    if (index >= AccompanimentPatternCount(score)) {
      Fail("no pattern " + words[i]);
      return nullptr;
    }
    return AccompanimentPatternsOf(score) + index;
  }

  bool Track() {
    if (words.size() != 4) return Fail("\"track\" takes PATTERN NAME INSTRUMENT");
    int16_t instrument;
    if (!PatternAt(1) || !Instrument(3, &instrument)) return false;
    const int track = NewAccompanimentTrack(score, static_cast<int>(std::stol(words[1])));
    if (track < 0) return Fail("no track made");
    AccompanimentTrack& t = AccompanimentTracksOf(PatternAt(1))[track];
    std::snprintf(t.name, sizeof t.name, "%s", words[2].c_str());
    t.instrument = instrument;
    return true;
  }

  // The track's notes follow one another; a gap before a note is a rest.
  bool PatternNote() {
    if (words.size() != 6) return Fail("\"pnote\" takes PATTERN TRACK TICK PITCH DURATION");
    AccompanimentPattern* pattern = PatternAt(1);
    long track, tick, pitch, duration;
    if (!pattern || !Number(2, 0, INT16_MAX, &track) || !Number(3, 0, INT32_MAX, &tick) ||
        !Number(4, 0, 127, &pitch) || !Number(5, 1, INT32_MAX, &duration))
      return false;
    if (track >= pattern->trackCount) return Fail("no track " + words[2]);
    AccompanimentTrack& t = AccompanimentTracksOf(pattern)[track];
    // The end of a track as this script left it; recounted when it changed.
    static std::map<std::pair<long, long>, std::pair<int32_t, int64_t>> ends;
    std::pair<int32_t, int64_t>& known = ends[{std::stol(words[1]), track}];
    if (known.first != t.objectCount || t.objectCount == 0) {
      known = {t.objectCount, 0};
      for (int32_t i = 0; i < t.objectCount; ++i) known.second += reinterpret_cast<PorteeObjet*>(*t.objects)[i].duration;
    }
    const int64_t end = known.second;
    if (tick < end) return Fail("a pattern note starts before the track's notes end");
    if (tick + duration > INT32_MAX) return Fail("the note ends past the largest tick");
    std::vector<PorteeObjet> added;
    if (tick > end) {
      PorteeObjet rest;
      InitObjet(&rest, kRestPitch, static_cast<int32_t>(tick - end));
      added.push_back(rest);
    }
    PorteeObjet note;
    InitObjet(&note, static_cast<int>(pitch), static_cast<int32_t>(duration));
    note.paramIndex = -1;
    added.push_back(note);
    for (PorteeObjet& o : added) {
      o.paramIndex = -1;
      if (t.objectCount == INT32_MAX || !AppendTableRecord(&t.objects, &o, sizeof o)) return Fail("no memory for the note");
      ++t.objectCount;
      known = {t.objectCount, known.second + o.duration};
    }
    return true;
  }

  bool Use() {
    if (words.size() != 5 && words.size() != 6) return Fail("\"use\" takes grid|pattern INDEX FIRST LAST [START]");
    const bool grid = words[1] == "grid";
    if (!grid && words[1] != "pattern") return Fail("\"use\" is for grid or pattern, not \"" + words[1] + "\"");
    long index, first, last, start = 0;
    if (!Number(2, 0, INT16_MAX, &index) || !Number(3, 0, kMaxMesures - 1, &first) ||
        !Number(4, 0, kMaxMesures - 1, &last) || (words.size() == 6 && !Number(5, 0, INT16_MAX, &start)))
      return false;
    if (index >= (grid ? StylePorteeLinkCount(score) : AccompanimentPatternCount(score)))
      return Fail(std::string(grid ? "no grid part " : "no pattern ") + words[2]);
    UseList* list = grid ? (*score)->styleRanges : (*score)->gridStyle;
    if (!list) return Fail("the score has no use list");
    const int owner = static_cast<int>(index % kUseListOwners);
    const int entry = AddRangeCopy(list, -1, owner, static_cast<int>(first), static_cast<int>(last),
                                   static_cast<int>(index));
    if (entry < 0) return Fail("no memory for the use");
    UseEntries(list)[entry].startOffset = static_cast<int16_t>(start);
    if (grid) (*score)->file.gridPlays = 1;
    return true;
  }
};

}  // namespace

bool IsAccompanimentLine(const std::string& command) {
  return command == "grid" || command == "gridpart" || command == "pattern" || command == "track" ||
         command == "pnote" || command == "use";
}

bool RunAccompanimentLine(Partition score, const std::vector<std::string>& words, std::string* error) {
  AccompanimentLine l{score, words, error};
  const std::string& c = words[0];
  if (c == "grid") return l.Grid();
  if (c == "gridpart") return l.GridPart();
  if (c == "pattern") return l.Pattern();
  if (c == "track") return l.Track();
  if (c == "pnote") return l.PatternNote();
  return l.Use();
}
