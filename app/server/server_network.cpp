#include "app/server/server_mode.h"

#include "app/preferences/preferences.h"

namespace {

// Until the score-sharing client exists no server can be reached: the
// first poll finds a server error and the mode switches itself off.
int NoServer(const char*, char* fileName, size_t capacity) {
  if (capacity > 0) fileName[0] = 0;
  return -1;
}
bool NothingSent(const char*, const char*, const char*, PDFDocument*) { return false; }
void NoSharingWindow(const char*) {}

}  // namespace

ServerNetwork StandInServerNetwork() {
  ServerNetwork network{};
  network.FetchServerJobFile = NoServer;
  network.PublishConvertedScore = NothingSent;
  network.BrandelLog = NoSharingWindow;
  return network;
}

ServerNetwork gServerNetwork = StandInServerNetwork();

bool IsZipFile(std::FILE* file) {
  if (!file) return false;
  char signature[2] = {0, 0};
  const bool zip = std::fread(signature, 1, 2, file) == 2 && signature[0] == 'P' && signature[1] == 'K';
  std::fclose(file);
  return zip;
}

bool HasServerToken() { return gPreferences.brandelToken[0] != 0; }
