#include "app/shell/application_hooks.h"

#include <cstdio>
#include <vector>

#include "app/server/server_mode.h"
#include "app/shell/application_folders.h"
#include "app/shell/application_startup.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/diagnostics.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "app/shell/log_window.h"
#include "engine/files/lzw.h"
#include "pdfcapture/capture.h"
#include "recognised/page_exports.h"
#include "recognition/application_services.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts.h"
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

// The toolbox's start-up makes the drawing globals and the font table.
void InitGraphicsGlobals() {
  InitQuickDrawGlobals();
  SetDefaultFontNames();
}

// "FontReplace.txt" is a short text list; anything larger is no such list.
void ReadFontReplacements(FILE* file) {
  constexpr size_t kLargest = 1 << 20;
  std::vector<char> text(kLargest);
  const size_t length = std::fread(text.data(), 1, kLargest, file);
  if (length == kLargest) return;
  LoadFontReplacements(text.data(), length);
}

// Until the application's main loop exists only the server mode has idle
// work to run.
void HeadlessMainLoop() {
  if (gServerMode.on) {
    RunServerIdleLoop();
    return;
  }
  std::fprintf(stderr, "Korvalin: the interactive application is not available yet; use -c\n");
}

bool IsServerMode() { return gServerMode.on != 0; }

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
  gApplicationServices.MainEventLoop = HeadlessMainLoop;
  gApplicationServices.StartServerMode = StartServerMode;
  gShellHooks.IsServerMode = IsServerMode;

  gToolboxInitHooks.InitGraphicsGlobals = InitGraphicsGlobals;
  gStartupServices.ReadFontReplacements = ReadFontReplacements;
  gStartupServices.LoadUserTuningParameters = LoadUserExpertParameters;

  InstallLZWStreamHooks();
  InstallCaptureServices();
  InstallPageExports();
  InstallGlyphDrawing();
  InstallGraphicsServices();
}
