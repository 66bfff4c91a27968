#include "app/server/server_mode.h"

#include "app/preferences/preferences.h"
#include "app/shell/stand_ins.h"

ServerNetwork gServerNetwork = StandInServerNetwork();

bool IsZipFile(std::FILE* file) {
  if (!file) return false;
  char signature[2] = {0, 0};
  const bool zip = std::fread(signature, 1, 2, file) == 2 && signature[0] == 'P' && signature[1] == 'K';
  std::fclose(file);
  return zip;
}

bool HasServerToken() { return gPreferences.brandelToken[0] != 0; }
