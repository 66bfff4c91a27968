/*
 * Builds the whole JSON text in memory, indented by tabs, and hands it to the disk in one step at
 * the end. SaveJSONPositions starts the work and a Writer descends from pages to systems, then to
 * staves and bars, and from a bar to its beats. For a bar, the notes and rests of the parts are
 * merged into one time line, which is then read at evenly spaced times to place the beats. The
 * Writer carries the time signature from bar to bar, so bars have to be visited in order of
 * playing on the page.
 */
#include "recognised/json_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pdfcapture/capture.h"
#include "recognised/output_services.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/system_records.h"
#include "recognition/repeats/repeats.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_encoding.h"

namespace {

constexpr const char* kModule = "pdfsavejson";
// Divided by a signature's denominator this gives the beat: 161280 / 4 = 40320 ticks for a
// quarter, 161280 / 8 = 20160 for an eighth.
constexpr int32_t kTicksPerWhole = 161280;
// Keeps the list of played positions, together with its key, inside the 1024-byte buffer that
// JsonText::Line formats into.
constexpr size_t kPlayedTextLimit = 506;
// More beats than this in one bar come only from a damaged duration.
constexpr int32_t kMaxBeatsPerBar = 4096;

struct TimeSignature {
  int32_t numerator, denominator;
};

// The document's text under construction, a line at a time.
struct JsonText {
  std::string text;
  // Tabs put before a line. Callers raise and lower it in pairs around nested content.
  int depth = 0;
  double factor = 1;  // page units to millimetres

  // Formats into a fixed buffer, so a line beyond 1023 bytes is cut. Text of unknown length goes
  // through Text instead. The attribute counts the hidden object argument as 1, hence 2 and 3.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    text.append(size_t(depth), '\t');
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
    text += '\n';
  }
  // Appends a finished line as it stands: no length limit, and a percent sign in it has no
  // meaning.
  void Text(const std::string& line) {
    text.append(size_t(depth), '\t');
    text += line;
    text += '\n';
  }
  // A length in millimetres; a value that is no number becomes 0.
  double Mm(double pageUnits) const {
    // printf would write an infinite or undefined value as inf or nan, which JSON does not allow
    // as a number.
    const double value = pageUnits * factor;
    return std::isfinite(value) ? value : 0.0;
  }
};

// The text as a JSON string's contents: quotes, backslashes and controls
// escaped, malformed UTF-8 replaced.
std::string JsonEscaped(const char* text) {
  std::string out;
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  while (*t) {
    if (*t == '"' || *t == '\\') {
      out += '\\';
      out += char(*t++);
      continue;
    }
    if (*t < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(*t++));
      out += escape;
      continue;
    }
    const int n = AllowedXmlUtf8Length(t);
    // One byte is replaced by U+FFFD and skipped, so the scan moves on even in malformed input and
    // can pick up again at the next good character.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++t;
      continue;
    }
    out.append(reinterpret_cast<const char*>(t), size_t(n));
    t += n;
  }
  return out;
}

// Searches by the index stored in the record, not by its place in the list. The first match wins;
// null means that the part lacks the bar.
RecBar* FindPartBar(const RecPart& part, int32_t barIndex) {
  const long count = CountBarRecords(part.bars);
  for (long i = 0; i < count; ++i) {
    RecBar* bar = BarAt(part.bars, i);
    if (bar->barIndex == barIndex) return bar;
  }
  return nullptr;
}

// A bar that took a place on its page.
bool IsPresent(const RecBar& bar) { return bar.xRight > bar.xLeft; }

// The expected duration counts when it is positive, else the physical one, raised to 0 if
// negative. The result is therefore not negative.
int32_t BarDuration(const RecBar& bar) {
  return bar.expectedDuration > 0 ? bar.expectedDuration : std::max(bar.physicalDuration, int32_t(0));
}


