// The connection slots: opening a TLS connection (directly or through the
// proxy), sending, receiving through the slot's queue, closing.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/socket_slots_internal.h"
#include "net/sockets.h"
#include "recognition/command_line.h"
#include "toolbox/core/events.h"

SocketSlot gSocketSlots[kSocketSlotCount];
NetLimits gNetLimits = kDefaultNetLimits;

namespace {

bool gLibraryStarted = false;
bool gSocketsStarted = false;
// Set around every libcurl call: a receive that a message pump runs
// meanwhile answers busy rather than read in the middle of it.
bool gBlocking = false;
// Set while this layer pumps messages, so that it never nests its pumps.
bool gPumping = false;

// The longest a receive waits for bytes before it answers "nothing yet".
constexpr int kReceiveWaitMilliseconds = 20;
constexpr int kHostNameCapacity = 256;

void PumpOnce() {
  if (gPumping) return;
  gPumping = true;
  PumpMessages(false);
  gPumping = false;
}

bool SlotIsOpen(int16_t slot) {
  return slot >= 0 && slot < kSocketSlotCount && gSocketSlots[slot].inUse && gSocketSlots[slot].socket;
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an
// optional port: nothing that could change the address libcurl is given.
bool IsPlainHost(const char* host) {
  const size_t length = std::strlen(host);
  if (length == 0 || length >= kHostNameCapacity) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = host[i];
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// Waits until the handle's socket can be read (or written); false when the
// time ran out.
bool WaitForSocket(CURL* handle, bool forWriting, int milliseconds) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
    return true;
  pollfd entry = {socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  return poll(&entry, 1, milliseconds) > 0;
}

// The layer's one connection attempt: a connect-only handle to host,
// through the proxy, with the TLS handshake done.
int16_t ConnectHandle(const char* host, SocketSlot* slot, bool socks4ByName) {
  CURL* handle = curl_easy_init();
  if (!handle) return kNetNoSocket;
  char url[kHostNameCapacity + 16];
  std::snprintf(url, sizeof url, "https://%s/", host);
  slot->errorText[0] = 0;
  curl_easy_setopt(handle, CURLOPT_URL, url);
  curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, slot->errorText);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(gNetLimits.connectSeconds));
  if (const char* caFile = std::getenv("KORVALIN_CA_FILE"); caFile && *caFile)
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile);
  ApplyProxySettings(handle, socks4ByName);
  gBlocking = true;
  const CURLcode result = curl_easy_perform(handle);
  PollSockets();
  if (result != CURLE_OK) {
    const int16_t code = ConnectionFailureCode(handle, result);
    SetNetErrorDetail(slot->errorText[0] ? slot->errorText : curl_easy_strerror(result));
    curl_easy_cleanup(handle);
    return code;
  }
  slot->socket = handle;
  return kNetOK;
}

}  // namespace

int64_t NetMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool LoadSocketLibrary() {
  if (!gLibraryStarted) gLibraryStarted = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return gLibraryStarted;
}

int16_t InitSockets() {
  // A command-line job never touches the network.
  if (gCommandLineJob) return kNetNoLibrary;
  if (gSocketsStarted) return kNetOK;
  if (!LoadSocketLibrary()) return kNetNoLibrary;
  // Tests shorten the waits; nothing lengthens them.
  if (const char* text = std::getenv("KORVALIN_NET_TIMEOUT"); text && *text) {
    const long seconds = std::strtol(text, nullptr, 10);
    if (seconds > 0 && seconds < gNetLimits.idleSeconds) gNetLimits.idleSeconds = static_cast<int32_t>(seconds);
    if (seconds > 0 && seconds < gNetLimits.connectSeconds)
      gNetLimits.connectSeconds = static_cast<int32_t>(seconds);
  }
  // The preferences' proxy, unless one was given before the start.
  if (!ProxySettingsGiven()) SetProxySettingsFromPreferences();
  gSocketsStarted = true;
  std::atexit(ShutdownSockets);
  return kNetOK;
}

void ShutdownSockets() {
  for (int16_t i = 0; i < kSocketSlotCount; ++i)
    if (gSocketSlots[i].inUse) SocketClose(i);
  if (gLibraryStarted) curl_global_cleanup();
  gLibraryStarted = false;
  gSocketsStarted = false;
}

int16_t SocketOpen(const char* host, int16_t* slot, char* proxyHeader) {
  if (gCommandLineJob) return kNetNoLibrary;
  PumpOnce();
  int16_t index = 0;
  while (index < kSocketSlotCount && gSocketSlots[index].inUse) ++index;
  if (index == kSocketSlotCount) return kNetNoFreeSlot;
  if (proxyHeader) proxyHeader[0] = 0;
  if (const int16_t code = InitSockets(); code != kNetOK) return code;
  SetNetErrorDetail("");
  if (!host || !IsPlainHost(host)) {
    SetNetErrorDetail("not a server name");
    return kNetCannotConnect;
  }
  SocketSlot* entry = &gSocketSlots[index];
  int16_t code = ConnectHandle(host, entry, false);
  // A target that only the SOCKS 4 proxy can resolve goes to it by name.
  if (code == kNetCannotConnect && ProxyIsSocks4()) code = ConnectHandle(host, entry, true);
  if (code != kNetOK) return code;
  if (!RecvQueueNew(&entry->queue)) {
    curl_easy_cleanup(entry->socket);
    entry->socket = nullptr;
    return kNetNoMemory;
  }
  entry->inUse = 1;
  entry->dataPending = 0;
  entry->peerClosed = 0;
  entry->openedAt = NetMilliseconds();
  entry->lastActivity = entry->openedAt;
  *slot = index;
  PumpOnce();
  return kNetOK;
}

