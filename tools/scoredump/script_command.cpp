// scoredump --script FILE [--insert-bars BAR N] [--save OUT.tlv]: builds a
// score through the model's own operations from a line script and prints it
// as JSON; with --insert-bars, N bars are first inserted at bar BAR (counted
// from 0) as the editing commands insert them; with --save, the score is
// then written as a native file (without coding).
//
//   time BAR NUM DEN               the signature NUM/DEN from bar BAR on
//   staff KIND                     a new staff of that kind, G clef
//   note STAFF TICK PITCH DURATION an object at TICK; pitch -1 is a rest,
//                                  -3 and -4 one- and two-bar repeat signs
//   mark TEMPLATE BAR [end] [count N] [passes LIST] [al N]
//                                  a jump or repeat mark from a template at
//                                  the bar's start (its end with "end"), then
//                                  its count, the passes it applies on (1-based,
//                                  comma-separated) and its al Fine/Coda target
//   played TEXT                    an explicit played order such as 1-8,1-4
//   tempo TICK QPM                 a tempo mark (quarter notes per minute,
//                                  decimals allowed) on the first staff
//   dynamic STAFF KIND TICK        a mark of that kind lasting one quarter
//   hairpin STAFF START END FROM TO
//                                  a hairpin between two levels
//   slur STAFF I STAFF J           links object I to object J (by index)
//   tie STAFF I STAFF J
//   score-tempo QPM [FRACTION]     the score's own tempo in quarter notes per
//                                  minute, and its fraction in 1/65535
//   instrument STAFF               a new instrument named for the staff, with
//                                  the default sound of the staff's kind
//   text STAFF TICK Y SIZE WORDS   a plain text in Times (Liberation Serif)
//   lyric STAFF LINE BAR PASS WORDS
//                                  the text of a bar and pass on lyric line 1
//                                  or 2, which is switched on
//   lyrics STAFF WORDS             a whole lyric text for line 1, "/" ending
//                                  each bar in played order
//   verses STAFF BAR LIST          the verse sung on each pass (0-based,
//                                  comma-separated; -1 none) from the bar on
//   removeverse STAFF FIRST LAST VERSE
//   group FIRST LAST KIND BARLINE [NAME]
//                                  a part group over the staves FIRST to LAST:
//                                  kind 0 brace, 1 bracket, 4 line, 5 none;
//                                  bar lines 0 apart, 1 through, 2 between
//
// The lines of play rules and chord-symbol lines are listed in
// play_rule_lines.cpp, the line of instrument families in family_line.cpp,
// those of the automatic accompaniment in accompaniment_lines.cpp.
//
// WORDS run to the end of the line; "\n" in them stands for a line break.
//
// Blank lines and lines starting with '#' are skipped. A bad line stops the
// run with its line number and exit code 1.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "audio/playback/tempo_map.h"
#include "engine/files/file_dispatch.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/fretted_family.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/mark_texts.h"
#include "engine/layout/note_figures.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/slur_geometry.h"
#include "engine/layout/symbol_geometry.h"
#include "engine/model/staff_header.h"
#include "engine/model/page_presentation.h"
#include "engine/model/score_model.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "formats/import/musicxml/import_passes.h"
#include "tools/scoredump/commands.h"

namespace {

constexpr int16_t kTrebleClef = 1;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The first figure with which object i is shown in its bar.
NoteFigure FirstFigure(Portee staff, int i) {
  NoteFigure figure{};
  int32_t t = GetObjetTime(staff, i);
  int bar = GetMesureAtTime((*staff)->score, t);
  Handle figures = GetObjetFigures(staff, i, t, static_cast<int16_t>(bar < INT16_MAX ? bar : -1));
  if (FigureCount(figures) > 0) figure = *reinterpret_cast<NoteFigure*>(*figures);
  if (figures) DisposeHandle(figures);
  return figure;
}

// The object's height on its staff, in layout units from the staff's top.
int32_t ObjetY(Portee staff, int i) {
  PorteeObjet o = Objets(staff)[i];
  uint8_t shown = 0;
  return (*staff)->handlers.objetY2Proc(staff, GetObjetTime(staff, i), i, &o, &shown);
}

// The object's box through its staff kind: left, right, top, bottom.
std::string ObjetBoxJson(Portee staff, int i) {
  int32_t b[4] = {0, 0, 0, 0};
  if ((*staff)->handlers.objetBoxProc) (*staff)->handlers.objetBoxProc(staff, i, b);
  char text[96];
  std::snprintf(text, sizeof text, "\"box\": [%d, %d, %d, %d], ", b[0], b[1], b[2], b[3]);
  return text;
}

// One entry per object that starts a tie or slur: its end, link type and
// style, curvature, and the curve's three points.
std::string StaffLinksJson(Portee staff) {
  std::string out = "\"links\": [";
  int n = 0;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const ParamEffet* r = GetObjetParamEffet(staff, i);
    if (!r || r->slur.startKey <= 0) continue;
    SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
    Portee endStaff = nullptr;
    int end = -1;
    const bool measured = GetSlurGeometry(staff, i, &p1, &pm, &p2, nullptr, &endStaff, &end);
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s\n      {\"object\": %d, \"endStaff\": %d, \"endObject\": %d, \"type\": %d, \"style\": %d, "
                  "\"curvature\": %d, \"p1\": [%d, %d], \"pm\": [%d, %d], \"p2\": [%d, %d]}",
                  n++ ? "," : "", i, endStaff ? (*endStaff)->index : -1, measured ? end : -1, r->slur.style,
                  r->slur.styleExtra, r->slur.shapeHeight, p1.x, p1.y, pm.x, pm.y, p2.x, p2.y);
    out += text;
  }
  return out + (n ? "\n    ], " : "], ");
}

