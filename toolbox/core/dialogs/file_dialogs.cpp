// The open, save and folder dialogs: the system's dialog (or the reply
// provider standing for it) is given the title, the filters and the folder
// to start in; the answer becomes a folder ID and a file name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog_replies_table.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

int32_t gOpenDialogFolder = 0;
int32_t gSaveDialogFolder = 0;
char gLastFilterPattern[260] = "";

namespace {

// A provider that keeps confirming an empty name would hold the program
// for ever; past this many the dialog counts as cancelled.
constexpr int kMaxDialogRepeats = 100;

// The system dialog's buffers: the narrow one counts its terminator twice.
constexpr long kNarrowFileBuffer = 261;
// These buffer sizes are only reported in the diagnostic file; the real reply path has the size
// that the platform reply gives it.
constexpr long kWideFileBuffer = 260;
constexpr long kFileTitleBuffer = 260;

// Dialog options, as the diagnostic file reports them.
enum : uint32_t {
  // These bits are gathered for the diagnostic file only; the request handed to the platform
  // dialog has no part in them.
  kOptionOverwritePrompt = 0x00000002,
  kOptionHideReadOnly = 0x00000004,
  kOptionPlacementHook = 0x00000020,
  kOptionFileMustExist = 0x00001000,
  kOptionExplorer = 0x00080000,
  kOptionResizable = 0x00800000,
};

// Saves the current folder when made and restores it at the end of the scope. RunFileDialog relies
// on this, since both EnterInitialFolder and TakeChosenFile change the current folder on their
// way. If no folder could be read, the buffer is still empty and nothing is restored.
class CurrentFolderKeeper {
 public:
  CurrentFolderKeeper() { GetCurrentDirectoryUtf8(saved_, sizeof saved_); }
  ~CurrentFolderKeeper() {
    if (saved_[0]) SetCurrentDirectoryUtf8(saved_);
  }

 private:
  char saved_[kMaxLayerPath + 1] = "";
};

// Parallel lists of equal length: entry i of one belongs to entry i of the other, and the dialog
// knows that pair as filter i + 1.
struct FilterPairs {
  std::vector<std::string> descriptions;
  std::vector<std::string> patterns;
};

// Splits at each bar and takes the parts two by two: "Text|*.txt|All|*.*|" gives four parts and
// two pairs. The result holds at least one pair, whatever the text.
FilterPairs ParseFilter(const char* filter) {
  FilterPairs pairs;
  if (!filter || !*filter) {
    pairs.descriptions.push_back("*.*");
    pairs.patterns.push_back("*.*");
    return pairs;
  }
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = filter; *c; ++c) {
    if (*c == '|') {
      // Empty parts are kept too; dropping one would shift the later descriptions and patterns
      // against each other.
      parts.push_back(part);
      part.clear();
    } else {
      part += *c;
    }
  }
  // A last pattern without its closing bar still counts, so "Text|*.txt" is a full pair.
  if (!part.empty()) parts.push_back(part);
  // A description left without a pattern is dropped: "Text|*.txt|All" gives one pair.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    pairs.descriptions.push_back(parts[i]);
    pairs.patterns.push_back(parts[i + 1]);
  }
  if (pairs.patterns.empty()) {
    pairs.descriptions.push_back("*.*");
    pairs.patterns.push_back("*.*");
  }
  return pairs;
}

// Makes current the folder a dialog starts in: its own, else the key
// folders' or the documents folder, else the program folder.
void EnterInitialFolder(int32_t folderID) {
  // Only 0 means unset and starts the search. The -1 left by a failed dialog passes both tests and
  // the one for a positive ID, and so ends at the program folder.
  if (folderID == 0) folderID = gDialogInitialFolder;
  if (folderID == 0) {
    int16_t volume = 0;
    FindFolder(FourCharCode("docs"), false, &volume, &folderID);
  }
  // A folder that can no longer be entered, one since deleted for example, also falls through to
  // the program folder.
  if (folderID > 0 && SetCurrentFolderID(folderID) == noErr) return;
  if (gProgramFolder[0]) SetCurrentDirectoryUtf8(gProgramFolder);
}

// The arguments of one dialog, filled by position in the four entry points, so the order of the
// fields matters. The texts are copies, but the filter is the caller's own pointer and is read
// only while the dialog runs.
struct DialogCall {
  bool save;
  bool wide;
  std::string title;
  const char* filter;
  std::string proposedName;
  Point where;
};

// Written from the parsed pairs and not from the caller's text. As only save dialogs reach the
// diagnostic file, and they are parsed without a filter, the line there reads "*.*|*.*|".
std::string FilterText(const FilterPairs& pairs) {
  std::string text;
  for (size_t i = 0; i < pairs.patterns.size(); ++i)
    text += pairs.descriptions[i] + "|" + pairs.patterns[i] + "|";
  return text;
}

