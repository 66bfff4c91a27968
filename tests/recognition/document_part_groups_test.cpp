// The document's part groups over part ranges: one group for the same sign
// on every system, named from the first system and abbreviated from the
// next; the names of a staff's groups, each once; and the listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "tests/recognition/staff_page.h"

namespace document_part_groups_test {

// Puts named brackets and braces on staves of test pages, then checks the document-wide list that
// BuildDocumentPartGroups makes from them, the names looked up for a staff, and the text listing.
// AddNamedGroup adds a group to the first system of a page, so pages and systems must be set up
// before it is called. Names go in through Utf16 and come back through Text. Utf16 handles
// sequences of one and two bytes only, so the test names must stay below U+0800.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else {
      // For the bytes C3 BB the first gives 3, shifted to C0, and the second gives 3B; together
      // they make FB, the letter û.
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    }
  }
  return out;
}

class DocumentPartGroups : public StaffPage {
 protected:
  // A bracket over the staves on the page's first system, named.
  void AddNamedGroup(long page, int32_t kind, int32_t first, int32_t last, const std::string& name) {
    RecPartGroup group{};
    group.kind = kind;
    group.uniqueId = 9;
    group.firstStaff = first;
    group.lastStaff = last;
    // An empty name leaves the handle null, which is how the tests make an unnamed group.
    if (!name.empty()) group.name.nameText = TextHandle(Utf16(name));
    RecSystem& system = *SystemAt(page_(page)->systems, 0);
    AddPartGroupUnique(&system.partGroups, &group);
    // The helper owns this handle and frees it after the add; the tests read names from the listed
    // group, not from here.
    if (group.name.nameText) DisposeHandleBudget(group.name.nameText);
  }
  std::string Text(Handle h) {
    std::string s;
    // The handle holds 16-bit units, hence half its size in characters. Each is narrowed to one
    // byte, which is right for ASCII names only; a null handle gives an empty string.
    for (long i = 0; h && i < GetHandleSize(h) / 2; ++i) s.push_back(static_cast<char>(reinterpret_cast<char16_t*>(*h)[i]));
    return s;
  }
};

TEST_F(DocumentPartGroups, TheSameBracketOnEverySystemIsOneGroupNamedThenAbbreviated) {
  for (int p = 0; p < 3; ++p) {
    AddPage(3);
    SetSystems(p, {{0, 2}});
    // Staves 0, 1 and 2 stand for parts 1, 2 and 3, so the bracket on staves 0 to 1 becomes a
    // document group over parts 1 to 2.
    for (int s = 0; s < 3; ++s) StaffAt(page_(p)->staves, s)->partIndex = static_cast<int16_t>(s + 1);
  }
  AddNamedGroup(0, PART_GROUP_BRACKET, 0, 1, "Strings");
  // The bracket has no name on the second page, so its abbreviation has to come from the third.
  AddNamedGroup(1, PART_GROUP_BRACKET, 0, 1, "");
  AddNamedGroup(1, PART_GROUP_BRACE, 1, 2, "Piano");
  AddNamedGroup(2, PART_GROUP_BRACKET, 0, 1, "Str.");
  BuildDocumentPartGroups(document_);
  ASSERT_EQ(CountPartGroups(document_->partGroups), 2);
  const RecPartGroup& bracket = *PartGroupAt(document_->partGroups, 0);
  EXPECT_EQ(bracket.kind, PART_GROUP_BRACKET);
  EXPECT_EQ(bracket.firstStaff, 1);
  EXPECT_EQ(bracket.lastStaff, 2);
  EXPECT_EQ(Text(bracket.name.nameText), "Strings");
  EXPECT_EQ(Text(bracket.abbreviation.nameText), "Str.");
  // The last argument picks among the groups holding the part, in list order. Part 2 is in both
  // the bracket (1 to 2) and the brace (2 to 3), part 3 only in the brace, part 4 in neither.
  EXPECT_EQ(FindPartGroupOfStaff(document_, 2, 0), &bracket);
  EXPECT_EQ(FindPartGroupOfStaff(document_, 3, 0), PartGroupAt(document_->partGroups, 1));
  EXPECT_EQ(FindPartGroupOfStaff(document_, 2, 1), PartGroupAt(document_->partGroups, 1));
  EXPECT_EQ(FindPartGroupOfStaff(document_, 4, 0), nullptr);
  // Rebuilt after another assembly, from the score's first page on.
  document_->scoreFirstPage = 1;
  // The score now starts after the page that says "Strings". The bracket is first met unnamed, so
  // its name stays null, yet "Str." is still taken as the abbreviation; the count of 2 shows that
  // the old list was replaced.
  BuildDocumentPartGroups(document_);
  ASSERT_EQ(CountPartGroups(document_->partGroups), 2);
  EXPECT_EQ(PartGroupAt(document_->partGroups, 0)->name.nameText, nullptr);
  EXPECT_EQ(Text(PartGroupAt(document_->partGroups, 0)->abbreviation.nameText), "Str.");
}

