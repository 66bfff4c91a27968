// Test support: the engine stream writing into a scratch file, read back
// whole when closed; the file is removed with the object.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolbox/core/engine_stream.h"

class StreamFile {
 public:
  StreamFile() {
    char name[] = "/tmp/korvalin-stream-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    opened_ = OpenEngineFile(path_.c_str(), "wb");
  }
  ~StreamFile() {
    if (gEngineStream.file) CloseEngineFile();
    std::remove(path_.c_str());
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  bool opened() const { return opened_; }
  std::vector<uint8_t> Close() {
    if (gEngineStream.file) CloseEngineFile();
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  bool opened_ = false;
};