// A null text is written as NULL, which keeps it apart from an empty one, written as nothing after
// the equals sign.
void WriteLine(FILE* file, const char* field, const char* text) {
  if (text)
    std::fprintf(file, "%s=%s\n", field, text);
  else
    std::fprintf(file, "%s=NULL\n", field);
}

// The save dialog's fields, for the maker's support.
void WriteDiagnosticFile(const DialogCall& call, const PlatformDialogRequest& request,
                         uint32_t options, const std::string& filterText) {
  // Opened with "w", so each failure replaces the dump of the one before.
  FILE* file = OpenInLogFolder(kSaveDialogDiagnosticFile, "w");
  if (!file) return;
  // The UTF-8 byte order mark, written for the wide dialog only.
  if (call.wide) std::fputs("\xEF\xBB\xBF", file);
  std::fprintf(file, "lStructSize=%ld\n", static_cast<long>(sizeof request));
  std::fprintf(file, "hwndOwner=%08lx\n", static_cast<unsigned long>(request.owner));
  std::fprintf(file, "hInstance=%08lx\n", 0ul);
  WriteLine(file, "lpstrFilter", filterText.c_str());
  WriteLine(file, "lpstrCustomFilter", nullptr);
  std::fprintf(file, "nMaxCustFilter=%ld\n", 0l);
  std::fprintf(file, "nFilterIndex=%ld\n", static_cast<long>(request.filterIndex));
  WriteLine(file, "lpstrFile", request.proposedName);
  std::fprintf(file, "nMaxFile=%ld\n", call.wide ? kWideFileBuffer : kNarrowFileBuffer);
  WriteLine(file, "lpstrFileTitle", "");
  std::fprintf(file, "nMaxFileTitle=%ld\n", kFileTitleBuffer);
  WriteLine(file, "lpstrInitialDir", request.initialDirectory);
  WriteLine(file, "lpstrTitle", request.title);
  std::fprintf(file, "Flags=%08lx\n", static_cast<unsigned long>(options));
  std::fprintf(file, "nFileOffset=%d\n", 0);
  std::fprintf(file, "nFileExtension=%d\n", 0);
  WriteLine(file, "lpstrDefExt", nullptr);
  std::fprintf(file, "lCustData=%ld\n", 0l);
  if (call.wide)
    std::fprintf(file, "lpfnHook=%08lx\n", static_cast<unsigned long>(kOptionPlacementHook));
  else
    WriteLine(file, "lpfnHook", nullptr);
  WriteLine(file, "lpTemplateName", nullptr);
  std::fclose(file);
  // Shown after the file is closed, so it is complete on disk when the user is told to send it.
  AlertPrintf("The file \"%s\" has been generated in the settings folder.\n"
              "Please send it to technical support.",
              kSaveDialogDiagnosticFile);
}

// The chosen path into the reply; false when it cannot be taken (its
// folder cannot be entered, or the name does not fit the reply).
bool TakeChosenFile(const char* path, StandardFileReply* reply, int32_t* initialFolder) {
  // Splits after the last slash: "/home/a/x.txt" gives the folder "/home/a/" with its slash and
  // the name "x.txt". The reply and the remembered folder are written only once all the tests have
  // passed, so a refusal leaves both unchanged.
  const char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  const char* name = slash + 1;
  // The terminator needs a byte as well: with a field of 781 bytes, a name of 780 fits and one of
  // 781 is refused.
  if (std::strlen(name) >= sizeof reply->fileName) return false;
  const std::string folder(path, static_cast<size_t>(slash - path) + 1);
  // The folder's ID is had by entering the folder and asking for the current one; the keeper in
  // RunFileDialog goes back afterwards.
  if (SetCurrentFolderByName(folder.c_str(), kLayerVolume) != noErr) return false;
  int32_t folderID = 0;
  GetCurrentFolder(nullptr, nullptr, &folderID);
  if (folderID <= 0) return false;
  reply->folderID = static_cast<int16_t>(folderID);
  *initialFolder = folderID;
  std::memcpy(reply->fileName, name, std::strlen(name) + 1);
  return true;
}

