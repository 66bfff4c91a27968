// korvalin-net share-search WORDS... [--sort K]: the sharing window's
// search without its window: a line per result (id, relevance, title, file
// name, address, separated by tabs) in the order of sort kind K (relevance
// when not given), then the status line.
#include <cstdio>
#include <string>

#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/share_results.h"
#include "tools/net/net_commands.h"

int ShareSearchCommand(const Options& options) {
  if (!StartApplicationPart(options)) return 1;
  // The tool prints the client's messages itself.
  gEngineMessagesSilenced = 1;
  ShareSearch search;
  for (size_t i = 1; i < options.words.size(); ++i) search.words += (i > 1 ? " " : "") + options.words[i];
  search.sortKind = options.sortKind;
  if (!RunBrandelSearch(search)) return Fail("%s", GetHttpErrorText());
  for (int i = 0; i < ShareResultCount(); ++i) {
    const ShareResult* r = ShareResultAt(i);
    std::printf("%ld\t%d\t%s\t%s\t%s\n", static_cast<long>(r->id), r->relevance, r->title.c_str(),
                r->fileName.c_str(), r->address.c_str());
  }
  std::printf("%s\n", GetShareStatus());
  ClearShareResults();
  return std::fflush(stdout) == 0 ? 0 : Fail("%s", "cannot write the standard output");
}
