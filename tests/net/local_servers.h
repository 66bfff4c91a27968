// Test support: the local servers of tests/net/net_servers.py, started as
// python3 processes on 127.0.0.1 and stopped by closing their input.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct LocalServer {
  pid_t pid = -1;
  int input = -1;
  int port = 0;
};

// The certificates the servers use, made once per test process; "" when
// openssl or python3 failed.
const std::string& TestCertificateFolder();
// Starts "net_servers.py ARGS"; false when it gave no port.
bool StartLocalServer(const std::vector<std::string>& args, LocalServer* server);
void StopLocalServer(LocalServer* server);
// An HTTPS server with the certificate NAME of the folder ("server",
// "wrongname", "expired", "unknown").
bool StartHttpsServer(const char* certificate, LocalServer* server);
// "127.0.0.1:PORT".
std::string LocalHost(const LocalServer& server);
