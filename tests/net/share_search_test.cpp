// The score-sharing search: the request built from the words, settings and
// melody; the small text steps; the server's answer read into the result
// list; the nine orders of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/share_results.h"
#include "tests/support/test_interface.h"

namespace share_search_test {

// Checks what a search sends and what becomes of the answer. The query tests start from TwoWords,
// change a few fields, and compare the text of BuildSearchQuery, whole or split by Parameters and
// Parameter. The text tests cover the helpers for words, tokens, file names and addresses. The
// answer tests hand literal answers to ParseBrandelResults and then read the result list, the
// status line and the collected alerts. List and status belong to the whole program, so the answer
// fixture clears the list after each test.
constexpr char kScript[] = "cgi-bin/brandel/search.pl?";

// The query's parameters in order, "name=value" each.
std::vector<std::string> Parameters(const std::string& query) {
  std::vector<std::string> parameters;
  // Without a "?" find returns npos, and npos + 1 wraps to 0, so the whole text is split.
  std::string rest = query.substr(query.find('?') + 1);
  // The position may equal the size, so a closing "&" gives a last, empty parameter: "a=1&" yields
  // "a=1" and "".
  for (size_t at = 0; at <= rest.size();) {
    const size_t end = rest.find('&', at);
    parameters.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parameters;
}

// The name is compared together with its "=", so asking for "t" does not find "textoutput". The
// text "(none)" tells a parameter that is absent from one that is empty.
std::string Parameter(const std::string& query, const std::string& name) {
  for (const std::string& p : Parameters(query))
    if (p.compare(0, name.size() + 1, name + "=") == 0) return p.substr(name.size() + 1);
  return "(none)";
}

// The common starting point of the query tests. Fields not set here keep the defaults of
// ShareSearch.
ShareSearch TwoWords() {
  ShareSearch search;
  search.words = "faure reve";
  search.sortKind = 2;
  search.sortDirection = 1;
  search.pitchFlag = 1;
  search.rhythmFlag = 0;
  search.entryDuration = 40320;
  search.resultCount = 50;
  return search;
}

TEST(SearchQuery, TheRequestOfTwoWordsSortedByTitle) {
  // Sort kind 2 gives "ti" and the set direction flag adds "-". With only the pitch flag set, the
  // criteria show H:1 and R:0, and the compared part is "p".
  EXPECT_EQ(BuildSearchQuery(TwoWords(), "1.0.0"),
            std::string(kScript) +
                "w=faure+reve+&s=ti-&p=S:0;D:40320;P:0;H:1;R:0;L:0;&t=p&textoutput=50&prog=KRW&vers=1.0.0");
}

TEST(SearchQuery, TypedWordsNeverAddParameters) {
  struct Case {
    const char* words;
    const char* w;
  };
  const Case cases[] = {
      {"a&textoutput=9999", "a%26textoutput%3D9999+"},
      {"x#frag %41", "x%23frag+%2541+"},
      {"c++ \xC3\xA9t\xC3\xA9", "c%2B%2B+%C3%A9t%C3%A9+"},
      {"line\r\nHost: evil", "line%0D%0AHost:+evil+"},
  };
  for (const Case& c : cases) {
    ShareSearch search = TwoWords();
    search.words = c.words;
    // The types, the sites and the version below carry an "&" too, so each text that enters the
    // query is tried and not only the typed words.
    search.typesIncluded = "pdf&q=1";
    search.sitesExcluded = "evil.example&prog=X";
    const std::string query = BuildSearchQuery(search, "1.0&x=1");
    std::vector<std::string> names;
    for (const std::string& p : Parameters(query)) names.push_back(p.substr(0, p.find('=')));
    // An "&" passed on unencoded would show up here as an extra name such as "q" or a second
    // "prog".
    EXPECT_EQ(names, (std::vector<std::string>{"w", "s", "p", "t", "textoutput", "prog", "vers"})) << c.words;
    // A search from position 0 that returns 0 is a test for a prefix. The type and site terms
    // follow the words in the same parameter, so only the start can be compared.
    EXPECT_EQ(Parameter(query, "w").rfind(c.w, 0), 0u) << c.words << " -> " << query;
    // A blank or line break would end the address within an HTTP request line, and a "#" would cut
    // off the rest of the query.
    EXPECT_EQ(query.find_first_of(" \r\n#"), std::string::npos) << query;
  }
}

TEST(SearchQuery, TermsOfTypesLyricsSitesAndAge) {
  struct Case {
    const char* what;
    void (*set)(ShareSearch*);
    // Terms are parted by a space, sent as "+", which is left out after a colon: "x+other:" ends
    // without one. Ages are sent in hours, a week as 7 * 24 = 168, a month as 30 * 24 = 720 and a
    // year as 365 * 24 = 8760.
    const char* w;
  };
  const Case cases[] = {
      {"two excluded types after the included ones",
       [](ShareSearch* s) { s->typesIncluded = "pdf", s->typesExcluded = "mid kar"; }, "x+type:pdf+-mid+-kar+"},
      {"excluded types alone follow the colon",
       [](ShareSearch* s) { s->typesExcluded = "mid kar"; }, "x+type:-mid+-kar+"},
      {"only outside lyrics", [](ShareSearch* s) { s->searchLyrics = 0; }, "x+other:"},
      {"only in lyrics", [](ShareSearch* s) { s->searchOther = 0; }, "x+lyrics:"},
      {"neither switch", [](ShareSearch* s) { s->searchOther = s->searchLyrics = 0; }, "x+"},
      {"sites", [](ShareSearch* s) { s->sitesIncluded = "a.org", s->sitesExcluded = "b.org"; },
       "x+site:a.org+-b.org+"},
      {"an hour", [](ShareSearch* s) { s->ageChoice = 1; }, "x+hours:1+"},
      {"a day", [](ShareSearch* s) { s->ageChoice = 2; }, "x+hours:24+"},
      {"a week", [](ShareSearch* s) { s->ageChoice = 3; }, "x+hours:168+"},
      {"a month", [](ShareSearch* s) { s->ageChoice = 4; }, "x+hours:720+"},
      {"a year", [](ShareSearch* s) { s->ageChoice = 5; }, "x+hours:8760+"},
      {"an unknown age choice", [](ShareSearch* s) { s->ageChoice = 6; }, "x+"},
      {"no words", [](ShareSearch* s) { s->words.clear(); }, "+"},
  };
  for (const Case& c : cases) {
    ShareSearch search = TwoWords();
    search.words = "x";
    c.set(&search);
    EXPECT_EQ(Parameter(BuildSearchQuery(search, "1"), "w"), c.w) << c.what;
  }
}

TEST(SearchQuery, MelodyEntriesAsHexadecimalPairs) {
  struct Case {
    std::vector<MelodyEntry> melody;
    // Each entry gives two hex digits for the pitch and two for the duration divided by 630: 60 is
    // 3c and 40320 / 630 = 64 is 40. Pitch -1 becomes ff, and a duration of 1024 units is capped
    // at ff. An empty melody leaves the parameter out altogether.
    const char* q;
  };
  const Case cases[] = {
      {{{60, 40320}, {62, 40320}}, "3c403e40"},
      {{{-1, 20160}}, "ff20"},
      {{{127, 161280 * 4}}, "7fff"},
      {{}, "(none)"},
  };
  for (const Case& c : cases) {
    ShareSearch search = TwoWords();
    search.melody = c.melody;
    EXPECT_EQ(Parameter(BuildSearchQuery(search, "1"), "q"), c.q);
  }
}

TEST(SearchQuery, SortCodesDirectionAndComparedParts) {
  // The last two kinds have no code, so their value is empty, or just "-" with the direction flag
  // set.
  const char* codes[kShareSortKinds] = {"ty", "pe", "ti", "si", "da", "du", "sz", "", ""};
  for (int16_t kind = 0; kind < kShareSortKinds; ++kind) {
    for (uint8_t direction : {0, 1}) {
      ShareSearch search = TwoWords();
      search.sortKind = kind;
      search.sortDirection = direction;
      EXPECT_EQ(Parameter(BuildSearchQuery(search, "1"), "s"), std::string(codes[kind]) + (direction ? "-" : ""))
          << kind;
    }
  }
  struct Compared {
    uint8_t pitch, rhythm;
    const char* t;
  };
  // One flag alone selects "p" or "d". Both flags and neither flag give the same "a".
  for (const Compared& c : {Compared{1, 0, "p"}, Compared{0, 1, "d"}, Compared{1, 1, "a"}, Compared{0, 0, "a"}}) {
    ShareSearch search = TwoWords();
    search.pitchFlag = c.pitch;
    search.rhythmFlag = c.rhythm;
    EXPECT_EQ(Parameter(BuildSearchQuery(search, "1"), "t"), c.t);
  }
  ShareSearch all = TwoWords();
  // The pitch flag is already set by TwoWords, so all five flags read 1 here, and D repeats the
  // entry duration.
  all.sharpFlag = all.dottedFlag = all.rhythmFlag = all.restFlag = 1;
  all.entryDuration = 5040;
  EXPECT_EQ(BuildCriteriaText(all), "S:1;D:5040;P:1;H:1;R:1;L:1;");
}

TEST(SearchTexts, NegatedWordsAndTermSeparators) {
  struct Negated {
    const char* words;
    const char* negated;
  };
  // Only the start of a word gets the minus sign, and the blanks stay as typed, doubled and
  // trailing ones too.
  for (const Negated& c : {Negated{"mid kar", "-mid -kar"}, Negated{"mid", "-mid"}, Negated{"", ""},
                           Negated{"a  b ", "-a  -b "}}) {
    EXPECT_EQ(NegateWords(c.words), c.negated) << c.words;
  }
  struct Separated {
    const char* query;
    const char* after;
  };
  for (const Separated& c :
       {Separated{"w=a", "w=a "}, Separated{"w=a ", "w=a "}, Separated{"type:", "type:"}, Separated{"", " "}}) {
    // The function changes the string in place, so each row works on its own copy.
    std::string query = c.query;
    AppendTermSeparator(&query);
    EXPECT_EQ(query, c.after) << c.query;
  }
  // The leading zero byte shows that the length decides how much is encoded, and 0x0f shows that
  // each byte keeps its two digits.
  const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(EncodeHex(bytes, 4), "000fa0ff");
}

TEST(SearchTexts, TokensUpToEachDelimiter) {
  struct Case {
    const char* text;
    const char* delimiters;
    // Empty tokens between delimiters are kept, but a delimiter at the end does not open another
    // one: "a||b|" gives "a", "" and "b". Each character of the delimiter string splits on its
    // own.
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"1|2|3", "|", {"1", "2", "3"}},
      {"a||b|", "|", {"a", "", "b"}},
      {"", "|", {}},
      {"a~b|c", "|~", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    // NextToken moves this cursor along the text, and the loop ends when it returns false.
    const char* cursor = c.text;
    std::vector<std::string> tokens;
    std::string token;
    while (NextToken(&cursor, c.delimiters, &token)) tokens.push_back(token);
    EXPECT_EQ(tokens, c.tokens) << c.text;
  }
}

TEST(SearchTexts, SanitizedFileNamesKeepOnlyPlainCharacters) {
  struct Case {
    const char* given;
    // Escapes are decoded before characters are replaced, so "%2e%2e%2f" becomes ".._" and its
    // slash does not survive. A broken escape loses only its percent sign, and each byte of a
    // multibyte character becomes its own underscore.
    const char* kept;
  };
  const Case cases[] = {
      {"Faure+Reve%20(2).pdf", "Faure Reve (2).pdf"},
      {"../../x.pdf", ".._.._x.pdf"},
      {"%2e%2e%2fx.pdf", ".._x.pdf"},
      {"a%00b.zip", "a_b.zip"},
      {"%zz%4", "_zz_4"},
      {"na\xC3\xAFve.pdf", "na__ve.pdf"},
      {"C:\\x\\y.pdf", "C__x_y.pdf"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The returned number is the length of the cleaned name.
    EXPECT_EQ(SanitizeFileName(c.given, &out), std::string(c.kept).size()) << c.given;
    EXPECT_EQ(out, c.kept) << c.given;
  }
}

TEST(SearchTexts, AddressesSplitIntoHostPathAndLastName) {
  struct Case {
    const char* address;
    const char* host;
    const char* path;
    const char* last;
  };
  // The host ends at the first slash, the path starts behind it without a slash, and the last name
  // follows the final slash. Without a slash, or with nothing after it, path and last name are
  // empty.
  const Case cases[] = {
      {"scores.example/pub/a/b.pdf", "scores.example", "pub/a/b.pdf", "b.pdf"},
      {"scores.example/b.pdf", "scores.example", "b.pdf", "b.pdf"},
      {"scores.example", "scores.example", "", ""},
      {"h/", "h", "", ""},
  };
  for (const Case& c : cases) {
    std::string host, path, last;
    SplitAddress(c.address, &host, &path, &last);
    EXPECT_EQ(host, c.host) << c.address;
    EXPECT_EQ(path, c.path) << c.address;
    EXPECT_EQ(last, c.last) << c.address;
  }
}

// ---- The answer ----

class ShareAnswer : public ::testing::Test {
 protected:
  // The hooks set in SetUp are lambdas without captures and cannot reach the fixture object, so
  // they write to this static list. It outlives a test, which is why SetUp empties it.
  static std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
  }
  void SetUp() override {
    Alerts().clear();
    ui_.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
    // Messages go into the same list as alerts, so a test that expects no alert also fails on a
    // message.
    ui_.ops.ShowMessage = [](const char* text) { Alerts().push_back(text); };
  }
  void TearDown() override { ClearShareResults(); }
  static std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int i = 0; i < ShareResultCount(); ++i) ids.push_back(ShareResultAt(i)->id);
    return ids;
  }
  TestInterface ui_;
};

