/*
 * Finds or creates the program's folders, keeps their ids in gApplicationFolders, and offers path,
 * copy, command line and clean-up helpers built around them. SetUpApplicationFolders must run
 * first, while the current folder is still the installation folder, since the shipped folders are
 * looked up from there. An id of 0 means a folder is missing: the lookups pass it down to
 * subfolders, and the Enter functions then leave the current folder alone. ShareCaptureFolders
 * copies the ids the capture needs, so it has to follow each change to them.
 */
#include "app/shell/application_folders.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/glyph_base_seed.h"
#include "app/shell/installation.h"
#include "platform/platform.h"
#include "pdfcapture/device/capture_services.h"
#include "platform/process.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"

ApplicationFolders gApplicationFolders = {};
uint8_t gDebugMode = 0;

namespace {

int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

// Enters name below parent (not created); its id, or 0 when missing. The
// current folder is left as it was.
int32_t FindSubfolder(int32_t parent, const char* name) {
  // A missing parent gives a missing child, so whole chains can be looked up without tests
  // between: without "Data", "OCRData" is 0 as well.
  if (parent == 0) return 0;
  int32_t previous = CurrentID();
  int32_t id = 0;
  // The folder's id is learnt by entering it, which is why the current folder is saved before and
  // set back after.
  if (SetCurrentFolderName(kLayerVolume, parent, name) == noErr) id = CurrentID();
  SetCurrentFolderID(previous);
  return id;
}

// name created when missing below parent; its id, or 0.
int32_t MakeSubfolder(int32_t parent, const char* name) {
  if (parent == 0) return 0;
  int32_t previous = CurrentID();
  // GetOrCreateSubfolder works below the current folder, so the parent is made current first. Its
  // error is dropped here; callers see a failure as id 0.
  SetCurrentFolderID(parent);
  int32_t id = 0;
  GetOrCreateSubfolder(name, &id);
  SetCurrentFolderID(previous);
  return id;
}

void Enter(int32_t id) {
  if (id != 0) SetCurrentFolderID(id);
}

// Whether a file can be made in the folder: root-owned or read-only trees
// show up here rather than at the first save.
bool FolderIsWritable(int32_t folderID) {
  char folder[kFolderPathSize];
  if (folderID == 0 || !FolderPathFromID(folderID, folder)) return false;
  std::string probe = folder;
  if (probe.empty() || probe.back() != '/') probe += '/';
  // The process id keeps two running copies of the program from probing with the same name;
  // process 1234 uses ".write-test-1234".
  probe += ".write-test-" + std::to_string(PlatformProcessId());
  if (PlatformWriteNewFile(probe.c_str(), "", 0) != PlatformNewFile::kWritten) return false;
  RemoveFileUtf8(probe.c_str());
  return true;
}

}  // namespace

// Tries to enter the folder first and creates it only when that fails. A folder that was created
// but cannot be entered returns noErr with id 0, so the id is what tells success.
OSErr GetOrCreateSubfolder(const char* name, int32_t* folderID) {
  int32_t previous = CurrentID();
  OSErr error = noErr;
  int32_t id = 0;
  if (SetCurrentFolderName(kLayerVolume, previous, name) == noErr) {
    id = CurrentID();
  } else {
    error = DirCreate(previous, name);
    if (error == noErr && SetCurrentFolderName(kLayerVolume, previous, name) == noErr) id = CurrentID();
  }
  if (folderID) *folderID = id;
  SetCurrentFolderID(previous);
  return error;
}

// Each folder is made below the one before it, so the order matters: preferences, "Talvex",
// "Korvalin", then the subfolders.
void SetUpSettingsFolders() {
  ApplicationFolders& f = gApplicationFolders;
  int16_t volume = 0;
  int32_t id = 0;
  if (FindFolder(FourCharCode("pref"), true, &volume, &id) == noErr) f.preferences = id;
  f.maker = MakeSubfolder(f.preferences, "Talvex");
  f.settings = MakeSubfolder(f.maker, "Korvalin");
  f.cache = MakeSubfolder(f.settings, "Cache");
  // The flag keeps a repeated call from registering the exit clean-up twice. DeleteTemporaryFiles
  // reads the folder's id when it runs, so it may be registered before that folder is made.
  static bool registered = false;
  if (!registered) {
    registered = true;
    PlatformAtExit(DeleteTemporaryFiles);
  }
  f.temporary = MakeSubfolder(f.settings, "Temporary");
  f.glyphes = MakeSubfolder(f.settings, "GlyphesData");
  // The program log and the toolbox's own settings go with the application's.
  if (f.settings != 0) gProgramFolders.userSettings = f.settings;
  ShareCaptureFolders();
}

