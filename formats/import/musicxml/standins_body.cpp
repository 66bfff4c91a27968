// Stand-ins for the MusicXML import's body (part list, measures, notes,
// directions) and for the neighbours the driver calls that are not built
// yet. The part list and measure stand-ins make what the driver needs of
// a skeleton: one staff per part staff, one engine bar per measure of the
// first part, the measure table, and the repeat, ending and jump marks of
// the played order. Every stand-in that does nothing says so once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/measure_records.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/core/log.h"
#include "toolbox/core/shell_hooks.h"

ImportPageLayout gImportPageLayout = {1.0f, 0.1763889f, 2100, 2970, 50, 50};

namespace {

void NotBuilt(const char* name) {
  static std::vector<std::string> told;
  if (std::find(told.begin(), told.end(), name) != told.end()) return;
  told.push_back(name);
  LogPrintf(2, "MusicXML: %s is not built yet", name);
}

const char* ChildText(const MusicXMLNode* element, const char* path) {
  const MusicXMLNode* child = element ? FindXMLChild(element, path, 0) : nullptr;
  return child && child->text ? child->text : nullptr;
}

// A number of the file, or `otherwise` when absent or not above 0.
int64_t PositiveNumber(const char* text, int64_t otherwise) {
  if (!text) return otherwise;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  return end != text && v > 0 ? v : otherwise;
}

// "3+2" as 5; 0 for anything unreadable.
int32_t SumOfBeats(const char* text) {
  if (!text) return 0;
  int64_t sum = 0;
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p || v <= 0) return 0;
    sum += v;
    if (sum > 1000) return 0;
    p = end;
    while (*p == ' ') ++p;
    if (*p == '+') ++p;
    else if (*p) return 0;
  }
  return static_cast<int32_t>(sum);
}

void CopyTitle(DocumentTitle* title, const char* text) {
  if (!text) return;
  std::strncpy(title->text, text, kDocumentTitleSize - 1);
  title->text[kDocumentTitleSize - 1] = 0;
}

// The first score part's id, for the measure table.
std::string FirstPartId(const MusicXMLRoot* tree) {
  int32_t count = 0;
  MusicXMLNode** parts = QueryXMLTree(tree, "part-list/@score-part", &count);
  std::string id = count > 0 && GetXMLAttr(parts[0], "id") ? GetXMLAttr(parts[0], "id") : "";
  if (parts) DisposePtr(parts);
  return id;
}

struct MeasureMarks {
  bool forward = false;
  int32_t backward = 0;  // times, 0 none
  std::vector<int> ending;
  bool endingStop = false;
  std::string style;
  bool segno = false, coda = false, fine = false, toCoda = false, dalSegno = false, daCapo = false;
};

MeasureMarks ReadMeasureMarks(MusicXMLNode* measure) {
  MeasureMarks marks;
  MusicXMLNode** found = nullptr;
  int32_t count = 0;
  CollectXMLDescendants(measure, "barline", &found, &count);
  for (int32_t i = 0; i < count; ++i) {
    const MusicXMLNode* barline = found[i];
    if (const MusicXMLNode* repeat = FindXMLChild(barline, "repeat", 0)) {
      const char* direction = GetXMLAttr(repeat, "direction");
      if (direction && std::strcmp(direction, "forward") == 0) marks.forward = true;
      if (direction && std::strcmp(direction, "backward") == 0) {
        int32_t times = GetXMLAttrInt(repeat, "times");
        marks.backward = times == kXMLMissingInt ? 2 : std::clamp<int32_t>(times, 1, 16);
      }
    }
    if (const MusicXMLNode* ending = FindXMLChild(barline, "ending", 0)) {
      const char* type = GetXMLAttr(ending, "type");
      const char* number = GetXMLAttr(ending, "number");
      if (type && std::strcmp(type, "start") == 0 && number) {
        for (const char* p = number; *p;) {
          char* end = nullptr;
          long v = std::strtol(p, &end, 10);
          if (end == p) {
            ++p;
            continue;
          }
          if (v >= 1 && v <= 16) marks.ending.push_back(static_cast<int>(v));
          p = end;
        }
      }
      if (type && (std::strcmp(type, "stop") == 0 || std::strcmp(type, "discontinue") == 0)) marks.endingStop = true;
    }
    const char* location = GetXMLAttr(barline, "location");
    const char* style = ChildText(barline, "bar-style");
    if ((!location || std::strcmp(location, "right") == 0) && style) marks.style = style;
  }
  if (found) DisposePtr(found);
  found = nullptr;
  count = 0;
  CollectXMLDescendants(measure, "sound", &found, &count);
  for (int32_t i = 0; i < count; ++i) {
    marks.segno |= GetXMLAttr(found[i], "segno") != nullptr;
    marks.coda |= GetXMLAttr(found[i], "coda") != nullptr;
    marks.fine |= GetXMLAttr(found[i], "fine") != nullptr;
    marks.toCoda |= GetXMLAttr(found[i], "tocoda") != nullptr;
    marks.dalSegno |= GetXMLAttr(found[i], "dalsegno") != nullptr;
    marks.daCapo |= GetXMLAttr(found[i], "dacapo") != nullptr;
  }
  if (found) DisposePtr(found);
  return marks;
}