TEST_F(ShareAnswer, ResultLinesBecomeRecordsWithEveryField) {
  const char* answer =
      "#OK 12\r\n"
      "7|80|scores.example/a/Reve.pdf|scores.example/a/|Reve.pdf|3|1000|Apres un reve|1700000000|95|640|8|12345|"
      "scores.example/notice|STAFF:2~BAR:14~SEQ:3c403e40~INSTR:41|x|flags=old|flags=ab\r\n"
      "9|60|h/b.mid|p|b.mid\n";
  // The returned number is the 12 the server claims in its first line, not the two lines that
  // follow. The status text shows both.
  EXPECT_EQ(ParseBrandelResults(answer, 1, 1), 12);
  ASSERT_EQ(Ids(), (std::vector<int32_t>{7, 9}));
  const ShareResult* r = ShareResultAt(0);
  EXPECT_EQ(r->relevance, 80);
  EXPECT_EQ(r->address, "scores.example/a/Reve.pdf");
  EXPECT_EQ(r->page, "scores.example/a/");
  EXPECT_EQ(r->fileName, "Reve.pdf");
  EXPECT_EQ(r->value6, 3);
  EXPECT_EQ(r->sourceKind, 1000);
  EXPECT_EQ(r->title, "Apres un reve");
  EXPECT_EQ(r->date, 1700000000);
  EXPECT_EQ(r->duration, 95);
  EXPECT_EQ(r->quality, 640);
  EXPECT_EQ(r->rating, 8);
  EXPECT_EQ(r->size, 12345);
  EXPECT_EQ(r->notice, "scores.example/notice");
  // A later "flags=" field replaces an earlier one, and the field "x" before them leaves no trace
  // in the record.
  EXPECT_EQ(r->flags, "ab");
  // The "~" parts of one field together describe a single match, not four.
  ASSERT_EQ(r->matches.size(), 1u);
  EXPECT_EQ(r->matches[0].staff, 2);
  EXPECT_EQ(r->matches[0].bar, 14);
  EXPECT_EQ(r->matches[0].sequence, "3c403e40");
  EXPECT_EQ(r->matches[0].instrument, 41);
  EXPECT_EQ(std::string(GetShareStatus()), "2 scores listed of 12 found");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ShareAnswer, ShortLinesKeepMissingNumbersAndTextsAndBadLinesAreSkipped) {
  ParseBrandelResults(
      "#OK 5\n9|60|h/b.mid|p|b.mid\n-1|50|h/c.pdf|p|c.pdf\n3|50||p|c.pdf\n4|50|h/d.pdf|p|\n\nnonsense\n", 1, 1);
  // The other lines are dropped for an id of -1, an empty address, an empty file name, no content,
  // or no fields at all.
  ASSERT_EQ(Ids(), (std::vector<int32_t>{9}));
  const ShareResult* r = ShareResultAt(0);
  // A missing number reads as -1, so it can be told from a real 0. The casts bring the fields to
  // one type, which the braced list needs.
  for (int32_t value : {static_cast<int32_t>(r->value6), r->sourceKind, r->date, static_cast<int32_t>(r->duration),
                        static_cast<int32_t>(r->quality), r->rating, r->size})
    EXPECT_EQ(value, -1);
  EXPECT_TRUE(r->title.empty());
  EXPECT_TRUE(r->notice.empty());
  EXPECT_TRUE(r->matches.empty());
}

