// The program's data folders, found once at start relative to the folder
// the program runs in.
#include "toolbox/core/program_folders.h"


// Holds the folder IDs that CreateProgramFolders fills by entering each folder in turn and reading
// back the current folder's ID. That function takes the current folder at the call as the data
// root, so it must run before anything moves away from it, and it ends by returning there. The
// other functions use these IDs or the same way of entering a folder to learn its ID.
ProgramFolders gProgramFolders = {};

namespace {

int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

}  // namespace

void CreateProgramFolders() {
  ProgramFolders& f = gProgramFolders;
  f.dataRoot = CurrentID();

  // These fall back to the data root when missing.
  struct Required {
    const char* name;
    int32_t* folder;
  };
  const Required required[] = {
      {"Data/", &f.data},       {"Fonts/", &f.fonts},   {"Rsrc/", &f.rsrc},
      {"ZAZevud/", &f.zazevud}, {"Models/", &f.models}, {"Staves/", &f.staves},
  };
  for (const Required& r : required) {
    // Going back to the root before the ID is read makes the root's own ID the fallback.
    if (SetCurrentFolderPath(f.dataRoot, r.name) != noErr) SetCurrentFolderID(f.dataRoot);
    *r.folder = CurrentID();
  }

  // These record whatever folder is current afterwards.
  const Required optional[] = {
      {"Engraver/", &f.engraver}, {"Icons/", &f.icons},       {"Graph/", &f.graph},
      {"FXs/", &f.fxs},           {"TlvSynth/", &f.tlvSynth},
  };
  for (const Required& r : optional) {
    SetCurrentFolderPath(f.dataRoot, r.name);
    *r.folder = CurrentID();
  }
  // Relative to the TlvSynth ID, so it has to come after the loop that sets it.
  SetCurrentFolderName(kLayerVolume, f.tlvSynth, "Guitars");
  f.guitars = CurrentID();
  SetCurrentFolderPath(f.dataRoot, "Necks/");
  f.necks = CurrentID();

  const Required voiceFolders[] = {
      {"Orvanel/Voices/", &f.voices},
      {"Orvanel/Languages/", &f.languages},
      {"Orvanel/Data/", &f.orvanelData},
  };
  // A missing folder leaves its field untouched, zero from the initializer on a first run, and
  // SetVoicesFolderCurrent does nothing on a zero ID.
  for (const Required& r : voiceFolders)
    if (SetCurrentFolderPath(f.dataRoot, r.name) == noErr) *r.folder = CurrentID();
  f.voicesVolume = kLayerVolume;

  SetCurrentFolderID(f.dataRoot);
}

// Despite its name it ends in the folder it started from; the result tells whether the sub-folder
// could be entered or made.
OSErr EnterOrCreateSubFolder(const char* name) {
  int32_t remembered = CurrentID();
  OSErr result = SetCurrentFolderName(kLayerVolume, remembered, name);
  if (result != noErr) {
    result = MakeFolderUtf8(name) == 0 ? noErr : -1;
    if (result == noErr) SetCurrentFolderName(kLayerVolume, remembered, name);
  }
  if (result == noErr) CurrentID();  // interns the sub-folder
  SetCurrentFolderID(remembered);
  return result;
}

void SetVoicesFolderCurrent() {
  if (gProgramFolders.voices != 0) SetCurrentFolderID(gProgramFolders.voices);
}

char* GetAppFolderPath(char* buffer) {
  PushPath();
  SetCurrentFolderID(gProgramFolders.dataRoot);
  GetCurrentFolder(nullptr, buffer, nullptr);
  PopPath();
  return buffer;
}