// The object's attached symbols, each with its box at its anchor from the
// object's height and x 0 (null for a symbol without a box), and their
// vertical extent in points.
std::string ObjetSymbolsJson(Portee staff, int i) {
  std::string out = "\"symbols\": [";
  const ParamEffet* record = GetObjetParamEffet(staff, i);
  const int count = CountParamEffetSymbolsOf(record);
  if (count > 0) {
    const PorteeObjet object = Objets(staff)[i];
    const int32_t y = ObjetY(staff, i);
    for (int k = 0; k < count; ++k) {
      const ObjetSymbol symbol = *ObjetSymbolAt(GetObjetParamEffet(staff, i), k);
      int32_t ax = 0, ay = 0;
      char box[96] = "null";
      if (GetObjetSymbolAnchor(staff, &object, i, static_cast<int16_t>(k), 0, y, &ax, &ay, object.paramIndex)) {
        const ParamEffet copy = *GetObjetParamEffet(staff, i);
        SymbolBox b{};
        GetObjetSymbolBox(staff, &symbol, ax, ay, &b, &copy);
        std::snprintf(box, sizeof box, "[%d, %d, %d, %d]", b.left, b.right, b.top, b.bottom);
      }
      char line[160];
      std::snprintf(line, sizeof line, "%s{\"kind\": %d, \"placement\": %d, \"box\": %s}", k ? ", " : "", symbol.kind,
                    symbol.placement, box);
      out += line;
    }
  }
  int16_t top = 0, bottom = 0;
  GetObjetSymbolsExtent(staff, i, &top, &bottom);
  return out + "], \"extent\": [" + std::to_string(top) + ", " + std::to_string(bottom) + "]";
}

