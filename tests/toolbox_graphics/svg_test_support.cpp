// Shared by the SVG tests: whole documents assembled as every caller does,
// private temporary folders, and the external checkers (xmllint,
// rsvg-convert), which are skipped when absent.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "toolbox/graphics/svg.h"

// Handed to posix_spawnp, so the tools run with the same environment as the tests.
extern char** environ;

namespace svgtest {

// The root line is printed after the drawing and moved ahead of it by SVGPrependLineToDefs, so
// nothing may be printed in between. The copy waits for WriteSVGFontDefs, which completes the
// document, and has to be made before the handle is disposed of.
std::string AssembleDocument(const std::function<void()>& draw, int width, int height) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  draw();
  SVGPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%d\" "
            "height=\"%d\" viewBox=\"0 0 %d %d\">",
            width, height, width, height);
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  std::string text(*output, size_t(GetHandleSize(output)));
  DisposeHandleGuarded(output);
  return text;
}

bool ToolAvailable(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders(path);
  size_t start = 0;
  // With "/bin:/usr/bin", 13 characters long, start goes 0, 5, 14 and the loop ends. The last
  // folder needs no colon after it.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Exit status of the program, -1 when it could not run.
int RunTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the caller's strings, which outlive the call. The cast only satisfies the
  // argument type; the strings are not changed.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output and error text are thrown away; callers judge by the exit status alone.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal also gives -1, so it never passes for a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] ? base : "/tmp") + "/svgtest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
  // terminating zero.
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) return std::string();
  return std::string(buffer.data());
}

void RemoveTempFolder(const std::string& folder) {
  // An empty name is what MakeTempFolder returns on failure.
  if (folder.empty()) return;
  // No shell is involved, and the double dash keeps a folder name from being read as an option.
  RunTool({"rm", "-rf", "--", folder});
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition, so the file is closed even after a short write. Errors
  // from flushing the buffer show up here too.
  return std::fclose(f) == 0 && ok;
}

bool CheckersAvailable() { return ToolAvailable("xmllint") && ToolAvailable("rsvg-convert"); }

// xmllint --noout and rsvg-convert on the document; a message for each failure.
std::string CheckDocument(const std::string& svg) {
  // An empty result means success. Each step runs only while no problem is noted, so the first
  // failure is the one reported, and the folder is removed either way.
  std::string folder = MakeTempFolder();
  if (folder.empty()) return "no temporary folder";
  std::string file = folder + "/document.svg";
  std::string problems;
  if (!WriteTextFile(file, svg)) problems += "cannot write the document; ";
  if (problems.empty() && RunTool({"xmllint", "--noout", file}) != 0)
    problems += "xmllint refuses the document; ";
  if (problems.empty() &&
      RunTool({"rsvg-convert", "-o", folder + "/document.png", file}) != 0)
    problems += "rsvg-convert cannot render the document; ";
  RemoveTempFolder(folder);
  return problems;
}

}  // namespace svgtest
