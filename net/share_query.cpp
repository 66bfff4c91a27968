// The search request of the score-sharing client and the small text steps
// around it: the words, the file-type and site terms, the melody and its
// criteria. Typed text is percent-encoded so that it never adds a
// parameter of its own.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/language.h"
#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/internet_settings.h"
#include "net/share_results.h"
#include "toolbox/core/events.h"

namespace {

// Turns a ShareSearch into one HTTP GET and hands the answer to the shared result list, with text
// helpers for the request and its results. RunBrandelSearch drives it: BuildSearchQuery assembles
// path and query, SplitHttpsAddress separates the host, HttpGet fetches and ParseBrandelResults
// refills the list. Search words and filter terms are gathered as plain text and encoded in one
// pass, so separators must be added before encoding. NextToken, SanitizeFileName and SplitAddress
// keep no state and need no particular call order.
constexpr std::array<const char*, 7> kSortCodes = {"ty", "pe", "ti", "si", "da", "du", "sz"};
// Indexed by ageChoice: 1 is an hour, 2 a day, 3 a week (7 * 24 = 168), 4 thirty days, 5 a year of
// 365 days. Entry 0 only holds the place of "no limit" and is not sent.
constexpr std::array<long, 6> kAgeHours = {0, 1, 24, 168, 720, 8760};
constexpr char kSearchScript[] = "cgi-bin/brandel/search.pl?";
constexpr char kProgramCode[] = "KRW";
// The default entryDuration of 40320 ticks is 64 of these units, a quarter note.
constexpr int32_t kTicksPer256th = 630;

bool EndsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

const char* Flag(uint8_t on) { return on ? "1" : "0"; }

}  // namespace

std::string EncodeHex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The cast to unsigned char matters: std::isalnum is undefined for negative values, which bytes
// above 127 can be where char is signed. A colon stays as it is, so "type:mid a&b" becomes
// "type:mid+a%26b".
std::string EncodeQueryValue(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == ':') {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kDigits[c >> 4];
      encoded += kDigits[c & 15];
    }
  }
  return encoded;
}

// A word starts at a non-blank that is first or follows a blank, so runs of blanks survive: "mid
// wav" becomes "-mid  -wav".
std::string NegateWords(const std::string& words) {
  std::string negated;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] != ' ' && (i == 0 || words[i - 1] == ' ')) negated += '-';
    negated += words[i];
  }
  return negated;
}

// No blank goes after a colon, so a filter with exclusions only reads "type:-wav". An empty query
// does get one.
void AppendTermSeparator(std::string* query) {
  if (!EndsWith(*query, ' ') && !EndsWith(*query, ':')) *query += ' ';
}

// The default search gives "S:0;D:40320;P:0;H:1;R:0;L:0;". The caller appends this unencoded,
// which works because it holds only letters, digits, signs, colons and semicolons.
std::string BuildCriteriaText(const ShareSearch& search) {
  std::string text;
  text += std::string("S:") + Flag(search.sharpFlag) + ";";
  text += "D:" + std::to_string(static_cast<long>(search.entryDuration)) + ";";
  text += std::string("P:") + Flag(search.dottedFlag) + ";";
  text += std::string("H:") + Flag(search.pitchFlag) + ";";
  text += std::string("R:") + Flag(search.rhythmFlag) + ";";
  text += std::string("L:") + Flag(search.restFlag) + ";";
  return text;
}