// Templates of the mark table.
enum : int {
  kFinalBarLine = 2, kRepeatStart = 3, kRepeatEnd = 4, kDoubleBarLine = 6, kEndingStart = 9, kEndingEnd = 10,
  kSegno = 11, kCoda = 12, kFine = 13, kToCoda = 14, kDaCapo = 15, kDalSegno = 16
};

void AddMarks(Partition score, const std::vector<MeasureMarks>& bars) {
  bool toCoda = false, fine = false;
  for (const MeasureMarks& m : bars) {
    toCoda |= m.toCoda;
    fine |= m.fine;
  }
  const int32_t al = toCoda ? 1 : fine ? 2 : -1;
  const int last = static_cast<int>(bars.size()) - 1;
  auto add = [&](int templateIndex, int bar, bool atStart) {
    return AddRenvoi(score, templateIndex, bar, atStart, false);
  };
  for (int i = 0; i <= last; ++i) {
    const MeasureMarks& m = bars[i];
    if (m.forward) add(kRepeatStart, i, true);
    if (!m.ending.empty()) {
      int k = add(kEndingStart, i, true);
      if (k >= 0) {
        RenvoiRecord& mark = Renvois(score)[k];
        mark.passRule = kPassByFlags;
        std::memset(mark.passFlags, 0, sizeof mark.passFlags);
        for (int pass : m.ending) mark.passFlags[pass - 1] = 1;
      }
    }
    if (m.segno) add(kSegno, i, true);
    if (m.coda) add(kCoda, i, true);
    if (m.fine) add(kFine, i, false);
    if (m.toCoda) add(kToCoda, i, false);
    for (int jump : {m.dalSegno ? kDalSegno : 0, m.daCapo ? kDaCapo : 0}) {
      if (!jump) continue;
      int k = add(jump, i, false);
      if (k >= 0 && al >= 0) Renvois(score)[k].alTarget = al;
    }
    if (m.endingStop) add(kEndingEnd, i, false);
    if (m.backward > 0) {
      int k = add(kRepeatEnd, i, false);
      if (k >= 0) SetRenvoiCount(&Renvois(score)[k], m.backward - 1);
    } else if (m.style == "light-heavy" && i == last) {
      add(kFinalBarLine, i, false);
    } else if (m.style == "light-light") {
      add(kDoubleBarLine, i, false);
    }
  }
}

// The signature that spans the length: the written one when it fits, else
// the smallest power-of-two denominator that gives a whole numerator.
void SignatureForLength(int64_t length, int32_t beats, int32_t beatType, int* num, int* den) {
  if (beats > 0 && beatType > 0 && TimeSignatureTicks(beats, beatType) == length) {
    *num = beats;
    *den = beatType;
    return;
  }
  for (int d = 1; d <= 64; d *= 2)
    if (length * d % TICKS_PER_WHOLE == 0) {
      *num = static_cast<int>(length * d / TICKS_PER_WHOLE);
      *den = d;
      return;
    }
  *den = 64;
  *num = static_cast<int>(std::max<int64_t>(1, (length * 64 + TICKS_PER_WHOLE / 2) / TICKS_PER_WHOLE));
}

}  // namespace

int16_t ScaleImportedFontSize(int16_t size) {
  const float scale = gImportPageLayout.scale > 0.01f ? gImportPageLayout.scale : 1.0f;
  const float v = size / scale;
  return static_cast<int16_t>(std::clamp(v, 1.0f, 32767.0f));
}

void ClearMusicXMLImportState() {}

void ResetImportTables(MusicDocument* document) {
  if (!document) return;
  gImportPageLayout = ImportPageLayout{1.0f, 0.1763889f, 2100, 2970, 50, 50};
}