bool Number(const std::string& word, long* value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

struct Script {
  const char* path;
  int line = 0;
  MusicDocument document{};
  Partition score = nullptr;

  bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", path, line, message.c_str());
    return false;
  }

  // The numeric fields of a command, all present and all integers.
  bool Fields(const std::vector<std::string>& words, size_t wanted, const char* form, long* out) {
    if (words.size() != wanted + 1) return Fail("\"" + words[0] + "\" takes " + form);
    for (size_t i = 0; i < wanted; ++i)
      if (!Number(words[i + 1], &out[i])) return Fail("not a number: \"" + words[i + 1] + "\"");
    return true;
  }

  bool Run(const std::string& text) {
    std::vector<std::string> words = Words(text);
    if (words.empty() || words[0][0] == '#') return true;
    long f[5];
    const std::string& command = words[0];
    if (command == "time") {
      if (!Fields(words, 3, "BAR NUM DEN", f)) return false;
      if (f[0] < 0 || f[0] >= kMaxMesures) return Fail("bar out of range: " + words[1]);
      if (!SetSimpleTimeSignature(score, static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2])))
        return Fail("time signature refused: " + words[2] + "/" + words[3]);
      return true;
    }
    if (command == "staff") {
      if (!Fields(words, 1, "KIND", f)) return false;
      if (f[0] < 0 || f[0] > kPorteeAudioTrack) return Fail("unknown staff kind: " + words[1]);
      if (!AddPortee(score, static_cast<int32_t>(f[0]), kTrebleClef)) return Fail("no staff made");
      return true;
    }
    if (command == "note") {
      if (!Fields(words, 4, "STAFF TICK PITCH DURATION", f)) return false;
      Portee staff = GetPortee(score, static_cast<int>(f[0]));
      if (!staff) return Fail("no staff " + words[1]);
      if (f[1] < 0) return Fail("negative tick: " + words[2]);
      if (f[2] < kTwoBarRepeatPitch || f[2] > 127) return Fail("pitch out of range: " + words[3]);
      if (f[3] <= 0) return Fail("duration must be positive: " + words[4]);
      int64_t largest = (*score)->barTableCount > 0 ? GetMesureStartTime(score, kMaxMesures)
                                                    : static_cast<int64_t>(kMaxMesures) * TICKS_PER_WHOLE;
      if (f[1] + f[3] > largest) return Fail("note past the largest score");
      PorteeObjet object;
      InitObjet(&object, static_cast<int>(f[2]), static_cast<int32_t>(f[3]));
      if (AddObjet(staff, &object, static_cast<int32_t>(f[1])) < 0) return Fail("note refused by its staff");
      return true;
    }
    if (command == "mark") return Mark(words);
    if (command == "played") {
      if (words.size() != 2) return Fail("\"played\" takes TEXT");
      if (!SetPlayedMesuresFromText(words[1].c_str(), score, static_cast<int32_t>(words[1].size())))
        return Fail("played order refused: " + words[1]);
      (*score)->playedOrderGiven = 1;
      return true;
    }
    if (command == "tempo") return Tempo(words);
    if (command == "dynamic") {
      if (!Fields(words, 3, "STAFF KIND TICK", f)) return false;
      Portee staff = GetPortee(score, static_cast<int>(f[0]));
      if (!staff) return Fail("no staff " + words[1]);
      if (f[1] < 0 || f[1] >= kDynamicKindCount) return Fail("no dynamics kind " + words[2]);
      if (f[2] < 0 || f[2] > INT32_MAX - kTicksPerQuarter) return Fail("tick out of range: " + words[3]);
      int i = NewDynamic(staff);
      if (i < 0) return Fail("no dynamics record made");
      InitDynamicRecord(&Dynamics(staff)[i], static_cast<int32_t>(f[1]));
      Dynamics(staff)[i].start = static_cast<int32_t>(f[2]);
      Dynamics(staff)[i].end = static_cast<int32_t>(f[2] + kTicksPerQuarter);
      return true;
    }
    if (command == "hairpin") {
      if (!Fields(words, 5, "STAFF START END FROM TO", f)) return false;
      Portee staff = GetPortee(score, static_cast<int>(f[0]));
      if (!staff) return Fail("no staff " + words[1]);
      if (f[1] < 0 || f[2] < f[1] || f[2] > INT32_MAX - kTicksPerQuarter) return Fail("bad range: " + words[2] + " " + words[3]);
      if (f[3] < 0 || f[3] > INT16_MAX || f[4] < 0 || f[4] > INT16_MAX) return Fail("levels are 0 to 32767");
      if (AddHairpin(staff, static_cast<int32_t>(f[1]), static_cast<int32_t>(f[2]), static_cast<int>(f[3]),
                     static_cast<int>(f[4])) < 0)
        return Fail("no hairpin made");
      return true;
    }
    if (command == "slur" || command == "tie") {
      if (!Fields(words, 4, "STAFF I STAFF J", f)) return false;
      Portee a = GetPortee(score, static_cast<int>(f[0]));
      Portee b = GetPortee(score, static_cast<int>(f[2]));
      if (!a || !b) return Fail("no such staff");
      if (f[1] < 0 || f[1] >= (*a)->objectCount || f[3] < 0 || f[3] >= (*b)->objectCount)
        return Fail("no such object");
      const int i = static_cast<int>(f[1]), j = static_cast<int>(f[3]);
      // A scripted tie is a tie that sounds, as an imported one.
      if (!(command == "slur" ? LinkObjets(a, i, b, j, kSlurSlot) : TieObjets(a, i, b, j)))
        return Fail("link refused");
      return true;
    }
    if (command == "score-tempo") {
      if (words.size() == 2 ? !Fields(words, 1, "QPM [FRACTION]", f) : !Fields(words, 2, "QPM [FRACTION]", f))
        return false;
      if (f[0] < INT16_MIN || f[0] > INT16_MAX) return Fail("tempo out of range: " + words[1]);
      (*score)->tempo = static_cast<int16_t>(f[0]);
      (*score)->tempoFraction = words.size() == 3 ? static_cast<int32_t>(f[1]) : 0;
      ClearTempoMaps(score);
      return true;
    }
    if (command == "instrument") {
      if (!Fields(words, 1, "STAFF", f)) return false;
      Portee staff = GetPortee(score, static_cast<int>(f[0]));
      if (!staff) return Fail("no staff " + words[1]);
      if (!AddStaffInstrument(score, staff)) return Fail("no instrument made");
      return true;
    }
    if (command == "group") {
      const char* form = "FIRST LAST KIND BARLINE [NAME]";
      if (words.size() < 5) return Fail("\"group\" takes " + std::string(form));
      if (!Fields(std::vector<std::string>(words.begin(), words.begin() + 5), 4, form, f)) return false;
      if (f[0] < 0 || f[1] < f[0] || f[1] >= (*score)->porteeCount) return Fail("no staves " + words[1] + " to " + words[2]);
      if (f[2] != kPartGroupBrace && f[2] != kPartGroupBracket && f[2] != kPartGroupLine && f[2] != kPartGroupNoSymbol)
        return Fail("no group kind " + words[3]);
      if (f[3] < kGroupBarLinesApart || f[3] > kGroupBarLinesBetween) return Fail("no bar-line mode " + words[4]);
      std::string name = Rest(text, 5);
      if (NewPartGroup(score, static_cast<int32_t>(f[2]), static_cast<int32_t>(f[3]), static_cast<int>(f[0]),
                       static_cast<int>(f[1]), 0, name.c_str(), nullptr) < 0)
        return Fail("no group made");
      return true;
    }
    if (command == "text" || command == "lyric" || command == "lyrics" || command == "verses" ||
        command == "removeverse")
      return Texts(words, text);
    if (IsFamilyLine(command)) {
      std::string error;
      return RunFamilyLine(score, words, &error) || Fail(error);
    }
    if (IsAccompanimentLine(command)) {
      std::string error;
      return RunAccompanimentLine(score, words, &error) || Fail(error);
    }
    if (IsPlayRuleLine(command)) {
      std::string error;
      return RunPlayRuleLine(score, words, text, &error) || Fail(error);
    }
    return Fail("unknown command \"" + command + "\"");
  }

  // The words after the first `skip` ones, as written.
  static std::string Rest(const std::string& line, size_t skip) {
    size_t i = 0;
    for (size_t w = 0; w < skip; ++w) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string rest = line.substr(i);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
    std::string out;
    for (size_t k = 0; k < rest.size(); ++k) {
      if (rest[k] == '\\' && k + 1 < rest.size() && rest[k + 1] == 'n') {
        out += '\r';
        ++k;
      } else {
        out += rest[k];
      }
    }
    return out;
  }

  Portee StaffOf(const std::string& word) {
    long s;
    if (!Number(word, &s) || s < 0 || s > INT16_MAX) return nullptr;
    return GetPortee(score, static_cast<int>(s));
  }

  bool Texts(const std::vector<std::string>& words, const std::string& line) {
    const std::string& command = words[0];
    long f[4];
    if (words.size() < 2) return Fail("\"" + command + "\" needs a staff");
    Portee staff = StaffOf(words[1]);
    if (!staff) return Fail("no staff " + words[1]);
    UseFonts();
    const int bars = (*score)->barsInUse;
    auto numbers = [&](size_t count, const char* form) {
      if (words.size() < count + 2) return Fail("\"" + command + "\" takes STAFF " + form);
      for (size_t i = 0; i < count; ++i)
        if (!Number(words[i + 2], &f[i])) return Fail("not a number: \"" + words[i + 2] + "\"");
      return true;
    };
    if (command == "text") {
      if (!numbers(3, "TICK Y SIZE WORDS")) return false;
      if (f[0] < 0) return Fail("negative tick: " + words[2]);
      if (f[1] < -32768 || f[1] > 32767) return Fail("y out of range: " + words[3]);
      if (f[2] < 1 || f[2] > 1000) return Fail("sizes are 1 to 1000: " + words[4]);
      UseFonts();
      if (NewTexteAt(staff, Rest(line, 5).c_str(), kTimesFont, static_cast<int16_t>(f[2]), 0,
                     static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1]), 0) < 0)
        return Fail("no text made");
      return true;
    }
    if (command == "lyric") {
      if (!numbers(3, "LINE BAR PASS WORDS")) return false;
      if (f[0] != 1 && f[0] != 2) return Fail("lyric lines are 1 and 2: " + words[2]);
      if (f[1] < 0 || f[1] >= bars) return Fail("no bar " + words[3]);
      if (f[2] < 0 || f[2] >= kVerseTableSize) return Fail("passes are 0 to 255: " + words[4]);
      if (f[0] == 1) (*staff)->lyricLines = 1;
      if (f[0] == 2) (*staff)->lyricLines2 = 1;
      SetLyricText(staff, static_cast<int>(f[1]), static_cast<int>(f[2]), static_cast<int32_t>(f[0]),
                   Rest(line, 5).c_str(), nullptr);
      return true;
    }
    if (command == "lyrics") {
      std::string text = Rest(line, 2);
      SetStaffLyricsFromText(staff, text.c_str(), static_cast<int32_t>(text.size()));
      return true;
    }
    if (command == "verses") {
      if (!numbers(1, "BAR LIST") || words.size() != 4) return Fail("\"verses\" takes STAFF BAR LIST");
      if (f[0] < 0 || f[0] >= bars) return Fail("no bar " + words[2]);
      int16_t table[kVerseTableSize];
      for (int k = 0; k < kVerseTableSize; ++k) table[k] = static_cast<int16_t>(k);
      size_t at = 0;
      for (int k = 0; at <= words[3].size(); ++k) {
        size_t comma = words[3].find(',', at);
        long v;
        std::string item = words[3].substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (k >= kVerseTableSize || !Number(item, &v) || v < -1 || v >= kVerseTableSize)
          return Fail("verses are -1 to 255, at most 256 of them: " + words[3]);
        table[k] = static_cast<int16_t>(v < 0 ? -(k + 1) : v);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      int i = FindPorteeChangeExact(staff, static_cast<int>(f[0]));
      if (i < 0) i = SetPorteeChange(staff, static_cast<int>(f[0]), nullptr, nullptr, 0, 0, -1);
      if (i < 0) return Fail("no change record made");
      std::memcpy(PorteeChanges(staff)[i].verseOfPass, table, sizeof table);
      return true;
    }
    if (!numbers(3, "FIRST LAST VERSE") || words.size() != 5) return Fail("\"removeverse\" takes STAFF FIRST LAST VERSE");
    if (f[0] < 0 || f[1] < f[0] || f[1] >= bars) return Fail("bad bar range: " + words[2] + " " + words[3]);
    if (f[2] < 0 || f[2] >= kVerseTableSize) return Fail("verses are 0 to 255: " + words[4]);
    RemoveVerseInBars(score, staff, static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]));
    return true;
  }

  // The installed fonts, listed once: "Times" resolves to what Debian has.
  static void UseFonts() {
    static bool listed = false;
    if (listed) return;
    listed = true;
    InstallFontServices();
    if (FontCount() == 0) BuildFontList(nullptr);
  }
  static constexpr int16_t kTimesFont = 20;

  bool Tempo(const std::vector<std::string>& words) {
    long tick;
    if (words.size() != 3) return Fail("\"tempo\" takes TICK QPM");
    if (!Number(words[1], &tick) || tick < 0) return Fail("bad tick: " + words[1]);
    errno = 0;
    char* end = nullptr;
    double qpm = std::strtod(words[2].c_str(), &end);
    if (errno != 0 || *end != 0 || end == words[2].c_str()) return Fail("not a tempo: \"" + words[2] + "\"");
    if ((*score)->porteeCount == 0) return Fail("a tempo mark needs a staff");
    if (AddTempoMark(score, nullptr, qpm, static_cast<int32_t>(tick)) < 0) return Fail("no tempo mark made");
    return true;
  }

  bool Mark(const std::vector<std::string>& words) {
    long f[2];
    if (words.size() < 3) return Fail("\"mark\" takes TEMPLATE BAR [end] [count N] [passes LIST] [al N]");
    for (int i = 0; i < 2; ++i)
      if (!Number(words[i + 1], &f[i])) return Fail("not a number: \"" + words[i + 1] + "\"");
    if (f[0] < 0 || f[0] >= kRenvoiTemplateCount) return Fail("no template " + words[1]);
    if (f[1] < 0 || f[1] > INT16_MAX) return Fail("bar out of range: " + words[2]);
    bool atEnd = false;
    long count = -1, al = -1;
    uint8_t passes[16] = {};
    bool passesGiven = false;
    for (size_t i = 3; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (w == "end") {
        atEnd = true;
        continue;
      }
      if (i + 1 >= words.size()) return Fail("\"" + w + "\" takes a value");
      const std::string& value = words[++i];
      if (w == "count") {
        if (!Number(value, &count) || count < 0 || count > INT16_MAX) return Fail("bad count: " + value);
      } else if (w == "al") {
        if (!Number(value, &al) || al < 0 || al > 2) return Fail("al takes 0, 1 or 2: " + value);
      } else if (w == "passes") {
        passesGiven = true;
        size_t at = 0;
        while (at <= value.size()) {
          size_t comma = value.find(',', at);
          std::string item = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
          long pass;
          if (!Number(item, &pass) || pass < 1 || pass > 16) return Fail("passes are 1 to 16: " + value);
          passes[pass - 1] = 1;
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
      } else {
        return Fail("unknown mark option \"" + w + "\"");
      }
    }
    int index = AddRenvoi(score, static_cast<int>(f[0]), static_cast<int>(f[1]), !atEnd, false);
    if (index < 0) return Fail("mark refused at bar " + words[2]);
    RenvoiRecord& mark = Renvois(score)[index];
    if (count >= 0) SetRenvoiCount(&mark, static_cast<int>(count));
    if (passesGiven) {
      mark.passRule = kPassByFlags;
      std::memcpy(mark.passFlags, passes, sizeof passes);
    }
    if (al >= 0) mark.alTarget = static_cast<int32_t>(al);
    return true;
  }
};

