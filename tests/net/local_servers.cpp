#include "tests/net/local_servers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

std::string ScriptPath() { return std::string(KORVALIN_FIXTURES) + "/../net/net_servers.py"; }

// Runs python3 with the script and args; its standard input and output as
// pipes when asked.
pid_t Spawn(const std::vector<std::string>& args, int* input, int* output) {
  std::vector<std::string> words = {"python3", ScriptPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input && output) {
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (input && output) {
    close(in[0]);
    close(out[1]);
    *input = in[1];
    *output = out[0];
  }
  return pid;
}

}  // namespace

const std::string& TestCertificateFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/korvalin-net-test-XXXXXX";
    if (!mkdtemp(pattern)) return std::string();
    const std::string made = pattern;
    const pid_t pid = Spawn({"certs", made}, nullptr, nullptr);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string();
    std::atexit([] { std::filesystem::remove_all(TestCertificateFolder()); });
    return made;
  }();
  return folder;
}

bool StartLocalServer(const std::vector<std::string>& args, LocalServer* server) {
  int output = -1;
  server->pid = Spawn(args, &server->input, &output);
  if (server->pid < 0) return false;
  char line[32] = {0};
  size_t used = 0;
  while (used + 1 < sizeof line) {
    const ssize_t n = read(output, line + used, 1);
    if (n <= 0 || line[used] == '\n') break;
    ++used;
  }
  close(output);
  server->port = std::atoi(line);
  return server->port > 0;
}

void StopLocalServer(LocalServer* server) {
  if (server->input >= 0) close(server->input);
  if (server->pid > 0) {
    int status = 0;
    waitpid(server->pid, &status, 0);
  }
  server->input = -1;
  server->pid = -1;
}

bool StartHttpsServer(const char* certificate, LocalServer* server) {
  const std::string& folder = TestCertificateFolder();
  if (folder.empty()) return false;
  return StartLocalServer({"https", folder + "/" + certificate + ".pem", folder + "/" + certificate + ".key"},
                          server);
}

std::string LocalHost(const LocalServer& server) { return "127.0.0.1:" + std::to_string(server.port); }
