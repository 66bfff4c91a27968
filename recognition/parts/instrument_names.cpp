// The instrument name table and its pattern expressions. Names and patterns
// compare in Windows-1252, the file's code page.
#include "recognition/parts/instrument_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr const char* kPatternFileName = "InstrNameSearch.txt";
// Longer alternatives and "&" pieces score nothing.
constexpr size_t kMaxPatternPiece = 511;
// A line may hold 1023 characters plus its newline. The read buffer has two more bytes, for that
// newline and the closing zero.
constexpr size_t kMaxLine = 1023;

std::vector<InstrumentNamePattern> gPatterns;
// Set on the first attempt even when no file was found, so a missing file is looked for once. An
// explicit ReadInstrNameSearch sets it too, which keeps LoadInstrNameSearch from replacing that
// table later.
bool gPatternsLoaded = false;

// Bytes from 127 up count as separators, so an accented Windows-1252 letter bounds a word just as
// a space does.
bool IsSeparator(unsigned char c) { return c == ' ' || c < 32 || c >= 127; }
bool IsLowerAscii(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperAscii(unsigned char c) { return c >= 'A' && c <= 'Z'; }
unsigned char FoldAscii(unsigned char c) { return IsUpperAscii(c) ? c - 'A' + 'a' : c; }

void LogPatternFileLine(long line, const char* problem) {
  char text[200];
  std::snprintf(text, sizeof text, "%s line %ld: %s", kPatternFileName, line, problem);
  LogWarning("pdfpart", line, "%s", text);
}

// The caller guarantees that position + pattern.size() stays within the text. "*" stands for
// exactly one byte of any value; ASCII letters compare without case, all other bytes exactly.
bool PatternFitsAt(const std::string& text, size_t position, const std::string& pattern, bool mustEndWord) {
  for (size_t k = 0; k < pattern.size(); ++k) {
    const unsigned char p = pattern[k];
    const unsigned char t = text[position + k];
    if (p != '*' && p != t && !(IsLowerAscii(FoldAscii(p)) && FoldAscii(p) == FoldAscii(t))) return false;
  }
  if (!mustEndWord) return true;
  const size_t after = position + pattern.size();
  return after == text.size() || IsSeparator(text[after]) || text[after] == '.';
}

double MatchPatternScore(const char* rawText, std::string pattern) {
  // Stops at bytes from 128 up, although they are separators: an accented first letter belongs to
  // the name and must stay at position 0 for a leading "." anchor.
  while (*rawText && IsSeparator(static_cast<unsigned char>(*rawText)) && static_cast<unsigned char>(*rawText) < 128)
    ++rawText;
  const std::string text(rawText);
  const bool mustEndWord = !pattern.empty() && pattern.back() == '.';
  if (mustEndWord) pattern.pop_back();
  const bool mustStartText = !pattern.empty() && pattern.front() == '.';
  if (mustStartText) pattern.erase(0, 1);
  // The length test must precede the subtraction for lastStart, which is unsigned and would wrap
  // for a pattern longer than the text.
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  // A capital starts a word: "Alt" is no match inside "Contralto".
  const bool startsWord = IsUpperAscii(static_cast<unsigned char>(pattern[0]));
  const size_t lastStart = mustStartText ? 0 : text.size() - pattern.size();
  for (size_t position = 0; position <= lastStart; ++position) {
    if (startsWord && position > 0) {
      const unsigned char before = text[position - 1];
      if (!IsSeparator(before) && before != '.') continue;
    }
    if (PatternFitsAt(text, position, pattern, mustEndWord)) return double(pattern.size()) * 0.001;
  }
  return 0;
}

// The expression cut at a separator standing outside parentheses.
std::vector<std::string> SplitOutsideParentheses(const std::string& expression, char separator) {
  // Starts with one piece, so an empty expression gives one empty piece, which later scores 0.
  // Parentheses stay in the pieces for MatchAlternative to strip.
  std::vector<std::string> pieces(1);
  int depth = 0;
  for (char c : expression) {
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == separator && depth == 0) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

// Recurses through MatchInstrumentPattern for "&" pieces and parenthesised groups; it ends because
// each nested expression is shorter than the one it came from.
double MatchAlternative(const char* text, const std::string& alternative) {
  if (alternative.size() > kMaxPatternPiece) return 0;
  const std::vector<std::string> pieces = SplitOutsideParentheses(alternative, '&');
  if (pieces.size() > 1) {
    double sum = 0;
    for (const std::string& piece : pieces) {
      const double score = piece.size() > kMaxPatternPiece ? 0 : MatchInstrumentPattern(text, piece.c_str());
      if (score <= 0) return 0;
      // The added 1 lifts a combination above any plain pattern, which reaches 0.511 at most:
      // "(Alt|Ten)&Sax" on "Alt Sax" gives 1.003 + 1.003 = 2.006.
      sum += score + 1;
    }
    return sum;
  }
  if (!alternative.empty() && alternative[0] == '(') {
    std::string inside = alternative.substr(1);
    if (!inside.empty() && inside.back() == ')') inside.pop_back();
    return MatchInstrumentPattern(text, inside.c_str());
  }
  return MatchPatternScore(text, alternative);
}

// One line of the pattern file: code, quoted pattern, optional pan.
bool ParsePatternLine(const char* line, long lineNumber, InstrumentNamePattern* entry) {
  char* end = nullptr;
  errno = 0;
  const long code = std::strtol(line, &end, 10);
  if (end == line) return LogPatternFileLine(lineNumber, "no instrument code"), false;
  // Where long has 32 bits the comparisons can't fail, and only ERANGE tells that strtol clamped
  // the number.
  if (errno == ERANGE || code < INT32_MIN || code > INT32_MAX)
    return LogPatternFileLine(lineNumber, "instrument code out of range"), false;
  const char* open = std::strchr(end, '"');
  const char* close = open ? std::strchr(open + 1, '"') : nullptr;
  if (!close) return LogPatternFileLine(lineNumber, "pattern without closing quote"), false;
  long pan = 0;
  const char* rest = close + 1;
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (*rest && *rest != '\r' && *rest != '\n') {
    errno = 0;
    pan = std::strtol(rest, &end, 10);
    if (end != rest && (errno == ERANGE || pan < INT16_MIN || pan > INT16_MAX))
      return LogPatternFileLine(lineNumber, "pan out of range"), false;
    // Text after the closing quote that is no number leaves the pan at 0 and the line valid.
    if (end == rest) pan = 0;
  }
  entry->instrument = int32_t(code);
  entry->pattern.assign(open + 1, close);
  entry->pan = int16_t(pan);
  return true;
}

std::vector<InstrumentNamePattern> ReadPatternFile(FILE* file) {
  std::vector<InstrumentNamePattern> patterns;
  char line[kMaxLine + 2];
  long lineNumber = 0;
  while (std::fgets(line, sizeof line, file)) {
    ++lineNumber;
    const size_t length = std::strlen(line);
    // The length is tested first, so a line that begins with a zero byte does not index before the
    // buffer.
    if (length > kMaxLine && line[length - 1] != '\n') {
      LogPatternFileLine(lineNumber, "line too long, skipped");
      int c;
      // Uses up the rest of the long line; otherwise its tail would be parsed as a line of its own
      // and the logged line numbers would drift.
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
      continue;
    }
    const char* start = line;
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '#' || *start == '\r' || *start == '\n' || *start == 0) continue;
    InstrumentNamePattern entry;
    if (ParsePatternLine(start, lineNumber, &entry)) patterns.push_back(std::move(entry));
  }
  return patterns;
}

}  // namespace

