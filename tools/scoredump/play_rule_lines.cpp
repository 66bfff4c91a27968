// The script lines of scoredump --script that give staves play rules and
// chord-symbol lines:
//
//   rule STAFF NAME INSTRUMENT [symbol K] [velocity LO HI OUTLO OUTHI] [continue]
//                                  a play rule taking every note (only those
//                                  carrying a symbol of kind K with "symbol")
//                                  to the instrument (-1 none), its velocity
//                                  mapped from LO..HI to OUTLO..OUTHI; with
//                                  "continue" later rules may take the note too
//   chords STAFF TEXT              the chord-symbol line's texts, "/" ending
//                                  each bar from bar 0 on; the line is switched on
//   chordplay STAFF INSTRUMENT     the line's chords sound on the instrument
//   naming STAFF [chromatic] [size N]
//                                  the line's chords are named from the notes
//                                  (N notes, 3 to 5; every root with "chromatic")
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "audio/playback/player/play_rule_staves.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/play_rules.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staves.h"
#include "tools/scoredump/commands.h"

// Turns the four play-rule and chord-line commands of a script into settings and texts of one
// staff. The caller asks IsPlayRuleLine first, then RunPlayRuleLine binds the score, the split
// words and the error string into a Line and picks the handler by the first word. The handlers
// find their staff through Staff, check numbers through ScriptInteger, and leave a message through
// Fail when they return false. Chords also needs the raw line, because splitting into words loses
// the spacing of the text.
bool ScriptInteger(const std::string& word, long low, long high, long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  // A leftover character such as the "x" of "12x" is refused, and *value stays untouched on
  // failure.
  if (*end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

namespace {

bool Integer(const std::string& word, long low, long high, long* value) {
  return ScriptInteger(word, low, high, value);
}

// Holds a reference to the caller's words, so it must not outlive the call that made it.
struct Line {
  Partition score;
  const std::vector<std::string>& words;
  std::string* error;

  // Returns false so that a handler can store its message and leave in one statement.
  bool Fail(const std::string& message) {
    *error = message;
    return false;
  }

  // Gives null both for a missing or malformed number and for a staff GetPortee does not find;
  // callers check the word count before quoting words[1].
  Portee Staff(long* index) {
    if (words.size() < 2 || !Integer(words[1], 0, INT16_MAX, index)) return nullptr;
    return GetPortee(score, static_cast<int>(*index));
  }

  // Accepts indexes below the score's instrument count, and -1 only where noneAllowed is set; *out
  // is written only on success.
  bool Instrument(const std::string& word, bool noneAllowed, int16_t* out) {
    long v;
    if (!Integer(word, noneAllowed ? -1 : 0, INT16_MAX, &v) || (v >= 0 && v >= (*score)->instrumentCount))
      return Fail("no instrument " + word);
    *out = static_cast<int16_t>(v);
    return true;
  }

  // Parses every option before making the record, so a line with a bad option adds no rule to the
  // staff.
  bool Rule() {
    long s;
    Portee staff = Staff(&s);
    if (words.size() < 4) return Fail("\"rule\" takes STAFF NAME INSTRUMENT [symbol K] [velocity LO HI OUTLO OUTHI] [continue]");
    if (!staff) return Fail("no staff " + words[1]);
    int16_t instrument;
    if (!Instrument(words[3], true, &instrument)) return false;
    // A symbol of -1 means the option was not given; the velocity defaults map 0..127 onto itself.
    long symbol = -1, velocity[4] = {0, 127, 0, 127};
    bool mapped = false, more = false;
    for (size_t i = 4; i < words.size(); ++i) {
      if (words[i] == "continue") {
        more = true;
      } else if (words[i] == "symbol") {
        // The bound is tested before ++i steps onto the value, and the loop's own ++i then moves
        // past it.
        if (i + 1 >= words.size() || !Integer(words[++i], 1, 255, &symbol)) return Fail("symbol kinds are 1 to 255");
      } else if (words[i] == "velocity") {
        // Four words must follow: in "rule 0 Lead 2 velocity 1 100 20 120" the option is word 4 of
        // 9, so the last value is word 8 and fits.
        if (i + 4 >= words.size()) return Fail("\"velocity\" takes LO HI OUTLO OUTHI");
        for (long& v : velocity)
          if (!Integer(words[++i], 0, 127, &v)) return Fail("velocities are 0 to 127: " + words[i]);
        mapped = true;
      } else {
        return Fail("unknown rule option \"" + words[i] + "\"");
      }
    }
    const int index = NewPorteeSoundRecord(staff);
    if (index < 0) return Fail("no rule made");
    PorteeSoundRecord& r = PorteeSoundRecords(staff)[index];
    // snprintf cuts a name that is too long for the field and still ends it with a zero.
    std::snprintf(r.name, sizeof r.name, "%s", words[2].c_str());
    r.instrument = instrument;
    r.flag = 1;
    r.pitch = -1;
    r.object.velocity = kNoFixedVelocity;
    r.object.playedLength = kNoPlayedLength;
    r.object.startOffset = kNoStartOffset;
    r.symbolTest = symbol > 0;
    // The kind was limited to 1 to 255, so it fits the byte; 0 is stored when no symbol is asked
    // for.
    r.symbolKind = static_cast<uint8_t>(symbol > 0 ? symbol : 0);
    // The four bounds below are stored in either case; this flag tells whether "velocity" was
    // given.
    r.flags = mapped ? kRuleVelocityMap : 0;
    r.velocityMinimum = static_cast<int16_t>(velocity[0]);
    r.velocityMaximum = static_cast<int16_t>(velocity[1]);
    // The output range is split over two fields: "velocity 1 100 20 120" puts 20 here and 120 in
    // secondMaximum.
    r.word14 = static_cast<int16_t>(velocity[2]);
    r.secondMaximum = static_cast<int16_t>(velocity[3]);
    r.continueMatching = more;
    return true;
  }

  // Cuts the text at each "/" and gives part k to bar k, so " C/ /F" sets bars 0 and 2 and leaves
  // bar 1 as it was.
  bool Chords(const std::string& line) {
    long s;
    Portee staff = Staff(&s);
    if (words.size() < 3) return Fail("\"chords\" takes STAFF TEXT");
    if (!staff) return Fail("no staff " + words[1]);
    (*staff)->lyricLines2 = 1;
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
    // The text after the staff number, as written.
    size_t at = line.find(words[1], line.find(words[0]) + words[0].size()) + words[1].size();
    // The search for the staff number began after the command word, so the text starts right
    // behind that number.
    const std::string text = line.substr(at);
    int bar = 0;
    for (size_t start = 0; start <= text.size(); ++bar) {
      size_t slash = text.find('/', start);
      std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.erase(part.begin());
      while (!part.empty() && (part.back() == ' ' || part.back() == '\r')) part.pop_back();
      if (bar >= (*score)->barsInUse) return Fail("more chord bars than the score has");
      // A blank part only advances the bar count; a negative result from SetLyricText stops the
      // line.
      if (!part.empty() && SetLyricText(staff, bar, 0, kTexteLyric2, part.c_str(), nullptr) < 0)
        return Fail("chord text refused in bar " + std::to_string(bar));
      // Without a further slash this was the last part.
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return true;
  }

  bool ChordPlay() {
    long s;
    Portee staff = Staff(&s);
    if (words.size() != 3) return Fail("\"chordplay\" takes STAFF INSTRUMENT");
    if (!staff) return Fail("no staff " + words[1]);
    // Works on a copy and writes it back whole, so that settings made by an earlier "naming" line
    // are kept.
    ChordLineSettings settings = GetChordLineSettings(staff);
    // A bad instrument ends here, before the changed copy reaches the staff.
    if (!Instrument(words[2], false, &settings.instrument)) return false;
    settings.playback = 1;
    if (!SetChordLineSettings(staff, settings)) return Fail("no memory for the staff's settings");
    return true;
  }

  // Options not named in the line keep the values the staff already has, as the settings are read
  // first and stored last.
  bool Naming() {
    long s;
    Portee staff = Staff(&s);
    // The word count picks the message, so words[1] is read only when it exists.
    if (!staff) return Fail(words.size() < 2 ? "\"naming\" takes STAFF [chromatic] [size N]" : "no staff " + words[1]);
    ChordLineSettings settings = GetChordLineSettings(staff);
    settings.naming = 1;
    for (size_t i = 2; i < words.size(); ++i) {
      long size;
      if (words[i] == "chromatic") {
        settings.chromatic = 1;
      } else if (words[i] == "size" && i + 1 < words.size() && Integer(words[i + 1], 3, 5, &size)) {
        settings.size = static_cast<uint8_t>(size);
        // Steps over the number, which would otherwise be taken for an option.
        ++i;
      } else {
        // A "size" with no number, or with one outside 3 to 5, also ends up here.
        return Fail("\"naming\" takes STAFF [chromatic] [size N], N from 3 to 5");
      }
    }
    (*staff)->lyricLines2 = 1;
    if (!SetChordLineSettings(staff, settings)) return Fail("no memory for the staff's settings");
    return true;
  }
};

}  // namespace

// These names must stay in step with the dispatch in RunPlayRuleLine.
bool IsPlayRuleLine(const std::string& command) {
  return command == "rule" || command == "chords" || command == "chordplay" || command == "naming";
}

// Expects words to be non-empty and words[0] to have passed IsPlayRuleLine.
bool RunPlayRuleLine(Partition score, const std::vector<std::string>& words, const std::string& line,
                     std::string* error) {
  Line l{score, words, error};
  if (words[0] == "rule") return l.Rule();
  if (words[0] == "chords") return l.Chords(line);
  if (words[0] == "chordplay") return l.ChordPlay();
  // Whatever is not one of the three names above is run as "naming", so a new command needs its
  // own test before this line.
  return l.Naming();
}