// Shares the folders with the capture again at the end, because ocrCorrection gets its id only
// here, after the settings folders were shared.
void SetUpDocumentFolders() {
  ApplicationFolders& f = gApplicationFolders;
  int16_t volume = 0;
  int32_t id = 0;
  if (FindFolder(FourCharCode("docs"), true, &volume, &id) == noErr) f.userDocuments = id;
  f.makerDocuments = MakeSubfolder(f.userDocuments, "Talvex Documents");
  f.documents = MakeSubfolder(f.makerDocuments, "Korvalin");
  f.exports = MakeSubfolder(f.documents, "Export");
  f.correction = MakeSubfolder(f.documents, "Correction");
  f.annotations = MakeSubfolder(f.documents, "Annotations");
  f.ocrCorrection = MakeSubfolder(f.documents, "OCRCorrection");
  f.setup = MakeSubfolder(f.documents, "Setup");
  SetUpDebugFolders();
  ShareCaptureFolders();
}

// Does nothing outside debug mode, and needs the documents folder to be set. Of the subfolders
// only the id of "Fonts" is kept; the others are just created.
void SetUpDebugFolders() {
  if (!gDebugMode) return;
  static constexpr const char* kDebugSubfolders[] = {
      "Fonts", "Glyphes", "Images", "Logs", "Mots", "Outputs",
      "Pages", "Paths", "Lyrics", "OCR", "CollisionOCR", "Connection"};
  ApplicationFolders& f = gApplicationFolders;
  PreservePath();
  f.debug = MakeSubfolder(f.documents, "Debug");
  for (const char* name : kDebugSubfolders) {
    int32_t id = MakeSubfolder(f.debug, name);
    if (std::strcmp(name, "Fonts") == 0) f.debugFonts = id;
  }
  RestorePath();
  ShareCaptureFolders();
}

void ShareCaptureFolders() {
  const ApplicationFolders& f = gApplicationFolders;
  // These are copies, not references: a folder id changed later reaches the capture only through
  // another call.
  gCaptureFolders.data = f.data;
  gCaptureFolders.ocrData = f.ocrData;
  gCaptureFolders.settings = f.settings;
  gCaptureFolders.glyphes = f.glyphes;
  gCaptureFolders.ocrCorrection = f.ocrCorrection;
  gCaptureFolders.temporary = f.temporary;
  gCaptureFolders.debug = f.debug;
}

bool SetUpApplicationFolders() {
  ApplicationFolders& f = gApplicationFolders;
  // Taken before anything below changes the current folder.
  f.installation = CurrentID();
  f.data = FindSubfolder(f.installation, "Data");
  f.ocrData = FindSubfolder(f.data, "OCRData");
  // Missing OCR data is reported but does not make the result false; only the settings folder and
  // the installation id decide that.
  if (f.ocrData == 0)
    ReportErrorAlert("Folder '%s' not found please reinstall the application.", "OCRData/");
  f.icons = FindSubfolder(f.installation, "Icons");
  f.iconsPro = FindSubfolder(f.icons, "Pro");
  f.iconsStd = FindSubfolder(f.icons, "Std");
  f.iconsLutrin = FindSubfolder(f.icons, "Lutrin");
  f.rsrc = FindSubfolder(f.installation, "Rsrc");
  f.system = FindSubfolder(f.installation, "System");
  f.jingles = FindSubfolder(f.installation, "Jingles");
  f.fonts = FindSubfolder(f.installation, "Fonts");
  SetUpSettingsFolders();
  // A first run starts from the shipped glyph base.
  InstallSeedGlyphBase();
  SetUpDocumentFolders();
  f.docs = FindSubfolder(f.installation, "Docs");

  bool usable = true;
  char path[kFolderPathSize];
  if (f.settings == 0 || !FolderIsWritable(f.settings)) {
    // With no path to show, the alert names the folder by its fixed last part.
    if (f.settings == 0 || !FolderPathFromID(f.settings, path)) std::snprintf(path, sizeof path, "%s", "Talvex/Korvalin");
    ReportErrorAlert("The settings folder '%s' cannot be created or written.", path);
    usable = false;
  } else if (!LoadInstallationId()) {
    // LoadInstallationId has told why.
    usable = false;
  }
  // Leaves the program in its installation folder, whatever the steps above entered.
  Enter(f.installation);
  return usable;
}