void ReadIdentification(const MusicXMLRoot* tree, MusicDocument* document) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree, "@work-title", &count);
  if (count > 0) CopyTitle(&document->titles[0], found[0]->text);
  if (found) DisposePtr(found);
  if (!document->titles[0].text[0]) {
    found = QueryXMLTree(tree, "@movement-title", &count);
    if (count > 0) CopyTitle(&document->titles[0], found[0]->text);
    if (found) DisposePtr(found);
  }
  found = QueryXMLTree(tree, "identification/@creator", &count);
  for (int32_t i = 0; i < count; ++i) {
    const char* type = GetXMLAttr(found[i], "type");
    if (type && std::strcmp(type, "composer") == 0 && !document->titles[1].text[0])
      CopyTitle(&document->titles[1], found[i]->text);
    if (type && (std::strcmp(type, "lyricist") == 0 || std::strcmp(type, "poet") == 0) && !document->titles[2].text[0])
      CopyTitle(&document->titles[2], found[i]->text);
  }
  if (found) DisposePtr(found);
}

void ReadMusicXMLDefaults(const MusicXMLRoot* tree) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree, "defaults/@scaling", &count);
  if (count > 0) {
    const char* mm = ChildText(found[0], "millimeters");
    const char* tenths = ChildText(found[0], "tenths");
    const double a = mm ? std::strtod(mm, nullptr) : 0, b = tenths ? std::strtod(tenths, nullptr) : 0;
    if (a > 0 && b > 0 && a < 1e6 && b < 1e6) gImportPageLayout.millimetres = static_cast<float>(a / b);
  }
  if (found) DisposePtr(found);
  found = QueryXMLTree(tree, "defaults/@page-layout", &count);
  if (count > 0) {
    const char* h = ChildText(found[0], "page-height");
    const char* w = ChildText(found[0], "page-width");
    const double height = h ? std::strtod(h, nullptr) : 0, width = w ? std::strtod(w, nullptr) : 0;
    const double tenthsOfMm = gImportPageLayout.millimetres * 10;
    if (height > 0 && height * tenthsOfMm < 100000) gImportPageLayout.pageHeight = static_cast<int32_t>(height * tenthsOfMm);
    if (width > 0 && width * tenthsOfMm < 100000) gImportPageLayout.pageWidth = static_cast<int32_t>(width * tenthsOfMm);
  }
  if (found) DisposePtr(found);
}

Handle ReadPartList(const MusicXMLRoot* tree, MusicDocument* document) {
  int32_t count = 0;
  MusicXMLNode** lists = QueryXMLTree(tree, "@part-list", &count);
  if (lists) DisposePtr(lists);
  if (count == 0) return nullptr;
  LogPrintf(1, "MusicXML: Extracting parts.");
  Partition score = document->currentScore;
  MusicXMLNode** parts = QueryXMLTree(tree, "part-list/@score-part", &count);
  for (int32_t i = 0; i < count; ++i) {
    const char* id = GetXMLAttr(parts[i], "id");
    int32_t staves = 1;
    if (id && std::strlen(id) < 200) {
      std::string path = std::string("part<id=") + id + ">/measure/attributes/@staves";
      int32_t n = 0;
      MusicXMLNode** given = QueryXMLTree(tree, path.c_str(), &n);
      for (int32_t k = 0; k < n; ++k) staves = std::max<int32_t>(staves, std::min<int32_t>(GetXMLTextInt(given[k]), 32));
      if (given) DisposePtr(given);
    }
    for (int32_t s = 0; s < staves; ++s) {
      Portee staff = AddPortee(score, kPorteeNormal, 1);
      if (!staff) break;
      if (const char* name = ChildText(parts[i], "part-name")) SetPorteeName(staff, name);
      AddStaffInstrument(score, staff);
    }
  }
  if (parts) DisposePtr(parts);
  Handle table = NewHandle(0);
  if (!table) return nullptr;
  const std::string first = FirstPartId(tree);
  if (first.empty() || first.size() >= 200) return table;
  const std::string path = "part<id=" + first + ">/@measure";
  MusicXMLNode** measures = QueryXMLTree(tree, path.c_str(), &count);
  for (int32_t i = 0; i < count && i < kMaxMesures; ++i) {
    ImportMeasureRecord record{};
    if (const char* number = GetXMLAttr(measures[i], "number")) {
      std::strncpy(record.number, number, kMeasureNumberSize - 1);
      record.number[kMeasureNumberSize - 1] = 0;
    }
    record.bar = i;
    if (!AppendMeasureRecord(table, record)) break;
  }
  if (count > kMaxMesures) ReportAlert("MusicXML: only the first %d measures are read", kMaxMesures);
  if (measures) DisposePtr(measures);
  return table;
}