TEST_F(DocumentPartGroups, AStaffsGroupNamesAreGivenOnceWhateverTheirCaseAndAccents) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  // The first spelling met is the one kept, empty names are skipped, a tab becomes a space, and
  // 300 characters are cut to 254.
  const Case cases[] = {
      {{"Fl\xC3\xBBte", "FLUTE"}, "Fl\xC3\xBBte"},
      {{"Violin", "Viola"}, "Violin/Viola"},
      {{"Oboe", "", "oboe", "Horn"}, "Oboe/Horn"},
      {{"Chor\tI"}, "Chor I"},
      {{std::string(300, 'x')}, std::string(254, 'x')},
  };
  for (const Case& c : cases) {
    AddPage(2);
    // Each case appends a page of its own, so the groups of earlier cases do not mix in.
    const long page = CountPageRecords(document_->pages) - 1;
    SetSystems(page, {{0, 1}});
    // Groups of different kinds, so that each is kept.
    int32_t kind = PART_GROUP_BRACE;
    for (const std::string& name : c.names) AddNamedGroup(page, kind++, 0, 1, name);
    Handle groups = SystemAt(page_(page)->systems, 0)->partGroups;
    EXPECT_EQ(GetPartGroupNames(groups, 1), c.expected);
    EXPECT_EQ(GetPartGroupNames(groups, 2), "");
  }
}

TEST_F(DocumentPartGroups, TheListingShowsEveryGroupOfEveryPageAndOfTheDocument) {
  AddPage(2);
  SetSystems(0, {{0, 1}});
  AddNamedGroup(0, PART_GROUP_BRACE, 0, 1, "Piano & <Harp>");
  BuildDocumentPartGroups(document_);
  // Pages are numbered from 1 but systems, groups and staves from 0. Each line ends with a
  // carriage return, and the ampersand and angle brackets of the name come out as entities.
  EXPECT_EQ(Listing(),
            "PARTS GROUPS BY PAGE\r"
            "Page #1 \r"
            "     System #0 \r"
            "          #0 type=PART_GROUP_BRACE name=[Piano &amp; &lt;Harp&gt;] staff 0 to 1 idunique=9\r"
            "          staff #0 groupname [Piano &amp; &lt;Harp&gt;] name[]\r"
            "          staff #1 groupname [Piano &amp; &lt;Harp&gt;] name[]\r"
            "PARTS GROUPS IN DOC\r"
            "#0 type=PART_GROUP_BRACE name=[Piano &amp; &lt;Harp&gt;] part 0 to 1 idunique=9\r");
}

TEST_F(DocumentPartGroups, AHugeNameCutsItsListingLineAndNothingElse) {
  AddPage(2);
  SetSystems(0, {{0, 1}});
  AddNamedGroup(0, PART_GROUP_BRACKET, 0, 1, std::string(10000, 'n'));
  StaffAt(page_()->staves, 0)->staffName.nameText = TextHandle(std::u16string(10000, u'm'));
  const std::string listing = Listing();
  size_t start = 0;
  int lines = 0;
  for (size_t end; (end = listing.find('\r', start)) != std::string::npos; start = end + 1, ++lines)
    EXPECT_LE(end - start, 4095u);
  // The document's groups are not built in this test, so its last section is a heading alone:
  // seven lines, against eight in the listing above.
  EXPECT_EQ(lines, 7);
  EXPECT_NE(listing.find("staff #1 groupname [" + std::string(254, 'n') + "] name[]\r"), std::string::npos);
}

}  // namespace document_part_groups_test