// Runs all four file dialogs: enters the start folder, builds the request, asks the platform and
// turns the answer into the reply. A cancelled or failed dialog returns with good still 0.
void RunFileDialog(const DialogCall& call, StandardFileReply* reply) {
  std::memset(reply, 0, sizeof *reply);
  // A reference, so that TakeChosenFile and the failure branch below update the remembered folder
  // of this kind of dialog directly.
  int32_t& initialFolder = call.save ? gSaveDialogFolder : gOpenDialogFolder;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  {
    CurrentFolderKeeper keeper;
    EnterInitialFolder(initialFolder);
    char initialDirectory[kMaxLayerPath + 1] = "";
    // Read back after entering, so the dialog is given the folder really reached, fallbacks
    // included.
    GetCurrentDirectoryUtf8(initialDirectory, sizeof initialDirectory);

    // Placement: the frame window's corner plus the caller's point, scaled.
    const int32_t scale = ScreenDivisor();
    // Without a frame window the point counts from the screen's origin. With the corner at x 100,
    // a point at h 20 and a scale of 2, the dialog goes to 100 + 40 = 140.
    int32_t x = 0, y = 0;
    if (gFrameWindow) system->ClientToScreen(gFrameWindow, &x, &y);
    x += call.where.h * scale;
    y += call.where.v * scale;
    // The narrow dialog hangs from an invisible window at the position.
    PlatformWindow owner =
        call.wide ? gFrameWindow : system->CreateWindow("STATIC", gFrameWindow, x, y, 0, 0, false);

    // A save dialog ignores any filter and offers the single pair "*.*".
    const FilterPairs pairs = ParseFilter(call.save ? nullptr : call.filter);
    std::vector<const char*> descriptions, patterns;
    int32_t filterIndex = 0;
    for (size_t i = 0; i < pairs.patterns.size(); ++i) {
      // The request borrows these pointers from pairs, which must therefore stay alive and
      // unchanged until the dialog has returned.
      descriptions.push_back(pairs.descriptions[i].c_str());
      patterns.push_back(pairs.patterns[i].c_str());
      // Counts from 1, leaving 0 for no match; when a pattern occurs twice, the first pair wins.
      if (filterIndex == 0 && pairs.patterns[i] == gLastFilterPattern)
        filterIndex = static_cast<int32_t>(i + 1);
    }
    uint32_t options = kOptionHideReadOnly;
    if (call.save) options |= kOptionOverwritePrompt;
    else options |= kOptionExplorer | kOptionFileMustExist;
    if (call.wide) options |= kOptionResizable | kOptionExplorer | kOptionPlacementHook;

    PlatformDialogRequest request = {};
    request.kind = call.save ? PlatformDialogKind::kSaveFile : PlatformDialogKind::kOpenFile;
    request.owner = owner;
    request.title = call.title.c_str();
    request.initialDirectory = initialDirectory;
    request.filterCount = static_cast<int32_t>(patterns.size());
    request.filterDescriptions = descriptions.data();
    request.filterPatterns = patterns.data();
    request.filterIndex = filterIndex;
    request.proposedName = call.save ? call.proposedName.c_str() : "";
    request.x = x;
    request.y = y;

    // Only a confirmed empty name goes round again; any other outcome reaches the break at the end
    // of the body. When the attempts run out, the reply is still the cleared one.
    for (int attempt = 0; attempt < kMaxDialogRepeats; ++attempt) {
      PlatformDialogReply answer = {};
      PlatformDialogResult result = PlatformDialogs()->Run(&request, &answer);
      // Terminates the path whatever was put there, as the string searches below depend on it.
      answer.path[sizeof answer.path - 1] = 0;
      if (result == PlatformDialogResult::kConfirmed) {
        const char* slash = std::strrchr(answer.path, '/');
        const char* name = slash ? slash + 1 : answer.path;
        if (!*name) continue;  // an empty name: the dialog again
        // A confirmed path that cannot be taken is handled as a failed dialog and goes through the
        // same message below.
        if (!TakeChosenFile(answer.path, reply, &initialFolder)) {
          result = PlatformDialogResult::kFailed;
          answer.errorCode = kDialogBufferTooSmall;
        } else {
          // The index comes from outside and is used to reach into patterns, so it is checked
          // against 1 to the count. If it is out of range, the earlier pattern stays remembered.
          if (!call.save && answer.filterIndex >= 1 && answer.filterIndex <= request.filterCount)
            std::snprintf(gLastFilterPattern, sizeof gLastFilterPattern, "%s",
                          patterns[static_cast<size_t>(answer.filterIndex - 1)]);
          reply->good = 1;
        }
      }
      // A failure with error code 0 passes silently, like a cancel, and keeps the remembered
      // folder.
      if (result == PlatformDialogResult::kFailed && answer.errorCode != 0) {
        initialFolder = -1;
        const char* text = call.save
                               ? (call.wide ? "P-WCHAR - Erreur d'ouverture de la boite de selection de fichier : %lx"
                                            : "P-ACHAR - Erreur d'ouverture de la boite de selection de fichier : %lx")
                               : (call.wide ? "G-WCHAR - Erreur d'ouverture de la boite de selection de fichier : %lx"
                                            : "G-ACHAR - Erreur d'ouverture de la boite de selection de fichier : %lx");
        AlertPrintf(text, static_cast<unsigned long>(answer.errorCode));
        if (call.save && answer.errorCode == kDialogInvalidFileName)
          WriteDiagnosticFile(call, request, options, FilterText(pairs));
      }
      break;
    }
    // The wide dialog is owned by the frame window itself, which must survive; only the invisible
    // owner made above is destroyed.
    if (owner && owner != gFrameWindow) system->DestroyWindow(owner);
  }
  // Clicks and keys meant for the dialog must not reach the program.
  PumpMessages(false);
  FlushEvents(mDownMask | mUpMask | keyDownMask | keyUpMask);
  system->SetFocus(gFrameWindow);
}

