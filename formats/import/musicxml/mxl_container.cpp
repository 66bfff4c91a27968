// The compressed MusicXML container: a zip archive whose
// "META-INF/container.xml" names the score file inside it. Members are
// read through minizip within the memory limit, with their CRC checked.
#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/page_pictures.h"
#include "formats/import/musicxml/xml_tree.h"
#include "toolbox/core/log.h"

// A score text is a few megabytes; a member far larger is a bomb, and
// reading it whole (its bytes, then the handle) would take gigabytes.
int64_t gMXLMemberLimit = int64_t{256} << 20;

namespace {

constexpr size_t kMemberNameLimit = 255;
constexpr unsigned kChunkSize = 1 << 16;

int64_t MemberLimit() {
  int64_t limit = std::min<int64_t>(gMXLMemberLimit, INT32_MAX - 1);
  if (AllocationBudget.limit > 0) limit = std::min(limit, AllocationBudget.limit - AllocationBudget.total);
  return std::max<int64_t>(limit, 0);
}

// The member's bytes in a new handle, or none with one message.
Handle ExtractMember(unzFile zip, const std::string& name) {
  if (name.size() > kMemberNameLimit) {
    ReportAlert("MXL: the member name is longer than %d bytes", static_cast<int>(kMemberNameLimit));
    return nullptr;
  }
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) {
    ReportAlert("MXL: file %s not found in the zipfile", name.c_str());
    return nullptr;
  }
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    ReportAlert("MXL: the member %s cannot be read", name.c_str());
    return nullptr;
  }
  const int64_t limit = MemberLimit();
  if (info.uncompressed_size > static_cast<uint64_t>(limit)) {
    ReportAlert("MXL: the member %s is larger than the memory allows", name.c_str());
    return nullptr;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    ReportAlert("MXL: the member %s cannot be read", name.c_str());
    return nullptr;
  }
  std::string bytes;
  std::string chunk(kChunkSize, '\0');
  bool ok = true;
  for (;;) {
    const int read = unzReadCurrentFile(zip, &chunk[0], kChunkSize);
    if (read == 0) break;
    if (read < 0) {
      ReportAlert("MXL: the member %s is damaged", name.c_str());
      ok = false;
      break;
    }
    // A member may declare less than it unpacks to.
    if (static_cast<int64_t>(bytes.size()) + read > limit) {
      ReportAlert("MXL: the member %s is larger than the memory allows", name.c_str());
      ok = false;
      break;
    }
    bytes.append(chunk.data(), static_cast<size_t>(read));
  }
  // The CRC is checked when the member is closed.
  if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
    ReportAlert("MXL: the member %s is damaged (its checksum does not match)", name.c_str());
    ok = false;
  }
  if (!ok) return nullptr;
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (!h) {
    ReportAlert("MXL: no memory for the member %s", name.c_str());
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::string FallbackMemberName(const char* archivePath) {
  const char* slash = std::strrchr(archivePath, '/');
  std::string name = slash ? slash + 1 : archivePath;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".xml";
}

// The rootfile the container names, or the fallback when there is no
// container (an archive may hold its score alone).
std::string RootFileName(unzFile zip, const std::string& fallback) {
  if (unzLocateFile(zip, "META-INF/container.xml", 1) != UNZ_OK) return fallback;
  Handle container = ExtractMember(zip, "META-INF/container.xml");
  if (!container) return fallback;
  std::string name = fallback;
  char error[kXMLErrorTextSize] = "";
  MusicXMLRoot* tree = ParseMusicXMLTree(container, nullptr, error);
  if (tree) {
    int32_t count = 0;
    MusicXMLNode** rootfiles = QueryXMLTree(tree, "container/rootfiles/@rootfile", &count);
    if (count > 0 && GetXMLAttr(rootfiles[0], "full-path")) name = GetXMLAttr(rootfiles[0], "full-path");
    if (rootfiles) DisposePtr(rootfiles);
    FreeXMLTree(tree);
  }
  DisposeHandle(container);
  return name;
}

}  // namespace

Handle OpenMXLContainer(const char* archivePath) {
  if (!archivePath) return nullptr;
  unzFile zip = unzOpen64(archivePath);
  if (!zip) {
    ReportAlert("MXL: %s is not a zip archive", archivePath);
    return nullptr;
  }
  const std::string name = RootFileName(zip, FallbackMemberName(archivePath));
  Handle score = ExtractMember(zip, name);
  unzClose(zip);
  return score;
}

Handle ReadArchiveMember(const std::string& archive, const char* member) {
  if (archive.empty() || !member || !member[0]) return nullptr;
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return nullptr;
  Handle data = nullptr;
  // Exact names only, within the score member's limit.
  if (unzLocateFile(zip, member, 1) == UNZ_OK) data = ExtractMember(zip, member);
  else std::fprintf(stderr, "file %s not found in the zipfile\n", member);
  unzClose(zip);
  return data;
}
