/*
 * Turns the replies of the standard dialogs into full paths and keeps the current folder in step
 * with the user's choice. The open and save dialogs both finish in TakeChosenPath, which changes
 * the path and the folder together or neither. The path pop-up is built from the components of the
 * document's path, and its choice numbers are translated back by PathPopUpFolder, so the order of
 * the items and that arithmetic must change together.
 */
#include "app/shell/file_dialogs.h"

#include <cstdio>
#include <cstring>

#include "app/shell/application_folders.h"
#include "app/preferences/preferences.h"
#include "app/shell/stand_ins.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/events.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

// Where the dialogs go: the system places them.
constexpr Point kDialogWhere = {0, 0};

// The full path of a confirmed dialog's file into path, and its folder made
// current; false, with both left alone, when either cannot be done.
bool TakeChosenPath(const StandardFileReply& reply, char* path) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(reply.folderID, folder);
  if (!folder[0]) return false;
  const size_t folderLength = std::strlen(folder);
  // The name's length is bounded by its array, so a name without a terminator is still measured
  // correctly; the message below prints it with an explicit length for the same reason.
  const size_t nameLength = strnlen(reply.fileName, sizeof reply.fileName);
  // An equal length is refused too, because the terminator needs the last byte.
  if (folderLength + nameLength >= kFolderPathSize) {
    ReportErrorAlert("The path of '%.*s' is too long.", static_cast<int>(nameLength),
                     reply.fileName);
    return false;
  }
  // The last step that can fail, placed before the first write to path so that a failure leaves
  // the caller's text intact.
  if (SetCurrentFolderID(reply.folderID) != noErr) return false;
  std::memcpy(path, folder, folderLength);
  std::memcpy(path + folderLength, reply.fileName, nameLength);
  path[folderLength + nameLength] = 0;
  return true;
}

// The components of a path between its separators, without empty ones;
// rooted when the path is absolute.
std::vector<std::string> PathComponents(const char* path, bool* rooted) {
  // "/a//b/" gives "a" and "b" with rooted true. The closing zero is treated as one more
  // separator, which is what adds a last component that has no '/' after it.
  std::vector<std::string> components;
  *rooted = path && path[0] == kPathSeparator;
  if (!path) return components;
  const char* start = path;
  for (const char* c = path;; ++c) {
    if (*c == kPathSeparator || *c == 0) {
      if (c > start) components.emplace_back(start, static_cast<size_t>(c - start));
      if (*c == 0) break;
      start = c + 1;
    }
  }
  return components;
}

}  // namespace

bool EnterFileSelectorFolder(int16_t slot) {
  const char* folder = FileSelectorFolder(slot);
  if (!folder || !folder[0]) return false;
  return SetCurrentFolderByName(folder, kLayerVolume) == noErr;
}

void RememberFileSelectorFolder(int16_t slot) {
  char* folder = FileSelectorFolder(slot);
  if (!folder) return;
  char current[kFolderPathSize] = "";
  FolderParamBlock block = {0, 0, current};
  const OSErr error = PBHGetVol(&block);
  if (error != noErr) {
    ReportErrorAlert("PBHGetVol : error# %d", error);
    return;
  }
  // Copies the whole buffer, which was zeroed at its declaration, so no stray bytes reach the
  // preferences. The slot must hold kFolderPathSize bytes. On an error above, the old folder stays
  // remembered.
  std::memcpy(folder, current, kFolderPathSize);
  folder[kFolderPathSize - 1] = 0;
  SavePreferences();
}

// " pdf, ,xml" gives "|*.pdf;*.xml|": blanks around an extension are trimmed and empty entries
// dropped. A list with nothing but commas and blanks gives an empty text, the same as no list.
std::string OpenDialogFilter(const char* extensions) {
  std::string patterns;
  const char* c = extensions ? extensions : "";
  while (*c) {
    const char* end = std::strchr(c, ',');
    if (!end) end = c + std::strlen(c);
    const char* first = c;
    const char* last = end;
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    if (last > first) {
      if (!patterns.empty()) patterns += ';';
      patterns += "*.";
      patterns.append(first, static_cast<size_t>(last - first));
    }
    // Steps over a comma but stays on the closing zero, which ends the loop.
    c = *end ? end + 1 : end;
  }
  return patterns.empty() ? std::string() : "|" + patterns + "|";
}

