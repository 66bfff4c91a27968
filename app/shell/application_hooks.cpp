#include "app/shell/application_hooks.h"

#include "engine/files/lzw.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/core/shell_hooks.h"
#include "toolbox/core/startup.h"

namespace {

// The start hook: the application's name, and the single-instance check
// left to the application, which runs it once it knows it is interactive.
void SetApplicationTitle() {
  SetApplicationName("Korvalin Pro");
  gSingleInstanceCheck = 0;
}

}  // namespace

void InstallApplicationHooks() {
  gShellHooks.SetApplicationTitle = SetApplicationTitle;
  InstallLZWStreamHooks();
  InstallGraphicsServices();
}
