// The proxy of every connection: one set of settings, replaced whole, that
// the preferences give at start and on every change. Connections always go
// through the proxy as a tunnel (CONNECT, or SOCKS), so that the TLS
// session runs from the program to the server and the proxy's credentials
// never reach the server.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/preferences/preferences.h"
#include "net/socket_slots_internal.h"
#include "net/sockets.h"

namespace {

struct ProxySettings {
  int32_t kind;
  int16_t authenticate;
  int16_t method;  // absolute-form requests would carry no TLS: a tunnel either way
  char host[kProxyTextCapacity];
  uint16_t port;
  char user[kProxyTextCapacity];
  char password[kProxyTextCapacity];
};
ProxySettings gProxy = {kProxyNone, 0, 0, "", 0, "", ""};
bool gProxyGiven = false;

void CopyProxyText(char* destination, const char* text) {
  std::snprintf(destination, kProxyTextCapacity, "%s", text ? text : "");
}

int32_t EffectiveKind() {
  const int32_t kind = gProxy.kind;
  return kind == kProxyHttp || kind == kProxySocks4 || kind == kProxySocks5 ? kind : kProxyNone;
}

}  // namespace

void SetProxySettings(int32_t kind, int16_t authenticate, int16_t method, const char* host,
                      const char* portText, const char* user, const char* password) {
  gProxy.kind = kind;
  gProxy.authenticate = authenticate;
  gProxy.method = method;
  CopyProxyText(gProxy.host, host);
  const long port = portText && *portText ? std::strtol(portText, nullptr, 10) : 0;
  gProxy.port = static_cast<uint16_t>(port > 0 && port <= 65535 ? port : 0);
  CopyProxyText(gProxy.user, user);
  CopyProxyText(gProxy.password, password);
  gProxyGiven = true;
}

bool ProxySettingsGiven() { return gProxyGiven; }

void SetProxySettingsFromPreferences() {
  SetProxySettings(gPreferences.proxyType, gPreferences.proxyAuth, gPreferences.proxyMethod,
                   gPreferences.proxyHost, gPreferences.proxyPort, gPreferences.proxyUser,
                   gPreferences.proxyPassword);
}

bool ProxyIsSocks4() { return EffectiveKind() == kProxySocks4; }

void ApplyProxySettings(CURL* handle, bool socks4ByName) {
  const int32_t kind = EffectiveKind();
  // An empty proxy also keeps libcurl from taking one from the environment.
  if (kind == kProxyNone) {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    return;
  }
  char address[kProxyTextCapacity + 8];
  std::snprintf(address, sizeof address, "%s:%u", gProxy.host, static_cast<unsigned>(gProxy.port));
  curl_easy_setopt(handle, CURLOPT_PROXY, address);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  if (kind == kProxyHttp) {
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  } else if (kind == kProxySocks4) {
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE,
                     static_cast<long>(socks4ByName ? CURLPROXY_SOCKS4A : CURLPROXY_SOCKS4));
    // SOCKS 4 carries a user id, never a password.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, "anonymous");
    return;
  } else {
    // The proxy resolves the target's name.
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
  }
  if (gProxy.authenticate) {
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, gProxy.user);
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, gProxy.password);
  }
}