std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", *c);
      out += escape;
    } else {
      out += static_cast<char>(*c);
    }
  }
  return out + "\"";
}

// An instrument's name, which the engine keeps in Mac Roman, in UTF-8.
std::string InstrumentNameText(const ScoreInstrument& r) {
  char text[sizeof r.name * 3 + 1];
  std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof r.name), r.name);
  MacRomanToUtf8InPlace(text);
  return text;
}

// The staff's last line and the open pitches of its strings, top first.
void PrintStaffLinesAndStrings(Portee staff) {
  const PorteeHeader* h = (*staff)->header ? reinterpret_cast<const PorteeHeader*>(*(*staff)->header) : nullptr;
  std::printf("\"lastLine\": %d, \"strings\": [", h ? h->lastLine : 0);
  const FamilyRecord* family = h && h->family ? reinterpret_cast<const FamilyRecord*>(*h->family) : nullptr;
  const Size count = family && family->strings ? GetHandleSize(family->strings) / Size(sizeof(FamilyString)) : 0;
  for (Size i = 0; i < count; ++i)
    std::printf("%s%d", i ? ", " : "", reinterpret_cast<const FamilyString*>(*family->strings)[i].field1);
  std::printf("], ");
}

// A harmonica's model, key and the pitches of its two rows, hole 1 first
// (its first row, then its second); "" for another family.
std::string HarmonicaHolesJson(Portee staff, const FamilyRecord* family) {
  if (family->code != kHarmonicaFamily) return "";
  HarmonicaModel m;
  GetFamilyInfo(family->harmonica.model, staff, &m);
  std::string first, second;
  for (int i = 0; i < std::clamp<int>(m.holeCount, 0, kMaxHarmonicaHoles); ++i) {
    first += (i ? ", " : "") + std::to_string(m.firstRow[i]);
    second += (i ? ", " : "") + std::to_string(m.secondRow[i]);
  }
  return ", \"model\": " + std::to_string(family->harmonica.model) + ", \"key\": " +
         std::to_string(family->harmonica.key) + ", \"holes\": [[" + first + "], [" + second + "]]";
}

