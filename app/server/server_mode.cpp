/*
 * Runs the unattended work of the server mode. StartServerMode switches the mode on when a token
 * is set, and RunServerIdleLoop then calls PollBrandelServer until the mode goes off or the user
 * stops it. A due poll makes a private folder, has the network table fetch a file into it and
 * converts that file, directly or through ProcessZipJob for an archive. gServerMode carries the
 * state from one poll to the next, and a server error clears its on flag, which ends the loop.
 */
#include "app/server/server_mode.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/batch/folder_batch.h"
#include "app/shell/application_folders.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/crash_report.h"
#include "app/server/server_conversion.h"
#include "pdfcapture/capture.h"
#include "platform/clock_table.h"
#include "platform/process.h"
#include "recognition/command_line.h"
#include "recognition/document_driver.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/ui/cancel_test.h"

ServerModeState gServerMode = {0, 0, 0, 0, 0};

namespace {

constexpr int32_t kLastJobPage = 50;
constexpr uint32_t kNoFileWait = 3600;  // one minute
constexpr uint32_t kIdleSleepMilliseconds = 33;  // two ticks

// The recognised score's MusicXML text ("" when there is none).
std::string MusicXMLText(PDFDocument* document) {
  if (!document || !document->musicXml || !*document->musicXml) return "";
  const Size size = GetHandleSize(document->musicXml);
  if (size <= 0) return "";
  std::string text(*document->musicXml, static_cast<size_t>(size));
  // The text ends at the first zero byte, if the handle holds one, since the score is passed on as
  // a C string.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// A folder of its own for this poll's files, inside the user's private
// temporary folder; empty when none can be made.
std::string MakeJobFolder() {
  int16_t volume = 0;
  int32_t folderID = 0;
  if (FindFolder(FourCharCode("temp"), true, &volume, &folderID) != noErr) return "";
  char temporary[kFolderPathSize] = "";
  GetFolderPath(folderID, temporary);
  char folder[kMaxLayerPath + 1];
  if (!temporary[0] || !PlatformMakePrivateFolder(temporary, "brandel-", folder, sizeof folder))
    return "";
  // The closing slash lets callers append a file name directly, and ProcessZipJob finds the folder
  // again by the last slash of the archive's path.
  return std::string(folder) + "/";
}

// The server names the job file; only a plain name inside the job folder
// is taken.
bool IsPlainFileName(const char* name) {
  return name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         !std::strchr(name, '/');
}

void RunJobFile(const std::string& folder, const char* fileName) {
  const std::string path = folder + fileName;
  // The first two bytes decide, not the extension. A file that cannot be opened counts as no
  // archive and goes to the converter, which gives its own result.
  if (IsZipFile(OpenFileUtf8(path.c_str(), "rb"))) {
    if (ProcessZipJob(path.c_str()) == 1) RemoveFileUtf8(path.c_str());
    return;
  }
  ConvertServerFile(path.c_str(), fileName, nullptr);
  RemoveFileUtf8(path.c_str());
}

bool PollDue() {
  if (gServerMode.nextPoll == 0) return true;
  // The signed difference stays right when the tick counter wraps: with nextPoll 0xFFFFFFF0 and a
  // count of 0x10 it is 32, so the poll is due. This holds only for waits below 2^31 ticks, which
  // is why the delay has an upper limit.
  return static_cast<int32_t>(TickCount() - gServerMode.nextPoll) > 0;
}

}  // namespace

void ServerLog(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // The finished line is passed as an argument to "%s", so a percent sign in a file name is not
  // read as a format again. Lines are cut to 1023 characters.
  LogDebugString("%s", line);
  // Nobody watches the trace of an unattended server: the program log
  // keeps the lines too.
  WriteProgramLog("%s", line);
  gServerNetwork.BrandelLog(line);
}

int16_t ConvertServerFile(const char* path, const char* fileName, const char* archivePath) {
  ProcessRequest request;
  request.settings = CurrentCaptureSettings();
  request.batchCapture = BatchExportActive != 0;
  const int16_t result = ProcessPDFDocument(path, 1, kLastJobPage, nullptr, request);
  ServerLog(archivePath ? "Processing : %ld - %s in zip" : "Processing : %ld - %s",
            gServerMode.jobNumber + 1, fileName);
  PDFDocument* document = DriverDocument();
  if (result == kProcessRecognised) {
    const std::string musicXML = MusicXMLText(document);
    if (gServerNetwork.PublishConvertedScore(fileName, archivePath, musicXML.c_str(), document))
      ++gServerMode.jobNumber;
    else
      ServerLog("Brandel : %s ERROR", fileName);
  }
  // The document is freed whatever the result, and only after publishing, which still uses it. The
  // driver is then told to forget it so that it keeps no pointer to freed memory.
  if (document) FreeRecognisedDocument(document);
  ForgetDriverDocument();
  // This is the conversion's result, not the sending's: a score that was recognised but could not
  // be sent still returns kProcessRecognised.
  return result;
}

int32_t ReadServerDelay(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  const long delay = std::strtol(text, &end, 10);
  // Text after the number is ignored, so "15s" gives 15, while "abc" and "-5" give 0.
  if (end == text || delay < 0) return 0;
  if (errno == ERANGE || delay > kLongestServerDelay) return kLongestServerDelay;
  return static_cast<int32_t>(delay);
}

bool StartServerMode(int argc, char** argv) {
  if (!HasServerToken()) {
    const char* message =
        "Korvalin: -brandel needs the score-sharing server token of the user's settings "
        "(\"BrandelToken\" in Preferences.cfg); the server mode is not started";
    std::fprintf(stderr, "%s\n", message);
    WriteProgramLog("%s", message);
    return false;
  }
  gLogSettings.verbosity = 2;
  gLogSettings.serverMode = true;
  gServerMode.on = 1;
  gServerMode.nextPoll = 0;
  // Unattended: a crash leaves no report waiting for someone to send it.
  gCrashReportDone = 1;
  if (argc > 2) {
    gServerMode.delay = ReadServerDelay(argv[2]);
    LogDebugString("Brandel mode delay set to %ld (%s)", static_cast<long>(gServerMode.delay),
                   argv[2]);
  } else {
    gServerMode.delay = 0;
    LogDebugString("Brandel mode, no special delay");
  }
  return true;
}

void PollBrandelServer() {
  if (!gServerMode.on || !PollDue()) return;
  ResetDebugPages();
  gDebugMode = 0;
  PushPath();
  gServerMode.jobActive = 1;

  // Without a folder nothing is fetched, and the -1 takes the server error branch below, which
  // switches the mode off.
  const std::string folder = MakeJobFolder();
  char fileName[256] = "";
  const int fetched = folder.empty()
                          ? -1
                          : gServerNetwork.FetchServerJobFile(folder.c_str(), fileName, sizeof fileName);
  if (fetched == 1) {
    // Ends the name even if the fetch filled the whole buffer.
    fileName[sizeof fileName - 1] = 0;
    if (IsPlainFileName(fileName))
      RunJobFile(folder, fileName);
    else
      ServerLog("Brandel : job file name refused");
    // The wait starts after the job has finished. A delay of 0 gives 60 ticks, one second; a delay
    // of 10 gives 660 ticks, 11 seconds.
    const uint32_t wait = static_cast<uint32_t>(gServerMode.delay + 1) * 60;
    gServerMode.nextPoll = TickCount() + wait;
  } else if (fetched == 0) {
    ServerLog("Brandel : No file to process");
    gServerMode.nextPoll = TickCount() + kNoFileWait;
  } else {
    ServerLog("Brandel : Server error.");
    gServerMode.on = 0;
    gLogSettings.serverMode = false;
    gServerMode.nextPoll = TickCount() + kNoFileWait;
  }
  // An archive left unconverted keeps its folder; an empty one goes.
  if (!folder.empty()) RemoveFolderUtf8(folder.c_str());

  PopPath();
  gServerMode.jobActive = 0;
}

// A job runs inside the poll, so this loop tests for a stop only between polls. The short sleep
// keeps it from using the processor while it waits.
void RunServerIdleLoop() {
  while (gServerMode.on && !CheckUserStop() && !StopKeyPressed()) {
    PollBrandelServer();
    PlatformClock()->Sleep(kIdleSleepMilliseconds);
  }
}
