/*
 * Converts the PDF files of a folder, and on request of its subfolders, by walking the tree twice
 * with the same function. The first pass only counts the files that qualify; the second converts
 * them, with that count as the total for the progress text and the time left. Counts, destination
 * folder and export kind are globals that are set before the code that reads them runs, so one
 * batch runs at a time. A negative result means a stop and travels up through each level of the
 * walk.
 */
#include "app/batch/folder_batch.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch/batch_settings.h"
#include "app/shell/application_folders.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/file_helpers.h"
#include "app/shell/language.h"
#include "app/shell/log_window.h"
#include "pdfcapture/capture.h"
#include "platform/files_posix.h"
#include "recognition/command_line.h"
#include "recognition/document_driver.h"
#include "recognition/result_export.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/ui/cancel_test.h"
#include "toolbox/ui/progress_dialogs.h"

// ResetDebugPages repeats these values; the two must be changed together.
DebugPages gDebugPages = {1, 9999, 0};
FolderBatchState gFolderBatch = {0, 0, 0, 0, 0, -1, {}};

void ResetDebugPages() { gDebugPages = {1, 9999, 0}; }

namespace {

constexpr int16_t kPasswordLength = 100;
constexpr char kReferenceExport[] = "ref.xml";
constexpr char kCompareList[] = "ComparePrm.txt";

struct Entry {
  std::string name;
  bool folder;
  int64_t size;
};

// Identity of the batch's destination folder: a destination inside the
// source tree is output, never scanned as a source.
struct FolderIdentity {
  // When false, no folder is treated as the output and the walk excludes none on that ground.
  bool known;
  uint64_t device;
  uint64_t inode;
};

// An empty folder gives the name alone. An empty name adds just the separator: "/a" and "" give
// "/a/", which SetBatchDestination relies on.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool HasPdfExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot + 1, "pdf") == 0;
}

