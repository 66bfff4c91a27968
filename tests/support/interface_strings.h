// Test support: interface string lists for one test, as 'STR#' resources of
// a file of their own, open (and searched first) while the object lives.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"

class InterfaceStrings {
 public:
  struct Entry {
    int16_t list;
    int16_t entry;  // from 1
    std::string text;
  };
  // Entries "text <list>/<n>" for n from 1 to count.
  static std::vector<Entry> Numbered(int16_t list, int16_t count) {
    std::vector<Entry> entries;
    for (int16_t n = 1; n <= count; ++n)
      entries.push_back({list, n, "text " + std::to_string(list) + "/" + std::to_string(n)});
    return entries;
  }

  // Entries left out of a list are empty.
  explicit InterfaceStrings(const std::vector<Entry>& entries) : previous_(gCurResFile) {
    std::map<int16_t, std::vector<std::string>> lists;
    for (const Entry& e : entries) {
      std::vector<std::string>& list = lists[e.list];
      if (list.size() < size_t(e.entry)) list.resize(size_t(e.entry));
      list[size_t(e.entry) - 1] = e.text;
    }
    char path[kResPathSize + 32];
    if (!CreateTemporaryResFile("/tmp", path)) return;
    path_ = path;
    ref_ = OpenResFile(path);
    if (ref_ < 0) return;
    UseResFile(ref_);
    for (const auto& list : lists) AddResource(StringList(list.second), FourCharCode("STR#"), list.first, "");
  }
  ~InterfaceStrings() {
    if (ref_ >= 0) CloseResFile(ref_);
    if (!path_.empty()) std::remove(path_.c_str());
    if (previous_ >= 0) UseResFile(previous_);
  }
  InterfaceStrings(const InterfaceStrings&) = delete;
  InterfaceStrings& operator=(const InterfaceStrings&) = delete;
  bool ok() const { return ref_ >= 0; }

 private:
  // A big-endian count, then each string with its length byte.
  static Handle StringList(const std::vector<std::string>& strings) {
    std::string bytes;
    bytes += char(strings.size() >> 8);
    bytes += char(strings.size() & 0xFF);
    for (const std::string& s : strings) {
      bytes += char(s.size() < 255 ? s.size() : 255);
      bytes += s.substr(0, 255);
    }
    Handle h = NewHandle(Size(bytes.size()));
    if (h) bytes.copy(*h, bytes.size());
    return h;
  }

  int16_t previous_;
  int16_t ref_ = -1;
  std::string path_;
};
