#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace {

// Every message is exactly this long: a tag, then the message number and
// its parameter, big-endian.
constexpr size_t kMessageSize = 12;
constexpr char kMessageTag[4] = {'V', 'e', 'm', 'o'};

int gLockFile = -1;
int gSocket = -1;
std::string gSocketPath;

// The guard's files are named after the application; a name is not a path.
bool GuardPath(const char* name, const char* extension, std::string* path) {
  if (!name || !name[0]) return false;
  char folder[1024];
  if (!PlatformRuntimeFolder(folder, sizeof folder)) return false;
  std::string file;
  for (const char* c = name; *c; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    file += (byte == '/' || byte < 0x20) ? '_' : *c;
  }
  *path = std::string(folder) + "/" + file + extension;
  return true;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void PutBigEndian(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

uint32_t GetBigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

}  // namespace

PlatformInstanceClaim PlatformClaimInstance(const char* name) {
  std::string lockPath;
  std::string socketPath;
  if (!GuardPath(name, ".lock", &lockPath) || !GuardPath(name, ".sock", &socketPath))
    return PlatformInstanceClaim::kFailed;
  sockaddr_un address;
  if (!SocketAddress(socketPath, &address)) return PlatformInstanceClaim::kFailed;

  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return PlatformInstanceClaim::kFailed;
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    close(lock);
    return held ? PlatformInstanceClaim::kOtherRunning : PlatformInstanceClaim::kFailed;
  }

  // Holding the lock, any socket left in place belongs to an instance that died.
  unlink(socketPath.c_str());
  int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socketPath.c_str(), 0600) != 0) {
    if (listener >= 0) close(listener);
    unlink(socketPath.c_str());
    close(lock);
    return PlatformInstanceClaim::kFailed;
  }
  PlatformReleaseInstance();
  gLockFile = lock;
  gSocket = listener;
  gSocketPath = socketPath;
  return PlatformInstanceClaim::kFirst;
}

bool PlatformSendToInstance(const char* name, uint32_t message, uint32_t parameter) {
  std::string socketPath;
  sockaddr_un address;
  if (!GuardPath(name, ".sock", &socketPath) || !SocketAddress(socketPath, &address)) return false;
  int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sender < 0) return false;
  uint8_t bytes[kMessageSize];
  std::memcpy(bytes, kMessageTag, 4);
  PutBigEndian(bytes + 4, message);
  PutBigEndian(bytes + 8, parameter);
  ssize_t sent = sendto(sender, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(sender);
  return sent == static_cast<ssize_t>(sizeof bytes);
}

bool PlatformReceiveFromInstance(uint32_t* message, uint32_t* parameter) {
  if (gSocket < 0) return false;
  for (;;) {
    uint8_t bytes[64];
    ssize_t length = recv(gSocket, bytes, sizeof bytes, MSG_DONTWAIT | MSG_TRUNC);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return false;
    if (static_cast<size_t>(length) != kMessageSize || std::memcmp(bytes, kMessageTag, 4) != 0)
      continue;
    *message = GetBigEndian(bytes + 4);
    *parameter = GetBigEndian(bytes + 8);
    return true;
  }
}

void PlatformReleaseInstance() {
  if (gSocket >= 0) {
    close(gSocket);
    unlink(gSocketPath.c_str());
    gSocket = -1;
    gSocketPath.clear();
  }
  if (gLockFile >= 0) {
    close(gLockFile);
    gLockFile = -1;
  }
}