// Only the last extension is cut: "a.b.pdf" gives "a.b".
std::string BaseName(const char* fileName) {
  std::string base = fileName;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

// A string-list text with its fallback for lists that leave it empty.
const char* Text(int16_t entry, const char* fallback) {
  const char* text = InterfaceString(1000, entry);
  return text && text[0] ? text : fallback;
}

bool SetBatchDestination(const std::string& folder) {
  const std::string withSeparator = Joined(folder, "");
  // A path as long as the buffer is refused too, since the terminating zero needs a byte. On
  // failure the previous destination stays in place.
  if (withSeparator.size() >= sizeof BatchDestinationFolder) return false;
  std::memcpy(BatchDestinationFolder, withSeparator.c_str(), withSeparator.size() + 1);
  return true;
}

FolderIdentity IdentityOf(const std::string& path) {
  PlatformFileInfo info{};
  if (path.empty() || PlatformFiles()->Stat(path.c_str(), &info) != 0 || !info.isFolder)
    return {false, 0, 0};
  return {true, info.device, info.inode};
}

// The folder's entries in name order, read whole before any conversion
// moves the current folder.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::vector<Entry> entries;
  FolderIterator it;
  const std::string pattern = Joined(folder, "*.*");
  if (!OpenFolderIterator(pattern.c_str(), kEntryFolder | kEntryReadOnly, &it)) return entries;
  do {
    const int64_t size =
        static_cast<int64_t>((static_cast<uint64_t>(it.sizeHigh) << 32) | it.sizeLow);
    entries.push_back({it.name, (it.attributes & kEntryFolder) != 0, size});
  } while (NextFolderEntry(&it));
  CloseFolderIterator(&it);
  // Names are compared byte by byte, so capitals come before small letters.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

void FreeDriverDocument() {
  if (PDFDocument* document = DriverDocument()) FreeRecognisedDocument(document);
  // The driver's pointer is dropped right after the document is freed, so that no later call frees
  // it again.
  ForgetDriverDocument();
}

int16_t Convert(const std::string& path, const char* password) {
  int32_t last = gDebugPages.last;
  // The page range applies to every conversion, but the first-page-only switch counts in debug
  // mode alone.
  if (gDebugMode && gDebugPages.onlyFirstPage) last = gDebugPages.first;
  ProcessRequest request;
  request.settings = CurrentCaptureSettings();
  request.batchCapture = BatchExportActive != 0;
  const int16_t result = ProcessPDFDocument(path.c_str(), gDebugPages.first, last, password, request);
  // The document is freed whatever the result, so only the exported files and the result code
  // outlast a conversion.
  FreeDriverDocument();
  return result;
}

// Converts once more with the comparison options and lists the document
// when its MusicXML differs from the first conversion's.
void RunComparison(const std::string& path, const char* fileName) {
  const std::string exported =
      std::string(BatchDestinationFolder) + BaseName(fileName) + "." + ExportKindExtension(kExportMusicXML);
  const std::string reference = std::string(BatchDestinationFolder) + kReferenceExport;
  RemoveFileUtf8(reference.c_str());
  // The second conversion exports under the same name, so the first export is moved aside to be
  // the reference. If that fails there is nothing to compare, and the options are still untouched.
  if (RenameFileUtf8(exported.c_str(), reference.c_str()) != 0) return;
  // The comparison options are in force for this one conversion; the batch's own must be back
  // before the next file.
  const PrmCalcul saved = prmBatchProcess;
  prmBatchProcess = gFolderBatch.compareOptions;
  Convert(path, nullptr);
  prmBatchProcess = saved;
  if (!CompareFiles(exported.c_str(), reference.c_str()))
    TagDocument(true, kCompareList, "%s", "options differ");
}

void ShowBatchProgress(long number) {
  // The unsigned difference stays right when the tick counter wraps round to 0.
  const uint32_t elapsed = TickCount() - gFolderBatch.startTicks;
  const long done = number > 1 ? number - 1 : 0;
  const long left = gFolderBatch.total - done;
  // Average time per finished file, times the files left. On file 3 of 10 after 7200 ticks: 120
  // seconds over 2 files is 60, times 8 left is 480, shown as 8:00. The first file has no average
  // yet and shows 0:00, which also avoids dividing by zero.
  const unsigned long seconds = done > 0 ? elapsed / 60 / done * static_cast<unsigned long>(left) : 0;
  char remaining[32];
  std::snprintf(remaining, sizeof remaining, "%lu:%02lu", seconds / 60, seconds % 60);
  char text[512];
  std::snprintf(text, sizeof text, Text(93, "File %ld of %ld, %s left"), number,
                gFolderBatch.total, remaining);
  // The batch owns the dialog: it is shown from the first file on, since
  // the owner's own polls never open it.
  if (FolderBatchFlag) ShowProgressDialog();
  SetProgressText(text, kFolderBatchProgressOwner);
  SetProgressValue(int32_t(number), kFolderBatchProgressOwner);
}

// One PDF of the processing pass: converted (asking for the password of
// an encrypted file until it is right or the user gives up) and, in the
// comparison mode, converted a second time.
int16_t ProcessBatchFile(const std::string& folder, const char* fileName, long number) {
  ShowBatchProgress(number);
  LogPrintf(2, "Processing '%s' #%ld on %ld.", fileName, number, gFolderBatch.total);
  const std::string path = Joined(folder, fileName);
  // The first try goes without a password, so only files that report one missing lead to a
  // question.
  int16_t result = Convert(path, nullptr);
  while (result == kProcessPasswordMissing) {
    char prompt[1024];
    std::snprintf(prompt, sizeof prompt, Text(5, "The file '%s' is protected:"), fileName);
    char password[kPasswordLength + 1];
    // Cancelling leaves the result at kProcessPasswordMissing, which is returned as it is: the
    // file is neither counted as processed nor logged as failed.
    if (!AskText(prompt, password, kPasswordLength)) break;
    password[kPasswordLength] = 0;
    result = Convert(path, password);
    if (result == kProcessPasswordMissing) ReportErrorAlert("%s", Text(58, "Wrong password."));
  }
  if (result == kProcessRecognised) {
    ++gFolderBatch.processed;
    if (gFolderBatch.compareMode == 1 && BatchExportKind == kExportMusicXML)
      RunComparison(path, fileName);
  } else if (result == kProcessFailed) {
    LogPrintf(1, "*** File '%s' failed.", fileName);
  }
  return result;
}

// Returns -1 for a stop, otherwise the last conversion result in this folder that wasn't a
// failure, or 0. Results from subfolders are used only to detect a stop.
int16_t ProcessFolderAt(const FolderBatchSettings& p, const FolderIdentity& output,
                        const std::string& source, const std::string& destination, bool process,
                        int depth) {
  const std::string batchDestination = p.sameFolder ? source : destination;
  // A folder that can't be entered is passed over with 0, so the walk goes on with its neighbours.
  if (SetCurrentFolderPath(0, source.c_str()) != noErr) return 0;
  int16_t result = 0;
  bool stop = false;
  for (const Entry& entry : ListFolder(source)) {
    const std::string path = Joined(source, entry.name);
    if (entry.folder) {
      // Folders whose name starts with "(" are skipped, and the depth limit bounds the recursion.
      if (entry.name[0] != '(' && p.subFolders && depth < kMaximumFolderDepth) {
        PlatformFileInfo info{};
        // Links are not entered, which keeps the walk out of loops. The output folder is
        // recognised by device and inode, so it is found even when its path is spelled
        // differently.
        const bool enter = PlatformFiles()->Stat(path.c_str(), &info) == 0 && !info.isLink &&
                           !(output.known && info.device == output.device &&
                             info.inode == output.inode);
        if (enter) {
          std::string subDestination = destination;
          if (p.createHierarchy && !p.sameFolder) {
            subDestination = Joined(destination, entry.name);
            // Folders are made in the processing pass only; the counting pass leaves the disk as
            // it was. Without the hierarchy option, files from all levels go to the same
            // destination.
            if (process && !FileExists(subDestination.c_str())) MakeFolderUtf8(subDestination.c_str());
          }
          if (ProcessFolderAt(p, output, path, subDestination, process, depth + 1) < 0) stop = true;
          // The recursion has moved the current folder, so it is set back before the next entry.
          SetCurrentFolderPath(0, source.c_str());
        }
      }
    } else if (HasPdfExtension(entry.name.c_str())) {
      ++gFolderBatch.scanned;
      // Must come before the ExportExists test below, which looks in BatchDestinationFolder. It is
      // repeated for each file because a subfolder may have set another destination.
      if (!SetBatchDestination(batchDestination)) {
        // A cut destination would name another folder.
        LogPrintf(1, "*** Folder name too long: '%s'", batchDestination.c_str());
      } else if (p.maxFileSize != 0 &&
                 entry.size >= int64_t{static_cast<uint16_t>(p.maxFileSize)} * 1024) {
        // The 16-bit limit reads as unsigned: 40000 KiB typed is not negative.
        LogPrintf(2, "*** File '%s' skipped because of excessive size.", entry.name.c_str());
      } else if (!(p.onlyIfNotExist && ExportExists(entry.name.c_str()))) {
        // Counts files in the first pass and serves as the running file number in the second,
        // which is why it is set to 0 between them.
        ++gFolderBatch.toProcess;
        if (process) {
          // A file that failed is logged and the batch goes on; only a stop
          // ends it.
          const int16_t converted =
              ProcessBatchFile(source, entry.name.c_str(), gFolderBatch.toProcess);
          if (converted != kProcessFailed) result = converted;
        }
      }
    }
    // Asked after each entry in both passes, so a stop takes effect between files.
    if (stop || CheckUserStop()) return -1;
  }
  return result;
}

}  // namespace