// The first time signature of the bar in the first part holding one.
bool FindBarTimeSignature(PDFDocument* document, int32_t barIndex, TimeSignature* signature) {
  // When no part holds a signature, *signature stays untouched; Measure relies on this.
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    const RecBar* bar = FindPartBar(*PartAt(document->parts, p), barIndex);
    if (!bar) continue;
    const long count = CountSymbols(bar->symbols);
    for (long i = 0; i < count; ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind != kSymbolTimeSignature) continue;
      *signature = TimeSignature{s.timeSignature.numerator, s.timeSignature.denominator};
      return true;
    }
  }
  return false;
}

// The number of beats follows from the bar's real length, not from the numerator, which is just
// tested for 0. In 6/8 a bar of 120960 ticks gives 120960 / 20160 = 6; a duration of 0 still gives
// one beat.
int32_t BeatCount(int32_t duration, const TimeSignature& signature) {
  if (signature.numerator == 0 || signature.denominator == 0) return 1;
  const int32_t beat = kTicksPerWhole / signature.denominator;
  // A negative denominator, or one above 161280, leaves no usable beat length and would otherwise
  // end in a wrong sign or a division by zero.
  if (beat <= 0) return 1;
  return std::clamp(duration / beat, int32_t(1), kMaxBeatsPerBar);
}

struct Writer {
  PDFDocument* document;
  JsonText json;
  // Holds until a bar brings its own signature, and is not reset between systems or pages.
  TimeSignature signature{4, 4};

  void Measure(int32_t barIndex, long position, bool last) {
    // The result is ignored on purpose: a bar without a signature keeps the one of the bars before
    // it.
    FindBarTimeSignature(document, barIndex, &signature);
    json.Line("{");
    json.Line("\"levelId\": %ld,", position + 1);
    json.Line("\"elementType\": \"measure\",");
    json.Line("\"WrittenAs\": %ld,", long(barIndex) + 1);
    json.Line("\"PlayedAs\": [%s],", PlayedPositions(document, barIndex).c_str());
    json.Line("\"children\": [");
    std::vector<BeatPosition> table;
    // A bar that no part holds gives an empty table and duration 0, and so a single beat with X
    // and width 0.
    const int32_t duration = BuildBeatPositions(document, barIndex, &table);
    const int32_t beats = BeatCount(duration, signature);
    ++json.depth;
    for (int32_t i = 0; i < beats; ++i) {
      // Multiplying before dividing makes the last beat end exactly at the duration, and 64 bits
      // keep the product from overflowing. With 120960 ticks and 3 beats, the second runs from
      // 40320 to 80640.
      const float x0 = BeatXAtTime(table, int32_t(int64_t(duration) * i / beats));
      const float x1 = BeatXAtTime(table, int32_t(int64_t(duration) * (i + 1) / beats));
      const double x = json.Mm(x0);
      json.Line("{");
      json.Line("\"levelId\": %ld,", long(i) + 1);
      json.Line("\"elementType\": \"beat\",");
      json.Line("\"X\": %.2f,", x);
      json.Line("\"Width\": %.2f", json.Mm(x1) - x);
      json.Line(i + 1 == beats ? "}" : "},");
    }
    --json.depth;
    json.Line(last ? "]}" : "]},");
  }

  void Staff(const RecStaff& staff, long position, bool last) {
    json.Line("{");
    json.Line("\"levelId\": %ld,", position + 1);
    json.Line("\"elementType\": \"staff\",");
    json.Line("\"X\": %.2f,", json.Mm(staff.left));
    json.Line("\"Y\": %.2f,", json.Mm(staff.top));
    json.Line("\"Width\": %.2f,", json.Mm(double(staff.right) - staff.left));
    json.Line("\"Height\": %.2f", json.Mm(double(staff.bottom) - staff.top));
    json.Line(last ? "}" : "},");
  }

