// The MusicXML rows of the engine's open dispatch: a text in memory or the
// open file, and the compressed container.
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/page_pictures.h"

namespace {

// An archive whose score cannot be taken out has said why; its own bytes
// are no score, so they are not parsed.
uint8_t ImportMXL(MusicDocument* document, const char* path, uint8_t option1, uint8_t option2) {
  Handle extracted = OpenMXLContainer(path);
  if (!extracted) return 0;
  SetImportArchive(path);
  const uint8_t result = ImportMusicXML(document, extracted, option1, option2);
  SetImportArchive(nullptr);
  if (extracted) DisposeHandle(extracted);
  return result;
}

bool StaffPartNumber(Portee staff, int32_t* part) {
  int32_t partStaff = 0, voice = 0;
  return GetStaffRouteItems(staff, part, &partStaff, &voice);
}

// Voices and instruments of one MusicXML staff are joined staves.
void RestoreStaffJoins(Partition score) {
  int32_t part = -1, staff = -1, voice = -1;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    int32_t nextPart = -2, nextStaff = -2, nextVoice = -2;
    const bool routed = i + 1 < (*score)->porteeCount &&
                        GetStaffRouteItems((*score)->portees[i + 1], &nextPart, &nextStaff, &nextVoice);
    const bool here = GetStaffRouteItems((*score)->portees[i], &part, &staff, &voice);
    if (here && routed && nextPart == part && nextStaff == staff) (*(*score)->portees[i])->joinWithNext = 1;
  }
}

}  // namespace

void InstallMusicXMLReaders() {
  gScoreFileReaders.RestoreStaffJoins = RestoreStaffJoins;
  gScoreFileReaders.ImportMusicXML = ImportMusicXML;
  gScoreFileReaders.ImportMXL = ImportMXL;
  gScoreFileReaders.StaffPartNumber = StaffPartNumber;
}