bool ExportExists(const char* pdfFileName) {
  const std::string base = BaseName(pdfFileName);
  char name[kBatchFolderCapacity];
  // A bitmap export is judged by its first page alone: "score.pdf" counts as exported when "score
  // page-1.bmp" exists. The folder is joined without a separator, as SetBatchDestination has
  // already added one.
  if (BatchExportKind == kExportBmp)
    std::snprintf(name, sizeof name, "%s page-%ld.bmp", base.c_str(), 1L);
  else
    std::snprintf(name, sizeof name, "%s.%s", base.c_str(), ExportKindExtension(BatchExportKind));
  return FileExists((std::string(BatchDestinationFolder) + name).c_str());
}

int16_t ProcessFolder(uint32_t startTicks, const char* source, const char* destination,
                      bool process) {
  gFolderBatch.startTicks = startTicks;
  const FolderBatchSettings settings = ReadFolderBatchSettings();
  // When exports go beside their sources there is no separate output folder to leave out.
  // Otherwise the identity is taken once, before the walk. Only subfolders are compared with it,
  // so a destination equal to the source still gets its files read.
  const FolderIdentity output =
      settings.sameFolder ? FolderIdentity{false, 0, 0} : IdentityOf(destination);
  return ProcessFolderAt(settings, output, source, destination, process, 0);
}