void EnterSettingsFolder() { Enter(gApplicationFolders.settings); }
void EnterSetupFolder() { Enter(gApplicationFolders.setup); }
void EnterExportFolder() { Enter(gApplicationFolders.exports); }
void EnterGlyphesFolder() { Enter(gApplicationFolders.glyphes); }
void EnterRsrcFolder() { Enter(gApplicationFolders.rsrc); }
void EnterInstallationFolder() { Enter(gApplicationFolders.installation); }
void RestoreSavedFolder() { Enter(gApplicationFolders.temporary); }

// Returns 0, with the current folder unchanged, unless the debug folders have been set up.
int32_t EnterFontsDebugFolder() {
  Enter(gApplicationFolders.debugFonts);
  return gApplicationFolders.debugFonts;
}

void EnterDemosFolder() {
  Enter(gApplicationFolders.userDocuments);
  if (SetCurrentFolderName(kLayerVolume, CurrentID(), "Talvex Documents/KorvalinDemos") != noErr)
    ReportErrorAlert("PBHGetVol : error# %d", dirNFErr);
}

// The buffer must hold kFolderPathSize bytes. An unknown folder gives an empty string, which
// callers test before they append a file name; otherwise a slash is added when the path lacks one.
char* GetApplicationFolderPath(int32_t folderID, char* buffer) {
  buffer[0] = 0;
  if (folderID == 0 || !FolderPathFromID(folderID, buffer)) {
    buffer[0] = 0;
    return buffer;
  }
  size_t length = std::strlen(buffer);
  if (length && buffer[length - 1] != '/' && length + 1 < kFolderPathSize) {
    buffer[length] = '/';
    buffer[length + 1] = 0;
  }
  return buffer;
}

// The extension is given without its dot, and null removes the present one. "song.pdf" with "xml"
// becomes "song.xml"; with a capacity of 8 it is cut to "song.xm". Pass a bare name, since a dot
// in a folder's name would be taken for the extension's.
void SetFileExtension(char* name, size_t capacity, const char* extension) {
  if (capacity == 0) return;
  char* dot = std::strrchr(name, '.');
  if (!extension) {
    if (dot) *dot = 0;
    return;
  }
  size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (stem + 1 >= capacity) return;  // not even the dot fits
  name[stem] = '.';
  std::snprintf(name + stem + 1, capacity - stem - 1, "%s", extension);
}

// Works on a copy, so base may be the same buffer as name. "a.tar.gz" gives "a.tar" and "gz"; a
// name without a dot gives an empty extension. No sizes are passed, so the caller must provide
// buffers large enough for the parts.
void SplitFileExtension(const char* name, char* base, char* extension) {
  char copy[kFolderPathSize];
  std::snprintf(copy, sizeof copy, "%s", name);
  char* dot = std::strrchr(copy, '.');
  if (extension) std::strcpy(extension, dot ? dot + 1 : "");
  if (dot) *dot = 0;
  if (base) std::strcpy(base, copy);
}

// Returns 0 for an empty file and also for one that cannot be opened or measured, so 0 does not
// prove that the file exists.
int64_t GetFileSize(const char* path) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return 0;
  int64_t size = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long end = std::ftell(file);
    if (end > 0) size = end;
  }
  std::fclose(file);
  return size;
}

