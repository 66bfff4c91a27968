// scoredump --script FILE: builds a score through the model's own
// operations from a line script and prints it as JSON.
//
//   time BAR NUM DEN               the signature NUM/DEN from bar BAR on
//   staff KIND                     a new staff of that kind, G clef
//   note STAFF TICK PITCH DURATION an object at TICK; pitch -1 is a rest
//
// Blank lines and lines starting with '#' are skipped. A bad line stops the
// run with its line number and exit code 1.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "toolbox/core/shell_hooks.h"
#include "tools/scoredump/commands.h"

namespace {

constexpr int16_t kTrebleClef = 1;

void AlertToStandardError(const char* text) { std::fprintf(stderr, "scoredump: %s\n", text); }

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
    long f[4];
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
      if (f[2] < -1 || f[2] > 127) return Fail("pitch out of range: " + words[3]);
      if (f[3] <= 0) return Fail("duration must be positive: " + words[4]);
      int64_t largest = (*score)->barTableCount > 0 ? GetMesureStartTime(score, kMaxMesures)
                                                    : static_cast<int64_t>(kMaxMesures) * TICKS_PER_WHOLE;
      if (f[1] + f[3] > largest) return Fail("note past the largest score");
      PorteeObjet object;
      InitObjet(&object, static_cast<int>(f[2]), static_cast<int32_t>(f[3]));
      if (AddObjet(staff, &object, static_cast<int32_t>(f[1])) < 0) return Fail("note refused by its staff");
      return true;
    }
    return Fail("unknown command \"" + command + "\"");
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

void Dump(MusicDocument* document, Partition score) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  DedupPorteeIds(document);
  std::printf("{\n  \"bars\": [");
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = (*score)->barTableCount;
  for (int i = 0; i < count; ++i) {
    const TimeSignature& sig = bars[i].timeSignature;
    std::printf("%s\n    {\"index\": %d, \"num\": %d, \"den\": %d, \"start\": %d, \"length\": %d, \"number\": %d}",
                i ? "," : "", i, sig.numerator, sig.denominator, GetMesureStartTime(score, i),
                GetMesureLength(score, i), bars[i].displayNumber);
  }
  std::printf("\n  ],\n  \"staves\": [");
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    char name[256];
    GetPorteeName(staff, name);
    std::printf("%s\n    {\"index\": %d, \"id\": %d, \"kind\": %d, \"name\": %s, \"objects\": [", s ? "," : "", s,
                (*staff)->identifier, (*staff)->kind, Quoted(name).c_str());
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = Objets(staff)[i];
      std::printf("%s\n      {\"start\": %d, \"pitch\": %d, \"duration\": %d, \"flags\": %d}", i ? "," : "",
                  GetObjetTime(staff, i), o.pitch, o.duration, o.flags);
    }
    std::printf("%s]}", (*staff)->objectCount ? "\n    " : "");
  }
  std::printf("\n  ]\n}\n");
}

}  // namespace

int ScriptCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: scoredump --script FILE\n");
    return 1;
  }
  gShellHooks.ReportAlert = AlertToStandardError;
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
  if (ok) Dump(&script.document, script.score);
  while (script.document.scoreCount > 0) DeletePartition(&script.document, script.document.scores[0]);
  return ok ? 0 : 1;
}
