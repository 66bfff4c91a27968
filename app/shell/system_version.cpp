/*
 * Joins the toolbox's name and version; two 15-character texts need 33 bytes with " V" and the
 * terminator.
 */
#include "app/shell/system_version.h"

#include <cstdio>

#include "toolbox/core/toolbox_init.h"

char* GetSystemVersionText(char* text) {
  char name[16] = "";
  char number[16] = "";
  GetWindowsVersionName(name, number);
  std::snprintf(text, kSystemVersionTextSize, "%s V%s", name, number);
  return text;
}