bool CopyFileToFolder(const char* sourceFolder, const char* sourceName, const char* targetFolder,
                      const char* targetName) {
  auto join = [](const char* folder, const char* name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
  };
  if (std::strcmp(sourceFolder, targetFolder) == 0 && std::strcmp(sourceName, targetName) == 0)
    return true;
  std::string source = join(sourceFolder, sourceName);
  std::string target = join(targetFolder, targetName);
  char resolvedSource[kMaxLayerPath + 1];
  char resolvedTarget[kMaxLayerPath + 1];
  // Two spellings of one file: copying it onto itself would empty it.
  if (ResolveLayerPath(source.c_str(), resolvedSource, sizeof resolvedSource) &&
      ResolveLayerPath(target.c_str(), resolvedTarget, sizeof resolvedTarget) &&
      std::strcmp(resolvedSource, resolvedTarget) == 0)
    return true;

  FILE* in = OpenFileUtf8(source.c_str(), "rb");
  if (!in) return false;
  // Written beside the target and renamed over it, so that a failed copy
  // never leaves the target half written.
  std::string temporary = target + ".copy-" + std::to_string(PlatformProcessId()) + ".tmp";
  // Creating the file as new claims the name, and "r+b" below then opens it without creating or
  // emptying anything.
  if (PlatformWriteNewFile(temporary.c_str(), "", 0) != PlatformNewFile::kWritten) {
    std::fclose(in);
    return false;
  }
  FILE* out = OpenFileUtf8(temporary.c_str(), "r+b");
  bool written = out != nullptr;
  char buffer[65536];
  size_t count;
  while (written && (count = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    written = std::fwrite(buffer, 1, count, out) == count;
  // A read returns 0 both at the end and on an error; only this test keeps a partly read source
  // from being taken for a whole copy.
  if (std::ferror(in)) written = false;
  std::fclose(in);
  // The last buffered bytes are written on closing, so this result counts before the rename.
  if (out && std::fclose(out) != 0) written = false;
  if (written) written = RenameFileUtf8(temporary.c_str(), target.c_str()) == 0;
  // Also reached when the rename failed, so no temporary file stays behind.
  if (!written) RemoveFileUtf8(temporary.c_str());
  return written;
}

// Splits at spaces and control characters, keeping text between quotes together: "my file.pdf" in
// quotes followed by -x gives three arguments, "program", "my file.pdf" and "-x". A quote counts
// only at the start of an argument and there is no escape for it; an unclosed one runs to the end
// of the line. On success the caller releases the result with DisposeCommandLine.
bool SplitApplicationCommandLine(const char* commandLine, int* count, char*** vector) {
  *count = 0;
  *vector = nullptr;
  // Room for a fixed number of pointers. When all are used no null follows the last, so readers
  // must go by the count.
  char** arguments = reinterpret_cast<char**>(NewPtrClear(sizeof(char*) * kMaxCommandLineArguments));
  if (!arguments) return false;
  int n = 0;
  auto add = [&](const char* start, size_t length) {
    char* copy = static_cast<char*>(NewPtr(static_cast<Size>(length + 1)));
    if (!copy) return false;
    std::memcpy(copy, start, length);
    copy[length] = 0;
    arguments[n++] = copy;
    return true;
  };
  // Takes the place of argv[0], so the real arguments start at 1 as in main.
  bool ok = add("program", 7);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(commandLine ? commandLine : "");
  while (ok && *c && n < kMaxCommandLineArguments) {
    while (*c && *c <= 32) ++c;
    if (!*c) break;
    const unsigned char* start;
    const unsigned char* end;
    if (*c == '"') {
      start = ++c;
      while (*c && *c != '"') ++c;
      end = c;
      // Steps over the closing quote, but not over the end of the text when the quote was never
      // closed.
      if (*c) ++c;
    } else {
      start = c;
      while (*c > 32) ++c;
      end = c;
    }
    ok = add(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
  }
  if (!ok) {
    // n counts only the copies that succeeded, so exactly those are released along with the
    // vector.
    DisposeCommandLine(n, arguments);
    return false;
  }
  *count = n;
  *vector = arguments;
  return true;
}

void DisposeCommandLine(int count, char** vector) {
  if (!vector) return;
  for (int i = 0; i < count; ++i) DisposePtr(vector[i]);
  DisposePtr(reinterpret_cast<Ptr>(vector));
}

// Runs at exit and removes the "*.tmp" files directly in the temporary folder; subfolders and
// other names stay.
void DeleteTemporaryFiles() {
  char folder[kFolderPathSize];
  if (gApplicationFolders.temporary == 0 ||
      !FolderPathFromID(gApplicationFolders.temporary, folder))
    return;
  std::string pattern = folder;
  if (pattern.back() != '/') pattern += '/';
  // The iterator gives bare names, so the folder's path is kept apart from the search pattern to
  // build each full path.
  std::string base = pattern;
  pattern += "*.tmp";
  FolderIterator it;
  if (!OpenFolderIterator(pattern.c_str(), 0, &it)) return;
  do {
    if (it.attributes & kEntryFolder) continue;
    // The first file that cannot be removed ends the sweep, and the iterator is still closed
    // below.
    if (RemoveFileUtf8((base + it.name).c_str()) != 0) break;
  } while (NextFolderEntry(&it));
  CloseFolderIterator(&it);
}
