// sing-languages [FOLDER]: the singing languages a folder holds.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio/voice/sing_languages.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

bool LoadCommandLanguages(const char* folder) {
  std::string path;
  if (folder != nullptr) {
    path = folder;
  } else {
    // The data tree is the program's own folder.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    path = (program.parent_path() / "Orvanel" / "Languages").string();
  }
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    std::fprintf(stderr, "sing-languages: no languages folder %s\n", path.c_str());
    return false;
  }
  SendMessagesToConsole();
  LoadSingLanguagesIn(path.c_str());
  return true;
}

int SingLanguagesCommand(int argc, char** argv) {
  if (argc > 1) return Usage("sing-languages");
  if (!LoadCommandLanguages(argc == 1 ? argv[0] : nullptr)) return 1;
  for (const SingLanguage& language : SingLanguageTable) {
    char iso[3];
    SingLanguageToIsoCode(language.number, iso);
    std::printf("%d\t%s\t%s\t%s\t%d\t%d\t%zu\n", language.number, language.code, iso, language.names[1],
                static_cast<int>(language.letterRuleGroups.count), static_cast<int>(language.phoneticElements.size()),
                language.exceptionLists.size());
  }
  FreeSingLanguages();
  return 0;
}
