// The kinds of the files a web score embeds, by the name's extension.
#include <strings.h>

#include <cstring>

#include "audio/export/web/chunk_file.h"

namespace {

// Turns a file name into a kind by its extension, and a kind into its short text and its export
// number. Several extensions may lead to one kind, so the way back gives a single text: "mus" and
// "mu3" become kFileKindTlv, whose text is "tlv".
struct ExtensionKind {
  const char* extension;
  uint32_t kind;
};

// In the order the extensions are tried.
constexpr ExtensionKind kExtensions[] = {
    {"brt", kFileKindBrt}, {"tlv", kFileKindTlv}, {"mus", kFileKindTlv}, {"mu3", kFileKindTlv},
    {"mid", kFileKindMid}, {"xml", kFileKindXml}, {"mxl", kFileKindMxl}, {"pdf", kFileKindPdf},
    {"mp3", kFileKindMp3}, {"ogg", kFileKindOgg}, {"wav", kFileKindWav},
};

struct FileKindInfo {
  uint32_t kind;
  const char* typeText;
  int32_t exportKind;
};

constexpr FileKindInfo kFileKinds[] = {
    {kFileKindTlv, "tlv", 1},  {kFileKindMid, "mid", 5},  {kFileKindWav, "wav", 15},
    {kFileKindBrt, "brt", 18}, {kFileKindMp3, "mp3", 21}, {kFileKindOgg, "ogg", 24},
    {kFileKindXml, "xml", 26}, {kFileKindMxl, "mxl", 28}, {kFileKindPdf, "pdf", 1000},
};

const FileKindInfo* FindKind(uint32_t kind) {
  for (const FileKindInfo& k : kFileKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

// Takes what follows the last dot, in either case: "a.b.MU3" gives kFileKindTlv. A null name, a
// name without a dot and an unlisted extension give kFileKindUnknown.
uint32_t GetWebFileKind(const char* fileName) {
  const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
  if (!dot) return kFileKindUnknown;
  for (const ExtensionKind& e : kExtensions)
    if (strcasecmp(dot + 1, e.extension) == 0) return e.kind;
  return kFileKindUnknown;
}

const char* FileKindExtension(uint32_t kind) {
  const FileKindInfo* k = FindKind(kind);
  return k ? k->typeText : "???";
}

// Gives -1 for a kind the table does not hold.
int32_t ExportKindForFileKind(uint32_t kind) {
  const FileKindInfo* k = FindKind(kind);
  return k ? k->exportKind : -1;
}