int16_t SocketSend(int16_t slot, const void* data, int32_t length) {
  if (gCommandLineJob) return kNetNoLibrary;
  if (!SlotIsOpen(slot)) return kNetBadSlot;
  if (length <= 0) return kNetOK;
  SocketSlot* entry = &gSocketSlots[slot];
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t sent = 0;
  while (sent < length) {
    const size_t piece = static_cast<size_t>(std::min<int32_t>(length - sent, 100000));
    size_t accepted = 0;
    gBlocking = true;
    const CURLcode result = curl_easy_send(entry->socket, bytes + sent, piece, &accepted);
    PollSockets();
    if (result == CURLE_AGAIN) {
      if (NetMilliseconds() - entry->lastActivity > gNetLimits.idleSeconds * 1000LL) return kNetTimedOut;
      WaitForSocket(entry->socket, true, 100);
      continue;
    }
    if (result != CURLE_OK) {
      SetNetErrorDetail(entry->errorText[0] ? entry->errorText : curl_easy_strerror(result));
      const int16_t code = MapSocketError(result);
      return code > 0 ? static_cast<int16_t>(kNetSendFailed) : code;
    }
    sent += static_cast<int32_t>(accepted);
    entry->lastActivity = NetMilliseconds();
  }
  return kNetOK;
}

// Reads what has arrived into the slot's queue, as much as it has room for.
static void ReadIntoSlot(int16_t slot) {
  SocketSlot* entry = &gSocketSlots[slot];
  const int room = kRecvQueueSize - entry->queue.count;
  if (room == 0 || entry->peerClosed) {
    entry->dataPending = room == 0 && !entry->peerClosed;
    return;
  }
  uint8_t bytes[4096];
  size_t received = 0;
  const size_t wanted = static_cast<size_t>(std::min<int>(room, static_cast<int>(sizeof bytes)));
  gBlocking = true;
  const CURLcode result = curl_easy_recv(entry->socket, bytes, wanted, &received);
  gBlocking = false;
  if (result == CURLE_AGAIN) return;
  if (result != CURLE_OK || received == 0) {
    // An orderly close, or a connection broken: either way nothing more comes.
    if (result != CURLE_OK) SetNetErrorDetail(entry->errorText[0] ? entry->errorText : curl_easy_strerror(result));
    entry->peerClosed = 1;
    return;
  }
  RecvQueuePut(&entry->queue, bytes, static_cast<uint16_t>(received));
  entry->lastActivity = NetMilliseconds();
  // The handle may hold more than one read took.
  entry->dataPending = 1;
}

void PollSockets() {
  gBlocking = false;
  for (int16_t i = 0; i < kSocketSlotCount; ++i) {
    SocketSlot* entry = &gSocketSlots[i];
    if (!entry->inUse || !entry->dataPending) continue;
    entry->dataPending = 0;
    ReadIntoSlot(i);
  }
}

int16_t SocketReceive(int16_t slot, void* buffer, uint16_t* length) {
  if (gCommandLineJob) return kNetNoLibrary;
  if (gBlocking) return kNetBusy;
  const uint16_t room = *length;
  *length = 0;
  if (!SlotIsOpen(slot)) return kNetBadSlot;
  SocketSlot* entry = &gSocketSlots[slot];
  PumpOnce();
  if (entry->queue.count == 0) {
    ReadIntoSlot(slot);
    if (entry->queue.count == 0 && !entry->peerClosed &&
        WaitForSocket(entry->socket, false, kReceiveWaitMilliseconds))
      ReadIntoSlot(slot);
  }
  *length = RecvQueueGet(&entry->queue, static_cast<uint8_t*>(buffer), room);
  if (entry->queue.count < kRecvQueueSize) ReadIntoSlot(slot);
  if (*length > 0) return kNetOK;
  if (entry->peerClosed) return kNetClosed;
  const int64_t now = NetMilliseconds();
  if (now - entry->lastActivity > gNetLimits.idleSeconds * 1000LL ||
      now - entry->openedAt > gNetLimits.callSeconds * 1000LL) {
    SetNetErrorDetail("");
    return kNetTimedOut;
  }
  return kNetOK;
}

int16_t SocketClose(int16_t slot) {
  if (slot < 0 || slot >= kSocketSlotCount) return kNetOK;
  PumpOnce();
  SocketSlot* entry = &gSocketSlots[slot];
  if (entry->inUse) {
    if (entry->socket) curl_easy_cleanup(entry->socket);
    entry->socket = nullptr;
    RecvQueueFree(&entry->queue);
    entry->inUse = 0;
    entry->peerClosed = 0;
    entry->dataPending = 0;
    PollSockets();
  }
  PumpOnce();
  return kNetOK;
}
