// The replacement list "FontReplace.txt": each line is a group of names that
// stand for one another; a requested font that is not installed is drawn in
// the first installed name found through the groups.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/fonts/fonts_internal.h"

// Each listed font name is paired in advance with an installed font, and missing fonts are then
// resolved through those pairs. Loading splits the text into groups, searches them for an
// installed name and stores one pair per name. The search asks the font table what is installed,
// so the table must be filled before the list is loaded. GetIDFontSelonNom tries the requested
// name first, then the pairs, then the "Default" pair, and finally reports its choice to the
// observer if one is set.
FontResolutionObserver gFontResolutionObserver = nullptr;

namespace {

struct FontReplacement {
  char name[256];
  char replacement[256];
};

std::vector<FontReplacement> gFontReplacements;

using Group = std::vector<std::string>;

constexpr size_t kMaxNameLength = 255;
constexpr char kDefaultName[] = "Default";
constexpr char kTimesNewRoman[] = "Times New Roman";

// Turns the text into one group per non-empty line. Blanks before a name are skipped, while blanks
// inside or after it belong to the name. A '#' ends the name and hides the rest of the line, and a
// zero byte ends the whole list.
std::vector<Group> ParseGroups(const char* text, size_t length) {
  std::vector<Group> groups;
  Group current;
  size_t i = 0;
  while (i < length) {
    char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
    } else if (c == '\r' || c == '\n') {
      // The moved-from group is cleared so that it can be filled again. The LF of a CR LF pair
      // finds it empty and adds nothing.
      if (!current.empty()) groups.push_back(std::move(current));
      current.clear();
      ++i;
    } else if (c == ',') {
      ++i;  // an empty name
    } else {
      size_t start = i;
      while (i < length && text[i] != ',' && text[i] != '#' && text[i] != '\r' && text[i] != '\n' &&
             text[i] != 0) {
        ++i;
      }
      // The name is cut to fit the 256-byte fields with their terminator, but i has already passed
      // the full name, so the rest is not read as another name.
      size_t n = std::min(i - start, kMaxNameLength);
      if (n > 0) current.emplace_back(text + start, n);
      if (i < length && text[i] == ',') ++i;
      if (i < length && text[i] == 0) break;
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

bool Installed(const std::string& name) { return FindInstalledFontExact(name.c_str(), nullptr); }

bool Contains(const Group& group, const std::string& name) {
  for (const std::string& n : group) {
    if (n == name) return true;
  }
  return false;
}

// Also records a name that was not there yet, so asking twice gives false and then true.
bool Seen(std::vector<std::string>* visited, const std::string& name) {
  for (const std::string& n : *visited) {
    if (n == name) return true;
  }
  visited->push_back(name);
  return false;
}

// Depth-first: the name, the names its own groups list after it, any name
// of a group holding it, then the same search from those names. Each name
// is searched from once, which bounds the walk.
bool FindAlternative(const std::vector<Group>& groups, const std::string& name,
                     std::vector<std::string>* candidates, std::vector<std::string>* searched,
                     std::string* found) {
  // An installed name is its own answer. In a deeper call this also ends the search at once.
  if (Installed(name)) {
    *found = name;
    return true;
  }
  searched->push_back(name);
  for (const Group& group : groups) {
    if (group.empty() || group[0] != name) continue;
    for (size_t k = 1; k < group.size(); ++k) {
      // A candidate seen before can be skipped without losing a match, since an installed one
      // would have ended the search when first met.
      if (Seen(candidates, group[k])) continue;
      if (Installed(group[k])) {
        *found = group[k];
        return true;
      }
    }
  }
  for (const Group& group : groups) {
    if (!Contains(group, name)) continue;
    for (const std::string& n : group) {
      if (Seen(candidates, n)) continue;
      if (Installed(n)) {
        *found = n;
        return true;
      }
    }
  }
  // Follows links between groups. With groups A, B and B, C and only C installed, the search for A
  // finds nothing in its own group, goes on from B and finds C.
  for (const Group& group : groups) {
    if (!Contains(group, name)) continue;
    for (const std::string& n : group) {
      bool done = false;
      for (const std::string& s : *searched) done = done || s == n;
      if (done) continue;
      if (FindAlternative(groups, n, candidates, searched, found)) return true;
    }
  }
  return false;
}

bool HasReplacement(const char* name) {
  for (const FontReplacement& r : gFontReplacements) {
    if (strcasecmp(r.name, name) == 0) return true;
  }
  return false;
}

}  // namespace

void AddFontReplacement(const char* name, const char* replacement) {
  FontReplacement r;
  fonts::CopyName(r.name, name, sizeof(r.name));
  fonts::CopyName(r.replacement, replacement, sizeof(r.replacement));
  gFontReplacements.push_back(r);
}

int32_t FontReplacementCount() { return int32_t(gFontReplacements.size()); }

// Rebuilds the list from nothing; null text just empties it, which ResetFontTable relies on. A
// name in several groups keeps its first pair, because later ones, compared without case, are
// skipped.
void LoadFontReplacements(const char* text, size_t length) {
  gFontReplacements.clear();
  if (!text) return;
  std::vector<Group> groups = ParseGroups(text, length);
  for (const Group& group : groups) {
    for (const std::string& name : group) {
      if (name == kDefaultName) {
        // ResolveFontReplacement answers a request for "Default" from the Times New Roman pair, so
        // once that pair exists this name needs none of its own.
        if (HasReplacement(kTimesNewRoman)) continue;
      } else if (HasReplacement(name.c_str())) {
        continue;
      }
      std::vector<std::string> candidates, searched;
      std::string found;
      if (FindAlternative(groups, name, &candidates, &searched, &found)) {
        AddFontReplacement(name.c_str(), found.c_str());
      } else {
        // Pairing with "Default" marks a name with no installed alternative, which
        // FindFontReplacement reports as 0.
        AddFontReplacement(name.c_str(), kDefaultName);
      }
    }
  }
}

bool LoadFontReplacementsFile(const char* folderPath) {
  if (!folderPath) return false;
  // No separator is added between the folder and the file name.
  std::string path = std::string(folderPath) + kFontReplaceFileName;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // The list is a few kilobytes; anything far larger is not ours.
  constexpr size_t kMaxListSize = 1 << 20;
  std::string text;
  char chunk[4096];
  size_t got;
  bool tooLarge = false;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (text.size() + got > kMaxListSize) {
      tooLarge = true;
      break;
    }
    text.append(chunk, got);
  }
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  // The list is replaced only after the whole file has been read, so a failed or oversized read
  // leaves the current pairs in force.
  if (tooLarge || readError) return false;
  LoadFontReplacements(text.data(), text.size());
  return true;
}

// Gives -1 for a name without a pair, 0 for one paired with "Default", 2 for one paired with
// itself and 1 for a real substitute. The buffer, which must hold 256 bytes, is written only for 1
// and 2.
int FindFontReplacement(const char* name, char* buffer) {
  if (!name) return -1;
  for (const FontReplacement& r : gFontReplacements) {
    if (strcasecmp(r.name, name) != 0) continue;
    if (strcasecmp(r.replacement, kDefaultName) == 0) return 0;
    if (buffer) fonts::CopyName(buffer, r.replacement, 256);
    return strcasecmp(r.replacement, name) == 0 ? 2 : 1;
  }
  return -1;
}

int ResolveFontReplacement(const char* name, char* buffer) {
  if (name && std::strcmp(name, kDefaultName) == 0) return FindFontReplacement(kTimesNewRoman, buffer);
  int result = FindFontReplacement(name, buffer);
  // The default font's name is filled in, but the result still says that the requested name had no
  // substitute.
  if (result == 0 || result == -1) FindFontReplacement(kDefaultName, buffer);
  return result;
}

// Returns 0 when the font itself is installed, 1 when its listed substitute was chosen and 2 when
// it fell back to the default. The id is 1 if nothing suitable is installed.
int GetIDFontSelonNom(const char* name, int16_t* id, char* nameUsed) {
  if (!name) name = "";
  int16_t fontId = 1;
  int result;
  char used[256];
  // Starting from the requested name keeps used valid when the lookups below write nothing.
  fonts::CopyName(used, name, sizeof(used));
  if (FindInstalledFontExact(name, &fontId)) {
    result = 0;
  } else if (ResolveFontReplacement(name, used) == 1) {
    if (!FindInstalledFontExact(used, &fontId)) {
      AlertPrintf("GetIDFontSelonNom: font '%s' not found", used);
      fontId = 1;
    }
    result = 1;
  } else {
    if (!FindInstalledFontExact(used, &fontId)) fontId = 1;
    result = 2;
  }
  if (id) *id = fontId;
  if (nameUsed) fonts::CopyName(nameUsed, used, 256);
  if (gFontResolutionObserver) gFontResolutionObserver(name, used, fontId, result == 1);
  return result;
}
