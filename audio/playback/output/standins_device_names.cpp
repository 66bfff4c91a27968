/*
 * Reports zero devices for any type and empties the given name.
 */
#include "audio/playback/output/standins_device_names.h"

int WindowsGetDriverName(int /*index*/, int /*type*/, char* name) {
  if (name) name[0] = 0;
  return 0;
}