int16_t CheckFolderBatchSettings(const char** folder) {
  // Static because the folder handed back points into one of its strings; that pointer holds until
  // the next call.
  static FolderBatchSettings p;
  p = ReadFolderBatchSettings();
  if (folder) *folder = nullptr;
  auto exists = [](const char* path) {
    PlatformFileInfo info{};
    return PlatformFiles()->Stat(path, &info) == 0 && info.isFolder;
  };
  if (p.sourceFolder.empty()) return 7;
  if (!exists(p.sourceFolder.c_str())) {
    if (folder) *folder = p.sourceFolder.c_str();
    return 6;
  }
  // With exports beside the sources, the destination is not looked at and may be empty.
  if (p.sameFolder) return 0;
  if (p.destinationFolder.empty()) return 8;
  if (!exists(p.destinationFolder.c_str())) {
    if (folder) *folder = p.destinationFolder.c_str();
    return 6;
  }
  return 0;
}

bool FolderBatchDialog() {
  // Dialog 132 comes with the window layer: without it the dialog counts
  // as cancelled, and nothing runs unasked.
  return false;
}

void RunFolderBatch() {
  if (!FolderBatchDialog()) return;
  RunConfirmedFolderBatch();
}

void RunConfirmedFolderBatch() {
  const FolderBatchSettings p = ReadFolderBatchSettings();
  const char* folder = nullptr;
  // The codes 6, 7 and 8 double as the entries of the matching messages in the string list.
  switch (CheckFolderBatchSettings(&folder)) {
    case 0:
      break;
    case 6:
      ReportErrorAlert("%s: '%s'", Text(6, "This folder does not exist"), folder);
      return;
    case 7:
      ReportErrorAlert("%s", Text(7, "Choose the folder of the PDF files to convert."));
      return;
    default:
      ReportErrorAlert("%s", Text(8, "Choose the folder that receives the exported files."));
      return;
  }
  // The walk changes the current folder, so it is noted here and put back at the end.
  char savedFolder[kMaxLayerPath + 1] = "";
  GetCurrentDirectoryUtf8(savedFolder, sizeof savedFolder);
  // Has to be set before the counting pass, because ExportExists derives the file name from it.
  BatchExportKind = p.kind;
  const std::string& logFolder = p.sameFolder ? p.sourceFolder : p.destinationFolder;
  if (p.log) {
    char name[32];
    std::snprintf(name, sizeof name, "log%ld.txt", static_cast<long>(TickCount()));
    // A new file only: an earlier log of the same name stays as it is.
    gBatchLogFile = OpenFileUtf8(Joined(logFolder, name).c_str(), "wx");
  }
  BatchExportActive = 1;
  FolderBatchFlag = 1;
  BeginProgress(0, 0, kFolderBatchProgressOwner);

  gFolderBatch.scanned = gFolderBatch.toProcess = gFolderBatch.processed = 0;
  // The counting pass. A stop here skips the processing pass but still reaches the clean-up below.
  if (ProcessFolder(TickCount(), p.sourceFolder.c_str(), p.destinationFolder.c_str(), false) < 0) {
    LogPrintf(1, "*** Scanning stopped by user ****");
  } else {
    SetProgressMax(int32_t(gFolderBatch.toProcess), kFolderBatchProgressOwner);
    LogPrintf(1, "%ld files to process.", gFolderBatch.toProcess);
    // The total is taken before the counters go back to 0, so that files are numbered from 1
    // against a fixed total.
    gFolderBatch.total = gFolderBatch.toProcess;
    gFolderBatch.scanned = gFolderBatch.processed = gFolderBatch.toProcess = 0;
    // The result is not needed: after a stop the line below still reports what was done so far.
    ProcessFolder(TickCount(), p.sourceFolder.c_str(), p.destinationFolder.c_str(), true);
    LogPrintf(1, "%ld files scanned, %ld files processed.", gFolderBatch.scanned,
              gFolderBatch.processed);
  }

  // Both ways through the batch end here; the flags must be cleared and the log closed whether it
  // finished or was stopped.
  EndProgress(kFolderBatchProgressOwner);
  FolderBatchFlag = 0;
  BatchExportActive = 0;
  if (gBatchLogFile) std::fclose(gBatchLogFile);
  gBatchLogFile = nullptr;
  if (savedFolder[0]) SetCurrentDirectoryUtf8(savedFolder);
}
