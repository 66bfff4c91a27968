// The server mode's network steps: the next job file fetched from the
// sharing server into the job folder, and a converted score posted back as
// its sharing package.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "app/server/server_conversion.h"
#include "engine/files/byte_stream.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "net/http_client.h"
#include "net/internet_settings.h"
#include "net/share_package.h"
#include "net/share_results.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/ui/alerts.h"

namespace {

// The server's name for a job ends within this many bytes.
constexpr size_t kJobNameReach = 200;

// The document the converted scores are opened into to be described.
MusicDocument gShareDocument{};

bool EndsWithNoCase(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() > n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// The engine stream pointed at a new handle for the time of one package;
// whatever the stream served before comes back afterwards.
class PackageStream {
 public:
  PackageStream() : saved_(gEngineStream), handle_(NewHandle(0)) {
    if (handle_) BeginMemoryStream(handle_);
  }
  ~PackageStream() {
    if (handle_) DisposeHandle(handle_);
    gEngineStream = saved_;
  }
  PackageStream(const PackageStream&) = delete;
  PackageStream& operator=(const PackageStream&) = delete;
  bool Ready() const { return handle_ != nullptr; }
  // Ends the stream and sends what it holds.
  bool Post() {
    EndMemoryStream();
    return HttpPostPackage(handle_) == 0;
  }

 private:
  EngineStream saved_;
  Handle handle_;
};

bool PostPackageAfter(const char* name, const char* fileName, MusicDocument* document, int32_t sourceKind,
                      SharePictureProc picture, void* pictureArgument) {
  PackageStream stream;
  if (!stream.Ready()) return false;
  const char* prefix = name ? name : "";
  WriteBytes(prefix, static_cast<int32_t>(std::strlen(prefix)));
  WriteBytes("/", 1);
  BuildSharePackage(document, fileName, sourceKind, picture, pictureArgument);
  return stream.Post();
}

}  // namespace

bool PostSharePackage(const char* name, MusicDocument* document, int32_t sourceKind, SharePictureProc picture,
                      void* pictureArgument) {
  return PostPackageAfter(name, name, document, sourceKind, picture, pictureArgument);
}

bool PublishConvertedScore(const char* fileName, const char* jobName, const char* musicXML,
                           SharePictureProc picture, void* pictureArgument) {
  const size_t length = musicXML ? std::strlen(musicXML) : 0;
  Handle source = length ? NewHandle(static_cast<Size>(length)) : nullptr;
  if (source) std::memcpy(*source, musicXML, length);
  const bool opened = source && OpenPartitionFile(&gShareDocument, fileName, source, "", 0, 0) &&
                      gShareDocument.currentScore;
  if (source) DisposeHandle(source);
  if (!opened) {
    // The server still learns that the job gave nothing.
    PostSharePackage(fileName, nullptr, kShareSourceConverted, nullptr, nullptr);
    return false;
  }
  const bool sent = PostPackageAfter(jobName && *jobName ? jobName : fileName, fileName, &gShareDocument,
                                     kShareSourceConverted, picture, pictureArgument);
  DeletePartition(&gShareDocument, gShareDocument.currentScore);
  return sent;
}

int StoreServerJobAnswer(const char* answer, size_t size, const char* folder, char* fileName, size_t capacity) {
  if (capacity > 0) fileName[0] = 0;
  if (!answer) return -1;
  const char* slash = static_cast<const char*>(std::memchr(answer, '/', std::min(size, kJobNameReach)));
  if (!slash) return -1;
  // The server names the file: only a cleaned plain name of a PDF or an
  // archive is written, new, into the job folder.
  std::string name;
  SanitizeFileName(std::string(answer, static_cast<size_t>(slash - answer)).c_str(), &name);
  if (!EndsWithNoCase(name, ".pdf") && !EndsWithNoCase(name, ".zip")) {
    LogDebugString("Brandel : job file name refused");
    return 0;
  }
  const size_t bytes = size - static_cast<size_t>(slash - answer) - 1;
  if (static_cast<int64_t>(bytes) > kLargestJobFile || name.size() + 1 > capacity) {
    LogDebugString("Brandel : job file refused");
    return 0;
  }
  std::snprintf(fileName, capacity, "%s", name.c_str());
  const std::string path = std::string(folder ? folder : "") + name;
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return 0;
  size_t written = 0;
  while (written < bytes) {
    const ssize_t n = write(descriptor, slash + 1 + written, bytes - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool closed = close(descriptor) == 0;
  if (written < bytes || !closed) {
    unlink(path.c_str());
    ReportErrorText("Write error");
    return 0;
  }
  return 1;
}

int FetchServerJobFile(const char* folder, char* fileName, size_t capacity) {
  if (capacity > 0) fileName[0] = 0;
  char address[kServerAddressSize + 64];
  if (!ServerScriptAddress(InternetSettingsAtHand().sharingServer, kTextScript, address, sizeof address)) return -1;
  PumpMessages(false);
  // A job is a file: the answer is taken as bytes, up to the job limit.
  static constexpr char kJobRequest[] = "p=KRV";
  Handle answer = HttpPostToAddress(address, kJobRequest, static_cast<int32_t>(sizeof kJobRequest - 1));
  if (!answer) return -1;
  const int result = StoreServerJobAnswer(*answer, static_cast<size_t>(GetHandleSize(answer)), folder, fileName,
                                          capacity);
  DisposeHandle(answer);
  return result;
}

int ServerModeJobResult(int fetched) {
  if (fetched == 1) return 1;
  if (fetched == -1) return 0;
  return -1;
}

int FetchServerModeJob(const char* folder, char* fileName, size_t capacity) {
  // Without a sharing server no job can ever come: the mode ends, said
  // in the log, rather than ask nobody every minute.
  char address[kServerAddressSize + 64];
  if (!ServerScriptAddress(InternetSettingsAtHand().sharingServer, kTextScript, address, sizeof address)) {
    ServerLog("Brandel : the score-sharing server is not configured (\"SharingServer\" in %s)",
              kInternetSettingsName);
    return -1;
  }
  return ServerModeJobResult(FetchServerJobFile(folder, fileName, capacity));
}
