/*
 * Answers each progress report with true, so the render goes on.
 */
#include "audio/export/standins_render_progress.h"

bool UpdateRenderProgress(int64_t value, int64_t outputBytes) {
  (void)value;
  (void)outputBytes;
  return true;
}
