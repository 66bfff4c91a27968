// Score-sharing search: the request sent to the sharing server, the
// grammar of its answer, the ShareResult records read from it, the one list
// that holds them and the orders it sorts in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/graphics/quickdraw.h"

constexpr int16_t kShareRecordMark = 5474;
// Records made by this application that the list keeps.
constexpr int kMostPublishedResults = 25;
constexpr int kShareSortKinds = 9;
// The string list of the sharing window's messages.
constexpr int16_t kShareMessageList = 1131;
constexpr int kShareStatusSize = 512;
// The picture of a record whose thumbnail could not be fetched.
extern const GWorldPtr kNoThumbnail;

// Where a melody search matched.
struct ShareMatch {
  int16_t staff;
  int16_t bar;
  std::string sequence;
  int32_t instrument;
};

// One found (or published) score. A missing text is empty, a missing
// number -1.
struct ShareResult {
  int32_t id = -1;
  std::string address;  // host and path, without the scheme
  std::string page;
  std::string notice;
  std::string flags;
  std::string fileName;
  int16_t value6 = -1;
  int32_t sourceKind = -1;
  int16_t relevance = -1;
  std::string title;
  int32_t date = -1;  // seconds since 1970
  int16_t duration = -1;
  int16_t quality = -1;
  int32_t rating = -1;
  int32_t size = -1;
  std::vector<ShareMatch> matches;
  GWorldPtr picture = nullptr;
  int16_t recordMark = 0;
};

// The melody entered on the sharing window's staff.
struct MelodyEntry {
  int16_t pitch;  // MIDI number; negative for a rest
  int32_t duration;  // ticks
};

// What a search sends: the typed words, the window's melody and flags, and
// the sharing settings.
struct ShareSearch {
  std::string words;
  std::vector<MelodyEntry> melody;
  uint8_t pitchFlag = 1;   // H
  uint8_t rhythmFlag = 0;  // R
  uint8_t sharpFlag = 0;   // S
  uint8_t restFlag = 0;    // L
  uint8_t dottedFlag = 0;  // P
  int32_t entryDuration = 40320;  // D
  std::string typesIncluded;
  std::string typesExcluded;
  uint8_t searchLyrics = 1;
  uint8_t searchOther = 1;
  std::string sitesIncluded;
  std::string sitesExcluded;
  int16_t ageChoice = 0;  // 0 none, 1 to 5
  int32_t resultCount = 100;
  int16_t sortKind = 1;
  uint8_t sortDirection = 1;
};

// ---- The request ----
// The path and query of the search request, without host. Every value put
// into it is percent-encoded.
std::string BuildSearchQuery(const ShareSearch& search, const char* version);
std::string BuildCriteriaText(const ShareSearch& search);
std::string NegateWords(const std::string& words);
void AppendTermSeparator(std::string* query);
// Two lower-case hexadecimal digits a byte.
std::string EncodeHex(const uint8_t* bytes, size_t count);
// Every byte outside letters, digits and "-._~" as "%XX".
std::string EncodeQueryValue(const std::string& text);
// Builds the request, GETs it from the sharing server and reads the answer;
// false when no answer came (the list is then as it was).
bool RunBrandelSearch(const ShareSearch& search);

// ---- Texts ----
// The text up to the first delimiter, the cursor moved past it; false at
// the end of the text.
bool NextToken(const char** cursor, const char* delimiters, std::string* token);
// "+" as a blank and "%XX" as its byte, then every character outside
// " .-()_~", digits and letters as "_". Returns the length.
size_t SanitizeFileName(const char* text, std::string* out);
void SplitAddress(const std::string& address, std::string* host, std::string* path, std::string* lastName);

// ---- The answer and the list ----
// Empties the list, reads the answer, sorts the list and sets the status.
// The total count the answer announced (-1 for too many results).
int32_t ParseBrandelResults(const char* answer, int16_t sortKind, uint8_t sortDirection);
void SortShareResults(int16_t sortKind, uint8_t sortDirection);
// A new record, owned by the caller until it is added.
ShareResult* NewShareResult();
// Puts a record of this application at the front; the list then keeps
// its first kMostPublishedResults. Other records are freed.
void AddShareResult(ShareResult* record);
int ShareResultCount();
ShareResult* ShareResultAt(int index);
void ClearShareResults();
void FreeShareResult(ShareResult* record);

// The sharing window's status line (at most 511 characters).
void SetShareStatus(const char* text);
const char* GetShareStatus();
