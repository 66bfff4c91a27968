// The layer's current folder and the absolute form of a path. The current
// folder is a path held here: changing the working directory of the whole
// process would race with every other thread that opens a file.
#include <cstddef>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files_posix.h"
#include "platform/folders_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/files/layer_paths.h"

namespace {

std::mutex gCurrentFolderLock;
std::string gCurrentFolder;  // absolute, no trailing '/' except for the root

std::string CurrentFolder() {
  std::lock_guard<std::mutex> hold(gCurrentFolderLock);
  if (gCurrentFolder.empty()) {
    char start[kMaxLayerPath + 1];
    if (PlatformFiles()->StartFolder(start, sizeof start) && start[0] == '/')
      gCurrentFolder = start;
    else
      gCurrentFolder = "/";
  }
  return gCurrentFolder;
}

bool Exists(const std::string& path) {
  PlatformFileInfo info;
  return PlatformFiles()->Stat(path.c_str(), &info) == 0;
}

bool SameIgnoringAsciiCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

// The names of a folder as listed, kept for the next look in it: a run
// looks for many missing files in the same few folders. A kept listing
// serves while the folder's identity and modification time are unchanged.
// A folder modified shortly before it was listed is listed again every
// time, because a change within the same tick of the file system's clock
// leaves that time as it was.
struct KeptListing {
  PlatformFolderListing* (*lister)(const char*);  // listings of another table are not shared
  std::string folder;
  int64_t seconds;
  int32_t nanoseconds;
  uint64_t device;
  uint64_t inode;
  std::vector<std::string> names;
};

constexpr size_t kKeptListings = 16;
constexpr int64_t kSettledSeconds = 10;

std::mutex gKeptListingsLock;
std::vector<KeptListing> gKeptListings;  // oldest first
std::vector<std::string> gUnkeptNames;   // the last listing that could not be kept

bool SameFolderState(const KeptListing& kept, const PlatformFileInfo& info) {
  return kept.seconds == info.modifiedSeconds && kept.nanoseconds == info.modifiedNanoseconds &&
         kept.device == info.device && kept.inode == info.inode;
}

// The names in folder, from a kept listing when it still holds; null when
// the folder cannot be listed. Called with gKeptListingsLock held.
const std::vector<std::string>* FolderNames(const std::string& folder) {
  const PlatformFolderOps* ops = PlatformFolders();
  PlatformFileInfo info;
  const bool stated = PlatformFiles()->Stat(folder.c_str(), &info) == 0 && info.isFolder;
  auto kept = gKeptListings.begin();
  while (kept != gKeptListings.end() && !(kept->lister == ops->OpenListing && kept->folder == folder)) ++kept;
  if (kept != gKeptListings.end()) {
    if (stated && SameFolderState(*kept, info)) return &kept->names;
    gKeptListings.erase(kept);
  }

  PlatformFolderListing* listing = ops->OpenListing(folder.c_str());
  if (!listing) return nullptr;
  std::vector<std::string> names;
  while (const char* entry = ops->NextName(listing)) names.emplace_back(entry);
  ops->CloseListing(listing);
  if (!stated || info.modifiedSeconds > static_cast<int64_t>(std::time(nullptr)) - kSettledSeconds) {
    gUnkeptNames = std::move(names);
    return &gUnkeptNames;
  }
  if (gKeptListings.size() == kKeptListings) gKeptListings.erase(gKeptListings.begin());
  gKeptListings.push_back(KeptListing{ops->OpenListing, folder, info.modifiedSeconds, info.modifiedNanoseconds,
                                      info.device, info.inode, std::move(names)});
  return &gKeptListings.back().names;
}

// The spelling of name in folder, when one case variant exists; the
// smallest in byte order when several do, so the choice does not depend on
// the listing's order.
bool FindCaseVariant(const std::string& folder, const std::string& name, std::string* found) {
  std::lock_guard<std::mutex> hold(gKeptListingsLock);
  const std::vector<std::string>* names = FolderNames(folder);
  if (!names) return false;
  bool any = false;
  for (const std::string& entry : *names) {
    if (!SameIgnoringAsciiCase(entry.c_str(), name)) continue;
    if (!any || entry < *found) *found = entry;
    any = true;
  }
  return any;
}

// "/" and the first count parts.
std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

}  // namespace

uint8_t Utf8Paths = 1;
uint8_t WideFileApi = 0;
uint8_t WideApiUsable = 1;

bool ResolveLayerPath(const char* path, char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  buffer[0] = 0;
  if (!path) return false;
  std::string combined = path[0] == '/' ? std::string(path) : CurrentFolder() + "/" + path;
  bool trailingSeparator = !combined.empty() && combined.back() == '/';

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= combined.size()) {
    size_t end = combined.find('/', start);
    if (end == std::string::npos) end = combined.size();
    std::string part = combined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }

  // Most paths name something that exists, and then every folder on the
  // way exists under its exact name: one look settles them all. Otherwise
  // the longest prefix that exists stays as written and only the rest is
  // looked for in another case, exactly as a walk from the root would.
  size_t kept = parts.size();
  while (kept > 0 && !Exists(Joined(parts, kept))) --kept;
  std::string result = Joined(parts, kept);
  bool parentExists = true;
  for (size_t i = kept; i < parts.size(); ++i) {
    std::string folder = result.empty() ? "/" : result;
    std::string candidate = result + "/" + parts[i];
    // The first missing prefix was looked at already.
    if (parentExists && (i == kept || !Exists(candidate))) {
      std::string variant;
      if (FindCaseVariant(folder, parts[i], &variant))
        candidate = result + "/" + variant;
      else
        parentExists = false;  // nothing below a missing folder can exist
    }
    result = candidate;
  }
  if (result.empty()) result = "/";
  if (trailingSeparator && result != "/") result += '/';
  if (result.size() + 1 > capacity || result.size() > kMaxLayerPath) return false;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return true;
}

int SetCurrentDirectoryUtf8(const char* path) {
  if (!path || !path[0]) return -1;
  char resolved[kMaxLayerPath + 1];
  if (!ResolveLayerPath(path, resolved, sizeof resolved)) return -1;
  return SetResolvedCurrentFolder(resolved);
}

int SetResolvedCurrentFolder(char* resolved) {
  PlatformFileInfo info;
  if (PlatformFiles()->Stat(resolved, &info) != 0 || !info.isFolder) return -1;
  size_t length = std::strlen(resolved);
  if (length > 1 && resolved[length - 1] == '/') resolved[length - 1] = 0;
  std::lock_guard<std::mutex> hold(gCurrentFolderLock);
  gCurrentFolder = resolved;
  return 0;
}

char* GetCurrentDirectoryUtf8(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return nullptr;
  std::string folder = CurrentFolder();
  size_t length = folder.size() < capacity - 1 ? folder.size() : capacity - 1;
  std::memcpy(buffer, folder.data(), length);
  buffer[length] = 0;
  return buffer;
}

std::string TakeLayerCurrentFolder() { return CurrentFolder(); }

void PutBackLayerCurrentFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return;
  std::lock_guard<std::mutex> hold(gCurrentFolderLock);
  gCurrentFolder = folder;
}