bool ReadMeasures(const MusicXMLRoot* tree, MusicDocument* document, Handle measureTable) {
  LogPrintf(1, "MusicXML: Creating frames.");
  Partition score = document->currentScore;
  const int32_t count = MeasureRecordCount(measureTable);
  std::vector<int64_t> reached(count, 0);
  std::vector<int32_t> beats(count, 0), beatType(count, 0);
  std::vector<int16_t> hidden(count, 0);
  int32_t partCount = 0;
  MusicXMLNode** parts = QueryXMLTree(tree, "@part", &partCount);
  for (int32_t p = 0; p < partCount; ++p) {
    int64_t divisions = 1;
    int32_t hideLeft = 0;
    for (int32_t m = 0, n = 0; m < parts[p]->childCount && n < count; ++m) {
      MusicXMLNode* measure = parts[p]->children[m];
      if (std::strcmp(measure->name, "measure") != 0) continue;
      int64_t position = 0, farthest = 0;
      int32_t rest = 0;
      for (int32_t c = 0; c < measure->childCount; ++c) {
        MusicXMLNode* e = measure->children[c];
        if (std::strcmp(e->name, "attributes") == 0) {
          divisions = PositiveNumber(ChildText(e, "divisions"), divisions);
          if (const MusicXMLNode* time = FindXMLChild(e, "time", 0)) {
            int32_t b = SumOfBeats(ChildText(time, "beats"));
            int32_t t = static_cast<int32_t>(PositiveNumber(ChildText(time, "beat-type"), 0));
            if (b > 0 && t > 0 && t <= 64 && p == 0) {
              beats[n] = b;
              beatType[n] = t;
            }
          }
          if (p == 0)
            if (const MusicXMLNode* style = FindXMLChild(e, "measure-style", 0)) {
              int32_t r = static_cast<int32_t>(PositiveNumber(ChildText(style, "multiple-rest"), 0));
              if (r > 1) rest = std::min<int32_t>(r, count);
            }
          continue;
        }
        const int64_t duration = PositiveNumber(ChildText(e, "duration"), 0);
        if (std::strcmp(e->name, "note") == 0) {
          if (FindXMLChild(e, "grace", 0)) continue;
          const bool chord = FindXMLChild(e, "chord", 0) != nullptr;
          farthest = std::max(farthest, (chord ? position - duration : position) + duration);
          if (!chord) position += duration;
        } else if (std::strcmp(e->name, "backup") == 0) {
          position = std::max<int64_t>(0, position - duration);
        } else if (std::strcmp(e->name, "forward") == 0) {
          position += duration;
        }
        farthest = std::max(farthest, position);
        if (farthest > (int64_t{1} << 40)) farthest = int64_t{1} << 40;
      }
      const int64_t ticks = (farthest * kTicksPerQuarter + divisions - 1) / divisions;
      reached[n] = std::max(reached[n], (ticks + 1259) / 1260 * 1260);
      // The measures after the first of a multi-measure rest are hidden.
      if (p == 0 && rest > 1) {
        hideLeft = rest - 1;
      } else if (p == 0 && hideLeft > 0) {
        hidden[n] = 1;
        --hideLeft;
      }
      ++n;
    }
  }
  if (parts) DisposePtr(parts);

  std::vector<MeasureMarks> marks;
  const std::string first = FirstPartId(tree);
  MusicXMLNode** measures = nullptr;
  int32_t measureCount = 0;
  if (!first.empty() && first.size() < 200)
    measures = QueryXMLTree(tree, ("part<id=" + first + ">/@measure").c_str(), &measureCount);
  int32_t sigBeats = 0, sigType = 0;
  int64_t previous = TICKS_PER_WHOLE, start = 0;
  int lastNum = 0, lastDen = 0;
  uint8_t* records = reinterpret_cast<uint8_t*>(*measureTable);
  for (int32_t i = 0; i < count; ++i) {
    if (beats[i] > 0) {
      sigBeats = beats[i];
      sigType = beatType[i];
    }
    const int64_t signature = sigBeats > 0 ? TimeSignatureTicks(sigBeats, sigType) : 0;
    int64_t length = reached[i] > 0 ? reached[i] : signature > 0 ? signature : previous;
    if (start + length > INT32_MAX) {
      ReportAlert("MusicXML: the score is too long; it ends at measure %d", static_cast<int>(i));
      SetHandleSize(measureTable, i * kMeasureRecordSize);
      if (i > 0) SetSimpleTimeSignature(score, i - 1, lastNum, lastDen);
      break;
    }
    int num = 0, den = 0;
    SignatureForLength(length, sigBeats, sigType, &num, &den);
    if (num != lastNum || den != lastDen || i == count - 1) {
      if (!SetSimpleTimeSignature(score, i, num, den)) return false;
      lastNum = num;
      lastDen = den;
    }
    ImportMeasureRecord record;
    UnpackMeasureRecord(records + static_cast<size_t>(i) * kMeasureRecordSize, &record);
    record.start = static_cast<int32_t>(start);
    record.length = static_cast<int32_t>(length);
    record.signatureLength = static_cast<int32_t>(signature > 0 ? signature : length);
    record.beatType = static_cast<int16_t>(sigType);
    record.hidden = hidden[i];
    records = reinterpret_cast<uint8_t*>(*measureTable);
    PackMeasureRecord(record, records + static_cast<size_t>(i) * kMeasureRecordSize);
    start += length;
    previous = length;
    if (i < measureCount) marks.push_back(ReadMeasureMarks(measures[i]));
  }
  if (measures) DisposePtr(measures);
  AddMarks(score, marks);
  ReadAllCredits(document, tree);
  MergeTitleCredits(document);
  return true;
}

