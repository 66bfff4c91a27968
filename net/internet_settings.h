// "Internet.cfg" of the settings folder: the support e-mail's address and
// switch, and the https base addresses of the servers the program talks
// to. A server left empty is not configured: its feature answers so and
// touches no network.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kInternetSettingsName[] = "Internet.cfg";
constexpr size_t kServerAddressSize = 256;

struct InternetSettings {
  char email[256];
  uint8_t copyToSelf;
  char sharingServer[kServerAddressSize];
  char updateServer[kServerAddressSize];
  char supportServer[kServerAddressSize];
};
extern InternetSettings gInternetSettings;

// The reader of one key of the block; other keys are skipped.
bool ReadInternetSetting(const char* key, void* context);
// A missing file leaves the settings as they are; false when none was read.
bool LoadInternetSettings();
// The settings, read from the file at the first call unless
// LoadInternetSettings ran before.
const InternetSettings& InternetSettingsAtHand();
bool SaveInternetSettings();

// The address of a script below a server's base address ("https://host"
// with an optional port and folder): base, '/', script. False when the
// base is empty or not an https address.
bool ServerScriptAddress(const char* base, const char* script, char* address, size_t size);
