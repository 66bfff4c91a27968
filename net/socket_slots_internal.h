// What the socket layer's files share: the slot table, the receive queue
// and the proxy options of a connection.
#pragma once

#include <cstdint>

#include <curl/curl.h>

// A ring of kRecvQueueSize bytes; the block exists while the slot is open.
struct RecvQueue {
  uint8_t* block;
  uint16_t readIndex;
  uint16_t writeIndex;
  uint16_t count;
};

struct SocketSlot {
  uint8_t inUse;
  uint8_t dataPending;  // the handle may hold bytes the queue had no room for
  CURL* socket;         // null when closed
  RecvQueue queue;
  uint8_t peerClosed;
  int64_t openedAt;      // milliseconds, for the limit of a whole call
  int64_t lastActivity;  // milliseconds of the last byte sent or received
  char errorText[CURL_ERROR_SIZE];
};
extern SocketSlot gSocketSlots[];

bool RecvQueueNew(RecvQueue* queue);
// Copies in at most the room left; the number copied.
uint16_t RecvQueuePut(RecvQueue* queue, const uint8_t* bytes, uint16_t length);
uint16_t RecvQueueGet(RecvQueue* queue, uint8_t* out, uint16_t length);
void RecvQueueFree(RecvQueue* queue);

// Sets the proxy of the current settings on a connect-only handle.
// socks4ByName selects the SOCKS 4 form in which the proxy resolves the
// target's name.
void ApplyProxySettings(CURL* handle, bool socks4ByName);
bool ProxyIsSocks4();
// True once SetProxySettings has been called.
bool ProxySettingsGiven();

// The code of a failed connection: the proxy's refusal, a certificate
// refused, or MapSocketError of the result.
int16_t ConnectionFailureCode(CURL* handle, CURLcode result);

int64_t NetMilliseconds();
