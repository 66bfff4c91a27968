// The module rows of the engine's open dispatch.
#include "engine/files/file_dispatch.h"
#include "formats/import/modules/modules_import.h"

void InstallModuleReaders() {
  gScoreFileReaders.ImportS3M = ImportS3M;
  gScoreFileReaders.ImportMOD = ImportMOD;
}
