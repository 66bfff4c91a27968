// The score-sharing result list: the server's answer read into records,
// the published scores put in front, the orders of the list, and the
// status line the sharing window shows.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "net/share_results.h"
#include "toolbox/core/resources.h"
#include "toolbox/ui/alerts.h"

const GWorldPtr kNoThumbnail = reinterpret_cast<GWorldPtr>(~uintptr_t{0});

namespace {

std::vector<ShareResult*> gShareResults;
char gShareStatus[kShareStatusSize] = "";

// The longest server line an alert shows.
constexpr size_t kLongestShownLine = 512;

// Texts of the sharing window's message list, when the resources have none.
constexpr const char* kMessageFallbacks[] = {
    "%ld scores listed of %ld found",
    "No score found",
    "Too many scores found: please make the search narrower",
    "",
    "This version of the program is too old for the score-sharing server: please update it",
    "The score-sharing server is under maintenance: please try again later",
};

std::string ShareMessage(int entry) {
  const char* text = InterfaceString(kShareMessageList, static_cast<int16_t>(entry));
  if (text && *text) return text;
  return kMessageFallbacks[entry - 1];
}

// A decimal number of the answer, as the C library reads it, within the
// field's range.
long ReadNumber(const std::string& text, long lowest, long highest) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return std::clamp(value, lowest, highest);
}
int16_t Read16(const std::string& text) { return static_cast<int16_t>(ReadNumber(text, INT16_MIN, INT16_MAX)); }
int32_t Read32(const std::string& text) { return static_cast<int32_t>(ReadNumber(text, INT32_MIN, INT32_MAX)); }

