// scoredump --page-objects FILE FOLDER: a MusicXML or MXL file imported as
// the program opens it, its page objects listed as JSON and each picture's
// PNG data written into the folder as "picture-N.png" (N the object's
// index), never over an existing file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/model/page_objects.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/images.h"
#include "tools/scoredump/commands.h"

namespace {

// Lists the page objects of an opened score as a JSON array and saves the PNG pictures among them
// as separate files. PageObjectsCommand walks the objects by index and passes each picture's data
// to WriteNewFile, whose exclusive open fails if the name is taken, even by a symbolic link. A
// picture that cannot be written keeps "png" at null and turns the exit code to 1, while the
// listing goes on to its end.
bool WriteNewFile(const std::string& path, Handle data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const Size size = GetHandleSize(data);
  // A short write counts as a failure, since the returned count must equal the whole size.
  bool ok = write(fd, *data, static_cast<size_t>(size)) == size;
  // close stands first in the expression so that the descriptor is released even after a failed
  // write.
  ok = close(fd) == 0 && ok;
  return ok;
}

}  // namespace

int PageObjectsCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scoredump --page-objects FILE FOLDER\n");
    return 2;
  }
  SendAlertsToStandardError();
  UseInstalledFonts();
  MusicDocument document{};
  if (!OpenPartitionFile(&document, argv[0], nullptr, nullptr, 0, 0) || !document.currentScore) {
    FreeMusicDocument(&document);
    return 1;
  }
  Partition score = document.currentScore;
  int code = 0;
  std::printf("[");
  for (int i = 0; i < PageObjectCount(score); ++i) {
    const PageObject& o = PageObjects(score)[i];
    std::string png = "null";
    // The data handle is tested for null before IsPNGData looks at it.
    if (o.kind == kPageObjectPicture && o.data && IsPNGData(o.data)) {
      const std::string name = "picture-" + std::to_string(i) + ".png";
      if (WriteNewFile(std::string(argv[1]) + "/" + name, o.data)) {
        png = JsonQuoted(name.c_str());
      } else {
        std::fprintf(stderr, "scoredump: cannot write %s into %s\n", name.c_str(), argv[1]);
        code = 1;
      }
    }
    std::printf("%s\n  {\"kind\": %d, \"page\": %d, \"top\": %d, \"left\": %d, \"bottom\": %d, \"right\": %d, "
                "\"lineWidth\": %d, \"colour\": %d, \"imageType\": %d, \"png\": %s}",
                i ? "," : "", o.kind, o.page, o.position.top, o.position.left, o.position.bottom, o.position.right,
                o.lineWidth, o.colour, o.imageType, png.c_str());
  }
  // With no objects the output is a plain "[]".
  std::printf("%s]\n", PageObjectCount(score) ? "\n" : "");
  FreeMusicDocument(&document);
  return code;
}