TEST_F(ShareAnswer, TheFirstLineDecidesCountStatusAndAlert) {
  struct Case {
    const char* answer;
    int32_t count;
    const char* status;
    const char* alert;  // null: none
  };
  const Case cases[] = {
      {"#OK 0\n1|2|h/a.pdf|p|a.pdf\n", 0, "No score found", nullptr},
      {"#OK\n", 0, "No score found", nullptr},
      {"TOOMANYRESULTS\n", -1, "Too many scores found: please make the search narrower", nullptr},
      {"#ERR database\n", 0, "No score found", nullptr},
      {"Error BADVERSION\n", 0, "No score found",
       "This version of the program is too old for the score-sharing server: please update it"},
      {"MAINTENANCE until 5\n", 0, "No score found",
       "The score-sharing server is under maintenance: please try again later"},
      {"Hello %s%n%ld\n1|2|h/a.pdf|p|a.pdf\n", 0, "No score found", "Hello %s%n%ld"},
      {"", 0, "No score found", nullptr},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the test and not for each row, so the alerts are emptied here.
    Alerts().clear();
    EXPECT_EQ(ParseBrandelResults(c.answer, 1, 1), c.count) << c.answer;
    // Two of the answers carry a valid result line after the first one, and it is still not
    // listed.
    EXPECT_EQ(ShareResultCount(), 0) << c.answer;
    EXPECT_EQ(std::string(GetShareStatus()), c.status) << c.answer;
    if (c.alert) {
      ASSERT_EQ(Alerts().size(), 1u) << c.answer;
      // The alert may hold more than the expected text. The percent signs of the unknown answer
      // have to arrive unchanged, which shows that it is not used as a format.
      EXPECT_NE(Alerts()[0].find(c.alert), std::string::npos) << Alerts()[0];
    } else {
      EXPECT_TRUE(Alerts().empty()) << c.answer;
    }
  }
}