// The instrument family that serves the staff: its neck and the area of
// its lines, a harmonica's holes; null without one.
void PrintStaffFamily(Portee staff) {
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family) {
    std::printf("\"family\": null, ");
    return;
  }
  std::printf("\"family\": {\"code\": %d, \"strings\": [", family->code);
  for (int i = 0; i < FamilyStringCount(family); ++i) {
    const FamilyString string = FamilyStringAt(family, i);
    std::printf("%s[%d, %d, %d]", i ? ", " : "", string.field1, string.field3, string.field2);
  }
  int32_t area[4] = {0, 0, 0, 0};
  if (family->handlers && family->handlers->area) family->handlers->area(staff, area);
  std::printf("], \"capo\": %d, \"mode\": %d, \"area\": [%d, %d, %d, %d]%s}, ", family->capo, family->displayMode,
              area[0], area[1], area[2], area[3], HarmonicaHolesJson(staff, family).c_str());
}

// The string, fret and fret mark of an object on a staff with a family.
std::string FamilyObjetFields(Portee staff, int i) {
  if (!GetPorteeFamilyHandlers(staff)) return "";
  PorteeObjet& o = Objets(staff)[i];
  char mark[kFretMarkSize];
  FormatFretMark(staff, &o, mark);
  char text[96];
  std::snprintf(text, sizeof text, "\"string\": %d, \"fret\": %d, \"mark\": ", static_cast<int8_t>(ObjetString(o)),
                static_cast<int8_t>(ObjetFret(o)));
  return text + Quoted(mark) + ", ";
}

