// The document's part groups over part ranges, their names, and the debug
// listing of every page's groups.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_encoding.h"

namespace {

// The page number shown for the first page.
constexpr long kFirstPageNumber = 1;
// The most bytes of one name appended to a staff's group names.
constexpr size_t kMaxNameBytes = 254;
// Size of ListPrintf's buffer, terminator included: a longer line is cut to 4095 bytes.
constexpr size_t kListLineSize = 4096;

const char* KindName(int32_t kind) {
  static const char* const kNames[] = {
      "",
      "PART_GROUP_BRACE",
      "PART_GROUP_BRACKET",
      "PART_GROUP_SUB_BRACKET",
      "PART_GROUP_LINE",
      "PART_GROUP_BRACE_OPEN",
      "PART_GROUP_BRACE_CLOSE",
      "PART_GROUP_BRACKET_OPEN",
      "PART_GROUP_BRACKET_CLOSE",
  };
  // The bound comes from the table, so a name added at its end is found without another change.
  // Kind 2 gives PART_GROUP_BRACKET; 0, negative and too large kinds give an empty string.
  return kind >= 0 && kind < static_cast<int32_t>(sizeof kNames / sizeof kNames[0]) ? kNames[kind] : "";
}

// A UTF-8 string from a budget block, which is freed.
std::string TakeString(char* text) {
  // The text is copied before its block is freed, and null gives an empty string.
  std::string result = text ? text : "";
  if (text) DisposePtrBudget(text);
  return result;
}

std::string EscapedText(Handle text) { return text ? TakeString(XmlEscapeUnicodeHandle(text)) : std::string(); }

// The first code point of the UTF-8 text at i folded for a comparison
// without case and accents: Latin letters to their bare capital; i moves
// past it.
uint32_t NextFolded(const std::string& s, size_t* i) {
  // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would turn
  // negative.
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  uint32_t point = c;
  size_t length = 1;
  // Decodes a two-byte sequence: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which the table below folds
  // to E. A sequence cut off by the end of the string fails the size test and is taken as a single
  // byte, so i still advances and nothing is read past the end.
  if (c >= 0xC0 && c < 0xE0 && *i + 1 < s.size()) {
    point = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[*i + 1]) & 0x3Fu);
    length = 2;
  } else if (c >= 0xE0 && c < 0xF0 && *i + 2 < s.size()) {
    point = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[*i + 1]) & 0x3Fu) << 6) |
            (static_cast<unsigned char>(s[*i + 2]) & 0x3Fu);
    length = 3;
  }
  *i += length;
  if (point >= 'a' && point <= 'z') return point - 32;
  if (point >= 0xC0 && point <= 0xFF && point != 0xD7 && point != 0xF7) {
    // A-grave .. y-diaeresis: the bare letter of each.
    static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";
    // The table has one letter for each point from 0xC0 to 0xFF, so 0xE9 reads entry 41. The * and
    // / only keep the places of 0xD7 and 0xF7, which the test above leaves out.
    return static_cast<unsigned char>(kBase[point - 0xC0]);
  }
  return point;
}

// Yields one element per decoded character, so positions do not match the bytes of the source. The
// result serves for comparing and is never shown.
std::u32string Folded(const std::string& s) {
  std::u32string folded;
  for (size_t i = 0; i < s.size();) folded.push_back(NextFolded(s, &i));
  return folded;
}

// Escapes a copy in a budget block, terminator included, and leaves the caller's string alone.
// When the block cannot be had the result is empty.
std::string EscapedUtf8(const std::string& text) {
  char* copy = NewPtrBudget(static_cast<Size>(text.size() + 1));
  if (!copy) return std::string();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return TakeString(XmlEscape(copy));
}

}  // namespace

// Rebuilds the list from the groups of every system, turning staff indexes of a page into part
// indexes. Groups that repeat from system to system thereby get the same range and can be
// recognised as one.
void BuildDocumentPartGroups(PDFDocument* document) {
  FreePartGroupList(document->partGroups);
  document->partGroups = NewHandleBudget(0);
  const long pageCount = CountPageRecords(document->pages);
  // Pages before the score's first page are left out; a negative first page starts at 0.
  for (long p = document->scoreFirstPage < 0 ? 0 : document->scoreFirstPage; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    const long systemCount = CountSystemRecords(page->systems);
    for (long s = 0; s < systemCount; ++s) {
      Handle groups = SystemAt(page->systems, s)->partGroups;
      const long count = CountPartGroups(groups);
      for (long g = 0; g < count; ++g) {
        // A shallow copy: AddPartGroupUnique copies the texts it keeps.
        RecPartGroup copy = *PartGroupAt(groups, g);
        // Must come before the staff lookups below, which use both ends as indexes. On a page with
        // 4 staves a group from 2 to 4 is skipped, since 3 is the last staff.
        if (copy.firstStaff < 0 || copy.lastStaff >= staffCount || copy.firstStaff > copy.lastStaff) continue;
        // From here the copy's range counts parts. If staves 2 and 3 of a page belong to parts 0
        // and 1, the range 2 to 3 becomes 0 to 1; the page's own record keeps its staff indexes.
        copy.firstStaff = StaffAt(page->staves, copy.firstStaff)->partIndex;
        copy.lastStaff = StaffAt(page->staves, copy.lastStaff)->partIndex;
        AddPartGroupUnique(&document->partGroups, &copy);
      }
    }
  }
}