TEST_F(ShareAnswer, HugeAnswersAreReadWithoutHarm) {
  std::string many = "#OK 32767\n";
  for (int i = 0; i < 100000; ++i) many += std::to_string(i) + "|1|h/" + std::to_string(i) + ".pdf|p|x.pdf\n";
  EXPECT_EQ(ParseBrandelResults(many.c_str(), 0, 1), 32767);
  // The count in the first line does not limit the list: 32767 is returned while all 100000 lines
  // are listed.
  EXPECT_EQ(ShareResultCount(), 100000);
  // One field of 1048576 characters, followed by as many empty fields on the same line.
  const std::string line = "#OK 1\n1|1|h/a.pdf|p|" + std::string(1 << 20, 'x') + "|" + std::string(1 << 20, '|');
  ParseBrandelResults(line.c_str(), 2, 1);
  // A new answer replaces the old list, so nothing of the 100000 records is left.
  ASSERT_EQ(ShareResultCount(), 1);
  EXPECT_EQ(ShareResultAt(0)->fileName.size(), 1u << 20);
  ParseBrandelResults(("#" + std::string(1 << 20, 'E')).c_str(), 1, 1);
  // Exactly one alert also means that the two large answers before raised none.
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_LE(Alerts()[0].size(), 1024u);
}