// The text after key in the match field, up to '~' (or the field's end).
bool MatchValue(const std::string& field, const char* key, std::string* value) {
  const size_t at = field.find(key);
  if (at == std::string::npos) return false;
  const size_t start = at + std::strlen(key);
  const size_t end = field.find('~', start);
  *value = field.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

ShareMatch ReadMatch(const std::string& field) {
  ShareMatch match{0, 0, "", 0};
  std::string value;
  if (MatchValue(field, "STAFF:", &value)) match.staff = Read16(value);
  if (MatchValue(field, "BAR:", &value)) match.bar = Read16(value);
  if (MatchValue(field, "SEQ:", &value)) match.sequence = value;
  if (MatchValue(field, "INSTR:", &value)) match.instrument = Read32(value);
  return match;
}

// One result line into a new record; null for a line without id, address
// or file name.
ShareResult* ReadResultLine(const std::string& line) {
  auto* record = new ShareResult;
  const char* cursor = line.c_str();
  std::string field;
  for (int position = 1; NextToken(&cursor, "|", &field); ++position) {
    switch (position) {
      case 1: record->id = Read32(field); break;
      case 2: record->relevance = Read16(field); break;
      case 3: record->address = field; break;
      case 4: record->page = field; break;
      case 5: record->fileName = field; break;
      case 6: record->value6 = Read16(field); break;
      case 7: record->sourceKind = Read32(field); break;
      case 8: record->title = field; break;
      case 9: record->date = Read32(field); break;
      case 10: record->duration = Read16(field); break;
      case 11: record->quality = Read16(field); break;
      case 12: record->rating = Read32(field); break;
      case 13: record->size = Read32(field); break;
      case 14: record->notice = field; break;
      case 15: record->matches.push_back(ReadMatch(field)); break;
      default:
        if (field.compare(0, 6, "flags=") == 0) record->flags = field.substr(6);
        break;
    }
  }
  if (record->id < 0 || record->address.empty() || record->fileName.empty()) {
    FreeShareResult(record);
    return nullptr;
  }
  return record;
}

// Splits off the next line, without its "\r\n" or "\n".
bool NextLine(const char** cursor, std::string* line) {
  if (!NextToken(cursor, "\n", line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// The status and alert of an answer whose first line is not "#OK"; the
// count it stands for.
int32_t ReadRefusal(const std::string& line) {
  if (line.find("BADVERSION") != std::string::npos) {
    ShowStopAlertText(nullptr, false, ShareMessage(5));
  } else if (line.find("MAINTENANCE") != std::string::npos) {
    ShowStopAlertText(nullptr, false, ShareMessage(6));
  } else if (line.find("TOOMANYRESULTS") != std::string::npos) {
    return -1;
  } else if (line.compare(0, 4, "#ERR") != 0) {
    // The server's own words, as text.
    ShowStopAlertText(nullptr, false, line.substr(0, kLongestShownLine));
  }
  return 0;
}

std::string SortTitle(const ShareResult* r) { return r->title.empty() ? r->fileName : r->title; }

int CompareText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

// True when a comes before b in the kind's ascending order; the direction
// turns it where the table says.
bool Before(const ShareResult* a, const ShareResult* b, int16_t kind, bool direction) {
  switch (kind) {
    case 0: return a->sourceKind < b->sourceKind;
    case 1: return direction ? a->relevance > b->relevance : a->relevance < b->relevance;
    case 2: {
      const int c = CompareText(SortTitle(a), SortTitle(b));
      return direction ? c < 0 : c > 0;
    }
    case 3: {
      const int c = CompareText(a->address, b->address);
      return direction ? c < 0 : c > 0;
    }
    case 4: return direction ? a->date > b->date : a->date < b->date;
    case 5: return direction ? a->duration > b->duration : a->duration < b->duration;
    case 6: return direction ? a->size > b->size : a->size < b->size;
    case 7: return direction ? a->quality > b->quality : a->quality < b->quality;
    case 8: return direction ? a->rating < b->rating : a->rating > b->rating;
    default: return false;
  }
}

}  // namespace

int32_t ParseBrandelResults(const char* answer, int16_t sortKind, uint8_t sortDirection) {
  ClearShareResults();
  const char* cursor = answer ? answer : "";
  std::string line;
  int32_t count = 0;
  if (NextLine(&cursor, &line)) {
    if (line.compare(0, 3, "#OK") == 0)
      count = line.size() > 4 ? Read16(line.substr(4)) : 0;
    else
      count = ReadRefusal(line);
  }
  if (count >= 1) {
    while (NextLine(&cursor, &line))
      if (ShareResult* record = ReadResultLine(line)) gShareResults.push_back(record);
  }
  std::string status;
  if (!gShareResults.empty()) {
    status = FormatAlert(ShareMessage(1).c_str(), static_cast<long>(gShareResults.size()), static_cast<long>(count));
    SortShareResults(sortKind, sortDirection);
  } else {
    status = ShareMessage(count == -1 ? 3 : 2);
  }
  SetShareStatus(status.c_str());
  return count;
}

void SortShareResults(int16_t sortKind, uint8_t sortDirection) {
  std::stable_sort(gShareResults.begin(), gShareResults.end(), [&](const ShareResult* a, const ShareResult* b) {
    return Before(a, b, sortKind, sortDirection != 0);
  });
}

ShareResult* NewShareResult() { return new ShareResult; }

void AddShareResult(ShareResult* record) {
  if (!record) return;
  if (record->recordMark != kShareRecordMark) {
    FreeShareResult(record);
    return;
  }
  gShareResults.insert(gShareResults.begin(), record);
  while (gShareResults.size() > static_cast<size_t>(kMostPublishedResults)) {
    FreeShareResult(gShareResults.back());
    gShareResults.pop_back();
  }
}

int ShareResultCount() { return static_cast<int>(gShareResults.size()); }

ShareResult* ShareResultAt(int index) {
  if (index < 0 || index >= ShareResultCount()) return nullptr;
  return gShareResults[static_cast<size_t>(index)];
}

void ClearShareResults() {
  for (ShareResult* record : gShareResults) FreeShareResult(record);
  gShareResults.clear();
  gShareResults.shrink_to_fit();
}

void FreeShareResult(ShareResult* record) {
  if (!record) return;
  if (record->picture && record->picture != kNoThumbnail) DisposeGWorld(record->picture);
  delete record;
}

void SetShareStatus(const char* text) {
  std::snprintf(gShareStatus, sizeof gShareStatus, "%s", text ? text : "");
}

const char* GetShareStatus() { return gShareStatus; }
