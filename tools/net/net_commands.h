// korvalin-net's options and the commands of their own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Options {
  std::string cookie;
  std::string toFile;
  std::string server;       // replaces the servers of "Internet.cfg"
  std::string dataFolder;   // update-check --data
  std::string from;         // mail --from
  std::string subject;      // mail --subject
  bool hasSubject;
  std::string bodyFile;     // mail --body
  std::string attachFile;   // mail --attach
  bool print;               // mail --print
  int16_t sortKind = 1;     // share-search --sort
  std::vector<std::string> words;  // the subcommand and its arguments
};

// "korvalin-net: " and the formatted text on standard error; returns 1.
int Fail(const char* format, const char* text);
// The application's folders (the program's folder as installation, the
// user's settings tree), its resources and "Internet.cfg", then the
// --server of the options. False after a message.
bool StartApplicationPart(const Options& options);

int UpdateCheckCommand(const Options& options);
int MailCommand(const Options& options);
int ShareSearchCommand(const Options& options);
int SharePackageCommand(const Options& options);
int ThumbnailCommand(const Options& options);
