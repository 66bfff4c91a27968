/*
 * Starts one python3 process on the first question about a server and answers the later ones from
 * the ports it printed. The process is tied to this program by two pipes: its output brings one
 * line of name=port words, and the end of its input tells it to stop. If starting fails, the port
 * map stays empty and each port reads as 0.
 */
#include "tests/net/local_servers.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

struct Servers {
  pid_t pid = -1;
  int input = -1;
  std::string folder;
  std::map<std::string, int> ports;
};

// The input must close before the wait, since the child runs until then and waitpid would block.
// The pid test keeps -1 away from waitpid, where it means any child.
void Stop(Servers* servers) {
  if (servers->input >= 0) close(servers->input);
  if (servers->pid > 0) {
    int status = 0;
    waitpid(servers->pid, &status, 0);
  }
  if (!servers->folder.empty()) std::filesystem::remove_all(servers->folder);
}

Servers Start() {
  Servers servers;
  char pattern[] = "/tmp/korvalin-net-test-XXXXXX";
  if (!mkdtemp(pattern)) return servers;
  servers.folder = pattern;
  std::vector<std::string> words = {"python3", std::string(KORVALIN_FIXTURES) + "/../net/net_servers.py", "all",
                                    servers.folder};
  std::vector<char*> argv;
  // The pointers lead into words, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (pipe(in) != 0 || pipe(out) != 0) return servers;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // If the child kept this write end, its input would never reach end of file.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (posix_spawnp(&servers.pid, "python3", &actions, nullptr, argv.data(), environ) != 0) servers.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With this copy open, the read loop would hang should the child die before printing a line.
  close(out[1]);
  servers.input = in[1];
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  std::istringstream words_in(line);
  std::string word;
  while (words_in >> word) {
    const size_t equals = word.find('=');
    // "server=8443" is stored as ports["server"] = 8443.
    if (equals != std::string::npos) servers.ports[word.substr(0, equals)] = std::atoi(word.c_str() + equals + 1);
  }
  return servers;
}

// Kept for the whole run and never destroyed: the exit handler that stops
// the servers runs after static objects are gone.
Servers& TheServers() {
  static Servers* servers = [] {
    Servers* started = new Servers(Start());
    std::atexit([] { Stop(&TheServers()); });
    return started;
  }();
  return *servers;
}

}  // namespace

int LocalServerPort(const char* name) {
  const auto& ports = TheServers().ports;
  const auto found = ports.find(name);
  return found == ports.end() ? 0 : found->second;
}

std::string LocalHost(const char* name) { return "127.0.0.1:" + std::to_string(LocalServerPort(name)); }

const std::string& LocalCertificateFolder() { return TheServers().folder; }
