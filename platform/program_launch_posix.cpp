#include "platform/program_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

int PlatformStartProgram(const char* const* argv) {
  if (!argv || !argv[0] || !argv[0][0]) return ENOENT;
  pid_t child;
  const int error =
      posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (error != 0) return error;
  // The program may outlive the call; reap it without making the caller wait.
  // Without a thread for it the child stays a zombie until we end, which
  // is no reason to say it did not start.
  try {
    std::thread([child] {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
  return 0;
}