bool ReadInstrNameSearch(const char* path) {
  // The old patterns go before the file is opened, so a failed open leaves an empty table.
  gPatterns.clear();
  gPatternsLoaded = true;
  FILE* file = path ? OpenFileUtf8(path, "rb") : nullptr;
  if (!file) return false;
  gPatterns = ReadPatternFile(file);
  std::fclose(file);
  return true;
}

void LoadInstrNameSearch() {
  if (gPatternsLoaded) return;
  gPatternsLoaded = true;
  const int32_t base = CaptureFolderId(kCaptureDataFolder);
  PushPath();
  // The file is opened by its bare name, so the read has to follow the folder selection and come
  // before PopPath.
  if (base != 0 && gCaptureHooks.SelectDataFileFolder(kPatternFileName, base)) ReadInstrNameSearch(kPatternFileName);
  PopPath();
}

const std::vector<InstrumentNamePattern>& InstrumentNamePatterns() { return gPatterns; }

// Alternatives compete and do not add up: the best single score counts. MatchAlternative calls
// back here for nested expressions.
double MatchInstrumentPattern(const char* text, const char* expression) {
  if (!text || !expression) return 0;
  double best = 0;
  for (const std::string& alternative : SplitOutsideParentheses(expression, '|'))
    best = std::max(best, MatchAlternative(text, alternative));
  return best;
}

std::string ToPatternCodePage(const char* name) {
  if (!name) return std::string();
  int32_t outCount = 0;
  char* ansi = Utf8ToAnsi(name, int32_t(std::strlen(name)), &outCount);
  // When the conversion yields nothing the UTF-8 bytes are used as they are, so plain ASCII names
  // still match.
  const std::string text = ansi ? std::string(ansi, size_t(outCount > 0 ? outCount : 0)) : std::string(name);
  if (ansi) DisposeTempPtr(ansi);
  return text;
}

// Searches the table as it stands and does not load it: before LoadInstrNameSearch or
// ReadInstrNameSearch has filled it, every name gives -1.
int32_t MatchInstrumentName(const char* name) {
  if (!name) return -1;
  const std::string text = ToPatternCodePage(name);
  int32_t instrument = -1;
  double best = 0;
  for (const InstrumentNamePattern& entry : gPatterns) {
    const double score = MatchInstrumentPattern(text.c_str(), entry.pattern.c_str());
    // Strictly greater, starting from 0: a pattern that does not match is never taken, and a later
    // line needs a higher score to displace an earlier one.
    if (score > best) {
      best = score;
      instrument = entry.instrument;
    }
  }
  return instrument;
}
