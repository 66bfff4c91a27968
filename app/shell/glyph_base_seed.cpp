/*
 * Gives a new user a first glyph base by copying the installed one, and does nothing once the
 * user's folder holds an entry of that name. The checks run from cheap refusals to the copy, and
 * each reason for not copying counts as success, so false means a failed copy and nothing else.
 */
#include "app/shell/glyph_base_seed.h"

#include <cstdio>
#include <string>

#include "app/shell/application_folders.h"
#include "toolbox/core/log.h"
#include "pdfcapture/capture.h"
#include "platform/files_posix.h"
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
  // Whatever stands under the user's name (a file, or something that is
  // not one) is left alone.
  PlatformFileInfo info{};
  // Stat succeeds for a folder or another kind of entry too, where a test for a readable file
  // could miss it and let the copy go ahead.
  if (PlatformFiles()->Stat((std::string(userFolder) + kGlyphBaseFileName).c_str(), &info) == 0)
    return true;
  if (!FileExists((std::string(seedFolder) + kGlyphBaseFileName).c_str())) return true;
  if (CopyFileToFolder(seedFolder, kGlyphBaseFileName, userFolder, kGlyphBaseFileName)) return true;
  LogWarning(kModule, __LINE__, "The glyph base '%s' could not be copied into '%s'", kGlyphBaseFileName,
             userFolder);
  std::fprintf(stderr, "Warning: the glyph base '%s' could not be copied into '%s'\n",
               kGlyphBaseFileName, userFolder);
  return false;
}
