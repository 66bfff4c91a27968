#include "app/shell/application_hooks.h"

#include "app/shell/application_folders.h"
#include "app/shell/application_startup.h"
#include "app/shell/diagnostics.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "app/shell/log_window.h"
#include "engine/files/lzw.h"
#include "recognition/application_services.h"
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
  gShellHooks.ReportAlert = ShowFormattedAlert;
  gShellHooks.LogLine = WriteLogLine;
  gShellHooks.AppendToLogWindow = AppendToLogWindow;
  gShellHooks.GetProductCode = GetProductCode;
  gShellHooks.GetInstallationId = GetInstallationId;

  gApplicationServices.SetUpApplicationFolders = SetUpApplicationFolders;
  gApplicationServices.InitApplication = InitApplication;
  gApplicationServices.SetInterfaceLanguage = SetInterfaceLanguage;
  // The main loop is not built: the recognition's default says so.

  InstallLZWStreamHooks();
  InstallGraphicsServices();
}