  void System(const RecPage& page, const RecSystem& system, long position, bool last) {
    json.Line("{");
    json.Line("\"levelId\": %ld,", position + 1);
    json.Line("\"elementType\": \"system\",");
    json.Line("\"staves\": [");
    ++json.depth;
    // The staves are gathered first because the last one must be known: JSON allows no comma after
    // it.
    std::vector<const RecStaff*> staves;
    const long staffCount = CountStaves(page.staves);
    for (long i = 0; i < staffCount; ++i) {
      const RecStaff* staff = StaffAt(page.staves, i);
      // Both staff limits belong to the system, while endBar below is one past its last bar.
      if (staff->staffIndex >= system.firstStaff && staff->staffIndex <= system.lastStaff) staves.push_back(staff);
    }
    for (size_t i = 0; i < staves.size(); ++i) Staff(*staves[i], long(i), i + 1 == staves.size());
    --json.depth;
    json.Line("],");
    json.Line("\"measures\": [");
    ++json.depth;
    // A negative first bar starts at 0, and levelId counts again from 1 in each system. An empty
    // range leaves an empty array.
    for (int32_t bar = std::max(system.firstBar, int32_t(0)); bar < system.endBar; ++bar)
      Measure(bar, long(bar - std::max(system.firstBar, int32_t(0))), bar + 1 == system.endBar);
    --json.depth;
    json.Line(last ? "]}" : "]},");
  }

  void Page(const RecPage& page, bool last) {
    json.Line("{");
    // The number comes from the page's own index, not from its place in the loop.
    json.Line("\"levelId\": %ld,", long(page.pageIndex) + 1);
    json.Line("\"elementType\": \"page\",");
    json.Line("\"children\": [");
    ++json.depth;
    const long systems = CountHandleRecords(page.systems, sizeof(RecSystem));
    for (long i = 0; i < systems; ++i)
      System(page, reinterpret_cast<const RecSystem*>(*page.systems)[i], i, i + 1 == systems);
    --json.depth;
    json.Line(last ? "]}" : "]},");
  }
};

std::string JsonFileName(const char* fileName) {
  std::string name(fileName);
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: a.b/piece becomes a.b/piece.json, and
  // a.b/piece.pdf gives the same.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + ".json";
}

bool WriteText(FILE* file, void* data) {
  const std::string& text = *static_cast<const std::string*>(data);
  // Flushing here makes a write error that buffering had held back count as a failure.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace

int32_t BuildBeatPositions(PDFDocument* document, int32_t barIndex, std::vector<BeatPosition>* table) {
  table->clear();
  int32_t duration = 0;
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    const RecBar* bar = FindPartBar(*PartAt(document->parts, p), barIndex);
    if (!bar || !IsPresent(*bar)) continue;
    // The first part with the bar on the page sets the duration and both ends; later parts just
    // add their notes and rests between them.
    if (table->empty()) {
      duration = BarDuration(*bar);
      table->push_back(BeatPosition{0, bar->xLeft, 0});
      table->push_back(BeatPosition{duration, bar->xRight, 0});
    }
    const long count = CountSymbols(bar->symbols);
    for (long i = 0; i < count; ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind != kSymbolNote && s.kind != kSymbolRest) continue;
      // A whole-bar rest says nothing of where the beats lie.
      if (s.TimeInBar == 0 && s.realDuration == BarDuration(*bar)) continue;
      // An undefined x would also break the ordering that the sort below depends on.
      if (!std::isfinite(s.xPage)) continue;
      table->push_back(BeatPosition{s.TimeInBar, s.xPage, uint8_t(s.kind == kSymbolRest)});
    }
  }
  std::stable_sort(table->begin(), table->end(), [](const BeatPosition& a, const BeatPosition& b) {
    return a.time != b.time ? a.time < b.time : a.x < b.x;
  });
  // A rest printed right of the note that follows it moves to the note.
  for (size_t k = 0; k + 1 < table->size(); ++k) {
    // The whole entry is copied, time included. A rest at 40320 with x 60 before a note at 80640
    // with x 55 turns into a second copy of that note; if the earlier entry is no rest, the later
    // one gives way.
    BeatPosition& a = (*table)[k];
    BeatPosition& b = (*table)[k + 1];
    if (!(a.x > b.x)) continue;
    if (a.rest)
      a = b;
    else
      b = a;
  }
  return duration;
}

