#include "app/shell/glyph_base_seed.h"

#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/diagnostics.h"
#include "pdfcapture/glyph_base.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

namespace {

constexpr char kModule[] = "glyph_base_seed";

}  // namespace

bool InstallSeedGlyphBase() {
  char seedFolder[kFolderPathSize];
  char userFolder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.ocrData, seedFolder);
  GetApplicationFolderPath(gApplicationFolders.glyphes, userFolder);
  if (!seedFolder[0] || !userFolder[0]) return true;
  if (FileExists((std::string(userFolder) + kGlyphBaseFileName).c_str())) return true;
  if (!FileExists((std::string(seedFolder) + kGlyphBaseFileName).c_str())) return true;
  if (CopyFileToFolder(seedFolder, kGlyphBaseFileName, userFolder, kGlyphBaseFileName)) return true;
  LogWarning(kModule, __LINE__, "The glyph base '%s' could not be copied into '%s'", kGlyphBaseFileName,
             userFolder);
  return false;
}