TEST_F(ShareAnswer, TheNineOrdersWithTheirDirections) {
  // id|relevance|address|page|file|value6|kind|title|date|duration|quality|rating|size
  ParseBrandelResults(
      "#OK 3\n"
      "1|50|b.org/x|p|zeta.pdf|0|5|beta|300|20|700|2|900\n"
      "2|90|C.org/x|p|alpha.pdf|0|1|  |100|30|500|9|100\n"
      "3|10|a.org/x|p|gamma.pdf|0|26|Delta|200|10|900|5|500\n",
      1, 1);
  struct Case {
    int16_t kind;
    std::vector<int32_t> set;    // direction flag set
    std::vector<int32_t> clear;  // direction flag clear
  };
  const Case cases[] = {
      {0, {2, 1, 3}, {2, 1, 3}}, {1, {2, 1, 3}, {3, 1, 2}}, {2, {2, 1, 3}, {3, 1, 2}},
      {3, {3, 1, 2}, {2, 1, 3}}, {4, {1, 3, 2}, {2, 3, 1}}, {5, {2, 1, 3}, {3, 1, 2}},
      {6, {1, 3, 2}, {2, 3, 1}}, {7, {3, 1, 2}, {2, 1, 3}}, {8, {1, 3, 2}, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    // Sorting works on the list as the previous row left it. With the flag, numbers such as the
    // date run from high to low, 300, 200, 100 for kind 4, while addresses run from a to z
    // regardless of case. Without it the order is reversed, except for kind 0, which ignores the
    // flag.
    SortShareResults(c.kind, 1);
    EXPECT_EQ(Ids(), c.set) << "kind " << c.kind << " with the direction flag";
    SortShareResults(c.kind, 0);
    EXPECT_EQ(Ids(), c.clear) << "kind " << c.kind << " without it";
  }
}

TEST_F(ShareAnswer, AnEmptyTitleSortsByItsFileName) {
  ParseBrandelResults("#OK 2\n1|1|h/a|p|Mozart.pdf|0|1|\n2|1|h/b|p|b.pdf|0|1|Bach\n", 2, 1);
  // Compared as an empty text, the first title would come first. With "Mozart.pdf" in its place it
  // follows "Bach".
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 1}));
}