bool ChooseFileToOpen(char* path, const char* extensions) {
  path[0] = 0;
  const std::string filter = OpenDialogFilter(extensions);
  StandardFileReply reply;
  StandardGetFileA(nullptr, filter.empty() ? nullptr : filter.c_str(), kDialogWhere, &reply);
  return reply.good && TakeChosenPath(reply, path);
}

bool ChooseFileToSave(char* path) {
  // path is both the proposal and the result, so proposed points into the caller's buffer and
  // stays valid until the dialog has returned.
  const char* slash = std::strrchr(path, kPathSeparator);
  const char* proposed = slash ? slash + 1 : path;
  StandardFileReply reply;
  StandardPutFileA("", proposed, kDialogWhere, &reply);
  return reply.good && TakeChosenPath(reply, path);
}

bool ChooseFolder(char* path) {
  // The dialog writes into a buffer of its own, so path, which is also its starting folder,
  // survives a cancel.
  char chosen[kFolderPathSize];
  if (!ChooseFolderDialog(path, chosen)) return false;
  std::memcpy(path, chosen, kFolderPathSize);
  return true;
}

// "/a/b/c.pdf" with the title "c" gives the items "c", "b", "a" and "/". A null path leaves just
// the title.
std::vector<std::string> PathPopUpItems(const char* path, const char* title) {
  bool rooted = false;
  const std::vector<std::string> components = PathComponents(path, &rooted);
  std::vector<std::string> items = {title ? title : ""};
  // The document's own name is the title; its folders follow, nearest first.
  for (size_t i = components.size(); i-- > 1;) items.push_back(components[i - 1]);
  if (rooted && !components.empty()) items.emplace_back(1, kPathSeparator);
  return items;
}

std::string PathPopUpFolder(const char* path, int16_t choice) {
  bool rooted = false;
  const std::vector<std::string> components = PathComponents(path, &rooted);
  // The document's own name is not a folder, and an absolute path has the root as one more.
  // "/a/b/c.pdf" has 3 - 1 + 1 = 3 folders, so choices 2 to 4 are valid.
  const size_t folders = components.empty() ? 0 : components.size() - 1 + (rooted ? 1 : 0);
  if (choice < 2 || static_cast<size_t>(choice - 1) > folders) return std::string();
  // For "/a/b/c.pdf" choice 2 keeps 3 - 1 = 2 components and gives "/a/b/"; choice 4 keeps none
  // and gives "/".
  const size_t kept = components.size() - static_cast<size_t>(choice - 1);
  std::string folder = rooted ? std::string(1, kPathSeparator) : std::string();
  for (size_t i = 0; i < kept; ++i) folder += components[i] + kPathSeparator;
  return folder;
}

void ShowPathPopUp(const char* path, const char* title) {
  if (!path || !path[0]) return;
  Point where;
  GetMouse(&where);
  TakePathPopUpChoice(path, SelectPopUpMenuItem(PathPopUpItems(path, title), where));
}

void TakePathPopUpChoice(const char* path, int16_t choice) {
  if (!path || !path[0]) return;
  if (choice == 1) {
    const char* slash = std::strrchr(path, kPathSeparator);
    if (!slash) {
      SelectInFileBrowser("", path);
      return;
    }
    // The + 1 keeps the separator with the folder, so "/c.pdf" splits into "/" and "c.pdf" and not
    // into an empty folder.
    const std::string folder(path, static_cast<size_t>(slash - path) + 1);
    SelectInFileBrowser(folder.c_str(), slash + 1);
  } else if (choice > 1) {
    const std::string folder = PathPopUpFolder(path, choice);
    if (!folder.empty()) ShowInFileBrowser(folder.c_str());
  }
}