// The text with every byte that starts no valid UTF-8 character replaced
// by U+FFFD, so that the dump stays valid JSON.
std::string ValidUtf8(const char* text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t length = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool ok = length > 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && length == 3) ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
    if (ok && length == 4) ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
    if (ok) {
      out.append(text + i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// The object is the later end of a tie that sounds (not of a beam link
// between staves, which shares the tie slot).
bool TiedFromPrevious(Portee staff, int i) {
  Portee partner = nullptr;
  const int32_t key = GetObjetLiaisonEndKey(staff, i, &partner, kTieSlot);
  if (key <= 0) return false;
  if (!partner) partner = staff;
  const int from = FindLinkedObjet(partner, key, nullptr, kTieSlot);
  const ParamEffet* start = from >= 0 ? GetObjetParamEffet(partner, from) : nullptr;
  return start && start->tie.soundingTie;
}

}  // namespace

std::string JsonQuoted(const char* text) { return Quoted(ValidUtf8(text).c_str()); }

void DumpScore(MusicDocument* document, Partition score, void (*moreKeys)(Partition score), bool prepared) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  RebuildPlayedSequence(score);
  DedupPorteeIds(document);
  UpdateLiaisons(score);
  RebuildTempoMap(score);
  std::printf("{\n  \"tempo\": %.6g,\n", (*score)->tempo + (*score)->tempoFraction / 65535.0);
  std::printf("  \"viewMode\": %d,\n", (*score)->viewMode);
  std::printf("  \"title\": %s,\n  \"composer\": %s,\n  \"lyricist\": %s,\n",
              JsonQuoted(document->titles[0].text).c_str(),
              JsonQuoted(document->titles[1].text).c_str(),
              JsonQuoted(document->titles[2].text).c_str());
  const ScoreAppearance& look = (*score)->appearance;
  std::printf("  \"appearance\": {\"stem\": %d, \"staffLine\": %d, \"lightBarline\": %d, \"heavyBarline\": %d, "
              "\"leger\": %d, \"enclosure\": %d, \"grace\": %d},\n",
              look.stemWidth, look.staffLineWidth, look.lightBarlineWidth, look.heavyBarlineWidth, look.legerLineWidth,
              look.enclosureWidth, look.graceSize);
  if (prepared)
    std::printf("  \"timeDivision\": [%d, %d],\n", (*score)->midiResolution, (*score)->secondResolution);
  std::printf("  \"tempoMap\": [");
  for (int i = 0; i < TempoMapCount(score); ++i) {
    const TempoMapEntry& e = TempoMapEntries(score)[i];
    std::printf("%s\n    {\"tick\": %d, \"tempo\": %.6g, \"interpolate\": %d}", i ? "," : "", e.tick, e.tempo,
                e.interpolate);
  }
  std::printf("%s],\n  \"bars\": [", TempoMapCount(score) ? "\n  " : "");
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = (*score)->barTableCount;
  for (int i = 0; i < count; ++i) {
    const TimeSignature& sig = bars[i].timeSignature;
    int32_t start = GetMesureStartTime(score, i);
    std::printf("%s\n    {\"index\": %d, \"num\": %d, \"den\": %d, \"shownNum\": %d, \"shownDen\": %d, "
                "\"start\": %d, \"length\": %d, \"number\": %d, \"ms\": %d, \"x\": %d, \"width\": %d}",
                i ? "," : "", i, sig.numerator, sig.denominator, sig.shownNumerator, sig.shownDenominator, start,
                GetMesureLength(score, i), bars[i].displayNumber, TicksToMilliseconds(score, start, false),
                GetMesureXBase(score, i), GetMesureWidthBase(score, i));
  }
  std::printf("\n  ],\n  \"instruments\": [");
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument& r = (*score)->instruments[i];
    std::printf("%s\n    {\"index\": %d, \"used\": %d, \"name\": %s, \"soundId\": %d, \"channel\": %d, "
                "\"program\": %d, \"bank\": %d, \"volume\": %d, \"pan\": %d, \"transposition\": %d}",
                i ? "," : "", r.index, r.used, Quoted(InstrumentNameText(r).c_str()).c_str(), r.soundId, r.channel, r.midiProgram,
                r.midiBank, r.volume, r.pan, r.transposition);
  }
  std::printf("\n  ],\n  \"partGroups\": [");
  for (int i = 0; i < PartGroupCount((*score)->partGroups); ++i) {
    const PartGroupRecord& g = PartGroupsOf((*score)->partGroups)[i];
    std::printf("%s\n    {\"first\": %d, \"last\": %d, \"kind\": %d, \"barline\": %d, \"name\": %s}", i ? "," : "",
                g.firstStaff, g.lastStaff, g.kind, g.barLineMode, Quoted(ValidUtf8(g.name).c_str()).c_str());
  }
  std::printf("%s],\n  \"staves\": [", PartGroupCount((*score)->partGroups) ? "\n  " : "");
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    char name[256];
    GetPorteeName(staff, name);
    // The imported staff's part, MusicXML staff and voice; -1 for a staff of no part.
    int32_t part = -1, partStaff = -1, voice = -1;
    GetStaffRouteItems(staff, &part, &partStaff, &voice);
    std::printf("%s\n    {\"index\": %d, \"id\": %d, \"kind\": %d, \"name\": %s, \"part\": %d, \"staff\": %d, "
                "\"voice\": %d, \"instrument\": %d, ",
                s ? "," : "", s, (*staff)->identifier, (*staff)->kind, Quoted(name).c_str(), part, partStaff, voice,
                (*staff)->instrument);
    PrintStaffLinesAndStrings(staff);
    PrintStaffFamily(staff);
    std::printf("\"musicSize\": %d, \"band\": %d, \"lines\": %d, ", (*staff)->musicSize,
                (*staff)->metrics.height.nominal, (*staff)->metrics.bottomLine.nominal);
    if (prepared)
      std::printf("\"owner\": %d, \"link\": %d, \"shown\": %d, \"playbackCopy\": %d, ", (*staff)->owner,
                  (*staff)->linkIndex, (*staff)->shown, (*staff)->playbackCopy);
    std::printf("\"objects\": [");
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = Objets(staff)[i];
      NoteFigure figure = FirstFigure(staff, i);
      std::printf("%s\n      {\"start\": %d, \"pitch\": %d, \"duration\": %d, \"flags\": %d, \"size\": %d, "
                  "\"tiedFromPrevious\": %d, "
                  "\"slur\": [%d, %d], \"tie\": [%d, %d], \"figure\": [%d, %d, %d], \"y\": %d, %s%s%s}",
                  i ? "," : "", GetObjetTime(staff, i), o.pitch, o.duration, o.flags, ObjetSize(Objets(staff)[i]),
                  TiedFromPrevious(staff, i) ? 1 : 0,
                  GetObjetLiaisonStartKey(staff, i, nullptr, kSlurSlot), GetObjetLiaisonEndKey(staff, i, nullptr, kSlurSlot),
                  GetObjetLiaisonStartKey(staff, i, nullptr, kTieSlot), GetObjetLiaisonEndKey(staff, i, nullptr, kTieSlot),
                  figure.plainValue, figure.dotCount, figure.tuplet[0], ObjetY(staff, i), FamilyObjetFields(staff, i).c_str(),
                  ObjetBoxJson(staff, i).c_str(), ObjetSymbolsJson(staff, i).c_str());
    }
    std::printf("%s], %s\"dynamics\": [", (*staff)->objectCount ? "\n    " : "", StaffLinksJson(staff).c_str());
    for (int i = 0; i < DynamicCount(staff); ++i) {
      const DynamicRecord& d = Dynamics(staff)[i];
      std::printf("%s\n      {\"type\": %d, \"start\": %d, \"end\": %d, \"level\": %d, \"endLevel\": %d}",
                  i ? "," : "", d.kind, d.start, d.end, d.level, d.endLevel);
    }
    std::printf("%s], \"texts\": [", DynamicCount(staff) ? "\n    " : "");
    for (int i = 0; i < TexteCount(staff); ++i) {
      const TexteRecord& t = Textes(staff)[i];
      int h = t.lineKind == kTexteLyric2 ? (*staff)->lyricSettings[1].lineHeight : (*staff)->lyricSettings[0].lineHeight;
      int verse = t.top < 0 ? -1 : (h > 0 ? t.top / h : 0);
      std::printf("%s\n      {\"line\": %d, \"verse\": %d, \"bar\": %d, \"start\": %d, \"end\": %d, "
                  "\"top\": %d, \"bottom\": %d, \"text\": %s}",
                  i ? "," : "", t.lineKind, verse, GetMesureAtTime(score, t.start), t.start, t.end, t.top, t.bottom,
                  Quoted(ValidUtf8(GetStyledTextPlainText(TexteString(staff, i))).c_str()).c_str());
    }
    std::printf("%s], \"verses\": %d}", TexteCount(staff) ? "\n    " : "", (*staff)->verseCount);
  }
  std::printf("\n  ],\n  \"marks\": [");
  for (int i = 0; i < RenvoiCount(score); ++i) {
    const RenvoiRecord& m = Renvois(score)[i];
    std::string passes;
    for (int k = 0; k < 16; ++k)
      if (m.passFlags[k]) passes += (passes.empty() ? "" : ", ") + std::to_string(k + 1);
    // As shown: the macros expanded, measured at the nominal music size.
    RenvoiRecord shown = m;
    std::string expanded;
    const int32_t width = MeasureMarkText(score, &shown, 72, &expanded);
    std::printf("%s\n    {\"bar\": %d, \"kind\": %d, \"placement\": %d, \"rule\": %d, \"count\": %d, "
                "\"passes\": [%s], \"text\": %s, \"expanded\": %s, \"width\": %d}",
                i ? "," : "", m.bar, m.kind, m.placement, m.passRule, m.count, passes.c_str(), Quoted(m.text).c_str(),
                Quoted(expanded.c_str()).c_str(), width);
  }
  std::printf("\n  ],\n  \"variants\": [");
  for (int i = 0, n = CountVariants(document); i < n; ++i) {
    const DocumentVariant* v = GetVariant(document, i);
    char name[sizeof v->name + 1] = {};
    std::memcpy(name, v->name, sizeof v->name);
    std::printf("%s\n    {\"id\": %d, \"name\": %s}", i ? "," : "", v->identifier, Quoted(ValidUtf8(name).c_str()).c_str());
  }
  if (!(*score)->playedSequence) {
    std::printf("\n  ],\n  \"played\": null");
  } else {
    std::printf("\n  ],\n  \"played\": [");
    const PlayedMesure* entries = PlayedMesures(score);
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i)
      std::printf("%s\n    {\"bar\": %d, \"pass\": %d, \"start\": %d, \"scoreStart\": %d}", i ? "," : "",
                  entries[i].bar, entries[i].pass, entries[i].playedStart, entries[i].scoreStart);
    std::printf("\n  ]");
  }
  if (moreKeys) moreKeys(score);
  std::printf("\n}\n");
}