bool ReadNotes(const MusicXMLRoot*, MusicDocument*, Handle) {
  NotBuilt("reading notes");
  return true;
}

void FreeImportLists() {}
void FreeImportScratchHandle() {}
void MarkDynamicsStaves(MusicDocument*) {}
void ScaleImportedDefaults(MusicDocument*) {}
void SetImportedTextEnds(MusicDocument*) {}
void PlaceImportedChordDiagrams(MusicDocument*) {}

void ReadPosition(int32_t, const MusicXMLNode*, Portee, int32_t*, int32_t*, const MusicXMLNode*, int32_t* offset) {
  NotBuilt("reading positions");
  if (offset) *offset = 0;
}

void ReadCreditPosition(int32_t, const MusicXMLNode* credit, float* x, float* y) {
  const float factor = gImportPageLayout.millimetres;
  const float dx = GetXMLAttrFloat(credit, "default-x");
  const float dy = GetXMLAttrFloat(credit, "default-y");
  if (dx < kXMLMissingFloat) *x = factor * dx;
  if (dy < kXMLMissingFloat) *y = gImportPageLayout.pageHeight / 10.0f - factor * dy;
}

void ReadCreditImage(MusicDocument*, const MusicXMLNode*) { NotBuilt("credit images"); }
void CopyImportedPageLayout(MusicDocument*) { NotBuilt("page layout settings"); }

void AddMetronomeInstruments(Partition) { NotBuilt("metronome instruments"); }

namespace {
bool gSlurDefaultsSet = false;
}
bool SlurDefaultsInitialised() { return gSlurDefaultsSet; }
void ResetSlurScratch() { gSlurDefaultsSet = true; }
void SaveSlurDefaults() {}
void RestoreSlurDefaults() {}
void AdjustAllSlurs(Partition) { NotBuilt("slur adjustment"); }
void MapInstrumentSoundIds(MusicDocument*) { NotBuilt("sound-base mapping"); }

void PrepareImportedLyricStaff(Portee) { NotBuilt("predefined singing voices"); }
int16_t StaffSingingLanguage(Portee) { return 0; }
void SetStaffSingingLanguage(Portee, int16_t) {}
int16_t IsoCodeToSingLanguage(const char*) { return 0; }
int16_t FindSingLanguage(int16_t) { return -1; }

// The voice block's layout belongs to the singing voice; until it exists
// the transposition lives in the block's first bytes.
bool GetVoiceTransposition(Portee staff, int16_t* octave, int16_t* semitones) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return false;
  std::memcpy(octave, *block, 2);
  std::memcpy(semitones, *block + 2, 2);
  return true;
}

void SetVoiceTransposition(Portee staff, int16_t octave, int16_t semitones) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return;
  std::memcpy(*block, &octave, 2);
  std::memcpy(*block + 2, &semitones, 2);
}

void MarkSungVoiceStale(Portee staff) {
  Handle block = (*staff)->voiceParams;
  if (!block || GetHandleSize(block) < 6) return;
  (*block)[4] = 1;  // changed
  (*block)[5] = 0;  // not rendered
}