float BeatXAtTime(const std::vector<BeatPosition>& table, int32_t time) {
  if (table.empty()) return 0;
  if (time <= table.front().time) return table.front().x;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].time == time) return table[i].x;
    // Strict comparisons on both sides keep the divisor above 0. Time 20160 between (0, x 100) and
    // (40320, x 180) has share 0.5 and gives 140.
    if (i + 1 < table.size() && time > table[i].time && time < table[i + 1].time) {
      const double share = double(time - table[i].time) / double(table[i + 1].time - table[i].time);
      return float(table[i].x + share * (table[i + 1].x - table[i].x));
    }
  }
  return table.back().x;
}

std::string PlayedPositions(PDFDocument* document, int32_t barIndex) {
  std::string text;
  const Handle list = document->playedMeasureList;
  const long count = list ? long(GetHandleSize(list) / Size(sizeof(int16_t))) : 0;
  for (long i = 0; i < count; ++i) {
    int16_t entry;
    // Copied bytewise, so the entry's alignment in the block does not matter.
    std::memcpy(&entry, *list + size_t(i) * sizeof entry, sizeof entry);
    if (entry != barIndex) continue;
    const std::string number = std::to_string(i + 1);
    // The comma is counted too: after 503 characters, ",12" still fits and ",123" ends the list.
    // For bar index 3, the list 3, 4, 3, 5 gives "1,3".
    if (text.size() + (text.empty() ? 0 : 1) + number.size() > kPlayedTextLimit) {
      LogError(kModule, __LINE__, "JSonSaveMeasure overflow");
      break;
    }
    if (!text.empty()) text += ',';
    text += number;
  }
  return text;
}

bool SaveJSONPositions(PDFDocument* document, const char* fileName) {
  if (!document || !fileName) return false;
  const float scale = document->captureScale;
  // Written as a negation so that an undefined scale fails too; the scale divides further down.
  if (!(scale > 0) || !std::isfinite(scale)) {
    LogError(kModule, __LINE__, "The positions cannot be written: the document's scale %g is not above 0",
                    double(scale));
    return false;
  }
  // The positions at which each bar is played, when they can be had.
  EnsureMeasureList(document);
  Writer w{document, JsonText{}};
  // 72 points make an inch of 25.4 mm, and the scale is page units per point: at scale 2, 144
  // units are 25.4 mm.
  w.json.factor = 25.4 / (72.0 * double(scale));
  const std::string version = ExportVersionText(document);
  const time_t now = ExportTime(document);
  tm utc{};
  gmtime_r(&now, &utc);
  w.json.Line("{");
  ++w.json.depth;
  // Goes through Text because the version's length is not known here.
  w.json.Text("\"generator\":\"" + JsonEscaped((std::string(kProductName) + " " + version).c_str()) + "\",");
  w.json.Line("\"date\":\"%04d/%02d/%02d %02d:%02d:%02d GMT\",", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
              utc.tm_hour, utc.tm_min, utc.tm_sec);
  w.json.Line("\"elements\":[");
  ++w.json.depth;
  const long pages = CountPageRecords(document->pages);
  for (long i = 0; i < pages; ++i) w.Page(*PageAt(document->pages, i), i + 1 == pages);
  --w.json.depth;
  w.json.Line("]");
  --w.json.depth;
  w.json.Line("}");
  // Until this call nothing has been written to the file, and its result is the function's result.
  return ReplaceFileContents(JsonFileName(fileName).c_str(), WriteText, &w.json.text);
}