// Returns the first group at or after start whose range holds the part, both ends included, or
// null when there is none. The pointer leads into the document's list, which
// BuildDocumentPartGroups frees and replaces.
RecPartGroup* FindPartGroupOfStaff(PDFDocument* document, int32_t partIndex, long start) {
  const long count = CountPartGroups(document->partGroups);
  for (long g = start < 0 ? 0 : start; g < count; ++g) {
    RecPartGroup* group = PartGroupAt(document->partGroups, g);
    if (partIndex >= group->firstStaff && partIndex <= group->lastStaff) return group;
  }
  return nullptr;
}

// Joins the names of the groups around the staff with "/", in list order. The staff must be
// counted as the list's ranges are: by staff for a system's groups, by part for the document's.
std::string GetPartGroupNames(Handle groups, int32_t staff) {
  std::string text;
  std::u32string folded;
  const long count = CountPartGroups(groups);
  for (long g = 0; g < count; ++g) {
    const RecPartGroup& group = *PartGroupAt(groups, g);
    if (staff < group.firstStaff || staff > group.lastStaff || !group.name.nameText) continue;
    const std::string name = CutUtf8(NameTextUtf8(group.name.nameText), kMaxNameBytes);
    if (name.empty()) continue;
    const std::u32string key = Folded(name);
    // Looks for the name anywhere in the text so far, ignoring case and accents. "Violin" after
    // "VIOLINS" is dropped, while "Violins" after "Violin" is added and gives "Violin/Violins".
    if (folded.find(key) != std::u32string::npos) continue;
    if (!text.empty()) text += "/";
    text += name;
    // Folded again from the joined text, so that the next name is compared with everything kept so
    // far.
    folded = Folded(text);
  }
  // CleanControlChars works on a terminated, writable character array, hence the copy with a 0
  // appended.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  CleanControlChars(buffer.data());
  return buffer.data();
}

void ReverseGroupNameTails(PDFDocument* document) {
  const long count = CountPartGroups(document->partGroups);
  for (long g = 0; g < count; ++g) {
    RecPartGroup* group = PartGroupAt(document->partGroups, g);
    // The handle returned replaces the stored one, so the group goes on with the result.
    group->name.nameText = ReverseRightToLeftTail(group->name.nameText);
    group->abbreviation.nameText = ReverseRightToLeftTail(group->abbreviation.nameText);
  }
}

// Writes one line to the file, or to the log when file is null. Lines in the file end with a
// carriage return, added only if the text does not bring its own.
void ListPrintf(FILE* file, const char* format, ...) {
  char line[kListLineSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // Measured in the buffer, because vsnprintf returns the length the uncut line would have had,
  // which may lie beyond the array.
  size_t length = std::strlen(line);
  if (!file) {
    // The log ends every line itself.
    if (length > 0 && line[length - 1] == '\r') line[length - 1] = 0;
    LogPrintf(2, "%s", line);
    return;
  }
  std::fputs(line, file);
  if (length == 0 || line[length - 1] != '\r') std::fputc('\r', file);
}

// The ranges printed under a page count its staves, while those of the closing document section
// count parts. System, group and staff numbers are printed from 0, unlike the page numbers.
void ListPartGroups(PDFDocument* document, FILE* file) {
  ListPrintf(file, "PARTS GROUPS BY PAGE");
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    ListPrintf(file, "Page #%ld ", static_cast<long>(page->pageIndex) + kFirstPageNumber);
    const long systemCount = CountSystemRecords(page->systems);
    for (long s = 0; s < systemCount; ++s) {
      const RecSystem& system = *SystemAt(page->systems, s);
      ListPrintf(file, "     System #%ld ", s);
      const long count = CountPartGroups(system.partGroups);
      for (long g = 0; g < count; ++g) {
        const RecPartGroup& group = *PartGroupAt(system.partGroups, g);
        // The escaped name is a temporary string that lives until the call ends, long enough for
        // its c_str. The casts to long match the %ld formats, which a variadic call does not
        // convert to.
        ListPrintf(file, "          #%ld type=%s name=[%s] staff %ld to %ld idunique=%ld", g, KindName(group.kind),
                   EscapedText(group.name.nameText).c_str(), static_cast<long>(group.firstStaff),
                   static_cast<long>(group.lastStaff), static_cast<long>(group.uniqueId));
      }
      // Stops at the last staff of the page even if the system's range goes further; negative
      // indexes are skipped below, before StaffAt is reached.
      for (int32_t k = system.firstStaff; k <= system.lastStaff && k < CountStaves(page->staves); ++k) {
        if (k < 0) continue;
        ListPrintf(file, "          staff #%d groupname [%s] name[%s]", static_cast<int>(k),
                   EscapedUtf8(GetPartGroupNames(system.partGroups, k)).c_str(),
                   EscapedText(StaffAt(page->staves, k)->staffName.nameText).c_str());
      }
    }
  }
  ListPrintf(file, "PARTS GROUPS IN DOC");
  const long count = CountPartGroups(document->partGroups);
  for (long g = 0; g < count; ++g) {
    const RecPartGroup& group = *PartGroupAt(document->partGroups, g);
    ListPrintf(file, "#%ld type=%s name=[%s] part %ld to %ld idunique=%ld", g, KindName(group.kind),
               EscapedText(group.name.nameText).c_str(), static_cast<long>(group.firstStaff),
               static_cast<long>(group.lastStaff), static_cast<long>(group.uniqueId));
  }
}
