// korvalin-net share-package IN OUT: the sharing package of a MusicXML
// score as the server mode posts it (what follows the name and "/"),
// written into the new file OUT.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/files/byte_stream.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "net/share_package.h"
#include "net/share_results.h"
#include "toolbox/core/engine_stream.h"
#include "tools/net/net_commands.h"

int SharePackageCommand(const Options& options) {
  const std::string& in = options.words[1];
  const std::string& out = options.words[2];
  if (!StartApplicationPart(options)) return 1;
  InstallMusicXMLReaders();
  static MusicDocument document{};
  if (!OpenPartitionFile(&document, in.c_str(), nullptr, "", 0, 0) || !document.currentScore)
    return Fail("'%s' is not a score that can be read", in.c_str());
  Handle package = NewHandle(0);
  if (!package) return Fail("%s", "out of memory");
  const size_t slash = in.rfind('/');
  const std::string name = slash == std::string::npos ? in : in.substr(slash + 1);
  const EngineStream saved = gEngineStream;
  BeginMemoryStream(package);
  const bool built = BuildSharePackage(&document, name.c_str(), kShareSourceConverted, nullptr, nullptr);
  EndMemoryStream();
  gEngineStream = saved;
  ClearShareResults();
  FreeMusicDocument(&document);
  const size_t size = static_cast<size_t>(GetHandleSize(package));
  // A new file: an existing one is left as it is.
  const int file = built ? open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
  bool written = file >= 0 && write(file, *package, size) == static_cast<ssize_t>(size);
  if (file >= 0) written = close(file) == 0 && written;
  DisposeHandle(package);
  if (!built) return Fail("%s", "the package could not be built");
  if (!written) {
    if (file >= 0) unlink(out.c_str());
    return Fail("cannot write '%s' (it must not exist yet)", out.c_str());
  }
  return 0;
}