namespace {

// Inserts bars as the editing commands do: inside the snapshot bracket, so
// that everything placed in time moves with its bars.
bool InsertBars(Partition score, long bar, long n) {
  int count = (*score)->barTableCount;
  if (bar < 0 || bar > count || n < 1 || n > kMaxMesures - count) {
    std::fprintf(stderr, "scoredump: cannot insert %ld bars at bar %ld of %d\n", n, bar, count);
    return false;
  }
  PreserveObjetsPartitionAvantChangement(score);
  // Objects sounding across the bar line are cut there, so that every
  // staff can take the new bars' rests at that tick.
  if (bar < count) SplitObjetsAtBar(score, static_cast<int>(bar));
  int32_t t = GetMesureStartTime(score, static_cast<int>(bar));
  bool done = InsertMesuresInScore(score, static_cast<int>(bar), static_cast<int>(n), false, nullptr);
  for (int s = 0; done && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int i = GetObjetAtTime(staff, t);
    if (i < (*staff)->objectCount) done = InsertFillerObjets(staff, i, static_cast<int>(n), -1);
  }
  RestaureObjetsPartitionApresChangement(score);
  if (!done) std::fprintf(stderr, "scoredump: %ld bars could not be inserted at bar %ld\n", n, bar);
  return done;
}

// The built score as a native file, written beside the destination and
// renamed over it when complete.
bool SaveScript(MusicDocument* document, const char* path) {
  const std::string target = path;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The document's layout blocks and page texts as an opened document has them.
  InitDefaultPageTexts(document);
  if (!SaveOpenedPartition(document, folder.c_str(), name.c_str(), "tlv", -1, 0, false, 0)) {
    std::fprintf(stderr, "scoredump: cannot save the score as \"%s\"\n", path);
    return false;
  }
  return true;
}

}  // namespace

