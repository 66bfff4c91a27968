// The members of a job archive, read through minizip one by one: each PDF
// member written into the archive's folder and converted until one
// converts, within the time limit and the member limits.
#include <strings.h>
#include <unzip.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/server/server_conversion.h"
#include "app/server/server_mode.h"
#include "platform/process.h"
#include "recognition/document_driver.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"

// A variable rather than a constant, used both for the size a member declares and for the bytes
// really read from it.
int64_t gServerMemberLimit = kDocumentBudgetLimit;

namespace {

constexpr size_t kMemberNameCapacity = 1024;
constexpr size_t kChunkSize = 1 << 16;

bool IsNameCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::strchr(".-()_~", c) != nullptr;
}

bool HasPdfExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // Compares without regard to case and looks only behind the last dot: "score.PDF" passes,
  // "score.pdf.txt" does not.
  return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "pdf") == 0;
}

enum class Written { kYes, kNo };

// Writes the current member, new, to path in bounded pieces; a member that
// reads past the limit or fails its check leaves no file.
Written WriteMember(unzFile zip, const std::string& path, const std::string& name) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    ServerLog("Brandel : member %s can't be read", name.c_str());
    return Written::kNo;
  }
  // The file is created new, so a member cannot overwrite something already in the folder, such as
  // the archive itself.
  std::FILE* file = PlatformCreateNewFile(path.c_str());
  if (!file) {
    unzCloseCurrentFile(zip);
    ServerLog("Brandel : member %s can't be written", name.c_str());
    return Written::kNo;
  }
  std::vector<char> chunk(kChunkSize);
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    const int read = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (read == 0) break;
    if (read < 0) {
      ServerLog("Brandel : member %s is damaged", name.c_str());
      ok = false;
      break;
    }
    total += read;
    // Counts the bytes as they are unpacked, because the size declared in the archive need not be
    // true. The test comes before the write, so the file never grows past the limit.
    if (total > gServerMemberLimit) {
      ServerLog("Brandel : member %s skipped, larger than %lld bytes", name.c_str(),
                static_cast<long long>(gServerMemberLimit));
      ok = false;
      break;
    }
    if (std::fwrite(chunk.data(), 1, static_cast<size_t>(read), file) != static_cast<size_t>(read)) {
      ok = false;
      break;
    }
  }
  // The check of the member's CRC comes with its close.
  if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
    ServerLog("Brandel : member %s is damaged", name.c_str());
    ok = false;
  }
  // Closing writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) RemoveFileUtf8(path.c_str());
  return ok ? Written::kYes : Written::kNo;
}

}  // namespace

// Keeping only the last part of the path holds the file inside the job folder: "../a/my score.pdf"
// becomes "my_score.pdf". Bytes outside ASCII are replaced one by one, so a two-byte UTF-8 letter
// gives two underscores.
std::string ServerMemberFileName(const char* memberName) {
  const char* start = memberName;
  for (const char* c = memberName; *c; ++c)
    if (*c == ':' || *c == '/' || *c == '\\') start = c + 1;
  std::string name = start;
  for (char& c : name)
    if (!IsNameCharacter(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Walks the archive in its stored order and stops at the first member the driver recognises. Each
// PDF member is written beside the archive, converted and removed before the next one, so two
// members with the same cleaned name do not collide.
int ProcessZipJob(const char* archivePath) {
  const uint32_t start = TickCount();
  unzFile zip = unzOpen64(archivePath);
  if (!zip) {
    ServerLog("Brandel : %s is not a readable archive", archivePath);
    return 0;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > kMostArchiveMembers) {
    ServerLog("Brandel : archive skipped, more than %ld members", kMostArchiveMembers);
    unzClose(zip);
    return 0;
  }
  std::string folder = archivePath;
  // Keeps the path up to and including its last slash.
  folder.resize(folder.rfind('/') + 1);

  int converted = 0;
  long member = 0;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK && !converted;
       status = unzGoToNextFile(zip)) {
    // The declared count may lie: the walk itself stops at the limit too.
    if (++member > kMostArchiveMembers) {
      ServerLog("Brandel : archive skipped, more than %ld members", kMostArchiveMembers);
      break;
    }
    unz_file_info64 info{};
    char rawName[kMemberNameCapacity] = "";
    // One byte less than the buffer is offered, because minizip adds no end to a name that fills
    // the space; the zeroed last byte then ends it.
    if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      break;
    const std::string name = ServerMemberFileName(rawName);
    if (HasPdfExtension(name)) {
      // A first test that saves unpacking a member which admits to being too large; WriteMember
      // counts the real bytes.
      if (static_cast<int64_t>(info.uncompressed_size) > gServerMemberLimit) {
        ServerLog("Brandel : member %s skipped, larger than %lld bytes", name.c_str(),
                  static_cast<long long>(gServerMemberLimit));
      } else {
        const std::string path = folder + name;
        if (WriteMember(zip, path, name) == Written::kYes) {
          const int16_t result = ConvertServerFile(path.c_str(), name.c_str(), archivePath);
          RemoveFileUtf8(path.c_str());
          if (result == kProcessRecognised) {
            ++gServerMode.jobNumber;
            converted = 1;
            break;
          }
        }
      }
    }
    // Tested between members, so a conversion under way is not cut short. The limit of 28800 ticks
    // is 8 minutes, and the unsigned difference survives a wrap of the tick counter.
    if (TickCount() - start >= kArchiveTimeLimit) break;
  }
  unzClose(zip);
  return converted;
}