std::string BuildSearchQuery(const ShareSearch& search, const char* version) {
  // The words and terms are one value, encoded once it is whole.
  std::string terms = search.words;
  if (!search.typesIncluded.empty() || !search.typesExcluded.empty()) {
    AppendTermSeparator(&terms);
    terms += "type:" + search.typesIncluded;
    if (!search.typesExcluded.empty()) {
      AppendTermSeparator(&terms);
      terms += NegateWords(search.typesExcluded);
    }
  }
  // With both flags on, or both off, no term is added and the search is not narrowed to either.
  if (search.searchOther && !search.searchLyrics) {
    AppendTermSeparator(&terms);
    terms += "other:";
  } else if (search.searchLyrics && !search.searchOther) {
    AppendTermSeparator(&terms);
    terms += "lyrics:";
  }
  if (!search.sitesIncluded.empty() || !search.sitesExcluded.empty()) {
    AppendTermSeparator(&terms);
    terms += "site:" + search.sitesIncluded;
    if (!search.sitesExcluded.empty()) {
      AppendTermSeparator(&terms);
      terms += NegateWords(search.sitesExcluded);
    }
  }
  if (search.ageChoice >= 1 && search.ageChoice < static_cast<int16_t>(kAgeHours.size())) {
    AppendTermSeparator(&terms);
    terms += "hours:" + std::to_string(kAgeHours[static_cast<size_t>(search.ageChoice)]);
  }
  AppendTermSeparator(&terms);

  std::string query = kSearchScript;
  query += "w=" + EncodeQueryValue(terms);
  query += "&s=";
  // The list can also be sorted by kinds 7 and 8, which have no code here; "s=" then carries none,
  // and the order comes from sorting the answer locally.
  if (search.sortKind >= 0 && search.sortKind < static_cast<int16_t>(kSortCodes.size()))
    query += kSortCodes[static_cast<size_t>(search.sortKind)];
  if (search.sortDirection) query += "-";
  if (!search.melody.empty()) {
    std::string bytes;
    // Two bytes a note, pitch then length in 256ths. Pitch 60 lasting 40320 ticks gives 60 and 64,
    // sent as "3c40"; a rest of pitch -1 sends "ff" first. Lengths above 255 units are capped so
    // that they cannot wrap to a short note.
    for (const MelodyEntry& entry : search.melody) {
      bytes += static_cast<char>(entry.pitch & 0xFF);
      bytes += static_cast<char>(std::clamp(entry.duration / kTicksPer256th, 0, 255));
    }
    query += "&q=" + EncodeHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  query += "&p=" + BuildCriteriaText(search);
  // Pitch alone compares as "p", rhythm alone as "d"; both or neither fall back to "a".
  const char* compared = search.pitchFlag && !search.rhythmFlag   ? "p"
                         : search.rhythmFlag && !search.pitchFlag ? "d"
                                                                  : "a";
  query += std::string("&t=") + compared;
  query += "&textoutput=" + std::to_string(search.resultCount);
  query += std::string("&prog=") + kProgramCode;
  query += "&vers=" + EncodeQueryValue(version ? version : "");
  return query;
}

bool RunBrandelSearch(const ShareSearch& search) {
  char version[256] = "";
  GetApplicationVersionString(version, false);
  const std::string query = BuildSearchQuery(search, version);
  const char* base = InternetSettingsAtHand().sharingServer;
  std::string address;
  // Anything but an https address with text after the scheme leaves address empty, and that empty
  // text is what SplitHttpsAddress then receives.
  if (std::strncmp(base, "https://", 8) == 0 && base[8]) {
    address = base;
    while (EndsWith(address, '/')) address.pop_back();
    address += "/" + query;
  }
  std::string host, path;
  if (!SplitHttpsAddress(address.c_str(), &host, &path)) {
    HttpFailure(true, "The score-sharing server is not configured as an https address (\"SharingServer\" in %s).",
                kInternetSettingsName);
    return false;
  }
  PumpMessages(false);
  // Without an answer the client has reported why, and the list stays.
  Handle answer = HttpGet(host.c_str(), path.c_str(), true, true, nullptr, nullptr);
  if (!answer) return false;
  // Parsing clears the old list first, so it must come after the early returns that keep it. The
  // answer is read in place and can be freed only afterwards.
  ParseBrandelResults(*answer, search.sortKind, search.sortDirection);
  DisposeHandle(answer);
  return true;
}

// Adjacent delimiters yield an empty token, which keeps numbered fields in position: "12||x" gives
// "12", "" and "x". A delimiter at the very end yields no further token, and token is left
// untouched when the result is false.
bool NextToken(const char** cursor, const char* delimiters, std::string* token) {
  const char* at = *cursor;
  if (!at || !*at) return false;
  const size_t length = std::strcspn(at, delimiters);
  token->assign(at, length);
  *cursor = at[length] ? at + length + 1 : at + length;
  return true;
}

size_t SanitizeFileName(const char* text, std::string* out) {
  static const char kKept[] =
      " .-()_~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string decoded;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '+') {
      // A "%" without two hexadecimal digits after it falls through as a plain character and is
      // replaced below.
      decoded += ' ';
    } else if (*p == '%' && std::isxdigit(static_cast<unsigned char>(p[1])) &&
               std::isxdigit(static_cast<unsigned char>(p[2]))) {
      const char hex[3] = {p[1], p[2], 0};
      decoded += static_cast<char>(std::strtol(hex, nullptr, 16));
      p += 2;
    } else {
      decoded += *p;
    }
  }
  // Filtering follows decoding so that an encoded slash is caught too: "a%2Fb.pdf" becomes
  // "a_b.pdf". Zero is tested separately because std::strchr would find the terminator of kKept
  // and let it pass.
  for (char& c : decoded)
    if (c == 0 || !std::strchr(kKept, c)) c = '_';
  *out = decoded;
  return out->size();
}

// Expects an address without its scheme, since the first slash ends the host. "host/a/b.mid" gives
// "host", "a/b.mid" and "b.mid"; the path has no leading slash, and an address ending in a slash
// has an empty last name.
void SplitAddress(const std::string& address, std::string* host, std::string* path, std::string* lastName) {
  const size_t slash = address.find('/');
  if (slash == std::string::npos) {
    *host = address;
    path->clear();
    lastName->clear();
    return;
  }
  *host = address.substr(0, slash);
  *path = address.substr(slash + 1);
  *lastName = address.substr(address.rfind('/') + 1);
}