TEST_F(ShareAnswer, PublishedRecordsGoFirstAndTheListKeepsTwentyFive) {
  ParseBrandelResults("#OK 1\n5|1|h/a|p|a.pdf\n", 1, 1);
  ShareResult* foreign = NewShareResult();
  foreign->id = 77;
  // The list takes over the record whether it is listed or not, so the pointer must not be used
  // after this call.
  AddShareResult(foreign);  // no record mark: freed, not listed
  EXPECT_EQ(Ids(), (std::vector<int32_t>{5}));
  for (int i = 0; i < 30; ++i) {
    ShareResult* record = NewShareResult();
    record->id = -1;
    record->title = "published " + std::to_string(i);
    record->recordMark = kShareRecordMark;
    AddShareResult(record);
  }
  ASSERT_EQ(ShareResultCount(), kMostPublishedResults);
  EXPECT_EQ(ShareResultAt(0)->title, "published 29");
  // Each record goes to the front, so 29 comes first and the list ends at 5, since 29 - 5 + 1 =
  // 25. Records 0 to 4 and the server's result have dropped off the end.
  EXPECT_EQ(ShareResultAt(kMostPublishedResults - 1)->title, "published 5");
}

TEST(ShareStatus, KeepsAtMost511Characters) {
  SetShareStatus(std::string(2000, 's').c_str());
  EXPECT_EQ(std::string(GetShareStatus()).size(), 511u);
  // The text is stored as it is, so percent signs in it are not read as a format.
  SetShareStatus("%s%n");
  EXPECT_EQ(std::string(GetShareStatus()), "%s%n");
}

}  // namespace share_search_test