// Both flags must be set before the narrow entry points hand over to the wide ones.
bool WideDialogs() { return WideFileApi && WideApiUsable; }

}  // namespace

// Setting 0 makes the next dialog look for its start folder anew.
void SetDialogInitialFolders(int32_t folderID) {
  gOpenDialogFolder = folderID;
  gSaveDialogFolder = folderID;
}

std::string CleanProposedName(const char* name) {
  std::string clean = name ? name : "";
  for (char& c : clean) {
    // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative,
    // count as below 32 and become a blank. Going byte by byte is right here, as all bytes of a
    // multi-byte character are 128 or more and match neither test. "a/b:c" becomes "a_b_c".
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32) c = ' ';
    else if (std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  return clean;
}

void StandardGetFileA(const char* title, const char* filter, Point where, StandardFileReply* reply) {
  if (!reply) return;
  if (WideDialogs()) {
    // The converted title is a temporary that lives until the whole call has returned, so its
    // pointer holds for as long as the dialog runs.
    StandardGetFileW(LocalTitleToUtf8(title).c_str(), filter, where, reply);
    return;
  }
  RunFileDialog(DialogCall{false, false, LocalTitleToUtf8(title), filter, "", where}, reply);
}

void StandardGetFileW(const char* title, const char* filter, Point where, StandardFileReply* reply) {
  if (!reply) return;
  // A std::string must not be made from a null pointer, hence the empty title in its place.
  RunFileDialog(DialogCall{false, true, title ? title : "", filter, "", where}, reply);
}

void StandardPutFileA(const char* prompt, const char* proposedName, Point where,
                      StandardFileReply* reply) {
  if (!reply) return;
  if (WideDialogs()) {
    // The prompt goes on as it came, without the conversion the open title gets; the name is
    // cleaned once, in the wide version.
    StandardPutFileW(prompt, proposedName, where, reply);
    return;
  }
  RunFileDialog(
      DialogCall{true, false, prompt ? prompt : "", nullptr, CleanProposedName(proposedName), where},
      reply);
}

void StandardPutFileW(const char* prompt, const char* proposedName, Point where,
                      StandardFileReply* reply) {
  if (!reply) return;
  RunFileDialog(
      DialogCall{true, true, prompt ? prompt : "", nullptr, CleanProposedName(proposedName), where},
      reply);
}

// Asks once and reports no error: anything but a confirmed path that fits returns false, with path
// left as an empty string. The remembered folders of the file dialogs play no part.
bool ChooseFolderDialog(const char* initialPath, char* path) {
  if (!path) return false;
  path[0] = 0;
  std::string initial = initialPath ? initialPath : "";
  // The length test keeps the root "/" whole, which would otherwise become an empty path.
  if (initial.size() > 1 && initial.back() == '/') initial.pop_back();

  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  PlatformWindow owner = system->CreateWindow("STATIC", gFrameWindow, 10, 10, 0, 0, false);
  PlatformDialogRequest request = {};
  request.kind = PlatformDialogKind::kChooseFolder;
  request.owner = owner;
  request.title = "";
  request.initialDirectory = initial.c_str();
  request.proposedName = "";
  request.x = 10;
  request.y = 10;
  PlatformDialogReply answer = {};
  const PlatformDialogResult result = PlatformDialogs()->Run(&request, &answer);
  answer.path[sizeof answer.path - 1] = 0;
  bool chosen = false;
  if (result == PlatformDialogResult::kConfirmed && answer.path[0]) {
    std::string folder = answer.path;
    if (folder.back() != '/') folder += '/';
    // Strictly less, as the copy takes one byte more for the terminator; a longer path counts as
    // none chosen and is not cut.
    if (folder.size() < kFolderPathSize) {
      std::memcpy(path, folder.c_str(), folder.size() + 1);
      chosen = true;
    }
  }
  system->SetFocus(gFrameWindow);
  if (owner) system->DestroyWindow(owner);
  return chosen;
}
