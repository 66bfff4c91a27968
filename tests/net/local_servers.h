// Test support: the local servers of tests/net/net_servers.py ("all"), one
// python3 process per test program on 127.0.0.1, started at first use with
// certificates made for it, and stopped at exit by closing its input.
#pragma once

#include <string>

// The port of a server: "server" (HTTPS with a certificate for 127.0.0.1
// from ca.pem), "wrongname", "expired", "unknown", "connect-proxy" and
// "socks5" (both with the user "ann" and the password "secret") and
// "socks4" (which knows the name korvalin-test.invalid as 127.0.0.1, the
// server's certificate naming it too); 0 when the servers could not start
// (no python3 or openssl).
int LocalServerPort(const char* name);
// "127.0.0.1:PORT" of a server.
std::string LocalHost(const char* name);
// The folder of the certificates ("ca.pem" among them).
const std::string& LocalCertificateFolder();