int ScriptCommand(int argc, char** argv, bool (*beforeDump)(Partition score), bool prepared) {
  long insertAt = -1, insertCount = 0;
  const char* savePath = nullptr;
  if (argc >= 3 && std::strcmp(argv[argc - 2], "--save") == 0) {
    savePath = argv[argc - 1];
    argc -= 2;
    const size_t n = std::strlen(savePath);
    if (n < 5 || strcasecmp(savePath + n - 4, ".tlv") != 0) argc = 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--insert-bars") == 0 &&
      !(Number(argv[2], &insertAt) && Number(argv[3], &insertCount)))
    argc = 0;
  if (argc != 1 && !(argc == 4 && std::strcmp(argv[1], "--insert-bars") == 0)) {
    std::fprintf(stderr, "usage: scoredump --script FILE [--insert-bars BAR N] [--save OUT.tlv]\n");
    return 1;
  }
  SendAlertsToStandardError();
  gEngineMessagesSilenced = 1;  // refusals are told with their line below
  struct stat info;
  FILE* file = nullptr;
  if (stat(argv[0], &info) == 0 && S_ISREG(info.st_mode)) file = std::fopen(argv[0], "r");
  if (!file) {
    std::fprintf(stderr, "scoredump: cannot read the script \"%s\"\n", argv[0]);
    return 1;
  }
  Script script;
  script.path = argv[0];
  // The writer settings an opened document starts with, so that the saved
  // file opened and saved again changes in nothing but its revision.
  script.document.file.setting3 = 3;
  script.document.file.documentValue = -1;
  script.score = NewPartition(&script.document);
  bool ok = script.score != nullptr;
  std::string line;
  for (int c; ok && (c = std::fgetc(file)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    ++script.line;
    ok = script.Run(line);
    line.clear();
  }
  if (ok && !line.empty()) {
    ++script.line;
    ok = script.Run(line);
  }
  std::fclose(file);
  if (ok && argc == 4) ok = InsertBars(script.score, insertAt, insertCount);
  if (ok && beforeDump) ok = beforeDump(script.score);
  if (ok) DumpScore(&script.document, script.score, nullptr, prepared);
  if (ok && savePath) ok = SaveScript(&script.document, savePath);
  FreeMusicDocument(&script.document);
  return ok ? 0 : 1;
}
