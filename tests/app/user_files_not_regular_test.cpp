// Every reader of a user file meets something planted under the file's
// name that is not a regular file: a FIFO (opening it would wait for a
// writer for ever), a link to a device (reading would never end), a folder,
// or an empty file. Each reader gives up or reads nothing, and never
// blocks; each case runs in a child process with a time limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/shell/capture_hooks.h"
#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "tests/app/preferences_test_support.h"
#include "toolbox/core/toolbox_init.h"

namespace user_files_not_regular_test {

enum class Planted { kFifo, kDeviceLink, kFolder, kEmptyFile };

const char* Name(Planted kind) {
  switch (kind) {
    case Planted::kFifo: return "FIFO";
    case Planted::kDeviceLink: return "link to /dev/zero";
    case Planted::kFolder: return "folder";
    case Planted::kEmptyFile: return "empty file";
  }
  return "?";
}

bool Plant(Planted kind, const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::filesystem::remove_all(path, ignored);
  switch (kind) {
    case Planted::kFifo: return mkfifo(path.c_str(), 0600) == 0;
    case Planted::kDeviceLink: return symlink("/dev/zero", path.c_str()) == 0;
    case Planted::kFolder: return mkdir(path.c_str(), 0700) == 0;
    case Planted::kEmptyFile: {
      FILE* file = std::fopen(path.c_str(), "wb");
      return file && std::fclose(file) == 0;
    }
  }
  return false;
}

// The child's exit code, or -1 when it was still running after the limit.
int RunInChild(void (*reader)(const std::string& path), const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    reader(path);
    std::fflush(nullptr);
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Reader {
  const char* what;
  std::string (*path)(const ScratchHome& home);
  void (*read)(const std::string& path);
};

const Reader kReaders[] = {
    {"Preferences.cfg",
     [](const ScratchHome& home) { return home.Settings() + kPreferencesFileName; },
     [](const std::string&) { LoadPreferences(&gPreferences); }},
    {"BrisolaBase.txt",
     [](const ScratchHome& home) { return home.Settings() + "GlyphesData/" + kGlyphBaseFileName; },
     [](const std::string&) {
       InstallCaptureServices();
       ForgetGlyphBase();
       ReadGlyphBase();
       if (CountGlyphBaseEntries() != 0) _exit(3);
     }},
    {"filter file",
     [](const ScratchHome& home) { return home.Install() + "/Data/OCRData/Planted.flt"; },
     [](const std::string& path) {
       if (LoadOCRFilter(path.c_str()) != nullptr) _exit(3);
     }},
    {"WVEMO.INI",
     [](const ScratchHome& home) { return home.Settings().substr(0, home.Settings().find("Talvex")) + kIniFileName; },
     [](const std::string&) {
       ForgetIniFile();  // the first read of a run
       char value[64];
       GetIniString("Korvalin", "Language", "none", value, sizeof value);
     }},
    {"PDF of the command line",
     [](const ScratchHome& home) { return home.Home() + "/score.pdf"; },
     [](const std::string& path) {
       if (OpenPDFDocument(path.c_str(), nullptr, nullptr)->ok) _exit(3);
     }},
};

class UserFilesNotRegular : public PreferencesTest {};

TEST_F(UserFilesNotRegular, EveryReaderGivesUpWithoutBlocking) {
  for (const Reader& reader : kReaders) {
    for (Planted kind : {Planted::kFifo, Planted::kDeviceLink, Planted::kFolder, Planted::kEmptyFile}) {
      const std::string path = reader.path(home_);
      ASSERT_TRUE(Plant(kind, path)) << reader.what << " / " << Name(kind);
      const int code = RunInChild(reader.read, path);
      EXPECT_NE(code, -1) << reader.what << " blocked on a " << Name(kind);
      EXPECT_EQ(code, 0) << reader.what << " read something from a " << Name(kind);
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
}

}  // namespace user_files_not_regular_test
