// The socket layer: every network access of the program goes through it.
// Twenty connection slots, each a connect-only libcurl handle with its own
// receive queue, opened to an HTTPS server directly or through an HTTP,
// SOCKS 4 or SOCKS 5 proxy. The TLS session (certificate and host name
// checked) is libcurl's; the bytes sent and received are the request and
// the answer as they stand. Calls block on the calling thread; no network
// at all in a command-line job.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of every operation.
enum : int16_t {
  kNetOK = 0,
  kNetInterrupted = -128,
  kNetNoLibrary = 1,        // libcurl could not start, or a command-line job
  kNetNoSocket = 2,
  kNetCloseFailed = 5,
  kNetProxyRefused = 6,     // the proxy refused the connection or broke its handshake
  kNetBadSlot = 9,
  kNetSendFailed = 10,
  kNetRefusedByServer = 11, // an upload the server refused
  kNetCannotConnect = 12,   // unknown host, no connection, or not an https address
  kNetBusy = 17,
  kNetNoMemory = 18,
  kNetNoFreeSlot = 19,
  kNetClosed = 20,
  kNetAddressInUse = 21,
  kNetTimedOut = 22,
  kNetTooLarge = 23,
  kNetCertificateRefused = 24,
};

constexpr int kSocketSlotCount = 20;
constexpr int kRecvQueueSize = 8192;
constexpr size_t kProxyHeaderSize = 512;
constexpr size_t kProxyTextCapacity = 256;  // 255 characters and the NUL

// Proxy kinds as the preference "ProxyType" stores them; any other value
// is a direct connection.
enum : int32_t { kProxyNone = 0, kProxyHttp = 1, kProxySocks4 = 2, kProxySocks5 = 3 };

// The limits every connection keeps. The time-outs are in seconds: the
// connection with its TLS handshake, a wait for any byte, and a whole
// call of the HTTP client.
struct NetLimits {
  int32_t connectSeconds;
  int32_t idleSeconds;
  int32_t callSeconds;
};
extern NetLimits gNetLimits;
constexpr NetLimits kDefaultNetLimits = {30, 30, 900};

// True once libcurl has started (curl_global_init).
bool LoadSocketLibrary();
// Starts the layer once; takes the proxy of the preferences when none was
// given before. 0, or 1 when libcurl cannot start or in a command-line job.
int16_t InitSockets();
// Closes every open slot and cleans libcurl up; the exit handler.
void ShutdownSockets();

// Replaces the proxy settings whole; a null text stores an empty one. The
// port is decimal text (0 when empty).
void SetProxySettings(int32_t kind, int16_t authenticate, int16_t method, const char* host,
                      const char* portText, const char* user, const char* password);
// The same with the proxy keys of the preferences.
void SetProxySettingsFromPreferences();

// Opens a connection to host ("name" or "name:port", port 443 by default)
// in the first free slot. proxyHeader (at least kProxyHeaderSize bytes, or
// null) receives a header line for the request, or "" (a tunnel never
// carries the proxy's credentials to the server).
int16_t SocketOpen(const char* host, int16_t* slot, char* proxyHeader);
int16_t SocketSend(int16_t slot, const void* data, int32_t length);
// length: the room on entry, the bytes delivered on return.
int16_t SocketReceive(int16_t slot, void* buffer, uint16_t* length);
int16_t SocketClose(int16_t slot);
// Reads what has arrived on every open slot into its queue.
void PollSockets();

// The message for a result code (a shared buffer, valid until the next call).
const char* GetNetErrorText(int16_t code);
// libcurl's own words on the last failure of the layer ("" when none):
// which certificate check failed, what the proxy answered.
const char* GetNetErrorDetail();
// Replaces that detail: the HTTP client's own words on a failure.
void SetNetErrorDetail(const char* text);
// A libcurl result as a result code.
int16_t MapSocketError(int error);

// Standard Base64 of a NUL-terminated text into out (4 * ((n + 2) / 3) + 1
// bytes), NUL-terminated, no line breaks.
void EncodeBase64(const char* text, char* out);
