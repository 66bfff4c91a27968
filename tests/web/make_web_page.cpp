// Makes a web score page from a template, the player script and a data
// file as the export does: both encoded in Base64 (the script in 76-character
// lines), the macros replaced in their order.
//
//     make_web_page TEMPLATE SCRIPT DATA OUT [TITLE [FILE NAME]]
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "app/shell/installation.h"
#include "audio/export/web/web_page.h"
#include "toolbox/core/memory.h"

namespace {

bool ReadWhole(const char* path, std::string* out) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool Base64(const std::string& bytes, int32_t lineLength, std::string* out) {
  Handle input = NewHandle(static_cast<Size>(bytes.size()));
  if (!input) return false;
  if (!bytes.empty()) std::memcpy(*input, bytes.data(), bytes.size());
  Handle encoded = EncodeBase64Handle(input, lineLength);
  if (!encoded) return false;
  out->assign(*encoded, static_cast<size_t>(GetHandleSize(encoded)));
  DisposeHandle(encoded);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::fputs("usage: make_web_page TEMPLATE SCRIPT DATA OUT [TITLE [FILE NAME]]\n", stderr);
    return 2;
  }
  std::string page, script, data;
  for (auto [path, text] : {std::pair{argv[1], &page}, std::pair{argv[2], &script}, std::pair{argv[3], &data}}) {
    if (!ReadWhole(path, text)) {
      std::fprintf(stderr, "make_web_page: cannot read \"%s\"\n", path);
      return 1;
    }
  }
  TlvWebPageMacros macros;
  if (!Base64(script, 76, &macros.script) || !Base64(data, 0, &macros.data)) {
    std::fputs("make_web_page: out of memory\n", stderr);
    return 1;
  }
  macros.title = argc > 5 ? argv[5] : "";
  macros.fileName = argc > 6 ? argv[6] : "score";
  if (macros.title.empty()) macros.title = macros.fileName;
  char id[16];
  std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(std::random_device{}()));
  macros.pageId = id;
  page = ReplaceTlvWebMacros(page, macros);
  FILE* out = std::fopen(argv[4], "wb");
  bool written = out && std::fwrite(page.data(), 1, page.size(), out) == page.size();
  if (out && std::fclose(out) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "make_web_page: cannot write \"%s\"\n", argv[4]);
    return 1;
  }
  return 0;
}
