// The compressed MusicXML file: a zip holding the score, the container
// description pointing at it and the images the score shows.
#include <dirent.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/page_exports.h"
#include "toolbox/core/files.h"
#include "toolbox/core/text_encoding.h"

namespace {

constexpr size_t kCopyBlock = 16384;
constexpr int16_t kOutOfMemory = -104;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds one stored-deflated entry, with the bytes given or those of the
// file at source. 0 on success.
int16_t AddFileToZip(zipFile zip, const char* source, const char* entry, const void* bytes, size_t length) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  if (zipOpenNewFileInZip(zip, entry, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) !=
      ZIP_OK)
    return -1;
  int16_t result = 0;
  if (bytes) {
    if (zipWriteInFileInZip(zip, bytes, unsigned(length)) != ZIP_OK) result = -1;
  } else {
    std::vector<char> block;
    try {
      block.resize(kCopyBlock);
    } catch (const std::bad_alloc&) {
      zipCloseFileInZip(zip);
      return kOutOfMemory;
    }
    FILE* file = OpenFileUtf8(source, "rb");
    if (!file) {
      result = -1;
    } else {
      for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got > 0 && zipWriteInFileInZip(zip, block.data(), unsigned(got)) != ZIP_OK) {
          result = -1;
          break;
        }
        if (got < block.size()) {
          if (std::ferror(file)) result = -1;
          break;
        }
      }
      std::fclose(file);
    }
  }
  const int closed = zipCloseFileInZip(zip);
  if (result == 0 && closed != ZIP_OK) result = int16_t(closed);
  return result;
}

// The plain files of the folder, by name.
std::vector<std::string> FolderFiles(const char* folder) {
  std::vector<std::string> names;
  if (!folder || !*folder) return names;
  DIR* listing = opendir(folder);
  if (!listing) return names;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat info;
    const std::string path = std::string(folder) + "/" + name;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

struct Packing {
  const char* scorePath;
  const char* imagesFolder;
  int16_t result;
};

bool WriteArchive(const char* path, void* data) {
  Packing* packing = static_cast<Packing*>(data);
  zipFile zip = zipOpen(path, APPEND_STATUS_CREATE);
  if (!zip) {
    packing->result = -1;
    return false;
  }
  const std::string entry = BaseName(packing->scorePath);
  int16_t result = AddFileToZip(zip, packing->scorePath, entry.c_str(), nullptr, 0);
  if (result == 0) {
    std::string escaped;
    AppendXmlEscaped(&escaped, entry.c_str(), XmlEscapeForm::kEntities);
    const std::string container = std::string(
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container>\n\t<rootfiles>\n"
                                      "\t\t<rootfile full-path=\"") +
                                  escaped + "\"/>\n\t</rootfiles>\n</container>";
    result = AddFileToZip(zip, nullptr, "META-INF/container.xml", container.data(), container.size());
  }
  if (result == 0) {
    for (const std::string& name : FolderFiles(packing->imagesFolder)) {
      const std::string source = std::string(packing->imagesFolder) + "/" + name;
      result = AddFileToZip(zip, source.c_str(), ("images/" + name).c_str(), nullptr, 0);
      if (result != 0) break;
      std::remove(source.c_str());
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK && result == 0) result = -1;
  packing->result = result;
  return result == 0;
}

}  // namespace

int16_t SaveCompressedMusicXML(const char* scorePath, const char* archivePath, const char* imagesFolder) {
  if (!scorePath || !*scorePath || !archivePath || !*archivePath) return -1;
  Packing packing{scorePath, imagesFolder, -1};
  if (!WriteFileThroughTemporary(archivePath, WriteArchive, &packing)) return packing.result != 0 ? packing.result : -1;
  return 0;
}
